// A server and a client in one process on the test arena, with the game program's asset kinds: the
// client's player shoots a shipped walker the way the first-person weapon does (its ray on the
// weapon's mask, the hit body's damage receiver, a headshot told by the collider's tag); the hit
// travels to the server as the checked damage command and lowers the walker's health there.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/NetworkCommands.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavLevel.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "player/FirstPersonWeaponController.h"
#include "program/GameProgram.h"
#include "tests/program/ArenaPeers.h"
#include "tests/support/EngineFixture.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/EnemySpawnTemplates.h"
#include "zombies/SkinUnit.h"
#include "zombies/UnitState.h"
#include "zombies/UnitTypeV1.h"

namespace {

using engine::Vector3;

class ShotEnemyTest : public programtest::ArenaPeersTest {
 protected:
  ShotEnemyTest() {
    GameProgram::RegisterAssetKinds();
    level = engine::LoadLevel("levels/arena");
    walker = engine::Resources::Load<UnitTypeV1>("Zombies/Walker");
  }

  void Run(float seconds) { StepFrames(static_cast<int>(seconds * 10.f + 0.5f), 0.1f); }

  // The first-person weapon's hit from 3 m in front of `feet` at `height`: what it struck, and
  // whether the collider's tag made it a headshot.
  struct Shot {
    Damageable* target = nullptr;
    bool headshot = false;
  };
  std::optional<Shot> Fire(const Vector3& feet, float height, float damage) {
    engine::Physics::SyncTransforms();
    auto hit = engine::Physics::Raycast(feet + Vector3(0.f, height, -3.f), {0.f, 0.f, 1.f}, 10.f,
                                        FirstPersonWeaponController::playerLayerMask);
    if (!hit) return std::nullopt;
    engine::GameObject* object = hit->collider->gameObject();
    Shot shot{nullptr, object->CompareTag("EnemyHead")};
    if (!shot.headshot && !object->CompareTag("Enemy")) return shot;
    shot.target = object->GetComponentInParent<Damageable>();
    if (shot.target != nullptr)
      shot.target->ApplyDamage(damage, Vector3(0.f, 0.f, 1.f), hit->point, false, 1.f, shot.headshot, "player-1");
    return shot;
  }

  std::optional<engine::LoadedLevel> level;
  UnitTypeV1* walker = nullptr;
};

TEST_F(ShotEnemyTest, AClientsShotsAtAShippedWalkerLowerItsHealthOnTheServerTheHeadshotThreeTimesAsMuch) {
  ASSERT_TRUE(level.has_value());
  ASSERT_NE(walker, nullptr);
  engine::NetworkManager* server = MakePeer("server");
  ASSERT_TRUE(server->StartServer());
  engine::NetworkManager* client = MakePeer("client");
  client->networkPort = server->server()->port();
  ASSERT_NE(client->StartClient(), nullptr);
  NetworkCommands* mine = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        for (engine::NetworkIdentity* identity : client->client()->objects()->All())
          if (identity->isLocalPlayer()) mine = identity->GetComponent<NetworkCommands>();
        return mine != nullptr;
      },
      20));

  auto* unit = dynamic_cast<SkinUnit*>(walker->SpawnNewUnit({-15.f, 0.f, -13.f}, engine::math::Identity(), false));
  ASSERT_NE(unit, nullptr);
  Run(1.f);
  engine::NetworkIdentity* seen = client->client()->FindLocalObject(unit->netId());
  ASSERT_NE(seen, nullptr);
  auto* hp = unit->GetComponent<UnitHitpoints>();
  const float full = hp->CurrentHealth;
  // Hits reach the server's hit points as commands, never as the server body's own requests.
  int serverRequests = 0;
  unit->GetComponent<Damageable>()->OnDamageRequest.Add([&](const DamageImpact&) { ++serverRequests; });
  // One process holds both copies in one physics world: the server's would take the client's shot.
  for (engine::Collider* collider : unit->GetComponentsInChildren<engine::Collider>()) collider->SetEnabled(false);

  struct Case {
    const char* part;
    float height;
    bool headshot;
  };
  const Case cases[] = {{"torso", 1.f, false}, {"face", 1.7f, true}};
  std::vector<float> lost;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const float before = hp->CurrentHealth;
    std::optional<Shot> shot = Fire(seen->transform()->position(), c.height, 20.f);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->target, seen->GetComponent<Damageable>());
    EXPECT_EQ(shot->headshot, c.headshot);
    Run(0.3f);
    lost.push_back(before - hp->CurrentHealth);
    EXPECT_GT(lost.back(), 0.f);
    // The server's new health reaches the client.
    EXPECT_EQ(seen->GetComponent<UnitState>()->Health(), hp->HP.Health);
  }
  EXPECT_FLOAT_EQ(lost[1], 3.f * lost[0]);
  EXPECT_LT(hp->CurrentHealth, full);
  EXPECT_EQ(serverRequests, 0);
}

}  // namespace
