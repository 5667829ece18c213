// The item and area commands: a client asks to take an item, to drop one or to use an area, and
// the server checks the request against what it knows of the sending player before it acts.
// Server and client run in process over the loopback network.

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/Role.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/ClientAvatar.h"
#include "match/InTriggerController.h"
#include "match/PortableItem.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "match/SupplyVisual.h"
#include "net/NetworkCommands.h"
#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

using State = PortableItem::State;

// The members are public because the case lambdas reach them through an ItemCommandsTest
// reference, which protected access from a derived test class would not permit. Most tests act
// through `mine`, the client's command component, and then check the server's objects directly.
class ItemCommandsTest : public testsupport::EngineTest {
 public:
  // Order matters: the hooks and templates must exist before any peer is made, and the server must
  // run before the client can be given its port. Only when the client's own player has appeared
  // can its server-side counterpart be looked up, and the record be created for it.
  ItemCommandsTest() {
    NetworkCommands::HookTriggerReports();  // as the program does at start-up
    NetworkCommands::InstallItemSeams();
    engine::Debug::SetConsoleOutput(false);
    playerTemplate = Template("Player");
    playerTemplate->AddComponent<NetworkCommands>();
    playerTemplate->AddComponent<RemotePersonConroller>();
    itemTemplate = Template("Item");
    itemTemplate->AddComponent<PortableItem>();
    loadingTemplate = Template("LoadingArea");
    loadingTemplate->AddComponent<SupplyLoadingArea>();
    unloadingTemplate = Template("UnloadingArea");
    unloadingTemplate->AddComponent<SupplyVisual>();
    unloadingTemplate->AddComponent<SupplyUnloadingArea>();
    recordTemplate = Template("Record");
    recordTemplate->AddComponent<ClientAvatar>();
    propTemplate = Template("Prop");
    unitTemplate = Template("Unit");
    unitTemplate->AddComponent<unittest::TestUnit>()->active = true;
    // INT_MAX means no limit in practice; tests of the carrying limit set a smaller one
    // themselves.
    SetRules(INT_MAX);

    server = MakePeer("server");
    EXPECT_TRUE(server->StartServer());
    client = MakePeer("client");
    client->networkPort = server->server()->port();
    EXPECT_NE(client->StartClient(), nullptr);
    EXPECT_TRUE(StepUntil([&] { return Mine() != nullptr; }, 60));
    mine = Mine();
    // The same net id names the player on both sides: `mine` is on the client's copy, `player` is
    // the server's object. Comparing the two pointers directly would never match.
    player = server->server()->FindLocalObject(mine->netId());
    avatar = player->GetComponent<RemotePersonConroller>();
    record = ClientAvatar::CreateInServer("player-1", player, "Player", "", 0);
    MoveTo({0.f, 0.f, 0.f}, {0.f, 0.f, 10.f});
  }
  ~ItemCommandsTest() override {
    // Templates are made by hand in the constructor and so are destroyed by hand. The process role
    // and the console output are global, and both are put back for the next test.
    for (auto* t : {playerTemplate, itemTemplate, loadingTemplate, unloadingTemplate, recordTemplate, propTemplate,
                    unitTemplate}) {
      engine::DestroyImmediate(t);
    }
    Role::Reset();
    engine::Debug::SetConsoleOutput(true);
  }

  // Every template gets a NetworkIdentity, as the peers spawn them over the network; the caller
  // adds what sets the object apart.
  static engine::GameObject* Template(const std::string& name) {
    auto* made = engine::GameObject::CreateTemplate(name);
    made->AddComponent<engine::NetworkIdentity>();
    return made;
  }
  // Builds a peer but does not start it, so the caller can still set the port. Each peer has the
  // same templates, and a world root of its own keeps its objects apart from those of the other
  // peers in this process.
  engine::NetworkManager* MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = playerTemplate;
    manager->spawnTemplates = {itemTemplate,   loadingTemplate, unloadingTemplate,
                               recordTemplate, propTemplate,    unitTemplate};
    // With port 0 the server does not ask for a particular port; clients read the one it got from
    // server()->port().
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    // All peers draw transports from one shared loopback network, which is what lets them find
    // each other. The shared pointer is copied into the lambda, so the network lives as long as a
    // manager can still call it.
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }
  // Gives null until the local player has been spawned on the client, which the constructor uses
  // as its waiting condition. The client must have been started, since client() is dereferenced
  // unchecked.
  NetworkCommands* Mine() const {
    for (engine::NetworkIdentity* identity : client->client()->objects()->All()) {
      if (identity->isLocalPlayer()) return identity->GetComponent<NetworkCommands>();
    }
    return nullptr;
  }
  // A second player's object on the server, connected on first use.
  engine::NetworkIdentity* OtherPlayer() {
    // The peer is connected once, but the search below runs on every call. It takes any player
    // object other than `player`, which is unambiguous as long as the server has just these two.
    if (other == nullptr) {
      other = MakePeer("other");
      other->networkPort = server->server()->port();
      EXPECT_NE(other->StartClient(), nullptr);
    }
    engine::NetworkIdentity* found = nullptr;
    EXPECT_TRUE(StepUntil(
        [&] {
          for (engine::NetworkIdentity* identity : server->server()->objects()->All()) {
            if (identity != player && identity->GetComponent<NetworkCommands>() != nullptr) found = identity;
          }
          return found != nullptr;
        },
        60));
    return found;
  }
  // Replaces the whole rules object, so a call that leaves out autoTake also switches it off
  // again. The controller is a single instance shared by all peers in the process, so server and
  // client see the same limit.
  static void SetRules(int limit, bool autoTake = false) {
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->MaxTakenItems = limit;
    rules->AutoTakeItems = autoTake;
    PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
  }
  // Where the server has the player, and where it looks.
  void MoveTo(engine::Vector3 position, engine::Vector3 target) {
    // Called on the server's own component, so the new position holds at once, with no message or
    // frame in between. The target is a point in the world, not a direction.
    avatar->CmdSetPosition(position);
    avatar->CmdSetTarget(target);
  }
  engine::GameObject* Spawn(engine::GameObject* made) {
    EXPECT_TRUE(server->server()->Spawn(made));
    return made;
  }
  engine::GameObject* Spawn(engine::GameObject* tmpl, engine::Vector3 at) {
    return Spawn(engine::Instantiate(tmpl, at, engine::math::Identity()));
  }
  // The item is on the network but neither carried nor on the ground, so its state is still Fresh.
  // Create may give back an item that is spawned already, and such a one must not be spawned a
  // second time.
  PortableItem* Item() {
    PortableItem* item = PortableItem::Create(nullptr);
    if (!item->IsSpawned()) Spawn(item->gameObject());
    StepFrames(3);
    return item;
  }
  PortableItem* ItemOnGround(engine::Vector3 at) {
    PortableItem* item = Item();
    item->SpawnLandPos(at);
    return item;
  }
  // The client's copy of a server object.
  engine::NetworkIdentity* OnClient(const engine::Component* original) {
    StepFrames(3);
    return client->client()->FindLocalObject(original->GetComponent<engine::NetworkIdentity>()->netId());
  }
  // The three frames carry the command to the server and the result back. Commands issued inside
  // one call have no frame between them, which the tests of same-frame requests use.
  void Send(const std::function<void()>& command) {
    command();
    StepFrames(3);
  }
  // There is one controller in the process, so this is a single count and not one per peer.
  static int HudCount() { return PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.Value(); }

  // Must be initialised before the constructor body runs, since MakePeer copies it into each
  // manager's transport factory.
  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  engine::GameObject* playerTemplate = nullptr;
  engine::GameObject* itemTemplate = nullptr;
  engine::GameObject* loadingTemplate = nullptr;
  engine::GameObject* unloadingTemplate = nullptr;
  engine::GameObject* recordTemplate = nullptr;
  engine::GameObject* propTemplate = nullptr;
  engine::GameObject* unitTemplate = nullptr;
  engine::NetworkManager* server = nullptr;
  // Stays null until OtherPlayer is first called, so most tests run with a single client.
  engine::NetworkManager* other = nullptr;
  engine::NetworkManager* client = nullptr;
  NetworkCommands* mine = nullptr;
  engine::NetworkIdentity* player = nullptr;
  RemotePersonConroller* avatar = nullptr;
  ClientAvatar* record = nullptr;
};

TEST_F(ItemCommandsTest, AClientTakesAnItemWithinReachAndTheOwnersHudCountsIt) {
  struct Case {
    const char* name;
    engine::Vector3 at;
  };
  // 3.5 and the server's tolerance for a position that lags.
  for (const Case& c : {Case{"at the feet", {0.f, 0.f, 0.5f}}, Case{"at arm's length", {0.f, 0.f, 3.5f}},
                        Case{"a step beyond, as a lagging position allows", {4.9f, 0.f, 0.f}}}) {
    SCOPED_TRACE(c.name);
    PortableItem* item = ItemOnGround(c.at);
    engine::NetworkIdentity* copy = OnClient(item);
    ASSERT_NE(copy, nullptr);
    // Items taken in earlier rounds stay with the player, so the count is compared with its value
    // just before the request: 0 to 1, then 1 to 2, then 2 to 3.
    const int before = HudCount();
    Send([&] { mine->TakePortableItem(copy); });
    EXPECT_EQ(item->CurrentState(), State::Player);
    EXPECT_EQ(item->TargetPlayerID(), player);
    EXPECT_EQ(HudCount(), before + 1);
  }
}

TEST_F(ItemCommandsTest, HostileRequestsAreRefusedWithOneLineAndChangeNothing) {
  struct Case {
    const char* name;
    // Makes the situation and sends the request; gives the item to look at (or null).
    std::function<PortableItem*(ItemCommandsTest&)> send;
    const char* command;
    // Matched against the log as the text that follows "refused: ", so it must agree with the
    // server's wording.
    const char* reason;
    // Looked at only when the case returns an item; with a null result the value is a filler.
    State itemAfter;
    int carriedGain;  // items the sender holds afterwards that it did not hold before
  };
  const std::vector<Case> cases = {
      {"take an object that is no item",
       [](ItemCommandsTest& t) {
         // The prop has a network identity, so the request arrives with a real object that merely
         // lacks a PortableItem.
         engine::GameObject* prop = t.Spawn(t.propTemplate, {0.f, 0.f, 1.f});
         engine::NetworkIdentity* copy = t.OnClient(prop->transform());
         t.Send([&] { t.mine->TakePortableItem(copy); });
         return nullptr;
       },
       "CmdTakePortableItem", "the object is no portable item", State::Fresh, 0},
      {"take nothing",
       [](ItemCommandsTest& t) {
         t.Send([&] { t.mine->TakePortableItem(nullptr); });
         return nullptr;
       },
       "CmdTakePortableItem", "the object is no portable item", State::Fresh, 0},
      {"take an item another player carries",
       [](ItemCommandsTest& t) {
         PortableItem* item = t.ItemOnGround({0.f, 0.f, 1.f});
         // The other player is given the item directly on the server, so the only command in this
         // case is the one under test.
         EXPECT_TRUE(item->TakeInServer(t.OtherPlayer()));
         engine::NetworkIdentity* copy = t.OnClient(item);
         t.Send([&] { t.mine->TakePortableItem(copy); });
         EXPECT_EQ(item->TargetPlayerID(), t.OtherPlayer()) << "it stays with its carrier";
         return item;
       },
       "CmdTakePortableItem", "the item is carried", State::Player, 0},
      {"take an item a unit carries",
       [](ItemCommandsTest& t) {
         PortableItem* item = t.Item();
         // A unit as target puts the item into the Unit state, which is refused with the same
         // reason as an item in a player's hands.
         item->SetTarget(t.Spawn(t.unitTemplate, {0.f, 0.f, 1.f})->GetComponent<Unit>());
         engine::NetworkIdentity* copy = t.OnClient(item);
         t.Send([&] { t.mine->TakePortableItem(copy); });
         return item;
       },
       "CmdTakePortableItem", "the item is carried", State::Unit, 0},
      {"take an item nobody was handed",
       [](ItemCommandsTest& t) {
         // Spawned but never laid on the ground, so the client knows the object although it is not
         // there to be taken.
         PortableItem* item = t.Item();
         engine::NetworkIdentity* copy = t.OnClient(item);
         t.Send([&] { t.mine->TakePortableItem(copy); });
         return item;
       },
       "CmdTakePortableItem", "the item has not been handed out", State::Fresh, 0},
      {"take an item in the pool",
       [](ItemCommandsTest& t) {
         PortableItem* item = t.ItemOnGround({0.f, 0.f, 1.f});
         // The client's copy is fetched before the item goes back to the pool, so the request
         // names an object that was takeable a moment ago, as a late message would.
         engine::NetworkIdentity* copy = t.OnClient(item);
         item->ReturnToPool();
         t.Send([&] { t.mine->TakePortableItem(copy); });
         return item;
       },
       "CmdTakePortableItem", "the item is in the pool", State::Pool, 0},
      {"take an item out of reach",
       [](ItemCommandsTest& t) {
         PortableItem* item = t.ItemOnGround({0.f, 0.f, 5.1f});
         engine::NetworkIdentity* copy = t.OnClient(item);
         t.Send([&] { t.mine->TakePortableItem(copy); });
         return item;
       },
       "CmdTakePortableItem", "the item is out of the sender's reach", State::Ground, 0},
      {"take while dead",
       [](ItemCommandsTest& t) {
         PortableItem* item = t.ItemOnGround({0.f, 0.f, 1.f});
         engine::NetworkIdentity* copy = t.OnClient(item);
         // Health is brought back to 100 after the request; left at 0, it would have the later
         // cases refused for the wrong reason.
         t.avatar->CmdSetHealth(0);
         t.Send([&] { t.mine->TakePortableItem(copy); });
         t.avatar->CmdSetHealth(100);
         return item;
       },
       "CmdTakePortableItem", "the sender is dead", State::Ground, 0},
      {"take two in one frame with room for one",
       [](ItemCommandsTest& t) {
         SetRules(1);
         PortableItem* first = t.ItemOnGround({0.f, 0.f, 1.f});
         PortableItem* second = t.ItemOnGround({0.f, 0.f, 2.f});
         engine::NetworkIdentity* firstCopy = t.OnClient(first);
         engine::NetworkIdentity* secondCopy = t.OnClient(second);
         // Both requests go out before any frame runs, so the client cannot yet know that the
         // first succeeded. The server has to count the first item before it judges the second:
         // one is taken, the other stays on the ground.
         t.Send([&] {
           t.mine->TakePortableItem(firstCopy);
           t.mine->TakePortableItem(secondCopy);
         });
         EXPECT_EQ(first->CurrentState(), State::Player);
         return second;
       },
       "CmdTakePortableItem", "the sender carries as many items as the rules allow", State::Ground, 1},
      {"drop while carrying nothing",
       [](ItemCommandsTest& t) {
         t.Send([&] { t.mine->DropPortableItem(); });
         return nullptr;
       },
       "CmdDropPortableItem", "the sender carries nothing", State::Fresh, 0},
      {"use an object that is no area",
       [](ItemCommandsTest& t) {
         engine::GameObject* prop = t.Spawn(t.propTemplate, {0.f, 0.f, 0.f});
         // A client that makes up an area of its own on the prop's copy.
         auto* fake = t.OnClient(prop->transform())->gameObject()->AddComponent<SupplyLoadingArea>();
         // The area exists on the client's copy alone. The server looks at its own object, finds
         // no area there and refuses.
         t.Send([&] { t.mine->ActionInArea(fake); });
         return nullptr;
       },
       "CmdTakePortableItemFromArea", "the object is no active area", State::Fresh, 0},
      {"use a loading area from afar",
       [](ItemCommandsTest& t) {
         // The sender stands at the origin, 6 away, while radius and tolerance together reach 2.2
         // + 1.5 = 3.7.
         engine::GameObject* area = t.Spawn(t.loadingTemplate, {6.f, 0.f, 0.f});  // radius 2.2, tolerance 1.5
         engine::NetworkIdentity* copy = t.OnClient(area->transform());
         t.Send([&] { t.mine->ActionInArea(copy->GetComponent<SupplyLoadingArea>()); });
         return nullptr;
       },
       "CmdTakePortableItemFromArea", "the sender is outside the area", State::Fresh, 0},
      {"use a loading area faster than its cooldown",
       [](ItemCommandsTest& t) {
         engine::GameObject* area = t.Spawn(t.loadingTemplate, {1.f, 0.f, 0.f});
         engine::NetworkIdentity* copy = t.OnClient(area->transform());
         // At a distance of 1 the first request is granted, which is why this case expects a gain
         // of 1. The second arrives within the cooldown and is the one refused.
         t.Send([&] {
           t.mine->ActionInArea(copy->GetComponent<SupplyLoadingArea>());
           t.mine->ActionInArea(copy->GetComponent<SupplyLoadingArea>());
         });
         return nullptr;
       },
       "CmdTakePortableItemFromArea", "the area was asked again before its cooldown", State::Fresh, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the limit that the two-items case lowers to 1; otherwise the cases after it would run
    // into that limit.
    SetRules(INT_MAX);
    // At 60 frames a second, 70 frames are a little over one second, so the per-second limit on
    // log lines starts anew and cannot swallow the line this case counts.
    StepFrames(70);  // a new second of log lines
    logs().Clear();
    // Counted before the case runs, so carriedGain is a difference and does not depend on what the
    // player held already.
    const int carried = PortableItem::CountCarriedBy(player);
    PortableItem* item = c.send(*this);
    if (item != nullptr) {
      EXPECT_EQ(item->CurrentState(), c.itemAfter);
    }
    EXPECT_EQ(PortableItem::CountCarriedBy(player), carried + c.carriedGain);
    // The reason and the command name are counted separately, and each must appear exactly once: a
    // silent refusal fails as much as a repeated one.
    EXPECT_EQ(logs().Count(engine::LogType::Warning, std::string("refused: ") + c.reason), 1);
    EXPECT_EQ(logs().Count(engine::LogType::Warning, std::string("Command ") + c.command), 1);
    // Nothing carried into the next case.
    for (PortableItem* any : std::vector<PortableItem*>(PortableItem::AllPortableItems())) {
      if (any->isServer() && any->CurrentState() != State::Pool) any->ReturnToPool();
    }
    StepFrames(3);
  }
}

TEST_F(ItemCommandsTest, AFloodOfRefusedRequestsLogsTenLinesASecondAndThenSaysSo) {
  PortableItem* far = ItemOnGround({0.f, 0.f, 40.f});
  engine::NetworkIdentity* copy = OnClient(far);
  StepFrames(70);
  logs().Clear();
  Send([&] {
    // All fifty requests leave in one frame and fall into the same second: ten are logged one by
    // one, and a single line stands for the remaining forty.
    for (int i = 0; i < 50; ++i) mine->TakePortableItem(copy);
  });
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused: the item is out of the sender's reach"), 10);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "are not logged this second"), 1);
  EXPECT_EQ(far->CurrentState(), State::Ground);
}

TEST_F(ItemCommandsTest, ADedicatedServerTakesItemRequestsOnlyFromVerifiedPlayers) {
  // Set after the peers have connected, so it affects the commands that follow and not the join.
  // The fixture's destructor resets it.
  Role::SetProcess(Role::Process::DedicatedServer);
  // The server's end of the client's connection; the verified flag is set on it directly, in place
  // of a real sign-in.
  engine::NetworkConnection* connection = player->connectionToClient();
  ASSERT_NE(connection, nullptr);
  for (bool verified : {false, true}) {
    SCOPED_TRACE(verified);
    connection->verified = verified;
    StepFrames(70);
    logs().Clear();
    PortableItem* item = ItemOnGround({0.f, 0.f, 1.f});
    // OnClient runs frames of its own while the argument is evaluated, so the item has reached the
    // client by the time the command is sent.
    Send([&] { mine->TakePortableItem(OnClient(item)); });
    EXPECT_EQ(item->CurrentState(), verified ? State::Player : State::Ground);
    Send([&] { mine->DropPortableItem(); });
    EXPECT_EQ(item->CurrentState(), State::Ground);
    // Unverified, both the take and the drop are refused, giving two lines. Verified, the item is
    // taken and dropped again, so it ends on the ground either way and the log is what tells the
    // rounds apart.
    EXPECT_EQ(logs().Count(engine::LogType::Warning, "the sender is not a verified player"), verified ? 0 : 2);
  }
}

TEST_F(ItemCommandsTest, ADropLaysTheFirstCarriedItemInFrontOfThePlayer) {
  struct Case {
    const char* name;
    engine::Vector3 position;
    engine::Vector3 target;
    engine::Vector3 landsAt;
  };
  // The item lands 1.5 ahead along the horizontal part of the view, at the player's own height.
  // Looking from (2, 1, 2) to (2, -5, 12) leaves the direction +z, so z becomes 2 + 1.5 = 3.5 and
  // y stays 1. Straight down leaves no horizontal part, and +z stands in: 5 + 1.5 = 6.5.
  const std::vector<Case> cases = {
      {"looking ahead and down", {2.f, 1.f, 2.f}, {2.f, -5.f, 12.f}, {2.f, 1.f, 3.5f}},
      {"looking to the left", {0.f, 0.f, 0.f}, {-3.f, 4.f, 0.f}, {-1.5f, 0.f, 0.f}},
      {"looking straight down: the world's forward", {5.f, 0.f, 5.f}, {5.f, -3.f, 5.f}, {5.f, 0.f, 6.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveTo(c.position, c.target);
    PortableItem* first = ItemOnGround(c.position);
    PortableItem* second = ItemOnGround(c.position);
    engine::NetworkIdentity* firstCopy = OnClient(first);
    engine::NetworkIdentity* secondCopy = OnClient(second);
    // Two separate sends with frames in between fix the order of taking, which decides the item
    // that a drop lets go.
    Send([&] { mine->TakePortableItem(firstCopy); });
    Send([&] { mine->TakePortableItem(secondCopy); });
    ASSERT_EQ(HudCount(), 2);
    Send([&] { mine->DropPortableItem(); });
    EXPECT_EQ(first->CurrentState(), State::Ground);
    EXPECT_EQ(second->CurrentState(), State::Player) << "only the first goes";
    EXPECT_NEAR(first->GroundPosition().x, c.landsAt.x, 1e-4f);
    EXPECT_NEAR(first->GroundPosition().y, c.landsAt.y, 1e-4f);
    EXPECT_NEAR(first->GroundPosition().z, c.landsAt.z, 1e-4f);
    EXPECT_EQ(HudCount(), 1);
    // Both items go back to the pool, so the next round starts with a HUD count of 0 and can again
    // expect 2.
    second->ReturnToPool();
    first->ReturnToPool();
    StepFrames(3);
  }
}

TEST_F(ItemCommandsTest, ADeliveryRunFromTheLocalPlayersSide) {
  // A limit of one item and automatic taking: the test sends no command itself, so each request
  // comes from the rig's trigger controller.
  SetRules(1, true);
  engine::GameObject* loading = Spawn(loadingTemplate, {0.f, 0.f, 20.f});
  engine::GameObject* unloading = Spawn(unloadingTemplate, {20.f, 0.f, 0.f});
  // Makes sure the client has its copies of both areas before the rig walks into one.
  ASSERT_NE(OnClient(loading->transform()), nullptr);
  ASSERT_NE(OnClient(unloading->transform()), nullptr);
  // The local player's rig, and the server's view of where it is.
  auto* rig = engine::GameObject::Create("Rig")->AddComponent<InTriggerController>();
  // Moves the local rig and the server's idea of the player together. If only the rig moved, the
  // server would find the sender outside the area and refuse, and the final check would fail.
  auto walk = [&](engine::Vector3 to) {
    rig->transform()->SetPosition(to);
    MoveTo(to, to + engine::Vector3(0.f, 0.f, 1.f));
  };

  walk({0.f, 0.f, 20.f});
  // Long enough for the area to be asked more than once. With the limit at 1, the crate already
  // carried has to keep further ones away without a refusal being logged.
  StepFrames(150);  // 2.5 s in the loading area
  EXPECT_EQ(HudCount(), 1) << "one crate, however often the area was asked";
  EXPECT_EQ(PortableItem::CountCarriedBy(player), 1);

  walk({20.f, 0.f, 0.5f});
  StepFrames(30);
  // One delivery has to show in four places: the HUD loses the crate, the match record and the
  // avatar each count one unloaded item, and the area displays one object.
  EXPECT_EQ(HudCount(), 0);
  EXPECT_EQ(record->UnloadedItemsCount(), 1);
  EXPECT_EQ(avatar->UnloadedItemsCount(), 1);
  EXPECT_EQ(unloading->GetComponent<SupplyVisual>()->CountObjects(), 1);
  // The log is not cleared during the run, so this covers both areas and the walk between them.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused"), 0) << "an honest client is never refused";
}

}  // namespace

namespace {

TEST_F(ItemCommandsTest, OnAHostTheLocalPlayersRequestsRunAtOnce) {
  // A third peer with a server of its own, apart from the fixture's server and client. Its item is
  // therefore spawned through host->server() and not with the fixture's Spawn helper.
  engine::NetworkManager* host = MakePeer("host");
  ASSERT_NE(host->StartHost(), nullptr);
  NetworkCommands* own = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        for (engine::NetworkIdentity* identity : host->client()->objects()->All()) {
          if (identity->isLocalPlayer()) own = identity->GetComponent<NetworkCommands>();
        }
        return own != nullptr;
      },
      60));
  // Taken from the client's object list, yet compared below with the carrier on the server: on a
  // host, both sides use the same object.
  engine::NetworkIdentity* hostPlayer = own->netIdentity();
  // Puts the player at the origin, so the item laid down 1 ahead is within reach.
  own->GetComponent<RemotePersonConroller>()->CmdSetPosition({0.f, 0.f, 0.f});
  PortableItem* item = PortableItem::Create(nullptr);
  ASSERT_TRUE(host->server()->Spawn(item->gameObject()));
  item->SpawnLandPos({0.f, 0.f, 1.f});
  Step();

  // The item's own identity is passed without a client copy, and the carrier is checked before the
  // next Step, so a request that travelled as a message would fail here.
  own->TakePortableItem(item->netIdentity());
  EXPECT_EQ(item->TargetPlayerID(), hostPlayer) << "no message, no frame in between";
  Step();
  // The HUD is read after a frame, unlike the carrier, which has to be right as soon as the call
  // returns.
  EXPECT_EQ(HudCount(), 1);
  own->DropPortableItem();
  EXPECT_EQ(item->CurrentState(), State::Ground);
}

}  // namespace
