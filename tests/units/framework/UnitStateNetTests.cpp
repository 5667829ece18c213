// The networked state between peers on the loopback network: the synchronised flags reaching
// every client, damage routed by role, the hit-point mirror, and the three remote calls.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkCalls.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkMessages.h"
#include "platform/net/Transport.h"
#include "tests/units/framework/UnitStateFixture.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"
#include "units/framework/UnitState.h"

namespace {

using engine::LogType;
using unitstatetest::NetworkedStateTest;
using unitstatetest::Peer;
using unitstatetest::RecordingSender;
using unitstatetest::TestHitPoints;
using UniUnit::UnitState;

// A dedicated server, two clients and a body they all have.
struct Match {
  Peer server, a, b;
  engine::GameObject* body = nullptr;
  // `body` is the server's object. The clients' copies are looked up on every call, so these
  // accessors give a useful result only once the spawn has reached that client.
  UnitState* onServer() const { return body->GetComponent<UnitState>(); }
  UnitState* onA() const { return a.Copy<UnitState>(*body); }
  UnitState* onB() const { return b.Copy<UnitState>(*body); }
};

class UnitStateNetTest : public NetworkedStateTest {
 protected:
  // Both clients are started before the body is spawned, and three frames let the spawn reach
  // them. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  Match StartMatch() {
    Match match;
    match.server = StartServer();
    match.a = StartClient(match.server, "clientA");
    match.b = StartClient(match.server, "clientB");
    match.body = SpawnBody(match.server);
    StepFrames(3);
    EXPECT_NE(match.onA(), nullptr);
    EXPECT_NE(match.onB(), nullptr);
    return match;
  }
  // The component joins the senders when it is enabled, so a test that wants a peer without a
  // local player must not call this.
  RecordingSender* MakeSender() { return engine::GameObject::Create("sender")->AddComponent<RecordingSender>(); }
};

TEST_F(UnitStateNetTest, ActiveSetOnTheServerReachesEveryClient) {
  Match match = StartMatch();
  UnitState* state = match.onServer();
  for (UnitState* client : {match.onA(), match.onB()}) {
    EXPECT_FALSE(client->active());
    // SpawnBody names the unit before spawning it, so the name arrives with the first state and
    // needs no later update.
    EXPECT_EQ(client->unitName(), "zombie_test");
  }
  for (bool value : {true, false, true}) {
    // The position changes along with the flag, z being 4, then 5, then 4 again, so a position
    // left over from the round before would fail the comparison.
    state->SetActivatePosition({3.f, 0.f, value ? 4.f : 5.f});
    state->SetActive(value);
    StepFrames(2);
    for (UnitState* client : {match.onA(), match.onB()}) {
      EXPECT_EQ(client->active(), value);
      EXPECT_EQ(client->activatePosition(), state->activatePosition());
    }
  }
}

// Between two sends the server parks the unit and takes it again: the clients see only that it
// stays in play, while the other change of the same interval arrives.
TEST_F(UnitStateNetTest, ChangesThatCancelOutBetweenTwoSendsAreNeverSeen) {
  Match match = StartMatch();
  // The long interval leaves room for several changes between two sends.
  match.server.manager->sendInterval = 0.5f;
  UnitState* state = match.onServer();
  state->SetActive(true);
  StepFrames(40);
  for (UnitState* client : {match.onA(), match.onB()}) ASSERT_TRUE(client->active());

  // A send goes out now, so the next one waits half a second.
  state->SetAwakened(true);
  // These two steps use 0.2 s of the 0.5 s wait and bring `awakened` to the clients, so the flag
  // can go off and on again below before the next send.
  Step(0.1f);
  Step(0.1f);
  for (UnitState* client : {match.onA(), match.onB()}) ASSERT_TRUE(client->awakened());

  std::vector<bool> seen;
  auto look = [&] {
    Step(0.1f);
    // The entry is false as soon as one of the two clients shows the unit out of play.
    seen.push_back(match.onA()->active() && match.onB()->active());
  };
  state->SetActive(false);
  // One step passes with the flag off on the server. It is at 0.3 s of the wait, so nothing should
  // be sent yet.
  look();
  state->SetActive(true);
  state->SetAim(true);
  // Twenty steps of 0.1 s make 2 s, or four send intervals, so the send carrying `aim` is surely
  // among them.
  for (int i = 0; i < 20; ++i) look();
  // The expected list takes its length from what was seen, so this asks that every one of the 21
  // looks found both clients in play.
  EXPECT_EQ(seen, std::vector<bool>(seen.size(), true));
  for (UnitState* client : {match.onA(), match.onB()}) EXPECT_TRUE(client->aim());
}

// A made-up server sends the client a state of the body that does not read exactly: one line,
// and nothing of it is applied; a good update after it still is.
struct BadStateCase {
  const char* name;
  // Writes the component's bytes only: the mask of changed values, then the values. The test adds
  // the headers around them.
  std::function<void(engine::NetworkWriter&)> state;
  friend void PrintTo(const BadStateCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateBadStateTest : public UnitStateNetTest, public ::testing::WithParamInterface<BadStateCase> {};

TEST_P(UnitStateBadStateTest, ClientDropsTheStateWithOneLine) {
  // A bare transport plays the server, so the test can send bytes that a real server's state would
  // not write.
  auto raw = network->CreateTransport();
  ASSERT_TRUE(raw->StartServer(0, 4));
  Peer client = MakePeer("client");
  client.manager->networkPort = raw->port();
  ASSERT_NE(client.manager->StartClient(), nullptr);
  std::vector<engine::TransportEvent> events;
  int connection = -1;
  // Both ends have to be ready: the transport must have reported the connection, whose number
  // `send` needs, and the client must count itself connected.
  ASSERT_TRUE(StepUntil(
      [&] {
        raw->Poll(events);
        for (const auto& event : events) {
          if (event.type == engine::TransportEvent::Type::Connected) connection = event.connection;
        }
        return connection >= 0 && client.manager->client()->isConnected();
      },
      20));
  // Wraps the payload as one message, sends it reliably and runs two frames so that the client has
  // handled it when this returns.
  auto send = [&](engine::MessageType type, const engine::NetworkWriter& payload) {
    std::vector<std::uint8_t> packet;
    engine::AppendMessage(packet, type, payload.data());
    raw->Send(connection, engine::Channel::Reliable, packet);
    raw->Flush();
    StepFrames(2);
  };
  // The body as a real server spawns it: net id 9, its state at the start, named.
  auto* source = engine::GameObject::Create("source")->AddComponent<UnitState>();
  source->SetUnitName("walker");
  engine::NetworkWriter initial;
  source->OnSerialize(initial, true);
  engine::NetworkWriter spawn;
  spawn.WritePackedUInt32(9);
  // The client finds the template to copy by this id.
  spawn.WritePackedUInt32(engine::NetworkManager::AssetIdOf(*bodyTemplate));
  spawn.WriteVector3({});
  spawn.WriteQuaternion(engine::math::Identity());
  spawn.WriteByte(0x2);        // active, not owned
  spawn.WritePackedUInt32(0);  // no player's
  spawn.WritePackedUInt32(1);
  // The length goes ahead of the bytes, as in the update below, so the reader knows where this
  // component's part ends.
  spawn.WritePackedUInt32(static_cast<std::uint32_t>(initial.size()));
  spawn.WriteBytes(initial.data());
  send(engine::MessageType::ObjectSpawn, spawn);
  engine::NetworkIdentity* copy = client.manager->client()->FindLocalObject(9);
  ASSERT_NE(copy, nullptr);
  UnitState* state = copy->GetComponent<UnitState>();
  ASSERT_EQ(state->unitName(), "walker");
  // The length written here is always the true size of the body. The enclosing message is
  // therefore sound in each case, and only the component's own bytes are bad.
  auto update = [&](const std::function<void(engine::NetworkWriter&)>& values) {
    engine::NetworkWriter body;
    values(body);
    engine::NetworkWriter w;
    w.WritePackedUInt32(9);  // net id delta
    w.WritePackedUInt32(0);  // component 0, the last
    w.WritePackedUInt32(static_cast<std::uint32_t>(body.size()));
    w.WriteBytes(body.data());
    send(engine::MessageType::UpdateVars, w);
  };

  // Clearing the log first makes the count below belong to this one update.
  logs().Clear();
  update(GetParam().state);
  EXPECT_EQ(logs().Count(LogType::Warning, "component 0 from the server dropped"), 1)
      << ::testing::PrintToString(logs().messages());
  // Every case sends the active flag as a complete true right after the mask. Finding it still
  // false shows that values read before the trouble are not kept either.
  EXPECT_FALSE(state->active());
  // The case with bytes left over carries a complete health of 5, which must be dropped as well.
  EXPECT_EQ(state->health(), 100);
  EXPECT_EQ(state->unitName(), "walker");

  // The same kind of update, this time read to its exact end, has to go through: the bad one must
  // not cost the client its connection or its copy.
  update([](engine::NetworkWriter& w) {
    w.WritePackedUInt32(UnitState::kActiveBit | UnitState::kHealthBit);
    w.WriteBool(true);
    w.WritePackedUInt32(12);
  });
  EXPECT_TRUE(state->active());
  EXPECT_EQ(state->health(), 12);
}

INSTANTIATE_TEST_SUITE_P(States, UnitStateBadStateTest,
                         ::testing::Values(BadStateCase{"ShortOfItsLastValue",
                                                        [](engine::NetworkWriter& w) {
                                                          // The mask announces two values but only the flag
                                                          // follows, so the read runs out at the health.
                                                          w.WritePackedUInt32(UnitState::kActiveBit |
                                                                              UnitState::kHealthBit);
                                                          w.WriteBool(true);
                                                        }},
                                           BadStateCase{"BytesLeftOver",
                                                        [](engine::NetworkWriter& w) {
                                                          w.WritePackedUInt32(UnitState::kActiveBit |
                                                                              UnitState::kHealthBit);
                                                          w.WriteBool(true);
                                                          w.WritePackedUInt32(5);
                                                          // Both announced values are complete, and this one
                                                          // byte more is what makes the state bad.
                                                          w.WriteByte(0);
                                                        }},
                                           BadStateCase{"BitItDoesNotHave",
                                                        [](engine::NetworkWriter& w) {
                                                          // The flag's value follows as it should, so the
                                                          // extra bit in the mask is the only thing wrong
                                                          // here.
                                                          w.WritePackedUInt32(UnitState::kActiveBit | 0x200000u);
                                                          w.WriteBool(true);
                                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Role { DedicatedServer, Host, Client };

struct RoutingCase {
  const char* name;
  Role role;
  friend void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateRoutingTest : public UnitStateNetTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(UnitStateRoutingTest, HitOnTheBodyGoesWhereThePeersRoleSends) {
  const Role role = GetParam().role;
  Peer server = role == Role::Host ? StartHost() : StartServer();
  // For the two server roles `client` is the same peer as `server`, so `state` below is the
  // server's own. Only in the client role do `serverHp` and `localHp` belong to different objects.
  Peer client = role == Role::Client ? StartClient(server, "client") : server;
  engine::GameObject* body = SpawnBody(server);
  StepFrames(3);
  // The sender exists in every role, so the dedicated server's empty lists show that it was passed
  // over and not merely absent.
  RecordingSender* sender = MakeSender();
  auto* serverHp = body->GetComponent<TestHitPoints>();
  auto* state = client.Copy<UnitState>(*body);
  ASSERT_NE(state, nullptr);
  // No unit assembles this body, so the test calls Init() itself. It has to come before the hit,
  // because that is when the state hooks the body's other parts.
  state->Init();
  EXPECT_TRUE(state->initialized());

  auto* receiver = state->GetComponent<Damageable>();
  receiver->ApplyDamage(30.f, {0.f, 1.f, 0.f}, {2.f, 3.f, 4.f}, true, 0.5f, true, "player-7");
  StepFrames(2);

  auto expectImpact = [](const DamageImpact& impact) {
    EXPECT_FLOAT_EQ(impact.DamageValue, 30.f);
    EXPECT_EQ(impact.HitPointPosition, engine::Vector3(2.f, 3.f, 4.f));
    EXPECT_TRUE(impact.Headshot);
    EXPECT_EQ(impact.AttackerID, "player-7");
  };
  auto* localHp = state->GetComponent<TestHitPoints>();
  switch (role) {
    case Role::DedicatedServer:
      // The size is asserted, here and in the other roles, because the next line reads the first
      // element.
      ASSERT_EQ(serverHp->damage.size(), 1u);
      expectImpact(serverHp->damage[0]);
      EXPECT_TRUE(sender->sent.empty());
      EXPECT_TRUE(sender->serverSteps.empty());
      // The hit points start at 100 and the hit takes 30, which leaves 70.
      EXPECT_EQ(state->health(), 70);  // the hit points' change is published
      break;
    case Role::Host:
      ASSERT_EQ(sender->serverSteps.size(), 1u);
      EXPECT_EQ(sender->serverSteps[0].target, state->netIdentity());
      expectImpact(sender->serverSteps[0].impact);
      EXPECT_TRUE(sender->sent.empty());
      EXPECT_TRUE(serverHp->damage.empty());  // only the damage step applies it
      break;
    case Role::Client:
      ASSERT_EQ(sender->sent.size(), 1u);
      EXPECT_EQ(sender->sent[0].target, state->netIdentity());
      expectImpact(sender->sent[0].impact);
      EXPECT_TRUE(sender->serverSteps.empty());
      // The recording sender passes nothing on, so the hit ends there: neither the client's hit
      // points nor the server's may have taken it by another way.
      EXPECT_TRUE(localHp->damage.empty());
      EXPECT_TRUE(serverHp->damage.empty());
      EXPECT_EQ(localHp->HP.Health, 100);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Roles, UnitStateRoutingTest,
                         ::testing::Values(RoutingCase{"DedicatedServer", Role::DedicatedServer},
                                           RoutingCase{"Host", Role::Host}, RoutingCase{"Client", Role::Client}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitStateNetTest, ClientWithoutALocalPlayerDropsTheHit) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::GameObject* body = SpawnBody(server);
  StepFrames(3);
  auto* state = client.Copy<UnitState>(*body);
  state->Init();
  // No sender was created, so there is nobody to carry the hit. It is logged as an error and must
  // not be applied locally instead.
  state->GetComponent<Damageable>()->ApplyDamage(30.f, false, "");
  StepFrames(2);
  EXPECT_TRUE(HasLog(LogType::Error, "No local player to send a hit to the server"));
  EXPECT_TRUE(body->GetComponent<TestHitPoints>()->damage.empty());
  EXPECT_EQ(state->GetComponent<TestHitPoints>()->HP.Health, 100);
}

// The state can go before the body's other parts: what it hooked then does nothing.
TEST_F(UnitStateNetTest, HooksOfAStateThatIsGoneDoNothing) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::GameObject* body = SpawnBody(server);
  StepFrames(3);
  RecordingSender* sender = MakeSender();
  UnitState* onServer = body->GetComponent<UnitState>();
  UnitState* onClient = client.Copy<UnitState>(*body);
  onServer->Init();
  onClient->Init();
  Damageable* clientReceiver = onClient->GetComponent<Damageable>();
  // Only the state components are destroyed. The bodies and their damage receivers stay, so the
  // hits below run into whatever the states had hooked.
  engine::DestroyImmediate(onClient);
  engine::DestroyImmediate(onServer);
  clientReceiver->ApplyDamage(10.f, false, "");
  body->GetComponent<Damageable>()->ApplyDamage(10.f, false, "");
  StepFrames(3);
  EXPECT_TRUE(sender->sent.empty());
  // The server's hits still reach its hit points, with nobody left to publish them.
  EXPECT_EQ(body->GetComponent<TestHitPoints>()->HP.Health, 90);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// A sender that only knows how to send to the server.
class SendingOnlySender : public engine::Component, public IImpactSender {
 public:
  void SendImpactMessageFromClientToServer(engine::NetworkIdentity*, const DamageImpact&) override { ++sent; }
  bool IsLocalSender() const override { return true; }
  void OnEnable() override { JoinSenders(); }
  void OnDisable() override { LeaveSenders(); }
  int sent = 0;
};

TEST_F(UnitStateNetTest, HostWhoseSenderHasNoServerStepDropsTheHitWithALine) {
  Peer host = StartHost();
  engine::GameObject* body = SpawnBody(host);
  StepFrames(3);
  auto* sender = engine::GameObject::Create("sender")->AddComponent<SendingOnlySender>();
  auto* state = body->GetComponent<UnitState>();
  state->Init();
  body->GetComponent<Damageable>()->ApplyDamage(30.f, false, "");
  EXPECT_EQ(logs().Count(LogType::Error, "no server-side damage step"), 1);
  // The host must not fall back on the command to the server when the damage step is not there.
  // The hit is dropped whole, so the health stays at 100 too.
  EXPECT_EQ(sender->sent, 0);
  EXPECT_TRUE(body->GetComponent<TestHitPoints>()->damage.empty());
  EXPECT_EQ(state->health(), 100);
}

// The server's hits show on the client's hit points through the synchronised percentages; the
// client's own hit points never take a hit.
TEST_F(UnitStateNetTest, ClientMirrorsTheServersHealthIntoItsHitPoints) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::GameObject* body = SpawnBody(server);
  StepFrames(3);
  body->GetComponent<UnitState>()->Init();
  auto* state = client.Copy<UnitState>(*body);
  // Both copies are initialised: the server's to publish its hit points, the client's to take the
  // synchronised values into its own.
  state->Init();
  auto* hp = state->GetComponent<TestHitPoints>();
  std::vector<AbstractHitPoints::HitPoints> changes;
  // The listener is added after Init(), so only changes caused by the hits are collected.
  hp->OnHPChanged.Add([&](AbstractHitPoints::HitPoints h) { changes.push_back(h); });

  // The frames after each hit let its value go out alone. Sent together, the first two hits would
  // show as a single change from 100 to 50.
  for (int hit : {25, 25, 10}) {
    body->GetComponent<Damageable>()->ApplyDamage(static_cast<float>(hit), false, "");
    StepFrames(3);
  }
  EXPECT_EQ(hp->HP.Health, 40);
  // The health fell to 40 without a SetDamage call on the client, so the value came through the
  // mirror.
  EXPECT_TRUE(hp->damage.empty());
  // Each entry is the health and its maximum: 100 - 25 = 75, 75 - 25 = 50, 50 - 10 = 40.
  const std::vector<AbstractHitPoints::HitPoints> expected{{75, 100}, {50, 100}, {40, 100}};
  EXPECT_EQ(changes, expected);
  StepFrames(5);
  EXPECT_EQ(changes.size(), 3u);  // an unchanged value raises nothing
}

struct JoinCase {
  const char* name;
  float damageBeforeJoin;
  // The health the server publishes after the hit, which the late client must start from.
  int health;
  // Whether Init() on the late copy has to kill its hit points, as it must when the health arrives
  // as 0.
  bool killed;
  friend void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateJoinTest : public UnitStateNetTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(UnitStateJoinTest, ClientThatJoinsLaterStartsFromTheSynchronisedHealth) {
  Peer server = StartServer();
  engine::GameObject* body = SpawnBody(server);
  // The server's state has to be initialised before the hit, or the new health would not be
  // published for the client to receive on joining.
  body->GetComponent<UnitState>()->Init();
  body->GetComponent<Damageable>()->ApplyDamage(GetParam().damageBeforeJoin, false, "p1");
  StepFrames(2);
  ASSERT_EQ(body->GetComponent<UnitState>()->health(), GetParam().health);

  Peer client = StartClient(server, "client");
  StepFrames(3);
  auto* state = client.Copy<UnitState>(*body);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->health(), GetParam().health);
  auto* hp = state->GetComponent<TestHitPoints>();
  std::vector<DamageImpact> deaths;
  // This listener goes in before Init(), because the death is raised during that call.
  hp->OnDead.Add([&](const DamageImpact& impact) { deaths.push_back(impact); });
  state->Init();

  if (GetParam().killed) {
    ASSERT_EQ(hp->kills.size(), 1u);
    const DamageImpact& empty = hp->kills[0];
    // The blow that killed the unit is not part of the synchronised state, so a late client gets
    // an impact with nothing in it. Even the attacker \"p1\" is not passed on.
    EXPECT_EQ(empty.DamageValue, 0.f);
    EXPECT_EQ(empty.DamageArmorK, 0.f);
    EXPECT_EQ(empty.DamageForce, engine::Vector3(0.f));
    EXPECT_FALSE(empty.Headshot);
    EXPECT_TRUE(empty.AttackerID.empty());
    EXPECT_EQ(deaths.size(), 1u);
    EXPECT_EQ(hp->HP.Health, 0);
  } else {
    EXPECT_TRUE(hp->kills.empty());
    // A wounded copy is given one frame to take over the health, whereas a dead one is checked
    // straight after Init().
    StepFrames(1);
    EXPECT_EQ(hp->HP.Health, GetParam().health);
  }
  EXPECT_TRUE(hp->damage.empty());
}

// A hit of 250 on 100 health is held at 0 by TestHitPoints, so it looks the same to the late
// client as an exact kill. The hit of 60 leaves 40.
INSTANTIATE_TEST_SUITE_P(Joins, UnitStateJoinTest,
                         ::testing::Values(JoinCase{"Dead", 100.f, 0, true}, JoinCase{"Overkilled", 250.f, 0, true},
                                           JoinCase{"Wounded", 60.f, 40, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Remote calls.

DamageImpact KillingBlow() {
  // The three parts of each vector differ from one another, so values swapped on the way would
  // show. The fractions used are exact in binary, so they come out of the text comparison
  // unchanged.
  DamageImpact impact;
  impact.DamageValue = 55.5f;
  impact.DamageForce = {1.f, 2.f, 3.f};
  impact.HitPointPosition = {-1.f, 0.5f, 8.f};
  impact.DamageExplosion = true;
  impact.DamageArmorK = 2.f;
  impact.Headshot = true;
  impact.AttackerID = "player-42";
  return impact;
}

// What one peer's copy of the state raised.
struct Heard {
  std::vector<std::string> lines;
  // The listeners keep a pointer to this object, so it must neither move nor go away while the
  // state can still raise its events.
  void Listen(UnitState& state) {
    state.onAttack.Add([this](const std::string& s) { lines.push_back("attack " + s); });
    state.onDefend.Add([this](const std::string& s) { lines.push_back("defend " + s); });
    state.onDie.Add([this](const DamageImpact& i) {
      // One part stands for each vector, z for the force and x for the hit point. The words
      // \"explosion\" and \"headshot\" appear only when their flags are set.
      lines.push_back("die " + std::to_string(i.DamageValue) + " " + std::to_string(i.DamageForce.z) + " " +
                      std::to_string(i.HitPointPosition.x) + " " + (i.DamageExplosion ? "explosion " : "") +
                      std::to_string(i.DamageArmorK) + (i.Headshot ? " headshot " : " ") + i.AttackerID);
    });
  }
};

struct CallCase {
  const char* name;
  std::function<void(UnitState&)> send;
  std::string heard;
  // The error expected when the call is made on a client's copy.
  const char* wrongRoleLine;
  // The number that names the call in a message. The tests use it to build a call by hand and to
  // look up its entry.
  std::uint32_t hash;
  const char* callName;
  friend void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kDieHeard = "die " + std::to_string(55.5f) + " " + std::to_string(3.f) + " " + std::to_string(-1.f) +
                              " explosion " + std::to_string(2.f) + " headshot player-42";

class UnitStateCallTest : public UnitStateNetTest, public ::testing::WithParamInterface<CallCase> {};

// What each peer of a match raised.
struct CallRun {
  Heard onServer, onA, onB;
  // Listens on all three copies, so a test can also see that a call was not raised where it should
  // not be.
  explicit CallRun(const Match& match) {
    onServer.Listen(*match.onServer());
    onA.Listen(*match.onA());
    onB.Listen(*match.onB());
  }
  CallRun(const CallRun&) = delete;  // the listeners hold on to it
};

TEST_P(UnitStateCallTest, ServerCallReachesEveryClient) {
  Match match = StartMatch();
  CallRun run(match);
  GetParam().send(*match.onServer());
  StepFrames(3);
  // Comparing with a list of one line fails both when the call does not arrive and when it arrives
  // twice.
  EXPECT_EQ(run.onA.lines, std::vector<std::string>{GetParam().heard});
  EXPECT_EQ(run.onB.lines, std::vector<std::string>{GetParam().heard});
  EXPECT_TRUE(run.onServer.lines.empty());  // a dedicated server is no client
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_P(UnitStateCallTest, CallMadeOnAClientIsLoggedAndNotSent) {
  Match match = StartMatch();
  CallRun run(match);
  GetParam().send(*match.onA());
  StepFrames(3);
  EXPECT_EQ(logs().Count(LogType::Error, GetParam().wrongRoleLine), 1);
  EXPECT_TRUE(run.onServer.lines.empty());
  // The call must not be raised on the calling client either, so a refused call has no local
  // effect.
  EXPECT_TRUE(run.onA.lines.empty());
  EXPECT_TRUE(run.onB.lines.empty());
}

TEST_P(UnitStateCallTest, HostRaisesTheCallItselfAndOnItsClients) {
  Peer host = StartHost();
  Peer a = StartClient(host, "clientA");
  engine::GameObject* body = SpawnBody(host);
  StepFrames(3);
  Heard onHost, onA;
  onHost.Listen(*body->GetComponent<UnitState>());
  onA.Listen(*a.Copy<UnitState>(*body));
  GetParam().send(*body->GetComponent<UnitState>());
  StepFrames(3);
  // The host's server and its own client share one state object, and the call must be raised on it
  // once, not once for each role.
  EXPECT_EQ(onHost.lines, std::vector<std::string>{GetParam().heard});
  EXPECT_EQ(onA.lines, std::vector<std::string>{GetParam().heard});
}

// A peer that sends the server a remote call, as only a server may: the server logs it and
// runs nothing.
TEST_P(UnitStateCallTest, CallReceivedByTheServerIsLoggedAndIgnored) {
  Peer server = StartServer();
  engine::GameObject* body = SpawnBody(server);
  Heard onServer;
  onServer.Listen(*body->GetComponent<UnitState>());
  auto raw = network->CreateTransport();
  // A bare transport joins in place of a real client, whose own check would refuse the call before
  // it was sent.
  ASSERT_TRUE(raw->StartClient("127.0.0.1", server.manager->server()->port()));
  std::vector<engine::TransportEvent> events;
  // These frames let the connection come up before anything is sent. The events polled afterwards
  // are not looked at.
  StepFrames(5);
  raw->Poll(events);

  engine::NetworkWriter payload;
  payload.WritePackedUInt32(GetParam().hash);
  payload.WritePackedUInt32(body->GetComponent<engine::NetworkIdentity>()->netId());
  payload.WritePackedUInt32(0);  // the state is the body's only networked component
  // All three calls get this string, even the one that takes a DamageImpact. That does not matter,
  // because the server has to refuse the call before using its arguments.
  payload.WriteString("Bite");
  std::vector<std::uint8_t> packet;
  engine::AppendMessage(packet, engine::MessageType::Rpc, payload.data());
  raw->Send(0, engine::Channel::Reliable, packet);
  raw->Flush();
  StepFrames(3);
  std::string line = std::string("RPC ") + GetParam().callName + " called on server.";
  EXPECT_EQ(logs().Count(LogType::Error, line), 1) << line;
  // The listener shows that the refused call did not run on the server's state.
  EXPECT_TRUE(onServer.lines.empty());
}

TEST_P(UnitStateCallTest, CallIsRegisteredUnderItsFixedHash) {
  // Peers name a call by its hash alone, so the hash, the name and the kind have to stay together
  // in one entry.
  const engine::detail::CallEntry* entry = engine::detail::CallRegistry::FindAny(GetParam().hash);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, GetParam().callName);
  EXPECT_EQ(entry->kind, engine::CallKind::ClientRpc);
  engine::GameObject* holder = engine::GameObject::Create("holder");
  // Looking the call up for a component must give the very same entry. An object that was never
  // spawned is enough for that.
  EXPECT_EQ(engine::detail::CallRegistry::Find(GetParam().hash, *holder->AddComponent<UnitState>()), entry);
}

// The hashes are written out instead of being worked out from the names, so a call registered
// under another number fails here.
INSTANTIATE_TEST_SUITE_P(
    Calls, UnitStateCallTest,
    ::testing::Values(CallCase{"Attack", [](UnitState& s) { s.SendAttack("Bite"); }, "attack Bite",
                               "RPC Function Rpc_Attack called on client.", 0xE58BA0C4u, "Rpc_Attack"},
                      CallCase{"Defend", [](UnitState& s) { s.SendDefend("Block"); }, "defend Block",
                               "RPC Function Rpc_Defend called on client.", 0xE9D07D32u, "Rpc_Defend"},
                      CallCase{"Die", [](UnitState& s) { s.SendDie(KillingBlow()); }, kDieHeard,
                               "RPC Function Rpc_Die called on client.", 0xE46A4384u, "Rpc_Die"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
