// A server and a client in one process on the test arena, with the game program's asset kinds: the shipped rifleman,
// equipped by its shipped race, sees the player, closes in and fires; the player kills it through the checked damage
// command, and the client sees it die.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/ClientAvatar.h"
#include "net/NetworkCommands.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "player/PersonObserver.h"
#include "program/GameProgram.h"
#include "tests/support/EngineFixture.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/DeathAnimator.h"
#include "zombies/EnemySpawnTemplates.h"
#include "zombies/SkinExporter.h"
#include "zombies/SkinUnit.h"
#include "zombies/SoldiersRace.h"
#include "zombies/UnitState.h"
#include "zombies/UnitTypeV1.h"
#include "zombies/UniversalAI.h"

namespace {

using engine::Vector3;

// The game's assets.
const std::filesystem::path kAssets = TARNBY_ASSETS;

struct Peer {
  engine::NetworkManager* manager = nullptr;
  engine::NetworkIdentity* Find(std::uint32_t netId) const {
    return manager->client() != nullptr ? manager->client()->FindLocalObject(netId)
                                        : manager->server()->FindLocalObject(netId);
  }
};

class RiflemanMatchTest : public testsupport::EngineTest {
 protected:
  RiflemanMatchTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::Random::Generator().seed(20261227);
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(kAssets);
    engine::Time::SetFixedDeltaTime(0.1f);
    GameProgram::RegisterAssetKinds();  // as the game program does
    level = engine::LoadLevel("levels/arena");
    rifleman = engine::Resources::Load<UnitTypeV1>("Zombies/Rifleman");

    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    playerTemplate->AddComponent<NetworkCommands>();
    recordTemplate = engine::GameObject::CreateTemplate("Record");
    recordTemplate->AddComponent<engine::NetworkIdentity>();
    recordTemplate->AddComponent<ClientAvatar>();
  }
  ~RiflemanMatchTest() override {
    engine::DestroyImmediate(playerTemplate);
    engine::DestroyImmediate(recordTemplate);
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
    engine::Debug::SetConsoleOutput(true);
  }

  Peer MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    Peer peer{root->AddComponent<engine::NetworkManager>()};
    peer.manager->worldRoot = root->transform();
    peer.manager->playerTemplate = playerTemplate;
    peer.manager->spawnTemplates = {recordTemplate};
    // The enemies' bodies, which both peers must know.
    for (engine::GameObject* body : EnemySpawnTemplates()) peer.manager->spawnTemplates.emplace_back(body);
    peer.manager->networkPort = 0;
    peer.manager->sendInterval = 0.f;
    peer.manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return peer;
  }

  // The player's body on the server: what the rifleman sees and shoots, recording every hit (the
  // player's own peer would apply them).
  Damageable* MakePlayerBody(const Vector3& feet) {
    auto* go = engine::GameObject::Create("player body");
    go->SetActive(false);
    go->SetLayer(engine::Layers::kPlayer);
    go->transform()->SetPosition(feet);
    auto* capsule = go->AddComponent<engine::CapsuleCollider>();
    capsule->SetCenter({0.f, 1.f, 0.f});
    capsule->SetRadius(0.4f);
    capsule->SetHeight(2.f);
    auto* body = go->AddComponent<Damageable>();
    body->Side = Damageable::UnitSide::Peoples;
    go->SetActive(true);
    body->OnDamageRequest.Add([this](const DamageImpact& impact) { shots.push_back(impact); });
    return body;
  }

  void Run(float seconds) { StepFrames(static_cast<int>(seconds * 10.f + 0.5f), 0.1f); }
  template <class Done>
  bool RunUntil(Done done, float seconds) {
    return StepUntil(done, static_cast<int>(seconds * 10.f), 0.1f);
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::filesystem::path previousDataPath;
  std::optional<engine::LoadedLevel> level;
  UnitTypeV1* rifleman = nullptr;
  engine::GameObject* playerTemplate = nullptr;
  engine::GameObject* recordTemplate = nullptr;
  std::vector<DamageImpact> shots;
};

float Flat(const Vector3& a, const Vector3& b) { return glm::length(Vector3(a.x - b.x, 0.f, a.z - b.z)); }

TEST_F(RiflemanMatchTest, TheRiflemanChasesAndShootsThePlayerWhoKillsItAndTheClientSeesItDie) {
  ASSERT_TRUE(level.has_value());
  ASSERT_NE(rifleman, nullptr);
  ASSERT_TRUE(rifleman->Race);

  Peer server = MakePeer("server");
  ASSERT_TRUE(server.manager->StartServer());
  Peer client = MakePeer("client");
  client.manager->networkPort = server.manager->server()->port();
  ASSERT_NE(client.manager->StartClient(), nullptr);
  NetworkCommands* mine = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        for (engine::NetworkIdentity* identity : client.manager->client()->objects()->All())
          if (identity->isLocalPlayer()) mine = identity->GetComponent<NetworkCommands>();
        return mine != nullptr;
      },
      20));
  auto* record = engine::Instantiate(recordTemplate, server.manager->transform())->GetComponent<ClientAvatar>();
  ASSERT_TRUE(server.manager->server()->Spawn(record->gameObject()));
  record->SetPlayerIdentity(server.Find(mine->netId()));
  record->SetID("player-1");

  const Vector3 playerFeet(15.f, 0.f, -13.f);
  MakePlayerBody(playerFeet);
  auto* unit =
      dynamic_cast<SkinUnit*>(rifleman->SpawnNewUnit({-15.f, 0.f, -13.f}, engine::math::Euler(0.f, 90.f, 0.f), false));
  ASSERT_NE(unit, nullptr);
  Run(0.3f);

  // The server set-up of the race: the AI with the type's values; the client set-up: the soldier
  // shown through its person observer.
  auto* ai = unit->GetComponent<UniversalAI>();
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(ai->agent(), nullptr);
  EXPECT_TRUE(ai->hasAutoRifle());
  engine::NetworkIdentity* seen = client.Find(unit->netId());
  ASSERT_NE(seen, nullptr);
  EXPECT_NE(seen->GetComponent<PersonObserver>(), nullptr);
  EXPECT_NE(seen->GetComponent<UnitState>()->WeaponID(), 0);  // its rifle in hand
  EXPECT_EQ(seen->GetComponent<UniversalAI>(), nullptr);

  // It opens fire from afar (its scattered shots seldom hit from there), which the client sees,
  // and keeps closing in until its shots strike the player.
  auto* state = unit->GetComponent<UnitState>();
  auto* seenState = seen->GetComponent<UnitState>();
  const float startGap = Flat(ai->agent()->transform()->position(), playerFeet);
  ASSERT_TRUE(RunUntil([&] { return state->Shooting(); }, 10.f));
  EXPECT_GT(Flat(ai->agent()->transform()->position(), playerFeet), 15.f);
  Run(0.2f);
  EXPECT_TRUE(seenState->Shooting());
  ASSERT_TRUE(RunUntil([&] { return !shots.empty(); }, 30.f));
  EXPECT_LT(Flat(ai->agent()->transform()->position(), playerFeet), startGap - 5.f);
  EXPECT_FLOAT_EQ(shots.front().DamageValue, rifleman->DamageValue);

  // A hit beyond what a client may deal is refused; a fair one kills it.
  DamageImpact tooMuch;
  tooMuch.DamageValue = NetworkCommands::MaxDamagePerHit * 2.f;
  mine->SendImpactMessageFromClientToServer(seen, tooMuch);
  Run(0.3f);
  auto* hp = unit->GetComponent<UnitHitpoints>();
  EXPECT_TRUE(hp->IsAlive());
  DamageImpact fatal;
  fatal.DamageValue = NetworkCommands::MaxDamagePerHit;
  fatal.DamageForce = {1.f, 0.f, 0.f};
  mine->SendImpactMessageFromClientToServer(seen, fatal);
  Run(0.3f);
  EXPECT_FALSE(hp->IsAlive());
  EXPECT_EQ(record->KillingCount(), 1);
  EXPECT_FALSE(ai->agent()->isActiveAndEnabled());

  // The client's copy died of the same hit: its health reads 0 and its death presentation made
  // a corpse under it.
  EXPECT_EQ(seenState->Health(), 0);
  EXPECT_FALSE(seen->GetComponent<UnitHitpoints>()->IsAlive());
  EXPECT_EQ(seen->GetComponentsInChildren<SkinExporter>().size(), 2u);  // the body's and the corpse's

  // A dead rifleman fires no more.
  shots.clear();
  Run(3.f);
  EXPECT_TRUE(shots.empty());
}

}  // namespace
