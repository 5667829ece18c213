// The developer network tools: the connect panel, the host-migration watch (which cannot
// migrate on our network layer and says so) and the object that parents itself on clients.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "net/NetHud.h"
#include "net/NetMigration.h"
#include "net/NetworkSpawner.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Transform.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/ui/InputField.h"
#include "seams/Performance.h"
#include "tests/net/NetPeersFixture.h"

namespace {

class DeveloperNetToolsTest : public netpeers::PeersTest {
 protected:
  DeveloperNetToolsTest() {
    Performance::DeveloperGUI = true;
    anchorTemplate = AddSpawnTemplate("Anchor");
    spawnerTemplate = AddSpawnTemplate("Spawned");
    spawnerTemplate->AddComponent<NetworkSpawner>();
  }
  ~DeveloperNetToolsTest() override { Performance::DeveloperGUI = false; }

  engine::NetworkManager* MakeManager(const std::string& name) { return MakePeer(name).manager; }
  // A panel on a new object, driving `manager`, with an address field.
  NetHud* MakeHud(engine::NetworkManager* manager, int port) {
    auto* object = engine::GameObject::Create("NetHud");
    auto* hud = object->AddComponent<NetHud>();
    hud->manager = manager;
    hud->port = port;
    hud->ipText = engine::GameObject::Create("IpField")->AddComponent<engine::InputField>();
    return hud;
  }

  engine::GameObject* anchorTemplate = nullptr;
  engine::GameObject* spawnerTemplate = nullptr;
};

// --- NetHud ---

TEST_F(DeveloperNetToolsTest, JoiningUsesTheTypedAddressOrThisMachineAndRemembersWhatWasTyped) {
  struct Case {
    const char* typed;
    const char* address;
  };
  for (const Case& c : {Case{"", "localhost"}, Case{"127.0.0.1", "127.0.0.1"}, Case{"devbox.test", "devbox.test"}}) {
    SCOPED_TRACE(c.typed);
    engine::NetworkManager* server = StartServer().manager;
    engine::NetworkManager* client = MakeManager("client");
    NetHud* hud = MakeHud(client, server->server()->port());
    hud->ipText->SetText(c.typed);
    hud->SetupAndStartClient();
    EXPECT_EQ(client->networkAddress, c.address);
    EXPECT_EQ(client->networkPort, server->server()->port());
    EXPECT_EQ(engine::PlayerPrefs::GetString(NetHud::kIpPreference, "unset"), c.typed);
    EXPECT_EQ(hud->ipText->text(), c.typed);
    ASSERT_TRUE(StepUntil([&] { return client->client() != nullptr && client->client()->isConnected(); }, 20));
    hud->Disconnect();
    EXPECT_EQ(client->client(), nullptr);
    EXPECT_NE(server->server(), nullptr) << "a client's disconnect leaves the server alone";
    server->StopServer();
  }
}

TEST_F(DeveloperNetToolsTest, AJoinThatCannotStartPutsLocalhostIntoTheAddressField) {
  engine::NetworkManager* client = MakeManager("client");
  client->transportFactory = [net = network] {
    auto busy = net->CreateTransport();
    busy->StartServer(0, 1);  // a transport that listens already refuses to connect
    return busy;
  };
  NetHud* hud = MakeHud(client, 7001);
  hud->ipText->SetText("devbox.test");
  hud->SetupAndStartClient();
  EXPECT_EQ(client->client(), nullptr);
  EXPECT_EQ(hud->ipText->text(), "Localhost");
  EXPECT_EQ(engine::PlayerPrefs::GetString(NetHud::kIpPreference), "devbox.test");
}

TEST_F(DeveloperNetToolsTest, HostingTakesThePanelsPortAndDisconnectStopsTheHost) {
  engine::NetworkManager* host = MakeManager("host");
  NetHud* hud = MakeHud(host, 7010);
  hud->SetupAndStartHost();
  ASSERT_NE(host->server(), nullptr);
  EXPECT_EQ(host->server()->port(), 7010);
  EXPECT_NE(host->client(), nullptr);
  hud->Disconnect();
  StepFrames(2);
  EXPECT_EQ(host->server(), nullptr);
  EXPECT_EQ(host->client(), nullptr);
}

TEST_F(DeveloperNetToolsTest, APortOutsideTheRangeStartsNothing) {
  for (int port : {-1, 65536, 1 << 20}) {
    SCOPED_TRACE(port);
    logs().Clear();
    engine::NetworkManager* manager = MakeManager("peer");
    NetHud* hud = MakeHud(manager, port);
    hud->SetupAndStartHost();
    hud->SetupAndStartClient();
    EXPECT_FALSE(manager->isNetworkActive());
    EXPECT_EQ(logs().Count(engine::LogType::Error, "is not a port"), 2);
  }
}

TEST_F(DeveloperNetToolsTest, TheAddressFieldShowsTheRememberedAddressElseTheManagers) {
  engine::NetworkManager* manager = MakeManager("peer");
  manager->networkAddress = "manager.test";
  NetHud* fresh = MakeHud(manager, 7777);
  StepFrames(1);
  EXPECT_EQ(fresh->ipText->text(), "manager.test");
  engine::PlayerPrefs::SetString(NetHud::kIpPreference, "remembered.test");
  NetHud* later = MakeHud(manager, 7777);
  StepFrames(1);
  EXPECT_EQ(later->ipText->text(), "remembered.test");
}

TEST_F(DeveloperNetToolsTest, WithTheDeveloperSwitchOffThePanelHidesAndItsButtonsDoNothing) {
  Performance::DeveloperGUI = false;
  engine::NetworkManager* manager = MakeManager("peer");
  NetHud* hud = MakeHud(manager, 7020);
  StepFrames(1);
  EXPECT_FALSE(hud->gameObject()->activeSelf());
  hud->SetupAndStartHost();
  hud->SetupAndStartClient();
  hud->Close();
  EXPECT_FALSE(manager->isNetworkActive());
  EXPECT_FALSE(engine::Application::isQuitting());
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "the developer switch is off"), 3);

  Performance::DeveloperGUI = true;
  hud->Close();
  EXPECT_TRUE(engine::Application::isQuitting());
}

// --- NetMigration ---

TEST_F(DeveloperNetToolsTest, AClientThatLosesItsHostSaysNoNewHostCanBePickedAndKeepsWhatItKnew) {
  engine::NetworkManager* server = StartServer().manager;
  engine::NetworkManager* client = MakeManager("client");
  client->networkAddress = "devbox.test";
  client->networkPort = server->server()->port();
  auto* migration = client->gameObject()->AddComponent<NetMigration>();
  ASSERT_NE(client->StartClient(), nullptr);
  ASSERT_TRUE(StepUntil([&] { return client->client() != nullptr && client->client()->isConnected(); }, 20));
  StepFrames(2);
  EXPECT_FALSE(migration->HostLost());

  server->StopServer();
  ASSERT_TRUE(StepUntil([&] { return migration->HostLost(); }, 30));
  StepFrames(10);
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Migration >> On Client Disconnected From Host"), 1);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "Migration >> no new host"), 1);
  EXPECT_EQ(migration->LostHostAddress(), "devbox.test");
  EXPECT_EQ(migration->LostHostPort(), client->networkPort);
  EXPECT_EQ(client->client(), nullptr) << "the manager's own handling stands";
}

TEST_F(DeveloperNetToolsTest, AHostsOwnClientIsNoMigrationCase) {
  engine::NetworkManager* host = MakeManager("host");
  auto* migration = host->gameObject()->AddComponent<NetMigration>();
  ASSERT_NE(host->StartHost(), nullptr);
  StepFrames(3);
  host->StopHost();
  StepFrames(3);
  EXPECT_FALSE(migration->HostLost());
  EXPECT_FALSE(HasLog(engine::LogType::Log, "Migration >>"));
}

// --- NetworkSpawner ---

TEST_F(DeveloperNetToolsTest, ASpawnerGoesUnderItsParentOnClientsAtScaleOneOnlyWhenTheParentIsKnown) {
  spawnerTemplate->transform()->SetLocalScale(engine::Vector3(2.f));  // each client's copy starts at 2
  engine::NetworkManager* server = StartServer().manager;
  engine::NetworkIdentity* anchor = Spawn({server}, anchorTemplate);
  struct Case {
    const char* what;
    std::function<std::uint32_t(engine::NetworkIdentity& spawner)> parent;
    bool parented;
  };
  const Case cases[] = {
      {"a parent the client knows", [&](engine::NetworkIdentity&) { return anchor->netId(); }, true},
      {"no parent", [](engine::NetworkIdentity&) { return 0u; }, false},
      {"an id nobody has", [](engine::NetworkIdentity&) { return 9999u; }, false},
      {"itself", [](engine::NetworkIdentity& spawner) { return spawner.netId(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logs().Clear();
    engine::NetworkIdentity* identity = Spawn({server}, spawnerTemplate);
    engine::GameObject* made = identity->gameObject();
    made->GetComponent<NetworkSpawner>()->SetParentNetId(c.parent(*identity));
    StepFrames(2);
    // A client that joins now gets the id in the spawner's initial state.
    engine::NetworkManager* client = StartClient({server}, "client").manager;
    ASSERT_TRUE(StepUntil([&] { return client->client()->FindLocalObject(identity->netId()) != nullptr; }, 20));
    engine::Transform* copy = client->client()->FindLocalObject(identity->netId())->transform();
    engine::Transform* anchorCopy = client->client()->FindLocalObject(anchor->netId())->transform();
    EXPECT_EQ(copy->parent() == anchorCopy, c.parented);
    EXPECT_EQ(copy->localScale().x, c.parented ? 1.f : 2.f);
    EXPECT_EQ(made->transform()->parent(), server->transform()) << "the server's object stays where it is";
    EXPECT_EQ(HasLog(engine::LogType::Warning, "is this object or below it"), c.parent(*identity) == identity->netId());
    client->StopClient();
    StepFrames(2);
  }
}

TEST_F(DeveloperNetToolsTest, ASpawnerWhoseParentComesLaterStaysUnparented) {
  engine::NetworkManager* server = StartServer().manager;
  engine::NetworkManager* client = StartClient({server}, "client").manager;
  auto* spawner = Spawn({server}, spawnerTemplate)->GetComponent<NetworkSpawner>();
  spawner->SetParentNetId(spawner->netId() + 1);  // the next object, not spawned yet
  engine::NetworkIdentity* anchor = Spawn({server}, anchorTemplate);
  ASSERT_EQ(anchor->netId(), spawner->netId() + 1);
  StepFrames(5);
  engine::NetworkIdentity* copy = client->client()->FindLocalObject(spawner->netId());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->transform()->parent(), client->client()->FindLocalObject(anchor->netId())->transform());
}

}  // namespace
