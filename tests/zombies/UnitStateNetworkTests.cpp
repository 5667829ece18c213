// The enemy's state between a server and its clients in one process: mirrored hit points, the
// death with its killing impact on every client, late joiners, hosts, hits sent by a client
// and the one-shot messages.

#include <gtest/gtest.h>

#include "tests/zombies/ZombiesFixture.h"

namespace {

using zombietest::Peer;
using zombietest::RecordingImpactSender;

// All peers live in one process, and the tests step frames to let messages travel between them.
// The enemy used here has 500 health and 100 armour, while HP holds percentages of those.
class UnitStateNetworkTest : public zombietest::NetworkedTest {
 protected:
  UnitStateNetworkTest() { engine::Debug::SetConsoleOutput(false); }
  ~UnitStateNetworkTest() override { engine::Debug::SetConsoleOutput(true); }

  // Each field gets a value unlike its empty one, so a field lost on the way to a client is
  // noticed. The damage of 900 is more than the enemy's 600 points of health and armour together.
  static DamageImpact Killing() {
    DamageImpact impact;
    impact.DamageValue = 900.f;
    impact.DamageForce = {0.f, 0.f, 2.f};
    impact.HitPointPosition = {1.f, 1.5f, 0.f};
    impact.DamageArmorK = 0.5f;
    impact.AttackerID = "player-7";
    return impact;
  }
};

// Both clients are connected before the enemy spawns, so each learns of the death from its message
// and not from the state a late joiner gets.
TEST_F(UnitStateNetworkTest, DeathReachesEveryClientWithTheKillingImpact) {
  Peer server = StartServer();
  Peer first = StartClient(server, "first");
  Peer second = StartClient(server, "second");
  engine::GameObject* enemy = SpawnEnemy(server);
  StepFrames(4);

  std::vector<DamageImpact> serverDeaths;
  enemy->GetComponent<UnitHitpoints>()->OnDead.Add([&](const DamageImpact& i) { serverDeaths.push_back(i); });
  std::vector<std::vector<DamageImpact>> clientDeaths(2);
  std::vector<UnitHitpoints*> copies;
  for (int c = 0; c < 2; ++c) {
    auto* hp = (c == 0 ? first : second).Copy<UnitHitpoints>(*enemy);
    ASSERT_NE(hp, nullptr);
    // The index is captured by value, as the loop variable is gone by the time the death arrives.
    hp->OnDead.Add([&clientDeaths, c](const DamageImpact& i) { clientDeaths[c].push_back(i); });
    copies.push_back(hp);
  }

  DamageImpact killing = Killing();
  enemy->GetComponent<Damageable>()->ApplyDamage(killing.DamageValue, killing.DamageForce, killing.HitPointPosition,
                                                 false, killing.DamageArmorK, false, killing.AttackerID);
  StepFrames(4);

  ASSERT_EQ(serverDeaths.size(), 1u);
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(clientDeaths[c].size(), 1u) << "client " << c;
    const DamageImpact& seen = clientDeaths[c][0];
    // Compared with what the server's own event reported and not with the 900 sent in, so the
    // check holds whatever scaling the server applies. The other fields must arrive as they were
    // given.
    EXPECT_EQ(seen.DamageValue, serverDeaths[0].DamageValue);
    EXPECT_EQ(seen.DamageForce, killing.DamageForce);
    EXPECT_EQ(seen.HitPointPosition, killing.HitPointPosition);
    EXPECT_EQ(seen.DamageArmorK, killing.DamageArmorK);
    EXPECT_EQ(seen.AttackerID, "player-7");
    EXPECT_FALSE(copies[c]->IsAlive());
    EXPECT_EQ(copies[c]->HP.Health, 0);
  }
}

TEST_F(UnitStateNetworkTest, ClientsMirrorTheServersPercentagesAndHearOfEachChange) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::GameObject* enemy = SpawnEnemy(server);
  StepFrames(4);
  auto* copy = client.Copy<UnitHitpoints>(*enemy);
  ASSERT_NE(copy, nullptr);
  std::vector<AbstractHitPoints::HitPoints> changes;
  copy->OnHPChanged.Add([&](AbstractHitPoints::HitPoints h) { changes.push_back(h); });

  // 150 points: 100 into armour (factor 1), 50 off the 500 of health.
  enemy->GetComponent<Damageable>()->ApplyDamage(150.f, engine::Vector3(0.f), false, 1.f, false, "");
  StepFrames(4);
  // 450 of 500 health is 90 percent, and the armour is used up.
  EXPECT_EQ(copy->HP, (AbstractHitPoints::HitPoints{90, 0}));
  // Health and armour both changed, but the listener must hear of them as one change.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (AbstractHitPoints::HitPoints{90, 0}));
  EXPECT_TRUE(copy->IsAlive());  // death comes only by its message
}

// The state a late joiner's copy is made from comes before its hit points are looked up: it must
// still show the server's percentages, and take each later change as it arrives.
TEST_F(UnitStateNetworkTest, ALateJoinersCopyTakesThePercentagesOfBeforeAndAfterItJoined) {
  // No client exists yet: the first damage is done before anyone could receive it, so the copy can
  // learn of it only from the state it is made from.
  Peer server = StartServer();
  engine::GameObject* enemy = SpawnEnemy(server);
  StepFrames(3);
  // 150 points: 100 into armour (factor 1), 50 off the 500 of health.
  enemy->GetComponent<Damageable>()->ApplyDamage(150.f, engine::Vector3(0.f), false, 1.f, false, "");
  StepFrames(2);

  Peer late = MakePeer("late");
  late.manager->networkPort = server.manager->server()->port();
  ASSERT_NE(late.manager->StartClient(), nullptr);
  // Waits up to 30 frames for the copy to exist; the frames after that let its state settle before
  // it is read.
  ASSERT_TRUE(StepUntil([&] { return late.Copy<UnitHitpoints>(*enemy) != nullptr; }, 30));
  StepFrames(4);
  auto* copy = late.Copy<UnitHitpoints>(*enemy);
  EXPECT_EQ(copy->HP, (AbstractHitPoints::HitPoints{90, 0}));
  EXPECT_TRUE(copy->IsAlive());

  std::vector<AbstractHitPoints::HitPoints> changes;
  copy->OnHPChanged.Add([&](AbstractHitPoints::HitPoints h) { changes.push_back(h); });
  enemy->GetComponent<Damageable>()->ApplyDamage(100.f, engine::Vector3(0.f), false, 1.f, false, "");
  StepFrames(4);
  // The armour is already gone, so all 100 points come off health: 450 becomes 350, which is 70
  // percent of 500.
  EXPECT_EQ(copy->HP, (AbstractHitPoints::HitPoints{70, 0}));
  // The listener was added after the copy had taken its first state, so only the second hit is
  // heard.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (AbstractHitPoints::HitPoints{70, 0}));
}

TEST_F(UnitStateNetworkTest, AClientJoiningAfterTheDeathKillsItsCopyWithAnEmptyImpact) {
  Peer server = StartServer();
  engine::GameObject* enemy = SpawnEnemy(server);
  StepFrames(3);
  // The enemy dies before the client is started, so the death message itself can never reach it.
  enemy->GetComponent<Damageable>()->ApplyDamage(10000.f, false, "");
  StepFrames(2);
  ASSERT_FALSE(enemy->GetComponent<UnitHitpoints>()->IsAlive());

  Peer late = MakePeer("late");
  late.manager->networkPort = server.manager->server()->port();
  ASSERT_NE(late.manager->StartClient(), nullptr);
  std::vector<DamageImpact> deaths;
  // The condition also subscribes: it is tried again at each step until the copy exists, and then
  // adds the listener at once, since a later one could miss the death. Without the Empty check
  // each further step would add another listener, and one death would be recorded several times.
  ASSERT_TRUE(StepUntil(
      [&] {
        auto* copy = late.Copy<UnitHitpoints>(*enemy);
        if (copy != nullptr && copy->OnDead.Empty())
          copy->OnDead.Add([&](const DamageImpact& i) { deaths.push_back(i); });
        return !deaths.empty();
      },
      30));
  StepFrames(3);
  ASSERT_EQ(deaths.size(), 1u);
  // The details of the killing blow are not kept for late joiners: they get the death with no
  // damage and no attacker.
  EXPECT_EQ(deaths[0].DamageValue, 0.f);
  EXPECT_EQ(deaths[0].AttackerID, "");
  EXPECT_EQ(late.Copy<UnitState>(*enemy)->Health(), 0);
}

TEST_F(UnitStateNetworkTest, AClientsHitGoesToTheServerAsTheLocalPlayersCommand) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  // This sender only records what it is handed and passes nothing on to the server.
  auto* sender = engine::GameObject::Create("local player")->AddComponent<RecordingImpactSender>();
  engine::GameObject* enemy = SpawnEnemy(server);
  StepFrames(4);
  auto* copy = client.Copy<Damageable>(*enemy);
  ASSERT_NE(copy, nullptr);
  copy->ApplyDamage(40.f, true, "player-1");
  ASSERT_EQ(sender->sent.size(), 1u);
  // The command names the client's own copy as its target, by its network identity.
  EXPECT_EQ(sender->sent[0].target, copy->GetComponent<engine::NetworkIdentity>());
  EXPECT_EQ(sender->sent[0].impact.DamageValue, 40.f);
  EXPECT_TRUE(sender->sent[0].impact.Headshot);
  // The client's copy does not apply it itself.
  EXPECT_EQ(copy->GetComponent<UnitHitpoints>()->HP.Health, 100);
  StepFrames(3);
  // The server's enemy is unhurt because the recording sender kept the command; the hit would have
  // to come through that command and takes no other way.
  EXPECT_EQ(enemy->GetComponent<UnitHitpoints>()->HP.Health, 100);
}

TEST_F(UnitStateNetworkTest, OneShotMessagesActOnEveryClientAndOnAHost) {
  Peer host = StartHost();
  Peer client = StartClient(host, "client");
  engine::GameObject* enemy = SpawnEnemy(host);
  StepFrames(4);
  auto* onHost = enemy->GetComponent<UnitState>();
  auto* onClient = client.Copy<UnitState>(*enemy);
  ASSERT_NE(onClient, nullptr);
  std::vector<std::string> heard;
  for (auto [state, who] : {std::pair{onHost, "host"}, std::pair{onClient, "client"}}) {
    // Copied into a string of its own because C++17 lambdas cannot capture a structured binding,
    // and the listeners outlive this loop turn.
    std::string name = who;
    state->OnAtack.Add([&heard, name] { heard.push_back(name + ":attack"); });
    state->OnScream.Add([&heard, name] { heard.push_back(name + ":scream"); });
    state->OnExclamationStart.Add([&heard, name] { heard.push_back(name + ":alert"); });
  }
  onHost->Attack();
  onHost->Scream();
  onHost->Exclamation();
  onHost->SetShooting(true);
  StepFrames(3);
  // The exact order is checked: the host hears its three messages before the client hears any.
  // Each appears once, so a host must not act a second time on its own message.
  EXPECT_EQ(heard, (std::vector<std::string>{"host:attack", "host:scream", "host:alert", "client:attack",
                                             "client:scream", "client:alert"}));
  // Shooting is a lasting state and not a one-shot message, so it is read back on both sides, when
  // switched on and again when switched off.
  EXPECT_TRUE(onHost->Shooting());
  EXPECT_TRUE(onClient->Shooting());
  onHost->SetShooting(false);
  StepFrames(3);
  EXPECT_FALSE(onClient->Shooting());
}

// A host has already applied the death as the server when its client side gets the message, so the
// counts show whether the event was raised twice.
TEST_F(UnitStateNetworkTest, OnAHostTheDeathAndRespawnMessagesChangeNothing) {
  Peer host = StartHost();
  engine::GameObject* enemy = SpawnEnemy(host);
  StepFrames(4);
  auto* hp = enemy->GetComponent<UnitHitpoints>();
  int deaths = 0;
  int respawns = 0;
  hp->OnDead.Add([&](const DamageImpact&) { ++deaths; });
  hp->OnRespawn.Add([&] { ++respawns; });
  enemy->GetComponent<Damageable>()->ApplyDamage(10000.f, false, "");
  StepFrames(3);
  EXPECT_EQ(deaths, 1);
  hp->Respawn();
  // Gives the respawn message time to come round to the host before the count is read.
  StepFrames(3);
  EXPECT_EQ(respawns, 1);
  EXPECT_EQ(enemy->GetComponent<UnitState>()->Health(), 100);
}

TEST_F(UnitStateNetworkTest, AMessageSentFromAClientIsRefusedWithTheCallsName) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::GameObject* enemy = SpawnEnemy(server);
  StepFrames(4);
  int attacks = 0;
  // The listener sits on the server's enemy while the call below is made on the client's copy, so
  // a count above 0 would mean that the call got through.
  enemy->GetComponent<UnitState>()->OnAtack.Add([&] { ++attacks; });
  client.Copy<UnitState>(*enemy)->Attack();
  StepFrames(3);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "RPC Function RpcAttack called on client."));
  EXPECT_EQ(attacks, 0);
}

}  // namespace
