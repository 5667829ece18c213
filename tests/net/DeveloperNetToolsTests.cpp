// The developer network tools: the connect panel, host migration and the object that parents
// itself on clients.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

// A host on a port of its own and its clients, every peer with the migration component; the
// host has an object that the spawner parents itself under on clients.
struct MigratingMatch {
  netpeers::Peer host;
  // In the order they joined, which the migration tests rely on when they take clients[0] as the
  // peer that becomes the new host.
  std::vector<netpeers::Peer> clients;
  // Net ids rather than pointers: each peer has its own copy of the object, and the ids are looked
  // up again on the new host and its clients after a migration.
  std::uint32_t anchor = 0;
  std::uint32_t spawner = 0;
};

class DeveloperNetToolsTest : public netpeers::PeersTest {
 protected:
  // The switch goes on before a test builds any peer, since panel and migration both depend on it.
  // Tests of the switched-off behaviour turn it off as their first step.
  DeveloperNetToolsTest() {
    Performance::DeveloperGUI = true;
    anchorTemplate = AddSpawnTemplate("Anchor");
    spawnerTemplate = AddSpawnTemplate("Spawned");
    spawnerTemplate->AddComponent<NetworkSpawner>();
  }
  // The switch is static and outlives the fixture, so it is put back to off here for whatever test
  // runs next in the process.
  ~DeveloperNetToolsTest() override { Performance::DeveloperGUI = false; }

  engine::NetworkManager* MakeManager(const std::string& name) { return MakePeer(name).manager; }
  // A panel on a new object, driving `manager`, with an address field.
  NetHud* MakeHud(engine::NetworkManager* manager, int port) {
    // The fields are filled in right after the component is added and before a frame runs, so the
    // panel's first frame already sees its manager, port and address field.
    auto* object = engine::GameObject::Create("NetHud");
    auto* hud = object->AddComponent<NetHud>();
    hud->manager = manager;
    hud->port = port;
    hud->ipText = engine::GameObject::Create("IpField")->AddComponent<engine::InputField>();
    return hud;
  }

  // Every peer carries the migration component, added before it starts.
  netpeers::Peer MakeMigratingPeer(const std::string& name) {
    netpeers::Peer peer = MakePeer(name);
    peer.manager->gameObject()->AddComponent<NetMigration>();
    return peer;
  }
  // Starts the host, spawns both objects on it and then joins the clients, so every client
  // receives the anchor and the spawner as objects that exist already. Failures are reported with
  // EXPECT, because a function that returns a value cannot use ASSERT.
  MigratingMatch StartMigratingMatch(std::initializer_list<const char*> clients) {
    MigratingMatch match;
    match.host = MakeMigratingPeer("host");
    EXPECT_NE(match.host.manager->StartHost(), nullptr);
    engine::NetworkIdentity* anchor = Spawn(match.host, anchorTemplate);
    engine::NetworkIdentity* spawner = Spawn(match.host, spawnerTemplate);
    // The parent is named by net id, and the anchor has one only once it is spawned; hence both
    // spawns come before this call.
    spawner->GetComponent<NetworkSpawner>()->SetParentNetId(anchor->netId());
    match.anchor = anchor->netId();
    match.spawner = spawner->netId();
    // Clients join one at a time, each awaited before the next starts. That makes the join order,
    // and with it the lowest connection id, follow the order of the names.
    for (const char* name : clients) {
      netpeers::Peer client = MakeMigratingPeer(name);
      // The port is read from the running server, so it need not be known beforehand.
      client.manager->networkPort = match.host.manager->server()->port();
      EXPECT_NE(client.manager->StartClient(), nullptr);
      AwaitClient(client);
      match.clients.push_back(client);
    }
    StepFrames(3);
    return match;
  }

  engine::GameObject* anchorTemplate = nullptr;
  engine::GameObject* spawnerTemplate = nullptr;
};

// --- NetHud ---

TEST_F(DeveloperNetToolsTest, JoiningUsesTheTypedAddressOrThisMachineAndRemembersWhatWasTyped) {
  // An empty field joins "localhost", yet what is remembered and shown stays the empty text: the
  // fallback goes into the manager's address only.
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
    // The default "unset" tells a stored empty string from a preference that was never written,
    // which matters for the first case.
    EXPECT_EQ(engine::PlayerPrefs::GetString(NetHud::kIpPreference, "unset"), c.typed);
    EXPECT_EQ(hud->ipText->text(), c.typed);
    // The client is awaited until it is connected, so the disconnect below ends a live connection
    // and not a pending attempt.
    ASSERT_TRUE(StepUntil([&] { return client->client() != nullptr && client->client()->isConnected(); }, 20));
    hud->Disconnect();
    EXPECT_EQ(client->client(), nullptr);
    EXPECT_NE(server->server(), nullptr) << "a client's disconnect leaves the server alone";
    // Each case starts a server of its own, so the one from this round is stopped before the next
    // begins.
    server->StopServer();
  }
}

TEST_F(DeveloperNetToolsTest, AJoinThatCannotStartPutsLocalhostIntoTheAddressField) {
  engine::NetworkManager* client = MakeManager("client");
  // The factory hands the client a transport that is already in use as a server, which makes the
  // start itself fail at once, with no frames to step. The network handle is captured by copy, so
  // the lambda does not reach through the fixture.
  client->transportFactory = [net = network] {
    auto busy = net->CreateTransport();
    busy->StartServer(0, 1);  // a transport that listens already refuses to connect
    return busy;
  };
  NetHud* hud = MakeHud(client, 7001);
  hud->ipText->SetText("devbox.test");
  hud->SetupAndStartClient();
  EXPECT_EQ(client->client(), nullptr);
  // The field and the preference part ways here: the field falls back to "Localhost", while the
  // preference still holds the address that was typed.
  EXPECT_EQ(hud->ipText->text(), "Localhost");
  EXPECT_EQ(engine::PlayerPrefs::GetString(NetHud::kIpPreference), "devbox.test");
}

TEST_F(DeveloperNetToolsTest, HostingTakesThePanelsPortAndDisconnectStopsTheHost) {
  engine::NetworkManager* host = MakeManager("host");
  NetHud* hud = MakeHud(host, 7010);
  hud->SetupAndStartHost();
  ASSERT_NE(host->server(), nullptr);
  // The panel's 7010 must reach the manager before it starts hosting; otherwise the server would
  // listen on the manager's own port.
  EXPECT_EQ(host->server()->port(), 7010);
  EXPECT_NE(host->client(), nullptr);
  hud->Disconnect();
  // Server and client are checked after two frames, so the test does not require the host to be
  // gone the moment Disconnect returns.
  StepFrames(2);
  EXPECT_EQ(host->server(), nullptr);
  EXPECT_EQ(host->client(), nullptr);
}

TEST_F(DeveloperNetToolsTest, APortOutsideTheRangeStartsNothing) {
  // One value below the range and two above it: 65536 is the first number that no longer fits a
  // 16-bit port, and 1 << 20 is 1048576.
  for (int port : {-1, 65536, 1 << 20}) {
    SCOPED_TRACE(port);
    logs().Clear();
    engine::NetworkManager* manager = MakeManager("peer");
    NetHud* hud = MakeHud(manager, port);
    hud->SetupAndStartHost();
    hud->SetupAndStartClient();
    EXPECT_FALSE(manager->isNetworkActive());
    // Two errors per port, one from the host button and one from the client button. The log is
    // cleared at the top of the loop, so earlier ports do not add to the count.
    EXPECT_EQ(logs().Count(engine::LogType::Error, "is not a port"), 2);
  }
}

TEST_F(DeveloperNetToolsTest, TheAddressFieldShowsTheRememberedAddressElseTheManagers) {
  engine::NetworkManager* manager = MakeManager("peer");
  manager->networkAddress = "manager.test";
  // This panel runs its first frame before any address is remembered, so the manager's address is
  // what it can show. The second panel is made after the preference is written, and the preference
  // then wins over the same manager address.
  NetHud* fresh = MakeHud(manager, 7777);
  StepFrames(1);
  EXPECT_EQ(fresh->ipText->text(), "manager.test");
  engine::PlayerPrefs::SetString(NetHud::kIpPreference, "remembered.test");
  NetHud* later = MakeHud(manager, 7777);
  StepFrames(1);
  EXPECT_EQ(later->ipText->text(), "remembered.test");
}

TEST_F(DeveloperNetToolsTest, WithTheDeveloperSwitchOffThePanelHidesAndItsButtonsDoNothing) {
  // Undoes the fixture's setting before the panel exists, so its first frame already finds the
  // switch off and deactivates the object.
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
  // One warning for each of the three calls above. The methods are called directly, so the check
  // inside them is tested as well as the hidden panel.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "the developer switch is off"), 3);

  // The same panel obeys again once the switch is back on, which shows that the switch is read at
  // the call and not stored when the panel was made.
  Performance::DeveloperGUI = true;
  hud->Close();
  EXPECT_TRUE(engine::Application::isQuitting());
}

// --- NetMigration ---

TEST_F(DeveloperNetToolsTest, WhenTheHostIsLostThePickedPeerHostsOn7777AndTheOthersReconnectToIt) {
  MigratingMatch match = StartMigratingMatch({"a", "b", "c"});
  // If the old host already listened on the new host's port, the port checks below would pass
  // without any migration.
  ASSERT_NE(match.host.manager->server()->port(), NetMigration::kNewHostPort);
  match.host.manager->StopHost();

  netpeers::Peer& a = match.clients[0];  // the first to join: the lowest connection id
  // A peer plays when its client is connected and it has a player object again; a connection alone
  // would end the wait too early.
  auto playing = [](const netpeers::Peer& peer) {
    return peer.manager->client() != nullptr && peer.manager->client()->isConnected() && peer.LocalPlayer() != nullptr;
  };
  ASSERT_TRUE(StepUntil(
      [&] {
        // Three connections are expected on the new host: its own local client and the two peers
        // that reconnected.
        return a.manager->server() != nullptr && playing(match.clients[1]) && playing(match.clients[2]) &&
               a.manager->server()->connections().size() == 3;
      },
      60));
  // All three clients report the loss once, the one that becomes the new host included.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Migration >> On Client Disconnected From Host"), 3);
  EXPECT_EQ(a.manager->server()->port(), NetMigration::kNewHostPort);
  EXPECT_TRUE(a.manager->client()->isLocalClient());
  for (netpeers::Peer* other : {&match.clients[1], &match.clients[2]}) {
    SCOPED_TRACE(other->name);
    EXPECT_EQ(other->manager->networkAddress, "loopback") << "the address the server listed the new host at";
    EXPECT_EQ(other->manager->networkPort, NetMigration::kNewHostPort);
    EXPECT_EQ(other->manager->gameObject()->GetComponent<NetMigration>()->NewHostAddress(), "loopback");
    ASSERT_NE(other->LocalPlayer(), nullptr) << "it plays on with a player of its own";
    // The player's id must resolve on the new host too, so the player belongs to the new match and
    // is no leftover of the old one.
    EXPECT_NE(a.Find(other->LocalPlayer()->netId()), nullptr);
    // The objects the old host had came over with their ids: the spawner still finds its parent.
    engine::Transform* spawner = other->Find(match.spawner)->transform();
    EXPECT_EQ(spawner->parent(), other->Find(match.anchor)->transform());
  }
  ASSERT_NE(a.LocalPlayer(), nullptr);
  // The new host was itself a client before, so its copy of the spawner was already parented and
  // must stay so when it becomes the server.
  EXPECT_EQ(a.Find(match.spawner)->transform()->parent(), a.Find(match.anchor)->transform());
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "Migration >>"));
}

TEST_F(DeveloperNetToolsTest, APickedPeerThatIsGoneTooIsSaidAndThePeerStaysDisconnected) {
  MigratingMatch match = StartMigratingMatch({"a", "b"});
  // The picked peer leaves in the same frame as the host, before the host could tell anyone.
  match.clients[0].manager->StopClient();
  match.host.manager->StopHost();
  netpeers::Peer& b = match.clients[1];
  ASSERT_TRUE(StepUntil(
      [&] { return HasLog(engine::LogType::Warning, "Migration >> the new host loopback:7777 could not be reached"); },
      60));
  // Further frames after the warning show that the peer neither tries again nor starts hosting
  // itself.
  StepFrames(10);
  EXPECT_EQ(b.manager->client(), nullptr);
  EXPECT_EQ(b.manager->server(), nullptr);
  // Only "b" counts as having lost its host; "a" stopped its client itself and logs nothing.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Migration >> On Client Disconnected From Host"), 1)
      << "a leave of its own is no lost host";
}

TEST_F(DeveloperNetToolsTest, ALeaveOfItsOwnIsNoLostHost) {
  MigratingMatch match = StartMigratingMatch({"a"});
  NetHud* hud = MakeHud(match.clients[0].manager, 7777);
  hud->Disconnect();
  StepFrames(10);
  // The connection ends here as well, but through the panel's Disconnect. The component has to
  // tell that from a lost host, or each deliberate leave would start a migration.
  EXPECT_FALSE(match.clients[0].manager->gameObject()->GetComponent<NetMigration>()->HostLost());
  EXPECT_FALSE(HasLog(engine::LogType::Log, "Migration >>"));
  EXPECT_FALSE(match.clients[0].manager->isNetworkActive());
}

TEST_F(DeveloperNetToolsTest, WithTheDeveloperSwitchOffNoPeerMigratesOrHearsOfTheOthers) {
  // Has to come before the match starts: the lists of known peers are empty because the switch was
  // already off while the clients joined.
  Performance::DeveloperGUI = false;
  MigratingMatch match = StartMigratingMatch({"a", "b"});
  for (const netpeers::Peer& client : match.clients) EXPECT_TRUE(client.manager->knownPeers().peers.empty());
  match.host.manager->StopHost();
  // Thirty frames give a migration ample time to show itself, since the checks below are all about
  // things that must not happen.
  StepFrames(30);
  for (const netpeers::Peer& client : match.clients) {
    SCOPED_TRACE(client.name);
    EXPECT_FALSE(client.manager->isNetworkActive()) << "the manager's own handling stands";
  }
  EXPECT_FALSE(HasLog(engine::LogType::Log, "Migration >>"));
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "Migration >>"));
}

TEST_F(DeveloperNetToolsTest, AClientWhoseServerToldItOfNoPeersSaysNoNewHostCanBePickedAndKeepsWhatItKnew) {
  engine::NetworkManager* server = StartServer().manager;
  engine::NetworkManager* client = MakeManager("client");
  // An address unlike the "loopback" seen in the migration tests, so that LostHostAddress can be
  // seen to return what this client was given.
  client->networkAddress = "devbox.test";
  client->networkPort = server->server()->port();
  // The component is added to the client alone; the server is a plain one from the fixture. That
  // is how the client ends up without a list of peers.
  auto* migration = client->gameObject()->AddComponent<NetMigration>();
  ASSERT_NE(client->StartClient(), nullptr);
  ASSERT_TRUE(StepUntil([&] { return client->client() != nullptr && client->client()->isConnected(); }, 20));
  StepFrames(2);
  // Checked while still connected, so the HostLost result below can only come from stopping the
  // server.
  EXPECT_FALSE(migration->HostLost());

  server->StopServer();
  ASSERT_TRUE(StepUntil([&] { return migration->HostLost(); }, 30));
  StepFrames(10);
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Migration >> On Client Disconnected From Host"), 1);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "Migration >> no new host: the server told this peer of no peers"),
            1);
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
  // StopHost ends the host's local client along with its server. The component must not take that
  // for a lost host, or stopping would set off a migration.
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
    // A function rather than a plain id, because the "itself" case needs the spawner's net id,
    // which is not known until it has been spawned.
    std::function<std::uint32_t(engine::NetworkIdentity& spawner)> parent;
    bool parented;
  };
  // Of the four cases only the first gives a usable parent. The ids 0 and 9999 match no object and
  // are passed over silently, while the spawner's own id is turned down with a warning.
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
    // Set on the server before the client exists, so the id arrives together with the object and
    // not as a later change.
    made->GetComponent<NetworkSpawner>()->SetParentNetId(c.parent(*identity));
    StepFrames(2);
    // A client that joins now gets the id in the spawner's initial state.
    engine::NetworkManager* client = StartClient({server}, "client").manager;
    ASSERT_TRUE(StepUntil([&] { return client->client()->FindLocalObject(identity->netId()) != nullptr; }, 20));
    engine::Transform* copy = client->client()->FindLocalObject(identity->netId())->transform();
    engine::Transform* anchorCopy = client->client()->FindLocalObject(anchor->netId())->transform();
    // One comparison serves both outcomes: the parent must be the client's anchor exactly when the
    // case says so.
    EXPECT_EQ(copy->parent() == anchorCopy, c.parented);
    EXPECT_EQ(copy->localScale().x, c.parented ? 1.f : 2.f);
    EXPECT_EQ(made->transform()->parent(), server->transform()) << "the server's object stays where it is";
    // Holds the warning to the one case where the id is the spawner's own, and demands its absence
    // in the other three.
    EXPECT_EQ(HasLog(engine::LogType::Warning, "is this object or below it"), c.parent(*identity) == identity->netId());
    // The client leaves after each case, so the next one joins afresh and again receives the
    // spawner in its initial state.
    client->StopClient();
    StepFrames(2);
  }
}

TEST_F(DeveloperNetToolsTest, ASpawnerWhoseParentComesLaterStaysUnparented) {
  engine::NetworkManager* server = StartServer().manager;
  // The client is connected before either object is spawned, so it sees the spawner and its parent
  // arrive one after the other.
  engine::NetworkManager* client = StartClient({server}, "client").manager;
  auto* spawner = Spawn({server}, spawnerTemplate)->GetComponent<NetworkSpawner>();
  // Relies on net ids being handed out in sequence; the ASSERT below confirms the guess, as the
  // test would prove nothing if the anchor had another id.
  spawner->SetParentNetId(spawner->netId() + 1);  // the next object, not spawned yet
  engine::NetworkIdentity* anchor = Spawn({server}, anchorTemplate);
  ASSERT_EQ(anchor->netId(), spawner->netId() + 1);
  StepFrames(5);
  engine::NetworkIdentity* copy = client->client()->FindLocalObject(spawner->netId());
  ASSERT_NE(copy, nullptr);
  // The parent is looked up when the spawner arrives and not again later, so the copy stays where
  // it was although the anchor is known by now.
  EXPECT_NE(copy->transform()->parent(), client->client()->FindLocalObject(anchor->netId())->transform());
}

}  // namespace
