#pragma once
// The test level's scenes loaded on the manual clock, their network manager on the loopback
// network: the server's as the dedicated server, the client's as a client of it.

#include <memory>

#include <gtest/gtest.h>

#include "match/LevelProgressManager.h"
#include "match/MatchServices.h"
#include "matchmaking/TestLevelScene.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/net/LoopbackTransport.h"
#include "seams/MatchSelection.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/seams/ClientPerformance.h"

namespace leveltest {

class TestLevelTest : public testsupport::EngineTest {
 protected:
  TestLevelTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::Application::SetDataPath(TARNBY_ASSETS);
    TestLevelScene::Register(true);
    TestLevelScene::Register(false);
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

  // Loads the server's or the client's scene and starts it: the server serves the loopback
  // network; a client joins it when one serves.
  VornhelmNetworkManager* LoadLevel(bool server) {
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
    engine::SceneManager::LoadScene(server ? TestLevelScene::kServerSceneName : TestLevelScene::kSceneName);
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
