// The dedicated server's road into the test level with what ships: the configuration served
// from the shipped mirror, the scene loaded by the server's scene loader, the shipped enemy
// types, and the first wave of the shipped scenario spawning at the yard's spawn points.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/HTTPConfigsController.h"
#include "flow/LoadScene.h"
#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/Location.h"
#include "match/SpawnerPosition.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavMesh.h"
#include "program/GameMatchServices.h"
#include "program/GameProgram.h"
#include "server/RecordingRewardSender.h"
#include "tests/levels/GoalLevelFixture.h"
#include "tools/mirror/MirrorServer.h"
#include "units/Damageable.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"
#include "units/ZombieMetaType.h"

namespace {

using LevelProgress = PlayerIndicatorsController::LevelProgress;

class ShippedTestLevelTest : public leveltest::TestLevelTest {
 protected:
  ShippedTestLevelTest() {
    GameProgram::RegisterAssetKinds();
    GameMatchServices::Register();
    mirror = std::make_unique<tools::MirrorServer>(
        tools::MirrorOptions{.root = std::filesystem::path(TARNBY_ASSETS) / "mirror"});
    EXPECT_TRUE(mirror->Start());
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    engine::DontDestroyOnLoad(loader->gameObject());
    loader->ConfigsUrls = {mirror->baseUrl()};
  }
  ~ShippedTestLevelTest() override {
    MatchServices::Reset();
    mirror->Stop();
    engine::Resources::Clear();
  }

  // The dedicated server's scene loader brings up "Server.TestLevel" with the shipped scenario,
  // its network manager on the loopback network.
  void LoadServerLevel() {
    int hook = engine::SceneManager::sceneLoaded().Add([this](engine::Scene&, engine::LoadSceneMode) {
      manager = engine::FindObjectOfType<VornhelmNetworkManager>(true);
      if (manager == nullptr) return;
      manager->Server = true;
      manager->networkPort = 0;
      manager->transportFactory = [net = network] { return net->CreateTransport(); };
    });
    engine::Task<void> load =
        LoadScene::LoadServerScene(GoalLevels::kServerSceneName, GoalLevels::kSceneName,
                                   std::string(GoalLevels::kScenario), std::nullopt, std::nullopt);
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return load.IsCompleted() && manager != nullptr; }, 0.1f)) << [&] {
      std::string all;
      for (const std::string& line : logs().messages()) all += line + "\n";
      return all;
    }();
    engine::SceneManager::sceneLoaded().Remove(hook);
    EXPECT_FALSE(load.IsFaulted());
    EXPECT_TRUE(StepUntilWorkersFinish([] { return LevelProgressManager::instance() != nullptr; }, 0.1f));
    level = LevelProgressManager::instance();
  }

  std::unique_ptr<tools::MirrorServer> mirror;
};

TEST_F(ShippedTestLevelTest, TheServerLoadsTheLevelAndTheFirstWaveOfShippedKindsSpawnsAtTheYard) {
  LoadServerLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return level->State() == LevelProgress::Playing; }, 0.1f))
      << "state " << static_cast<int>(level->State());
  AtackWavesManager* yard = level->ProgressObjects[0].AtackWavesLocation->WavesManager.get();
  ASSERT_EQ(yard->Waves.size(), 2u) << "the shipped scenario's waves";
  const int first = yard->Waves[0].MaxZombieCount;
  // Where each enemy stood when it first showed: the server's AI walks it off its point at once.
  // By instance id, which no later enemy takes over.
  std::map<int, std::pair<Unit*, engine::Vector3>> appeared;
  ASSERT_TRUE(StepUntilWorkersFinish(
      [&] {
        for (const engine::Ref<Unit>& unit : yard->ActiveEnemy()) {
          if (unit) appeared.try_emplace(unit->GetInstanceID(), unit.get(), unit->transform()->position());
        }
        return static_cast<int>(appeared.size()) >= first;
      },
      0.1f))
      << appeared.size() << " enemies";
  EXPECT_EQ(static_cast<int>(appeared.size()), first);

  std::vector<SpawnerPosition*> points =
      level->ProgressObjects[0].AtackWavesLocation->gameObject()->GetComponentsInChildren<SpawnerPosition>(true);
  for (const auto& [id, seen] : appeared) {
    const auto& [unit, at] = seen;
    const ZombieMetaType kind = unit->GetUnitType()->MetaType();
    bool fromAPoint = std::any_of(points.begin(), points.end(), [&](SpawnerPosition* point) {
      bool takes = std::any_of(point->Units.begin(), point->Units.end(), [kind](const std::string& name) {
        return ZombieTypeHelper::ParseEnum<ZombieMetaType>(name) == kind;
      });
      return takes && glm::distance(point->transform()->position(), at) < 1.f;
    });
    EXPECT_TRUE(fromAPoint) << unit->gameObject()->name() << " at (" << at.x << ", " << at.y << ", " << at.z << ")";
    EXPECT_TRUE(engine::NavMesh::SamplePosition(at, 0.5f).has_value()) << unit->gameObject()->name();
  }
}

// Every enemy of the shipped kinds killed on the server as soon as it shows: every wave comes
// whole, the match is won well inside a minute of game time, and the coins the player's match
// record sent at the end are what the server's reward sender kept. (Kills reach a record only
// through a connected player's damage command, so none are credited here.)
TEST_F(ShippedTestLevelTest, AMatchOfShippedKindsShotAtOnceIsWonUnderAMinuteWithItsGrantsKept) {
  LoadServerLevel();
  ASSERT_NE(level, nullptr);
  ClientAvatar* record = ClientAvatar::CreateInServer("player-1", nullptr, "One", "", 0);
  ASSERT_NE(record, nullptr);
  auto* sender = engine::FindObjectOfType<RecordingRewardSender>();
  ASSERT_NE(sender, nullptr);
  std::set<int> shot;  // instance ids: a fresh enemy may take a dead one's address
  bool assembling = false;
  const auto shoot = [&] {
    assembling = false;
    for (const auto& item : level->ProgressObjects) {
      for (const engine::Ref<Unit>& unit : item.AtackWavesLocation->WavesManager->ActiveEnemy()) {
        if (unit && !unit->Initialized()) assembling = true;
        Damageable* body = unit ? unit->GetComponentInChildren<Damageable>() : nullptr;
        if (body == nullptr || !body->IsAlive()) continue;
        body->ApplyDamage(1e6f, true, "player-1");
        shot.insert(unit->GetInstanceID());
      }
    }
  };
  // The shipped kinds are spawned fresh and assemble on the workers: the clock stands still while
  // one does, so that the match's game time is the scenario's own and not the machine's load.
  // The level's start-up (the scenario's download, its types) waits on the workers too.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return level->State() == LevelProgress::Playing; }, 0.f));
  float seconds = 0.f;
  while (level->State() != LevelProgress::Victory && seconds <= 60.f && !deadline().passed()) {
    shoot();
    Step(assembling ? 0.f : 0.1f);
    if (!assembling) seconds += 0.1f;
    std::this_thread::yield();
  }
  ASSERT_EQ(level->State(), LevelProgress::Victory)
      << "location " << level->CurrentLocation() << ", " << shot.size() << " shot, " << seconds << " s";
  EXPECT_LT(seconds, 45.f);
  int enemies = 0;  // every wave is small enough to come whole
  for (const auto& item : level->ProgressObjects) {
    for (const auto& wave : item.AtackWavesLocation->WavesManager->Waves) enemies += wave.MaxZombieCount;
  }
  ASSERT_GT(enemies, 0);
  EXPECT_EQ(static_cast<int>(shot.size()), enemies);

  ASSERT_TRUE(StepUntilWorkersFinish(
      [&] { return sender->Total("player-1", RecordingRewardSender::Grant::Rating) > 0; }, 0.1f));
  EXPECT_GT(record->Reward(), 0);
  EXPECT_EQ(sender->Total("player-1", RecordingRewardSender::Grant::Coins), record->SendedReward());
  EXPECT_EQ(record->SendedReward(), record->Reward()) << "everything earned was sent";
}

}  // namespace
