#pragma once
// The enemy AI's fixture: the test arena (its colliders and navigation meshes) on a server of
// the loopback network, enemies with an agent, the AI and a pose follower, players that record
// the damage requests they get, and stand-in bodies that only fill the registry.

#include <string>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "tests/support/units/TestUnitKind.h"
#include "tests/zombies/ZombiesFixture.h"
#include "zombies/UniversalAI.h"
#include "zombies/Waypoint.h"

namespace zombietest {

using engine::Vector3;

// Makes `go` (inactive) a hittable body of the players' side standing on its feet, keeps the
// damage it is asked for in `requests` when given, and activates it.
inline Damageable* AddPeoplesBody(engine::GameObject& go, std::vector<DamageImpact>* requests) {
  go.AddComponent<unittest::PlainHitPoints>();
  auto* capsule = go.AddComponent<engine::CapsuleCollider>();
  capsule->SetCenter({0.f, 1.f, 0.f});
  capsule->SetRadius(0.4f);
  capsule->SetHeight(2.f);
  auto* body = go.AddComponent<Damageable>();
  body->Side = Damageable::UnitSide::Peoples;
  go.SetActive(true);
  if (requests != nullptr) body->OnDamageRequest.Add([requests](const DamageImpact& i) { requests->push_back(i); });
  return body;
}

struct Player {
  Damageable* body = nullptr;
  engine::GameObject* go() const { return body->gameObject(); }
  void MoveTo(const Vector3& feet) const { go()->transform()->SetPosition(feet); }
};

class ArenaTest : public NetworkedTest {
 protected:
  ArenaTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::Application::SetDataPath(TARNBY_ASSETS);
    engine::Time::SetFixedDeltaTime(0.1f);
    level = engine::LoadLevel("levels/arena");
    EXPECT_TRUE(level.has_value());
    server = StartServer();

    aiTemplate = engine::GameObject::CreateTemplate("Walker");
    aiTemplate->AddComponent<engine::NetworkIdentity>();
    auto* hp = aiTemplate->AddComponent<UnitHitpoints>();
    hp->MaxHealth = hp->CurrentHealth = 100.f;
    hp->MaxArmor = hp->CurrentArmor = 0.f;
    aiTemplate->AddComponent<Damageable>();
    aiTemplate->AddComponent<UnitState>();
    aiTemplate->AddComponent<PoseFollower>();
    engine::GameObject* agentChild = engine::GameObject::Create("Agent", aiTemplate->transform());
    agentChild->AddComponent<engine::NavMeshAgent>();
    aiTemplate->AddComponent<UniversalAI>();
    server.manager->spawnTemplates.push_back(aiTemplate);
    // What a client makes of the same enemy: no agent and no AI, which run on the server only.
    clientTemplate = engine::GameObject::CreateTemplate("Walker");
    clientTemplate->AddComponent<engine::NetworkIdentity>();
    clientTemplate->AddComponent<UnitHitpoints>();
    clientTemplate->AddComponent<Damageable>();
    clientTemplate->AddComponent<UnitState>();
  }
  // A client that sees the enemies.
  Peer StartWatcher() {
    Peer client = MakePeer("watcher");
    client.manager->spawnTemplates = {clientTemplate};
    client.manager->networkPort = server.manager->server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    StepFrames(5, 0.1f);
    return client;
  }
  ~ArenaTest() override {
    engine::DestroyImmediate(aiTemplate);
    engine::DestroyImmediate(clientTemplate);
    engine::Application::SetDataPath({});
    engine::Debug::SetConsoleOutput(true);
  }

  // An enemy of that kind standing at `feet`, facing `yaw` degrees, walking at `speed`.
  UniversalAI* SpawnAI(const Vector3& feet, ZombieMetaType kind, float speed = 3.5f, float yaw = 0.f) {
    engine::GameObject* made =
        engine::Instantiate(aiTemplate, feet, engine::math::Euler(0.f, yaw, 0.f), server.manager->transform());
    auto* ai = made->GetComponent<UniversalAI>();
    ai->StartPosition = feet;
    ai->SetZombieType({speed, 10.f, 0.5f, kind});
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return ai;
  }

  // A player's body standing at `feet` (its aim point), a capsule on the player's layer.
  Player MakePlayer(const Vector3& feet, std::vector<DamageImpact>* requests = nullptr) {
    auto* go = engine::GameObject::Create("player");
    go->SetActive(false);
    go->SetLayer(engine::Layers::kPlayer);
    go->transform()->SetPosition(feet);
    Damageable* body = AddPeoplesBody(*go, requests);
    return Player{body};
  }

  // Bodies of the enemies' own side far away, so that the registry holds `count` bodies.
  void FillRegistryTo(std::size_t count) {
    while (Damageable::All().size() < count) {
      auto* go = engine::GameObject::Create("filler");
      go->transform()->SetPosition({19.f, 0.f, 14.f});
      go->AddComponent<Damageable>();
    }
  }

  Waypoint* MakeWaypoint(const Vector3& at, Damageable::UnitSide side = Damageable::UnitSide::Zombies) {
    auto* go = engine::GameObject::Create("waypoint");
    go->SetActive(false);
    go->transform()->SetPosition(at);
    auto* w = go->AddComponent<Waypoint>();
    w->Side = side;
    go->SetActive(true);
    return w;
  }

  // A box of level geometry (a wall, a slab) on `layer`.
  engine::GameObject* MakeBox(const Vector3& center, const Vector3& size, int layer = engine::Layers::kWalls,
                              const engine::Quaternion& rotation = engine::math::Identity()) {
    auto* go = engine::GameObject::Create("box");
    go->SetLayer(layer);
    go->transform()->SetPositionAndRotation(center, rotation);
    go->AddComponent<engine::BoxCollider>()->SetSize(size);
    return go;
  }

  // Frames at the dedicated server's 10 per second.
  void Run(float seconds) { StepFrames(static_cast<int>(seconds * 10.f + 0.5f), 0.1f); }
  template <class Done>
  bool RunUntil(Done done, float seconds) {
    return StepUntil(done, static_cast<int>(seconds * 10.f), 0.1f);
  }

  static float Flat(const Vector3& a, const Vector3& b) { return glm::length(Vector3(a.x - b.x, 0.f, a.z - b.z)); }

  std::optional<engine::LoadedLevel> level;
  Peer server;
  engine::GameObject* aiTemplate = nullptr;
  engine::GameObject* clientTemplate = nullptr;
};

}  // namespace zombietest
