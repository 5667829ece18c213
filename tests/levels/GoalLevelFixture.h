#pragma once
// The test level's scenes loaded on the manual clock, their network manager on the loopback
// network: the server's as the dedicated server, the client's as a client of it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/MatchSelection.h"
#include "levels/GoalLevels.h"
#include "match/LevelProgressManager.h"
#include "match/MatchServices.h"
#include "net/NetworkCommands.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/seams/ClientPerformance.h"
#include "tests/support/units/TestUnitKind.h"

namespace leveltest {

// Every numbered scene object of `scene` (of every loaded scene when null) by its path of
// object names.
inline std::map<std::string, engine::NetworkIdentity*> Numbered(engine::Scene* scene = nullptr) {
  std::map<std::string, engine::NetworkIdentity*> found;
  for (engine::NetworkIdentity* identity : engine::FindObjectsOfType<engine::NetworkIdentity>(true)) {
    if (identity->sceneId() == 0 || (scene != nullptr && identity->gameObject()->scene() != scene)) continue;
    std::string path;
    for (engine::Transform* t = identity->transform(); t != nullptr; t = t->parent()) {
      path = "/" + t->gameObject()->name() + path;
    }
    found[path] = identity;
  }
  return found;
}

inline nlohmann::json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

// Stand-ins of the shipped enemy types (their names and meta types) under their resource paths,
// spawned fresh so that a dead one leaves at once; `kindOf` gets each type's meta type.
inline std::vector<std::shared_ptr<unittest::TestUnitType>> RegisterShippedTypeStandIns(
    std::map<std::string, std::string>& kindOf) {
  std::vector<std::shared_ptr<unittest::TestUnitType>> types;
  const std::filesystem::path assets(TARNBY_ASSETS);
  for (const auto& entry : std::filesystem::directory_iterator(assets / "Resources" / "Zombies")) {
    if (entry.path().extension() != ".unittype") continue;
    nlohmann::json file = ReadJson(entry.path());
    if (!file.is_object() || file.value("Kind", "") != "UnitTypeV1") continue;
    auto type = std::make_shared<unittest::TestUnitType>(entry.path().stem().string());
    type->canPark = false;
    kindOf[type->name()] = file.value("MetaType", "");
    type->SetMetaTypeName(kindOf[type->name()]);
    type->SetIsBoss(file.value("IsBoss", false));
    engine::Resources::Register("Zombies/" + type->name(), type);
    types.push_back(type);
  }
  return types;
}

inline std::map<std::string, std::uint32_t> SceneIds() {
  std::map<std::string, std::uint32_t> ids;
  for (const auto& [path, identity] : Numbered()) ids[path] = identity->sceneId();
  return ids;
}

class TestLevelTest : public testsupport::EngineTest {
 protected:
  TestLevelTest() {
    NetworkCommands::HookTriggerReports();  // as the program does at start-up
    NetworkCommands::InstallItemSeams();
    engine::Debug::SetConsoleOutput(false);
    engine::Application::SetDataPath(TARNBY_ASSETS);
    GoalLevels::RegisterAll(true);
    GoalLevels::RegisterAll(false);
  }
  ~TestLevelTest() override {
    MatchServices::Reset();
    MatchSelection::CurrentGamemode.clear();
    MatchSelection::CurrentArrangement.clear();
    MatchSelection::CurrentScenario.clear();
    MatchSelection::CurrentScene.clear();
    testsupport::RestoreClientPerformance();
    engine::Application::SetDataPath({});
    engine::Debug::SetConsoleOutput(true);
  }

  // Loads the server's or the client's scene of the level (the test level unless told) and
  // starts it: the server serves the loopback network; a client joins it when one serves.
  VornhelmNetworkManager* LoadLevel(bool server, const GoalLevels::LevelPlan& plan = GoalLevels::TestLevel()) {
    manager = nullptr;
    // Set up as soon as the scene is built, before its objects start.
    int id = engine::SceneManager::sceneLoaded().Add([this, server](engine::Scene&, engine::LoadSceneMode) {
      manager = engine::FindObjectOfType<VornhelmNetworkManager>(true);
      if (manager == nullptr) return;
      manager->Server = server;
      manager->networkPort = 0;
      manager->sendInterval = 0.f;
      manager->transportFactory = [net = network] { return net->CreateTransport(); };
    });
    engine::SceneManager::LoadScene(server ? plan.serverSceneName : plan.sceneName);
    StepFrames(2);
    engine::SceneManager::sceneLoaded().Remove(id);
    EXPECT_NE(manager, nullptr);
    level = LevelProgressManager::instance();
    return manager;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  VornhelmNetworkManager* manager = nullptr;
  LevelProgressManager* level = nullptr;
};

}  // namespace leveltest
