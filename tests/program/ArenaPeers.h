#pragma once
// What the program's tests of a server and a client in one process share: the game's shipped
// assets as the data folder, the manual clock's fixed step, and peers on one loopback network
// that know the shipped enemies' bodies and make each player an object with its commands.

#include <filesystem>
#include <memory>
#include <string>

#include "net/NetworkCommands.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "tests/support/EngineFixture.h"
#include "zombies/EnemySpawnTemplates.h"

namespace programtest {

class ArenaPeersTest : public testsupport::EngineTest {
 protected:
  ArenaPeersTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::Random::Generator().seed(20261227);
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(TARNBY_ASSETS);
    engine::Time::SetFixedDeltaTime(0.1f);
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    playerTemplate->AddComponent<NetworkCommands>();
  }
  ~ArenaPeersTest() override {
    engine::DestroyImmediate(playerTemplate);
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
    engine::Debug::SetConsoleOutput(true);
  }

  // A peer named `name`, neither serving nor joined yet; the enemies' bodies are those the
  // resources hold now.
  engine::NetworkManager* MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = playerTemplate;
    for (engine::GameObject* body : EnemySpawnTemplates()) manager->spawnTemplates.emplace_back(body);
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::filesystem::path previousDataPath;
  engine::GameObject* playerTemplate = nullptr;
};

}  // namespace programtest
