// The delivery and samples test levels: both peers build them alike, the delivery level's areas
// lie on the mesh a short walk apart, each level's item travels as a spawn template, and each
// goal's match is won with the server's and a client's scenes in one process, the client's
// player walking where the match needs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hud/PlayerIndicatorsController.h"
#include "levels/GoalLevels.h"
#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/Herd.h"
#include "match/InTriggerController.h"
#include "match/Location.h"
#include "match/MatchServices.h"
#include "match/PortableItem.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "match/SupplyVisual.h"
#include "net/NetworkCommands.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavMesh.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "program/GameMatchServices.h"
#include "rules/Arrangement.h"
#include "server/MatchmakingPlayerConroller.h"
#include "server/RecordingRewardSender.h"
#include "tests/levels/GoalLevelFixture.h"
#include "tests/support/units/NetworkedUnitType.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/Damageable.h"
#include "units/Unit.h"

namespace {

using engine::Vector3;
using leveltest::SceneIds;
using leveltest::TestLevelTest;
using Plan = GoalLevels::LevelPlan;

const std::vector<const Plan*>& GoalLevels() {
  static const std::vector<const Plan*> levels = {&GoalLevels::Delivery(), &GoalLevels::Samples()};
  return levels;
}

TEST_F(TestLevelTest, TheGoalLevelsForcedSceneIdsAreEqualOnBothPeers) {
  // What each level must number beside its locations: its areas and herds.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"TestDelivery",
       {"/[GameModeManager]/TestDelivery/LevelProgress/Yard", "/[GameModeManager]/TestDelivery/LoadingArea",
        "/[GameModeManager]/TestDelivery/UnloadingArea"}},
      {"TestSamples",
       {"/[GameModeManager]/TestSamples/LevelProgress/Yard",
        "/[GameModeManager]/TestSamples/LevelProgress/Yard/Carriers"}},
  };
  for (const Plan* plan : GoalLevels()) {
    SCOPED_TRACE(plan->sceneName);
    ASSERT_NE(LoadLevel(true, *plan), nullptr);
    ASSERT_NE(manager->server(), nullptr);
    std::map<std::string, std::uint32_t> server = SceneIds();
    for (engine::NetworkIdentity* identity : engine::FindObjectsOfType<engine::NetworkIdentity>(true)) {
      if (identity->sceneId() != 0) {
        EXPECT_NE(identity->netId(), 0u) << identity->gameObject()->name() << " numbered but never spawned";
      }
    }
    LoadLevel(false, *plan);
    std::map<std::string, std::uint32_t> client = SceneIds();
    EXPECT_EQ(server, client);
    std::set<std::uint32_t> distinct;
    for (const auto& [path, id] : server) distinct.insert(id);
    EXPECT_EQ(distinct.size(), server.size()) << "two scene objects share an id";
    for (const std::string& path : expected.at(plan->sceneName)) EXPECT_TRUE(server.contains(path)) << path;
  }
}

TEST_F(TestLevelTest, TheGoalLevelsPlayTheirModeAndSpawnTheItem) {
  struct Case {
    const Plan* plan;
    const char* mode;
  };
  for (const Case& c : {Case{&GoalLevels::Delivery(), "Supplies"}, Case{&GoalLevels::Samples(), "Samples"},
                        Case{&GoalLevels::TestLevel(), "Clearing"}}) {
    SCOPED_TRACE(c.plan->sceneName);
    for (bool server : {true, false}) {
      ASSERT_NE(LoadLevel(server, *c.plan), nullptr);
      auto* arrangement = engine::FindObjectOfType<Arrangement>();
      ASSERT_NE(arrangement, nullptr);
      EXPECT_EQ(arrangement->GameMode, c.mode);
      EXPECT_EQ(arrangement->gameObject()->name(), c.plan->arrangement);
      const auto& templates = manager->spawnTemplates;
      const bool hasItem = std::any_of(templates.begin(), templates.end(), [](const auto& t) {
        return t && t->template GetComponent<PortableItem>() != nullptr;
      });
      EXPECT_EQ(hasItem, c.plan->portableItems) << (server ? "server" : "client");
    }
  }
}

TEST_F(TestLevelTest, TheDeliveryAreasLieOnTheMeshAShortWalkApart) {
  ASSERT_NE(LoadLevel(true, GoalLevels::Delivery()), nullptr);
  ASSERT_EQ(SupplyLoadingArea::All().size(), 1u);
  ASSERT_EQ(SupplyUnloadingArea::All().size(), 1u);
  SupplyLoadingArea* loading = SupplyLoadingArea::All()[0];
  SupplyUnloadingArea* unloading = SupplyUnloadingArea::All()[0];
  ASSERT_NE(unloading->Stack(), nullptr) << "the unloading area shows its crates";
  EXPECT_GE(static_cast<int>(unloading->Stack()->VisualObjects.size()), 3);
  EXPECT_NE(loading->GetComponentInParent<Arrangement>(), nullptr) << "crates need the arrangement above the area";

  const Vector3 start = level->ProgressObjects[0]
                            .AtackWavesLocation->gameObject()
                            ->GetComponentInChildren<NetworkStartPosition>()
                            ->transform()
                            ->position();
  auto on = [](const Vector3& at) {
    auto sampled = engine::NavMesh::SamplePosition(at, 0.3f);
    EXPECT_TRUE(sampled.has_value()) << "(" << at.x << ", " << at.z << ") off the mesh";
    return sampled.has_value() ? sampled->position : at;
  };
  const Vector3 from = on(loading->transform()->position());
  const Vector3 to = on(unloading->transform()->position());
  auto carry = engine::NavMesh::CalculatePath(from, to);
  ASSERT_EQ(carry.status, engine::NavMeshPathStatus::PathComplete);
  EXPECT_GT(carry.Length(), 10.f) << "a walk, not a step";
  EXPECT_LT(carry.Length(), 25.f) << "a bot must carry crates in a short match";
  auto fromStart = engine::NavMesh::CalculatePath(on(start), from);
  ASSERT_EQ(fromStart.status, engine::NavMeshPathStatus::PathComplete);
  EXPECT_LT(fromStart.Length(), 15.f);
  EXPECT_GT(glm::distance(from, to), loading->Radius + unloading->Radius + 2.f * AbstractArea::kServerRadiusTolerance)
      << "no spot serves both areas";
}

// ---------------------------------------------------------------------------------------------
// Goals won

using LevelProgress = PlayerIndicatorsController::LevelProgress;
using Grant = RecordingRewardSender::Grant;
using unittest::TestUnit;

// A stand-in of an enemy type the scenarios name, spawned on the server's network, so that a
// sample can name its carrier to every peer.
class NetworkedStandIn : public unittest::NetworkedUnitType<VornhelmNetworkManager> {
 public:
  NetworkedStandIn(std::string name, engine::GameObject* unitTemplate, VornhelmNetworkManager** server)
      : NetworkedUnitType(std::move(name), unitTemplate, server) {
    canPark = false;
    SetMetaTypeName("SIMPLE_ZOMBIE");
  }
};

// The level's server scene with its shipped scenario, the game's match services, and a client's
// scene beside it whose player has joined and holds a match record on the server.
class GoalMatchTest : public TestLevelTest {
 protected:
  ~GoalMatchTest() override {
    RemotePersonConroller::links = {};
    engine::Resources::Clear();
    if (unitTemplate != nullptr) engine::DestroyImmediate(unitTemplate);
  }

  void Start(const Plan& plan) {
    GameMatchServices::Register();
    // The scene flow's download of the scenario is no part of these tests: the shipped
    // document is read here.
    MatchServices::LoadSelectedConfig = {};
    std::ifstream in(std::filesystem::path(TARNBY_ASSETS) / "mirror" / "tarnby" / "1.0.0" / "1" / "scenarios" /
                     (std::string(plan.scenario) + ".json"));
    document = std::make_shared<LevelsConfig::LevelConfig>(
        nlohmann::json::parse(in, nullptr, false).get<LevelsConfig::LevelConfig>());
    MatchServices::CurrentConfig = [doc = document] { return doc; };

    unitTemplate = engine::GameObject::CreateTemplate("StandIn");
    unitTemplate->AddComponent<engine::NetworkIdentity>();
    unitTemplate->AddComponent<unittest::PlainHitPoints>()->HP.Health = 100;
    unitTemplate->AddComponent<TestUnit>();
    unitTemplate->AddComponent<Damageable>();
    for (const char* name : {"Walker", "Crawler"}) {
      auto type = std::make_shared<NetworkedStandIn>(name, unitTemplate, &server);
      engine::Resources::Register(std::string("Zombies/") + name, type);
      types.push_back(type);
    }

    int hook = engine::SceneManager::sceneLoaded().Add([this](engine::Scene&, engine::LoadSceneMode) {
      for (auto* found : engine::FindObjectsOfType<VornhelmNetworkManager>(true)) {
        found->spawnTemplates.emplace_back(unitTemplate);
        // No launcher answers here: the player is marked verified below instead, and its
        // authentication must not run out meanwhile.
        found->playerTemplate->GetComponent<MatchmakingPlayerConroller>()->AuthenticationTimeoutInterval = 1e6f;
      }
    });
    server = LoadLevel(true, plan);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->server(), nullptr);
    engine::SceneManager::sceneLoaded().Remove(hook);
    hook = engine::SceneManager::sceneLoaded().Add([this](engine::Scene& scene, engine::LoadSceneMode) {
      for (auto* found : engine::FindObjectsOfType<VornhelmNetworkManager>(true)) {
        if (found->gameObject()->scene() != &scene) continue;
        client = found;
        client->spawnTemplates.emplace_back(unitTemplate);
        client->networkPort = server->server()->port();
        client->sendInterval = 0.f;
        client->transportFactory = [net = network] { return net->CreateTransport(); };
      }
    });
    engine::SceneManager::LoadScene(plan.sceneName, engine::LoadSceneMode::Additive);
    StepFrames(2);
    engine::SceneManager::sceneLoaded().Remove(hook);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(RunUntil(
        [&] {
          mine = nullptr;
          if (client->client() == nullptr) return false;
          for (engine::NetworkIdentity* identity : client->client()->objects()->All()) {
            if (identity->isLocalPlayer()) mine = identity->GetComponent<RemotePersonConroller>();
          }
          return mine != nullptr;
        },
        5.f))
        << "the client's player never joined";
    player = server->server()->FindLocalObject(mine->netId());
    ASSERT_NE(player, nullptr);
    // What the launcher's answer does for an admitted player.
    ASSERT_NE(player->connectionToClient(), nullptr);
    player->connectionToClient()->verified = true;
    record = ClientAvatar::CreateInServer("player-1", player, "One", "", 0);
    ASSERT_NE(record, nullptr);
    sender = engine::FindObjectOfType<RecordingRewardSender>();
    ASSERT_NE(sender, nullptr);
    // The client's first-person body, which reports where it is; it notices the areas too.
    ASSERT_TRUE(RunUntil([&] { return Body() != nullptr; }, 2.f)) << "the client's player has no first-person body";
    ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Playing; }, 5.f))
        << (logs().messages().empty() ? "" : logs().messages().back());
  }

  // Runs the client's player body to `to` in a straight line, a frame at a time; the server
  // hears of it from the body's own reports.
  void Walk(Vector3 to) {
    constexpr float kStep = 0.5f;  // 5 m/s at 10 frames a second
    for (int frame = 0; frame < 600; ++frame) {
      engine::GameObject* body = Body();
      ASSERT_NE(body, nullptr) << "the client's player went away" << [&] {
        std::string all;
        for (const auto& m : logs().messages()) all += m + "\n";
        return all;
      }();
      // Along the ground: the body keeps its own height.
      const Vector3 at = body->transform()->position();
      const Vector3 goal(to.x, at.y, to.z);
      const float left = glm::distance(at, goal);
      if (left < 0.05f) return;
      body->transform()->SetPosition(left <= kStep ? goal : at + (goal - at) / left * kStep);
      Step(0.1f);
    }
  }
  // The client's first-person body, which notices the areas through the trigger controller the
  // match's rig brings (a respawn builds a new one).
  engine::GameObject* Body() {
    engine::GameObject* body = mine ? mine->LocalPlayerObject() : nullptr;
    if (body != nullptr && body->GetComponent<InTriggerController>() == nullptr) {
      ADD_FAILURE() << "the player's rig has no trigger controller: it would never ask an area";
      body->AddComponent<InTriggerController>();
    }
    return body;
  }
  // Frames of 0.1 s until `done`, for at most `seconds` of game time; the clock stands still
  // while the workers load, so a slow machine spends none of the match's time on them.
  template <class Done>
  bool RunUntil(Done done, float seconds) {
    const float until = engine::Time::time() + seconds;
    return StepUntilWorkersFinish([&] { return done() || engine::Time::time() >= until - 0.05f; }, 0.1f) && done();
  }
  void Run(float seconds) {
    RunUntil([] { return false; }, seconds);
  }
  static int HudCount() { return PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.Value(); }
  void ExpectGrantsKept() {
    ASSERT_TRUE(RunUntil([&] { return !sender->GrantsOf("player-1").empty(); }, 3.f));
    Run(1.f);
    EXPECT_GT(record->Reward(), 0);
    EXPECT_EQ(sender->Total("player-1", Grant::Coins), record->SendedReward()) << "kept exactly what was sent";
    EXPECT_GT(sender->Total("player-1", Grant::Experience), 0);
    EXPECT_EQ(sender->All().size(), 1u);
  }

  std::shared_ptr<LevelsConfig::LevelConfig> document;
  std::vector<std::shared_ptr<NetworkedStandIn>> types;
  engine::GameObject* unitTemplate = nullptr;
  VornhelmNetworkManager* server = nullptr;
  VornhelmNetworkManager* client = nullptr;
  RemotePersonConroller* mine = nullptr;      // the client's own avatar
  engine::NetworkIdentity* player = nullptr;  // its player object on the server
  ClientAvatar* record = nullptr;
  RecordingRewardSender* sender = nullptr;
};

TEST_F(GoalMatchTest, DeliveringTheScenariosCratesWinsTheDeliveryMatch) {
  Start(GoalLevels::Delivery());
  ASSERT_TRUE(document->Supplies);
  ASSERT_GT(document->Supplies->DeliveredObjectsWoWin, 0);
  ASSERT_LE(document->Supplies->DeliveredObjectsWoWin, 5) << "a short match";
  // Every peer lists its copy of each record: in this one process the client's copy stands
  // beside the server's, which counts as a second player, who adds one delivery to the goal.
  ASSERT_TRUE(RunUntil([] { return ClientAvatar::ClientAll().size() == 2u; }, 2.f));
  const int toWin = document->Supplies->DeliveredObjectsWoWin + 1;
  const Vector3 loading = SupplyLoadingArea::All().at(0)->transform()->position();
  const Vector3 unloading = SupplyUnloadingArea::All().at(0)->transform()->position();
  SupplyVisual* stack = SupplyUnloadingArea::All().at(0)->Stack();

  const float remainingAtStart = level->RemainingTime();
  for (int crate = 1; crate <= toWin; ++crate) {
    SCOPED_TRACE(crate);
    Walk(loading);
    ASSERT_TRUE(RunUntil([&] { return HudCount() == 1; }, 3.f)) << "no crate at the loading area" << [&] {
      std::string all;
      for (const auto& m : logs().messages()) all += m + "\n";
      return all;
    }();
    Run(1.5f);
    EXPECT_EQ(HudCount(), 1) << "one crate at a time, however long the player stands there";
    EXPECT_EQ(PortableItem::CountCarriedBy(player), 1);
    Walk(unloading);
    ASSERT_TRUE(RunUntil([&] { return HudCount() == 0; }, 3.f)) << "the crate was not handed in";
    ASSERT_TRUE(RunUntil([&] { return record->UnloadedItemsCount() == crate; }, 1.f));
    if (crate < toWin) {
      Run(1.f);
      EXPECT_EQ(level->State(), LevelProgress::Playing) << "won before the last crate";
    }
  }
  ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Victory; }, 2.f))
      << "state " << static_cast<int>(level->State());
  EXPECT_EQ(stack->CountObjects(), toWin);
  EXPECT_GT(remainingAtStart - level->RemainingTime(), 0.f);
  EXPECT_GT(level->RemainingTime(), 0.f) << "won inside the match's time";
  ExpectGrantsKept();
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused"), 0) << "an honest client is never refused";
}

// The samples level started, its herd's carriers asleep, each with a sample: the samples.
class SamplesMatchTest : public GoalMatchTest {
 protected:
  std::vector<PortableItem*> StartWithCarriers() {
    Start(GoalLevels::Samples());
    EXPECT_TRUE(document->Samples);
    if (!document->Samples) return {};
    EXPECT_LE(document->Samples->Duration, 40.f) << "a short match";
    Herd* herd = level->ProgressObjects[0].Herds.at(0).get();
    const std::size_t carriers = document->WavesManagers.at(0).Herds.at(0).Mobs.size();
    EXPECT_GE(carriers, 1u);
    auto carried = [] {
      std::vector<PortableItem*> items;
      for (PortableItem* item : PortableItem::AllPortableItems()) {
        if (item->isServer() && item->CurrentState() == PortableItem::State::Unit) items.push_back(item);
      }
      return items;
    };
    EXPECT_TRUE(RunUntil([&] { return herd->Units.size() == carriers && carried().size() == carriers; }, 5.f))
        << "the herd's carriers never came";
    for (const engine::Ref<Unit>& unit : herd->Units) {
      auto* standIn = dynamic_cast<TestUnit*>(unit.get());
      EXPECT_TRUE(standIn != nullptr && !standIn->awake) << "the carriers sleep";
    }
    return carried();
  }
  // The sample's carrier dies; the sample lands where it stood.
  void KillCarrierOf(PortableItem* sample) {
    auto* carrier = dynamic_cast<TestUnit*>(sample->TargetUnit());
    ASSERT_NE(carrier, nullptr);
    carrier->active = false;
    ASSERT_TRUE(RunUntil([&] { return sample->CurrentState() == PortableItem::State::Ground; }, 1.f));
  }
};

TEST_F(SamplesMatchTest, SamplesPickedUpFromTheCarriersWinTheMatchWhenTheTimeRunsOut) {
  std::vector<PortableItem*> samples = StartWithCarriers();
  ASSERT_FALSE(samples.empty());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    PortableItem* sample = samples[i];
    KillCarrierOf(sample);
    Walk(sample->GroundPosition() - Vector3(0.f, 0.f, 1.5f));  // from the south: the sample lies ahead
    ASSERT_TRUE(RunUntil([&] { return sample->TargetPlayerID() == player; }, 3.f)) << "the sample was not taken";
    ASSERT_TRUE(RunUntil([&] { return record->Samples() == static_cast<int>(i + 1); }, 2.f));
    EXPECT_EQ(HudCount(), static_cast<int>(i + 1));
  }
  EXPECT_EQ(level->State(), LevelProgress::Playing) << "samples win only when the time runs out";

  ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Victory; }, document->Samples->Duration + 2.f))
      << "state " << static_cast<int>(level->State());
  ExpectGrantsKept();
  EXPECT_GE(sender->Total("player-1", Grant::Coins),
            static_cast<int>(samples.size()) * document->Samples->OneSamplesRewardCoins)
      << "each sample held pays";
  // The client asks for a sample every frame until it sees it taken: the requests still in
  // flight then find it carried, and only those are refused.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused"),
            logs().Count(engine::LogType::Warning, "refused: the item is carried"));
}

TEST_F(SamplesMatchTest, SamplesLeftOnTheGroundLoseTheMatchWhenTheTimeRunsOut) {
  std::vector<PortableItem*> samples = StartWithCarriers();
  ASSERT_FALSE(samples.empty());
  for (PortableItem* sample : samples) KillCarrierOf(sample);
  // The player stays at its start, out of reach.
  ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Loss; }, document->Samples->Duration + 2.f))
      << "state " << static_cast<int>(level->State());
  EXPECT_EQ(record->Samples(), 0);
  for (PortableItem* sample : samples) EXPECT_EQ(sample->CurrentState(), PortableItem::State::Ground);
}

}  // namespace
