// A client's hit travels as the damage command to the server, which checks it, applies it to
// the unit's hit points and credits the sender's match record.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "foundations/MatchSelection.h"
#include "foundations/Role.h"
#include "match/ClientAvatar.h"
#include "net/NetworkCommands.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "rules/LevelOptions.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/IImpactSender.h"

namespace {

using unittest::PlainHitPoints;
using unittest::TestUnit;
using unittest::TestUnitType;

// Builds a server, clients or a host inside one process, joined by an in-memory network, and sends
// damage commands between them. A Peer wraps one network manager and finds that peer's own copy of
// an object by the net id all peers share. The fixtures start the server first, then a client on
// the server's port, then spawn the match record and units on the server. A hit is sent from the
// client's commands with the client's copy of the target, a few frames are stepped, and the result
// is read from the server's copy.
struct Peer {
  engine::NetworkManager* manager = nullptr;
  // A host has both sides, and there the client's table is the one searched. The result is null
  // while the object has not reached this peer.
  engine::NetworkIdentity* Find(std::uint32_t netId) const {
    return manager->client() != nullptr ? manager->client()->FindLocalObject(netId)
                                        : manager->server()->FindLocalObject(netId);
  }
  // This peer's copy of the player object with the local player's commands.
  NetworkCommands* LocalCommands() const {
    // Needs a peer with a client. Null means the player object has not arrived yet, which
    // StartClient uses as its condition for waiting.
    for (engine::NetworkIdentity* identity : manager->client()->objects()->All()) {
      if (identity->isLocalPlayer()) return identity->GetComponent<NetworkCommands>();
    }
    return nullptr;
  }
};

// Owns the templates and unit types and makes peers; it starts none itself, so a test can choose
// between server, client and host.
class DamageCommandTest : public testsupport::EngineTest {
 protected:
  DamageCommandTest() {
    engine::Debug::SetConsoleOutput(false);
    walker = std::make_shared<TestUnitType>("Walker");
    // A reward and an experience value that differ from each other show that each lands in its own
    // total of the record.
    walker->Reward = 2.5f;
    walker->RewardExp = 4;
    engine::Resources::Register("Zombies/Walker", walker);
    boss = std::make_shared<TestUnitType>("Ogre");
    boss->SetIsBoss(true);
    engine::Resources::Register("Zombies/Ogre", boss);

    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    playerTemplate->AddComponent<NetworkCommands>();
    unitTemplate = engine::GameObject::CreateTemplate("Unit");
    unitTemplate->AddComponent<engine::NetworkIdentity>();
    unitTemplate->AddComponent<PlainHitPoints>();
    unitTemplate->AddComponent<TestUnit>();
    unitTemplate->AddComponent<Damageable>();
    // Carries the health to the clients; the tests read it on a client's copy to see what that
    // client knows.
    unitTemplate->AddComponent<unittest::TestUnitState>();
    recordTemplate = engine::GameObject::CreateTemplate("Record");
    recordTemplate->AddComponent<engine::NetworkIdentity>();
    recordTemplate->AddComponent<ClientAvatar>();
    propTemplate = engine::GameObject::CreateTemplate("Prop");  // networked, but not damageable
    propTemplate->AddComponent<engine::NetworkIdentity>();
  }
  // The lobby flag and the damage caps are static and would leak into the next test, so they are
  // put back to fixed values here whatever the test changed.
  ~DamageCommandTest() override {
    for (auto* t : {playerTemplate, unitTemplate, recordTemplate, propTemplate}) engine::DestroyImmediate(t);
    engine::Resources::Clear();
    MatchSelection::LobbyIsActive = false;
    NetworkCommands::MaxDamagePerHit = 10000.f;
    NetworkCommands::MaxDamageArmorK = 100.f;
    engine::Debug::SetConsoleOutput(true);
  }

  // Each peer gets a root object of its own as world root, which keeps the copies of one networked
  // object apart within the process. All peers share the templates and the one loopback network.
  Peer MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    Peer peer{root->AddComponent<engine::NetworkManager>()};
    peer.manager->worldRoot = root->transform();
    peer.manager->playerTemplate = playerTemplate;
    peer.manager->spawnTemplates = {unitTemplate, recordTemplate, propTemplate};
    // Port 0 leaves the choice to the server; StartClient replaces it with the port the server
    // reports.
    peer.manager->networkPort = 0;
    peer.manager->sendInterval = 0.f;
    peer.manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return peer;
  }
  Peer StartClient(const Peer& server, const std::string& name) {
    Peer client = MakePeer(name);
    client.manager->networkPort = server.manager->server()->port();
    EXPECT_NE(client.manager->StartClient(), nullptr);
    // Returns once the player object has arrived, so callers can use LocalCommands at once.
    EXPECT_TRUE(StepUntil([&] { return client.LocalCommands() != nullptr; }, 20));
    return client;
  }
  // Makes the object under the server's world root and spawns it there. Clients see it only after
  // some frames have been stepped.
  engine::NetworkIdentity* Spawn(const Peer& server, engine::GameObject* tmpl) {
    engine::GameObject* made = engine::Instantiate(tmpl, server.manager->transform());
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return made->GetComponent<engine::NetworkIdentity>();
  }
  TestUnit* SpawnUnit(const Peer& server, TestUnitType* type) {
    auto* unit = Spawn(server, unitTemplate)->GetComponent<TestUnit>();
    unit->SetUnitType(type);
    return unit;
  }
  // The server's match record of the player whose commands object is `player`.
  ClientAvatar* Record(const Peer& server, engine::NetworkIdentity* player, const std::string& id) {
    // The record is found by the player's identity on the server, so the server's copy must be
    // passed, not the client's.
    auto* record = Spawn(server, recordTemplate)->GetComponent<ClientAvatar>();
    record->SetPlayerIdentity(player);
    record->SetID(id);
    return record;
  }
  // The attacker is empty by default, since the server fills in the sender's own id.
  static DamageImpact Hit(float value, std::string attacker = "") {
    DamageImpact impact;
    impact.DamageValue = value;
    impact.AttackerID = std::move(attacker);
    return impact;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::shared_ptr<TestUnitType> walker;
  std::shared_ptr<TestUnitType> boss;
  engine::GameObject* playerTemplate = nullptr;
  engine::GameObject* unitTemplate = nullptr;
  engine::GameObject* recordTemplate = nullptr;
  engine::GameObject* propTemplate = nullptr;
};

// The server and one client, with the client's match record on the server.
class ServerAndClient : public DamageCommandTest {
 protected:
  // Uses EXPECT throughout because ASSERT cannot be used in a constructor; a test that needs the
  // unit on the client asserts that itself.
  ServerAndClient() {
    server = MakePeer("server");
    EXPECT_TRUE(server.manager->StartServer());
    client = StartClient(server, "client");
    mine = client.LocalCommands();
    // The same player object as the server holds it, found by the net id it shares with the
    // client's copy.
    playerOnServer = server.Find(mine->netId());
    record = Record(server, playerOnServer, "player-1");
    unit = SpawnUnit(server, walker.get());
    // Gives the spawned record and unit time to reach the client, as the lookup below would
    // otherwise find nothing.
    StepFrames(3);
    unitOnClient = client.Find(unit->netId());
    hurts = 0;
    // Listens on the server's unit, so only hits the server has applied are counted.
    unit->GetComponent<PlainHitPoints>()->OnHPChanged.Add([this](AbstractHitPoints::HitPoints) { ++hurts; });
  }
  // Three frames are enough for the command to reach the server and for the changed state to come
  // back.
  void Send(engine::NetworkIdentity* target, const DamageImpact& impact) {
    mine->SendImpactMessageFromClientToServer(target, impact);
    StepFrames(3);
  }

  Peer server;
  Peer client;
  NetworkCommands* mine = nullptr;
  engine::NetworkIdentity* playerOnServer = nullptr;
  ClientAvatar* record = nullptr;
  TestUnit* unit = nullptr;
  engine::NetworkIdentity* unitOnClient = nullptr;
  int hurts = 0;
};

TEST_F(ServerAndClient, AClientsHitKillsTheServersUnitAndCreditsTheSender) {
  ASSERT_NE(unitOnClient, nullptr);
  std::string attacker;
  unit->GetComponent<PlainHitPoints>()->OnDead.Add([&](const DamageImpact& impact) { attacker = impact.AttackerID; });
  // 100 health less 60 leaves 40, and a hit that does not kill credits no kill.
  Send(unitOnClient, Hit(60.f));
  EXPECT_EQ(unit->GetComponent<PlainHitPoints>()->HP.Health, 40);
  EXPECT_EQ(record->KillingCount(), 0);
  Send(unitOnClient, Hit(500.f, "player-2"));  // a client cannot name another attacker
  EXPECT_FALSE(unit->GetComponent<PlainHitPoints>()->IsAlive());
  // The id comes from the sender's record, not from the "player-2" in the message.
  EXPECT_EQ(attacker, "player-1");
  EXPECT_EQ(record->KillingCount(), 1);
  EXPECT_FLOAT_EQ(record->RewardForKilling(), 2.5f);
  EXPECT_EQ(record->ExpRewardForKilling(), 4);
  EXPECT_EQ(record->DamageDoneToBoss(), 0.f);  // not a boss
  Send(unitOnClient, Hit(10.f));               // a dead unit takes nothing and credits nothing
  EXPECT_EQ(record->KillingCount(), 1);
  // The first two hits changed the hit points; the third, on the dead unit, did not.
  EXPECT_EQ(hurts, 2);
}

TEST_F(ServerAndClient, EveryClientSeesTheUnitDieOfOneClientsHit) {
  // This client joins after the unit was spawned, so it must also be sent objects that already
  // exist.
  Peer other = StartClient(server, "other client");
  StepFrames(3);
  auto* seenByOther = other.Find(unit->netId());
  ASSERT_NE(seenByOther, nullptr);
  Send(unitOnClient, Hit(500.f));
  ASSERT_FALSE(unit->GetComponent<PlainHitPoints>()->IsAlive());
  // The shooter and the bystander must both see health 0, so the death does not depend on having
  // sent the hit.
  for (engine::NetworkIdentity* copy : {unitOnClient, seenByOther}) {
    EXPECT_EQ(copy->GetComponent<unittest::TestUnitState>()->health(), 0) << copy->gameObject()->name();
  }
}

TEST_F(ServerAndClient, BossDamageCountsOnlyWhatTheBodyHadLeft) {
  TestUnit* ogre = SpawnUnit(server, boss.get());
  // The first value is the health: 25 of 30 leaves 5, and the hit of 400 then adds only those 5,
  // for a total of 30 and not 425.
  ogre->GetComponent<PlainHitPoints>()->HP = {30, 20};
  StepFrames(3);
  engine::NetworkIdentity* ogreOnClient = client.Find(ogre->netId());
  Send(ogreOnClient, Hit(25.f));
  EXPECT_EQ(record->DamageDoneToBoss(), 25.f);
  Send(ogreOnClient, Hit(400.f));  // overkill: only the 5 health left
  EXPECT_EQ(record->DamageDoneToBoss(), 30.f);
  EXPECT_EQ(record->KillingCount(), 1);
}

TEST_F(ServerAndClient, EachRefusalIsOneLineAndChangesNothing) {
  // Lower caps than the defaults, so that 1000.5 and 10.5 lie just past them; the fixture's
  // destructor restores the defaults.
  NetworkCommands::MaxDamagePerHit = 1000.f;
  NetworkCommands::MaxDamageArmorK = 10.f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    DamageImpact impact;
    const char* reason;
  };
  // Starts from a valid hit of 10 and changes one thing, so a refusal can only be due to that
  // change.
  auto with = [](auto change) {
    DamageImpact impact = Hit(10.f);
    change(impact);
    return impact;
  };
  // Infinite damage is also above the cap, yet the expected reason is the finite check, so that
  // check has to come first. An armour factor of 0 is refused while the cap itself is accepted
  // below.
  const Case cases[] = {
      {Hit(nan), "a value is not finite"},
      {Hit(inf), "a value is not finite"},
      {with([&](DamageImpact& i) { i.DamageForce.y = nan; }), "a value is not finite"},
      {with([&](DamageImpact& i) { i.HitPointPosition.x = -inf; }), "a value is not finite"},
      {Hit(-5.f), "negative damage"},
      {Hit(1000.5f), "damage above the cap per hit"},
      {with([](DamageImpact& i) { i.DamageArmorK = 0.f; }), "armour factor out of range"},
      {with([](DamageImpact& i) { i.DamageArmorK = -1.f; }), "armour factor out of range"},
      {with([](DamageImpact& i) { i.DamageArmorK = 10.5f; }), "armour factor out of range"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so a count of 1 means exactly one line for this hit.
    logs().Clear();
    Send(unitOnClient, c.impact);
    EXPECT_EQ(logs().Count(engine::LogType::Warning, std::string("refused: ") + c.reason), 1) << c.reason;
  }
  EXPECT_EQ(unit->GetComponent<PlainHitPoints>()->HP.Health, 100);
  EXPECT_EQ(hurts, 0);
  // The edges are accepted.
  Send(unitOnClient, with([](DamageImpact& i) {
         i.DamageValue = 0.f;
         i.DamageArmorK = 10.f;
       }));
  // Exactly the cap, which passes and kills the unit.
  Send(unitOnClient, Hit(1000.f));
  // The hit of 0 damage counts too: it is accepted and raises OnHPChanged without lowering the
  // health.
  EXPECT_EQ(hurts, 2);
  EXPECT_EQ(record->KillingCount(), 1);
}

TEST_F(ServerAndClient, OnlyALiveDamageableObjectIsATarget) {
  engine::NetworkIdentity* prop = Spawn(server, propTemplate);
  // A second unit is used so that the fixture's own unit stays untouched.
  TestUnit* parked = SpawnUnit(server, walker.get());
  StepFrames(3);
  engine::NetworkIdentity* propOnClient = client.Find(prop->netId());
  engine::NetworkIdentity* parkedOnClient = client.Find(parked->netId());
  parked->GetComponent<Damageable>()->SetEnabled(false);  // parked units switch their receiver off
  Send(propOnClient, Hit(10.f));
  Send(parkedOnClient, Hit(10.f));
  // One line for the prop, which has no damage receiver, and one for the unit whose receiver is
  // off.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "refused: the target is not a live damageable object"), 2);
  EXPECT_EQ(parked->GetComponent<PlainHitPoints>()->HP.Health, 100);
  // A missing target is reported with a message of its own instead of a refusal.
  Send(nullptr, Hit(10.f));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "CmdSetDamage id is null"));
  EXPECT_EQ(record->KillingCount(), 0);
}

TEST_F(ServerAndClient, AUnitOfThePlayersSideIsHitOnlyWithFriendlyFire) {
  struct Case {
    Damageable::UnitSide side;
    bool friendlyFire;
    bool hit;
  };
  // The players are on the Peoples side, so only that side depends on the option; the other two
  // can be hit with friendly fire off.
  const Case cases[] = {
      {Damageable::UnitSide::Peoples, false, false},
      {Damageable::UnitSide::Peoples, true, true},
      {Damageable::UnitSide::Zombies, false, true},
      {Damageable::UnitSide::Marauders, false, true},
  };
  for (const auto& c : cases) {
    // A new unit for each case, because an accepted hit of 500 kills it.
    TestUnit* target = SpawnUnit(server, walker.get());
    target->GetComponent<Damageable>()->Side = c.side;
    LevelOptions::Instance()->FriendlyFireDamage = c.friendlyFire;
    StepFrames(3);
    logs().Clear();
    // The record carries over from case to case, so the kill is measured against the count before
    // the hit.
    int kills = record->KillingCount();
    Send(client.Find(target->netId()), Hit(500.f));
    EXPECT_EQ(!target->GetComponent<PlainHitPoints>()->IsAlive(), c.hit) << static_cast<int>(c.side) << c.friendlyFire;
    EXPECT_EQ(record->KillingCount(), kills + (c.hit ? 1 : 0));
    EXPECT_EQ(HasLog(engine::LogType::Warning, "refused: the target is on the sender's side"), !c.hit);
  }
  // The options object is shared by the whole process, so the setting is switched back for later
  // tests.
  LevelOptions::Instance()->FriendlyFireDamage = false;
}

TEST_F(ServerAndClient, PlayerHitsReachTheHitPlayersClientOnlyWithPlayerVersusPlayer) {
  Peer other = StartClient(server, "other");
  NetworkCommands* theirs = other.LocalCommands();
  int received = 0;
  // Attached on the other player's own client, so it fires only when the server passes the hit on
  // to that client.
  theirs->OnTargetDamage.Add([&](const DamageImpact& impact) {
    ++received;
    EXPECT_EQ(impact.AttackerID, "player-1");
  });
  StepFrames(3);
  engine::NetworkIdentity* otherOnMyClient = client.Find(theirs->netId());
  ASSERT_NE(otherOnMyClient, nullptr);
  // With the option off the hit must not arrive at all.
  Send(otherOnMyClient, Hit(10.f));
  EXPECT_EQ(received, 0);
  LevelOptions::Instance()->PlayerVsPlayerDamage = true;
  Send(otherOnMyClient, Hit(10.f));
  // Still 1 in total, so the first hit was dropped and not merely held back until the option came
  // on.
  EXPECT_EQ(received, 1);
  int mineReceived = 0;
  mine->OnTargetDamage.Add([&](const DamageImpact&) { ++mineReceived; });
  StepFrames(3);
  EXPECT_EQ(mineReceived, 0);
}

TEST_F(ServerAndClient, ADedicatedServerTakesCommandsOnlyFromVerifiedPlayers) {
  // The role applies to the whole process and is what makes the server insist on verified senders;
  // the other tests send hits without verifying anyone.
  Role::SetProcess(Role::Process::DedicatedServer);
  engine::NetworkConnection* connection = playerOnServer->connectionToClient();
  ASSERT_NE(connection, nullptr);
  auto* onServer = playerOnServer->GetComponent<NetworkCommands>();
  struct Step {
    const char* who;
    bool verified;
    bool takes;
  };
  // The expected health over the three steps: 100 stays, 90 after the accepted hit, and 90 again
  // once verification is withdrawn.
  int health = 100;
  for (const Step& step : {Step{"not verified yet", false, false}, Step{"verified", true, true},
                           Step{"kicked (verification withdrawn)", false, false}}) {
    SCOPED_TRACE(step.who);
    connection->verified = step.verified;
    logs().Clear();
    // The opposite of the server's present value, so an accepted command shows as a change and a
    // refused one leaves the two different.
    bool ready = !onServer->LobbyReady();
    mine->SetLobbyReady(ready);
    Send(unitOnClient, Hit(10.f));
    if (step.takes) health -= 10;
    // Holds in both directions: equal when the command was taken, unequal when it was refused.
    EXPECT_EQ(onServer->LobbyReady() == ready, step.takes);
    EXPECT_EQ(unit->GetComponent<PlainHitPoints>()->HP.Health, health);
    // Two commands are sent in each step, so only the presence of the warning is checked, not its
    // count.
    EXPECT_EQ(logs().Count(engine::LogType::Warning, "the sender is not a verified player") > 0, !step.takes);
  }
  // Put back by hand, as the fixture's destructor does not touch the role.
  Role::Reset();
}

TEST_F(ServerAndClient, AReadinessSentBeforeTheLauncherVerifiedThePlayerCountsOnceItHas) {
  Role::SetProcess(Role::Process::DedicatedServer);
  engine::NetworkConnection* connection = playerOnServer->connectionToClient();
  ASSERT_NE(connection, nullptr);
  auto* onServer = playerOnServer->GetComponent<NetworkCommands>();
  connection->verified = false;
  // Chosen to differ from what the server holds, so that both the waiting and the later change can
  // be seen.
  bool ready = !onServer->LobbyReady();
  mine->SetLobbyReady(ready);
  mine->SetLobbyReady(!ready);
  mine->SetLobbyReady(ready);  // the last word counts
  StepFrames(3);
  EXPECT_NE(onServer->LobbyReady(), ready) << "not before the player is verified";

  // Nothing is sent again after this: the value the server kept from before is applied within the
  // next frames.
  connection->verified = true;
  StepFrames(3);
  EXPECT_EQ(onServer->LobbyReady(), ready);
  EXPECT_EQ(mine->LobbyReady(), ready) << "and every peer sees it";
  Role::Reset();
}

TEST_F(ServerAndClient, LobbyReadyTravelsAndLocalPlayerIsFound) {
  EXPECT_TRUE(mine->LobbyReady());  // no lobby when the client started
  EXPECT_TRUE(playerOnServer->GetComponent<NetworkCommands>()->LobbyReady());
  EXPECT_EQ(NetworkCommands::LocalPlayer(), mine);
  // Goes from the client to the server and comes back as shared state, so both copies are checked
  // after the frames.
  mine->SetLobbyReady(false);
  StepFrames(3);
  EXPECT_FALSE(playerOnServer->GetComponent<NetworkCommands>()->LobbyReady());
  EXPECT_FALSE(mine->LobbyReady());
}

TEST_F(ServerAndClient, UnitsAndPlayersSendTheirHitsThroughTheLocalPlayersCommands) {
  IImpactSender* sender = IImpactSender::Local();
  EXPECT_EQ(sender, static_cast<IImpactSender*>(mine));  // not the server's copies of the players
  ASSERT_NE(sender, nullptr);
  // Goes through the interface that units and weapons use instead of the fixture's Send, and has
  // to reach the same damage step.
  sender->SendImpactMessageFromClientToServer(unitOnClient, Hit(500.f));
  StepFrames(3);
  EXPECT_FALSE(unit->GetComponent<PlainHitPoints>()->IsAlive());
  EXPECT_EQ(record->KillingCount(), 1);
}

TEST_F(DamageCommandTest, HostAppliesItsOwnHitsAtOnceAndCreditsItsPlayer) {
  // Set before the host starts, because a player takes its first readiness from whether a lobby is
  // up when it joins.
  MatchSelection::LobbyIsActive = true;
  // No peer exists yet, so both lookups must give null and log an error instead of failing harder.
  EXPECT_EQ(NetworkCommands::LocalPlayer(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "LocalPlayer not found in NetworkCommands"));
  EXPECT_EQ(IImpactSender::Local(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "No local player to send a hit to the server"));
  Peer host = MakePeer("host");
  ASSERT_NE(host.manager->StartHost(), nullptr);
  NetworkCommands* mine = NetworkCommands::LocalPlayer();
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(mine->LobbyReady());  // joined while the lobby was up
  ClientAvatar* record = Record(host, mine->netIdentity(), "host-player");
  TestUnit* unit = SpawnUnit(host, walker.get());
  // Joins after the unit was spawned and only watches, to show that the host's own hit reaches
  // others.
  Peer remote = StartClient(host, "remote client");
  StepFrames(3);
  engine::NetworkIdentity* unitOnRemote = remote.Find(unit->netId());
  ASSERT_NE(unitOnRemote, nullptr);
  // The host passes the server's own object and steps no frame before the check, so the command
  // has to run within this call.
  mine->SendImpactMessageFromClientToServer(unit->netIdentity(), Hit(150.f, "forged"));
  EXPECT_FALSE(unit->GetComponent<PlainHitPoints>()->IsAlive());  // in the same frame
  EXPECT_EQ(record->KillingCount(), 1);
  StepFrames(3);
  EXPECT_EQ(unitOnRemote->GetComponent<unittest::TestUnitState>()->health(), 0);
  // The checks hold for the host's own hits as well. The unit is already dead at this point, and
  // the refusal still names the negative value.
  mine->SendImpactMessageFromClientToServer(unit->netIdentity(), Hit(-1.f));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "refused: negative damage"));
}

}  // namespace
