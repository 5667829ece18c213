// The enemy's alert mark as each side's program makes the enemies: a client's bodies carry the
// hidden mark, a server's none; and on a client joined to a server in one process, the server's
// rammer alerting shows the mark over the client's copy for two seconds, pulsing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "net/NetworkCommands.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavLevel.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/ui/Image.h"
#include "program/GameProgram.h"
#include "tests/program/ArenaPeers.h"
#include "tests/support/EngineFixture.h"
#include "ui/HudAlerts.h"
#include "zombies/EnemySpawnTemplates.h"
#include "zombies/EnemyTemplateDressing.h"
#include "zombies/SkinUnit.h"
#include "zombies/UnitState.h"
#include "zombies/UnitTypeV1.h"

namespace {

// Checks where an enemy's alert mark exists and when it shows. Both tests first call Program,
// which empties the resource cache and scene registry before registering one side, because that
// state is static and shared by the whole process. The parameterised test then inspects the spawn
// templates without a network. The other connects a server and a client in one process, raises the
// alert on the server's unit and reads the result from the client's copy.
class EnemyExclamationTest : public programtest::ArenaPeersTest {
 protected:
  // The dressing and the scene registry are static and outlive the fixture, so they are reset here
  // to keep one side's set-up out of the next test.
  ~EnemyExclamationTest() override {
    EnemyTemplateDressing::Set({});
    engine::SceneManager::ClearRegisteredScenes();
  }

  // The program of one side, with the shipped enemies read afresh.
  static void Program(bool server) {
    engine::Resources::Clear();
    engine::SceneManager::ClearRegisteredScenes();
    GameProgram::RegisterAssetKinds();
    GameProgram::RegisterScenes(server);
  }
};

// The parameter is the side: true makes the server's program, false the client's.
class EnemyBodiesTest : public EnemyExclamationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EnemyBodiesTest, AClientsEnemyBodiesCarryTheHiddenMarkAndAServersNone) {
  const bool server = GetParam();
  Program(server);
  int bodies = 0;
  for (engine::GameObject* body : EnemySpawnTemplates()) {
    if (body->GetComponent<SkinUnit>() == nullptr) continue;  // the linked units never alert
    ++bodies;
    SCOPED_TRACE(body->name());
    auto* mark = body->GetComponentInChildren<GUIExclamation>(true);
    if (server) {
      EXPECT_EQ(mark, nullptr);
      continue;
    }
    // Stops the test here on a null mark, since the checks below dereference it.
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->transform()->parent(), body->transform()) << "over the body, not under a part";
    ASSERT_TRUE(mark->_image);
    EXPECT_FALSE(mark->_image->enabled()) << "hidden until an alert";
    EXPECT_EQ(body->GetComponentsInChildren<GUIExclamation>(true).size(), 1u) << "one mark a body";
  }
  // With no matching body the loop would check nothing and still pass; this count prevents that.
  EXPECT_GT(bodies, 0) << "the shipped enemies' bodies were found";
}

INSTANTIATE_TEST_SUITE_P(Sides, EnemyBodiesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Client"; });

TEST_F(EnemyExclamationTest, TheServersRammerAlertingShowsThePulsingMarkOverTheClientsCopyForTwoSeconds) {
  // One process holds one registration, so the client's is used for both peers; under the
  // server's, the bodies would have no mark to find.
  Program(false);
  std::optional<engine::LoadedLevel> level = engine::LoadLevel("levels/arena");
  ASSERT_TRUE(level.has_value());
  auto* rammer = engine::Resources::Load<UnitTypeV1>("Zombies/Rammer");
  ASSERT_NE(rammer, nullptr);
  engine::NetworkManager* server = MakePeer("server");
  ASSERT_TRUE(server->StartServer());
  engine::NetworkManager* client = MakePeer("client");
  client->networkPort = server->server()->port();
  ASSERT_NE(client->StartClient(), nullptr);
  ASSERT_TRUE(StepUntil([&] { return client->client()->isConnected(); }, 20, 0.1f));

  Unit* unit = rammer->SpawnNewUnit({-15.f, 0.f, -13.f}, engine::math::Identity(), false);
  ASSERT_NE(unit, nullptr);
  engine::NetworkIdentity* copy = nullptr;
  ASSERT_TRUE(
      StepUntil([&] { return (copy = client->client()->FindLocalObject(unit->netId())) != nullptr; }, 20, 0.1f));
  StepFrames(3, 0.1f);
  auto* mark = copy->GetComponentInChildren<GUIExclamation>(true);
  ASSERT_NE(mark, nullptr);
  engine::Image* image = mark->_image.get();
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->enabled());

  // Called on the server's unit alone, so a change in the client's image must have come across the
  // connection.
  unit->GetComponent<UnitState>()->Exclamation();
  ASSERT_TRUE(StepUntil([&] { return image->enabled(); }, 5, 0.05f)) << "the alert reached the client";
  const float shownAt = engine::Time::time();
  for (int frame = 0; frame < 8; ++frame) {
    Step(0.05f);
    // The pulse follows global game time, not time since the alert, so it may start at any size;
    // at time 0.5 the scale is |sin 1.5|, about 0.997.
    const float expected = std::fabs(std::sin(3.f * engine::Time::time()));
    EXPECT_NEAR(mark->transform()->localScale().x, expected, 1e-4f);
    EXPECT_NEAR(mark->transform()->localScale().y, expected, 1e-4f);
  }
  ASSERT_TRUE(StepUntil([&] { return !image->enabled(); }, 60, 0.05f));
  // Start and end are both noticed only on 0.05 s steps, so the tolerance allows about two steps
  // of error.
  EXPECT_NEAR(engine::Time::time() - shownAt, 2.f, 0.11f) << "shown for two seconds of game time";
}

}  // namespace
