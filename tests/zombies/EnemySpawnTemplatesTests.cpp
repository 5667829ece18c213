// The enemies' network templates: with them on both peers, a client makes its copy of every
// shipped enemy a server spawns.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/anim/AnimatorController.h"
#include "platform/core/Application.h"
#include "platform/core/Resources.h"
#include "tests/zombies/ZombiesFixture.h"
#include "units/Unit.h"
#include "units/UnitType.h"
#include "zombies/AbstractSkin.h"
#include "zombies/EnemySpawnTemplates.h"
#include "zombies/LinkUnitType.h"
#include "zombies/RaceAssets.h"
#include "zombies/UnitTypeV1.h"

namespace {

// One process plays both server and client: each peer gets the same template list, the server
// spawns one unit of each type found under Zombies, and the client is searched for an object with
// the same network id. The constructor points the resources at the shipped assets and registers
// the loaders and kinds before anything is loaded. Resources, linked skins and the data path are
// shared by the whole process, so they are cleared before the test and again after it.
class EnemySpawnTemplatesTest : public zombietest::NetworkedTest {
 protected:
  EnemySpawnTemplatesTest() {
    engine::Debug::SetConsoleOutput(false);
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(TARNBY_ASSETS);
    engine::Resources::Clear();
    LinkUnitType::ResetSkins();
    engine::AnimatorController::RegisterFileLoader();
    AbstractSkin::RegisterFileLoader();
    RaceAssets::RegisterFileLoader();
    UnitTypeV1::RegisterKind();
    LinkUnitType::RegisterKind();
  }
  ~EnemySpawnTemplatesTest() override {
    LinkUnitType::ResetSkins();
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
    engine::Debug::SetConsoleOutput(true);
  }
  std::filesystem::path previousDataPath;
};

TEST_F(EnemySpawnTemplatesTest, AClientMakesItsCopyOfEveryShippedEnemy) {
  std::vector<engine::GameObject*> templates = EnemySpawnTemplates();
  // The ten skins' bodies and the linked walker's unit, each once and each known by its own id.
  EXPECT_EQ(templates.size(), 11u);
  std::set<std::uint32_t> ids;
  for (engine::GameObject* t : templates) {
    EXPECT_NE(t->GetComponent<engine::NetworkIdentity>(), nullptr) << t->name();
    // The insertion reports false when the id is already in the set, so two templates sharing an
    // asset id fail here with the name of the second.
    EXPECT_TRUE(ids.insert(engine::NetworkManager::AssetIdOf(*t)).second) << t->name();
  }

  zombietest::Peer server = MakePeer("server");
  server.manager->spawnTemplates.assign(templates.begin(), templates.end());
  ASSERT_TRUE(server.manager->StartServer());
  zombietest::Peer client = MakePeer("client");
  client.manager->spawnTemplates.assign(templates.begin(), templates.end());
  // The port is asked of the running server, so the server must have started before this line.
  client.manager->networkPort = server.manager->server()->port();
  ASSERT_NE(client.manager->StartClient(), nullptr);
  StepFrames(5);

  std::map<std::string, UnitType*> types;
  // The map is keyed by name, so two types with one name would collapse into one entry and fail
  // the count below.
  for (UnitType* type : engine::Resources::LoadAll<UnitType>("Zombies")) types[type->name()] = type;
  ASSERT_EQ(types.size(), 7u);
  float x = -12.f;
  for (const auto& [name, type] : types) {
    SCOPED_TRACE(name);
    // x grows before it is used: the first unit stands at -9 and the seventh at 9, three units
    // apart.
    Unit* unit = type->SpawnNewUnit({x += 3.f, 0.f, 0.f}, engine::math::Identity(), false);
    ASSERT_NE(unit, nullptr);
    StepFrames(5);
    engine::NetworkIdentity* copy = client.Find(unit->GetComponent<engine::NetworkIdentity>()->netId());
    ASSERT_NE(copy, nullptr);
    // Both peers live in one process, so finding the server's own object would prove nothing; the
    // client must hold a different one.
    EXPECT_NE(copy->gameObject(), unit->gameObject());
  }
}

}  // namespace
