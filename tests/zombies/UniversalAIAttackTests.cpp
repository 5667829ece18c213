// The enemy AI's fighting: abilities by kind, the melee blow, the one scream, rifle fire and
// the ram, seen on the server and, through the unit state, on a client.

#include <gtest/gtest.h>

#include "rules/LevelOptions.h"
#include "tests/zombies/ArenaFixture.h"

namespace {

using engine::Vector3;
using zombietest::ArenaTest;
using zombietest::Peer;
using zombietest::Player;
using K = ZombieMetaType;

TEST_F(ArenaTest, AKindSwitchesOnItsAbilitiesAndItsAgentsAreas) {
  struct Case {
    K kind;
    float animatorSpeed;
    int agentType;
    int areaMask;
    float atackRadius;
    float damageRadius;
    bool rifle;
    bool melee;
    bool roar;
    bool ram;
    bool crawl;
  };
  const int humanoid = engine::NavAgentTypes::kHumanoid;
  const std::vector<Case> cases = {
      {K{}, 1.f, humanoid, 17, 2.5f, 3.f, false, false, false, false, false},
      {K::SIMPLE_ZOMBIE, 1.f, humanoid, 17 | 4, 2.5f, 3.f, false, true, false, false, false},
      {K::FAST_ZOMBIE2, 1.25f, humanoid, 21, 2.5f, 3.f, false, true, true, false, true},
      {K::CRAWLING_ZOMBIE_VERY_FAST, 1.5f, humanoid, 21 | 8, 2.5f, 3.f, false, true, false, false, true},
      {K::BOSS_ZOMBIE_OGRE, 1.25f, engine::NavAgentTypes::kBig, 48, 5.5f, 7.f, false, true, true, false, false},
      {K::BOSS_ZOMBIE_RAM, 1.25f, humanoid, 21 | 64, 2.5f, 3.f, false, true, false, true, false},
      {K::SOLDIER, 1.25f, humanoid, 21, 2.5f, 3.f, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint64_t>(c.kind));
    UniversalAI* ai = SpawnAI({0.f, 0.f, -12.f}, c.kind, 2.75f);
    EXPECT_FLOAT_EQ(ai->GetComponent<UnitState>()->AnimatorSpeed(), c.animatorSpeed);
    EXPECT_FLOAT_EQ(ai->Speed(), 2.75f);  // the type's own speed wins over the kind's
    EXPECT_EQ(ai->agent()->agentTypeID(), c.agentType);
    EXPECT_EQ(ai->agent()->areaMask(), c.areaMask);
    EXPECT_FLOAT_EQ(ai->atackRadius(), c.atackRadius);
    EXPECT_FLOAT_EQ(ai->damageRadius(), c.damageRadius);
    EXPECT_EQ(ai->hasAutoRifle(), c.rifle);
    EXPECT_FLOAT_EQ(ai->rangeAttackRadius(), c.rifle ? 50.f : 0.f);
    EXPECT_EQ(ai->canMeleeAtack(), c.melee);
    EXPECT_EQ(ai->canRoar(), c.roar);
    EXPECT_EQ(ai->ramAttackEnable(), c.ram);
    EXPECT_EQ(ai->CanChangeCrawl, c.crawl);
    engine::DestroyImmediate(ai->gameObject());
  }
}

// A hittable body of the players' side that is no player: an allied soldier, on the network.
Damageable* MakeSoldier(const Peer& server, const Vector3& feet, std::vector<DamageImpact>& requests) {
  auto* go = engine::GameObject::Create("soldier", server.manager->transform());
  go->SetActive(false);
  go->transform()->SetPosition(feet);
  go->AddComponent<engine::NetworkIdentity>();
  go->AddComponent<unittest::TestUnit>();
  return zombietest::AddPeoplesBody(*go, &requests);
}

// The server's own player object of the first client: it carries the player's network identity.
engine::GameObject* ServerPlayerObject(const Peer& server) {
  auto connections = server.manager->server()->connections();
  if (connections.empty() || connections.front()->playerControllers().empty()) return nullptr;
  return connections.front()->playerControllers().front()->gameObject();
}

TEST_F(ArenaTest, AMeleeBlowIsSentToClientsButOnlyANonPlayerTakesTheServersDamage) {
  Peer watcher = StartWatcher();
  engine::GameObject* playerObject = ServerPlayerObject(server);
  ASSERT_NE(playerObject, nullptr);
  ASSERT_NE(playerObject->GetComponent<engine::NetworkIdentity>()->playerControllerId(), engine::kNoPlayerController);
  enum class Victim { Soldier, PlayersObject, NoIdentity };
  struct Case {
    const char* what;
    Victim victim;
    bool damaged;
  };
  for (const Case& c : {Case{"an allied soldier", Victim::Soldier, true},
                        Case{"a body of a player's object", Victim::PlayersObject, false},
                        Case{"a body without a network identity", Victim::NoIdentity, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<DamageImpact> requests;
    const Vector3 at{6.f, 0.f, -12.f};
    Damageable* victim = nullptr;
    if (c.victim == Victim::Soldier) {
      victim = MakeSoldier(server, at, requests);
    } else if (c.victim == Victim::NoIdentity) {
      victim = MakePlayer(at, &requests).body;
    } else {
      // A part of the player's object, as a player's body is: its identity is the player's.
      auto* part = engine::GameObject::Create("player body", playerObject->transform());
      part->SetActive(false);
      part->SetLayer(engine::Layers::kPlayer);
      part->transform()->SetPosition(at);
      victim = zombietest::AddPeoplesBody(*part, &requests);
    }
    UniversalAI* ai = SpawnAI({0.f, 0.f, -12.f}, K::SIMPLE_ZOMBIE, 1.f, 90.f);
    Run(0.3f);
    auto* seen = watcher.Copy<UnitState>(*ai->gameObject());
    ASSERT_NE(seen, nullptr);
    int blows = 0;
    seen->OnAtack.Add([&] { ++blows; });
    ASSERT_TRUE(RunUntil([&] { return blows > 0; }, 10.f));
    // The cooldown of 0.5 to 2 s, drawn at the blow a frame or two ago.
    EXPECT_GT(ai->nextAtackTime(), engine::Time::time() + 0.5f - 0.25f);
    EXPECT_LE(ai->nextAtackTime(), engine::Time::time() + 2.f);
    if (c.damaged) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_FLOAT_EQ(requests[0].DamageValue, 10.f);
      EXPECT_FALSE(requests[0].Headshot);
    } else {
      EXPECT_TRUE(requests.empty());  // a player's own client strikes it
    }
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(victim->gameObject());
    Run(0.3f);
  }
}

// A blow stops the enemy's agent for the cooldown it drew, then lets it walk on.
TEST_F(ArenaTest, AMeleeBlowPausesTheAgentForItsCooldown) {
  std::vector<DamageImpact> requests;
  Damageable* victim = MakeSoldier(server, {6.f, 0.f, -12.f}, requests);
  UniversalAI* ai = SpawnAI({0.f, 0.f, -12.f}, K::SIMPLE_ZOMBIE, 1.f, 90.f);
  ASSERT_TRUE(RunUntil([&] { return !requests.empty(); }, 10.f));
  const float blowAt = engine::Time::time();
  const float cooldown = ai->nextAtackTime() - blowAt;
  EXPECT_TRUE(ai->agent()->isStopped());
  // Nothing more to strike: only the pause holds the agent.
  engine::DestroyImmediate(victim->gameObject());
  ASSERT_TRUE(RunUntil([&] { return engine::Time::time() >= blowAt + cooldown - 0.15f; }, 3.f));
  EXPECT_TRUE(ai->agent()->isStopped()) << "the pause lasts the cooldown of " << cooldown << " s";
  Run(0.3f);
  EXPECT_FALSE(ai->agent()->isStopped());
}

// The blow reaches a point up to 3 m above or below the enemy as if it stood level with it:
// the nearest body in reach is struck where it is aimed at, 2 m ahead and this high. (A fallen
// body lies nearer than the enemy's target, which stands close enough to start the blow.)
TEST_F(ArenaTest, TheBlowCountsAPointLessThanThreeMetresUpAsLevel) {
  struct Case {
    const char* what;
    float height;
    bool struck;
  };
  for (const Case& c : {Case{"2.5 m up", 2.5f, true}, Case{"2.5 m down", -2.5f, true}, Case{"3.5 m up", 3.5f, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<DamageImpact> targetHits;
    Damageable* target = MakeSoldier(server, {2.f, 0.f, -12.f}, targetHits);
    std::vector<DamageImpact> fallenHits;
    Damageable* fallen = MakeSoldier(server, {0.6f, 0.f, -12.f}, fallenHits);
    fallen->gameObject()->GetComponent<unittest::PlainHitPoints>()->HP.Health = 0;
    auto* aim = engine::GameObject::Create("aim", fallen->transform());
    aim->transform()->SetPosition({2.f, c.height, -12.f});
    fallen->SpecTransform = aim->transform();
    UniversalAI* ai = SpawnAI({0.f, 0.f, -12.f}, K::SIMPLE_ZOMBIE, 1.f, 90.f);
    // The first blow draws its cooldown, struck or not.
    ASSERT_TRUE(RunUntil([&] { return ai->nextAtackTime() > 0.f; }, 5.f));
    EXPECT_EQ(ai->target(), target) << "the fallen body is no target";
    EXPECT_TRUE(targetHits.empty()) << "the blow went to the nearer body";
    EXPECT_EQ(fallenHits.size(), c.struck ? 1u : 0u);
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(target->gameObject());
    engine::DestroyImmediate(fallen->gameObject());
    Run(0.3f);
  }
}

// The blow looks only on the layers under the other sides' bodies, and those may be any layer:
// the enemies' own, or a child's under a body. Its own side's bodies, however near, are passed by.
TEST_F(ArenaTest, AMeleeBlowFindsItsVictimOnAnyLayerPastTheEnemysOwnSide) {
  struct Case {
    const char* what;
    Damageable::UnitSide side;
    int layer;              // of the collider
    bool colliderOnAChild;  // else on the body's own object, on the default layer
  };
  const Case cases[] = {
      {"a marauder on the enemies' layer", Damageable::UnitSide::Marauders, engine::Layers::kZombies, false},
      {"a soldier whose collider is on a child of another layer", Damageable::UnitSide::Peoples,
       engine::Layers::kUnitBody, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DamageImpact> requests;
    auto* victim = engine::GameObject::Create("victim", server.manager->transform());
    victim->SetActive(false);
    victim->transform()->SetPosition({2.f, 0.f, -12.f});
    victim->AddComponent<engine::NetworkIdentity>();
    victim->AddComponent<unittest::TestUnit>();
    victim->AddComponent<unittest::PlainHitPoints>();
    engine::GameObject* holder = victim;
    if (c.colliderOnAChild) holder = engine::GameObject::Create("part", victim->transform());
    holder->SetLayer(c.layer);
    auto* capsule = holder->AddComponent<engine::CapsuleCollider>();
    capsule->SetCenter({0.f, 1.f, 0.f});
    capsule->SetRadius(0.4f);
    capsule->SetHeight(2.f);
    auto* body = victim->AddComponent<Damageable>();
    body->Side = c.side;
    victim->SetActive(true);
    body->OnDamageRequest.Add([&](const DamageImpact& i) { requests.push_back(i); });
    // Two of the enemy's own side between it and the victim, on the enemies' layer.
    std::vector<engine::GameObject*> mates;
    for (float x : {0.8f, 1.2f}) {
      engine::GameObject* mate = MakeBox({x, 1.f, -12.f}, {0.3f, 2.f, 0.3f}, engine::Layers::kZombies);
      mate->AddComponent<Damageable>();
      mates.push_back(mate);
    }
    UniversalAI* ai = SpawnAI({0.f, 0.f, -12.f}, K::SIMPLE_ZOMBIE, 1.f, 90.f);
    ASSERT_TRUE(RunUntil([&] { return !requests.empty(); }, 10.f));
    EXPECT_FLOAT_EQ(requests[0].DamageValue, 10.f);
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(victim);
    for (engine::GameObject* mate : mates) engine::DestroyImmediate(mate);
    Run(0.3f);
  }
}

TEST_F(ArenaTest, AnEnemyScreamsOnceInItsLife) {
  Peer watcher = StartWatcher();
  // In the pen: seen (few bodies), within 30, out of reach of blows.
  MakePlayer({-14.f, 0.f, -9.f});
  UniversalAI* ai = SpawnAI({-14.f, 0.f, -2.f}, K::FAST_ZOMBIE, 3.f);
  Run(0.3f);
  auto* seen = watcher.Copy<UnitState>(*ai->gameObject());
  ASSERT_NE(seen, nullptr);
  int screams = 0;
  seen->OnScream.Add([&] { ++screams; });
  ASSERT_TRUE(RunUntil([&] { return screams == 1; }, 1200.f));
  EXPECT_EQ(ai->screamIndex(), 1);
  EXPECT_TRUE(ai->agent()->isStopped());
  Run(600.f);
  EXPECT_EQ(screams, 1);
}

TEST_F(ArenaTest, ARifleEnemyShootsFromAfarAndItsClientsSeeTheFire) {
  Peer watcher = StartWatcher();
  std::vector<DamageImpact> requests;
  Player player = MakePlayer({10.f, 0.f, -13.f}, &requests);
  UniversalAI* ai = SpawnAI({-10.f, 0.f, -13.f}, K::SOLDIER, 2.f, 90.f);
  Run(0.3f);
  auto* seen = watcher.Copy<UnitState>(*ai->gameObject());
  ASSERT_NE(seen, nullptr);
  ASSERT_TRUE(RunUntil([&] { return !requests.empty(); }, 15.f));
  const DamageImpact& shot = requests.front();
  EXPECT_FLOAT_EQ(shot.DamageValue, 10.f);
  EXPECT_FLOAT_EQ(shot.DamageArmorK, 0.5f);
  EXPECT_NEAR(glm::length(shot.DamageForce), 1.f, 1e-4f);
  EXPECT_GT(shot.DamageForce.x, 0.9f);
  EXPECT_TRUE(ai->GetComponent<UnitState>()->Shooting());
  EXPECT_FLOAT_EQ(ai->Speed(), 0.5f);
  // The aim point: 1.5 above the player's, scattered by at most 2 across and 0.5 up or down.
  const Vector3 aim = ai->GetComponent<UnitState>()->Target();
  EXPECT_LE(std::abs(aim.y - 1.5f), 0.5f);
  EXPECT_LE(Flat(aim, player.body->transform()->position()), 2.f * std::sqrt(2.f) + 0.1f);
  Run(0.3f);
  EXPECT_TRUE(seen->Shooting());
  ASSERT_TRUE(RunUntil([&] { return !ai->GetComponent<UnitState>()->Shooting(); }, 1.2f));
  Run(0.2f);
  EXPECT_FALSE(seen->Shooting());
}

TEST_F(ArenaTest, ARammerChargesAStraightRunAndRestoresItsAgentAfterwards) {
  Peer watcher = StartWatcher();
  std::vector<DamageImpact> requests;
  Player player = MakePlayer({-3.f, 0.f, -13.5f}, &requests);
  UniversalAI* ai = SpawnAI({-18.f, 0.f, -13.5f}, K::BOSS_ZOMBIE_RAM, 3.f, 90.f);
  // The enemy's speed at the moment of contact: the ram's damage.
  std::vector<float> speedsAtContact;
  player.body->OnDamageRequest.Add(
      [&](const DamageImpact&) { speedsAtContact.push_back(glm::length(ai->agent()->velocity())); });
  Run(0.2f);
  auto* seen = watcher.Copy<UnitState>(*ai->gameObject());
  ASSERT_NE(seen, nullptr);
  int alerts = 0;
  seen->OnExclamationStart.Add([&] { ++alerts; });
  ASSERT_TRUE(RunUntil([&] { return ai->ramingStarted(); }, 3.f));
  EXPECT_EQ(ai->target(), nullptr);
  EXPECT_EQ(ai->agent()->obstacleAvoidanceType(), engine::ObstacleAvoidanceType::NoObstacleAvoidance);
  EXPECT_FALSE(ai->agent()->autoBraking());
  Run(0.3f);
  EXPECT_FLOAT_EQ(ai->Speed(), 12.f);  // four times its walking speed
  ASSERT_TRUE(RunUntil([&] { return !ai->ramingStarted(); }, 5.f));
  EXPECT_EQ(alerts, 1);
  ASSERT_FALSE(requests.empty());
  ASSERT_EQ(speedsAtContact.size(), requests.size());
  EXPECT_GT(speedsAtContact[0], 3.f) << "charging, faster than it walks";
  EXPECT_FLOAT_EQ(requests[0].DamageValue, speedsAtContact[0]) << "no configured damage takes part";
  EXPECT_FLOAT_EQ(ai->Speed(), 3.f);
  EXPECT_TRUE(ai->agent()->autoBraking());
  EXPECT_EQ(ai->agent()->obstacleAvoidanceType(), engine::ObstacleAvoidanceType::HighQualityObstacleAvoidance);
}

}  // namespace

namespace {

TEST_F(ArenaTest, ARamStartsOnlyOnAStraightRunOfTenToTwentyMetres) {
  struct Case {
    const char* what;
    Vector3 from;
    Vector3 player;
    float yaw;
    bool rams;
  };
  const std::vector<Case> cases = {
      {"too close", {-18.f, 0.f, -13.5f}, {-10.f, 0.f, -13.5f}, 90.f, false},
      {"in range", {-18.f, 0.f, -13.5f}, {-3.f, 0.f, -13.5f}, 90.f, true},
      {"too far at first", {-18.f, 0.f, -13.5f}, {7.f, 0.f, -13.5f}, 90.f, true},
      {"round a bend", {0.f, 0.f, -6.f}, {0.f, 0.f, 6.f}, 0.f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player player = MakePlayer(c.player);
    UniversalAI* ai = SpawnAI(c.from, K::BOSS_ZOMBIE_RAM, 3.f, c.yaw);
    float distanceAtStart = -1.f;
    for (int frame = 0; frame < 80 && distanceAtStart < 0.f; ++frame) {
      Run(0.1f);
      if (ai->ramingStarted()) distanceAtStart = Flat(ai->agent()->transform()->position(), c.player);
    }
    EXPECT_EQ(distanceAtStart >= 0.f, c.rams) << distanceAtStart;
    if (c.rams) {
      EXPECT_GT(distanceAtStart, 9.5f);  // the path ends a little short of the player's point
      EXPECT_LT(distanceAtStart, 20.5f);
    }
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(player.go());
    Run(0.2f);
  }
}

}  // namespace

namespace {

// A rifle enemy 20 m from a target whose head shows above a body of the enemy's own side: the
// aim ray passes over that body to the head, half the shots (aimed 1 to 2 m up) meet the body.
// That body is hit only under friendly fire, and never when it is a player's.
TEST_F(ArenaTest, ARifleShotHurtsItsOwnSideOnlyUnderFriendlyFireAndNeverAPlayer) {
  struct Case {
    const char* what;
    bool friendlyFire;
    bool matePlayer;  // the enemy and the body in the way are the players' side, the body a player
    bool mateHit;
  };
  for (const Case& c : {Case{"friendly fire off", false, false, false}, Case{"friendly fire on", true, false, true},
                        Case{"a player of its side, friendly fire on", true, true, false}}) {
    SCOPED_TRACE(c.what);
    LevelOptions::Instance()->FriendlyFireDamage = c.friendlyFire;
    const Damageable::UnitSide own = c.matePlayer ? Damageable::UnitSide::Peoples : Damageable::UnitSide::Zombies;
    const Damageable::UnitSide other = c.matePlayer ? Damageable::UnitSide::Zombies : Damageable::UnitSide::Peoples;
    auto* target = engine::GameObject::Create("target");
    target->SetActive(false);
    target->SetLayer(c.matePlayer ? engine::Layers::kZombies : engine::Layers::kPlayer);
    target->transform()->SetPosition({10.f, 0.f, -13.f});
    target->AddComponent<unittest::PlainHitPoints>();
    auto* head = target->AddComponent<engine::SphereCollider>();
    head->SetCenter({0.f, 1.8f, 0.f});
    head->SetRadius(0.3f);
    target->AddComponent<Damageable>()->Side = other;
    target->SetActive(true);

    std::vector<DamageImpact> mateHits;
    engine::GameObject* mate = MakeBox({9.f, 0.775f, -13.f}, {0.5f, 1.55f, 6.f},
                                       c.matePlayer ? engine::Layers::kPlayer : engine::Layers::kZombies);
    mate->SetActive(false);
    auto* mateBody = mate->AddComponent<Damageable>();
    mateBody->Side = own;
    mate->SetActive(true);
    ASSERT_EQ(mateBody->IsPlayer(), c.matePlayer);
    mateBody->OnDamageRequest.Add([&](const DamageImpact& i) { mateHits.push_back(i); });

    UniversalAI* ai = SpawnAI({-10.f, 0.f, -13.f}, K::SOLDIER, 0.5f, 90.f);
    ai->GetComponent<Damageable>()->Side = own;
    auto* state = ai->GetComponent<UnitState>();
    int shots = 0;
    bool wasShooting = false;
    for (int frame = 0; frame < 80; ++frame) {
      Run(0.1f);
      shots += state->Shooting() && !wasShooting;
      wasShooting = state->Shooting();
    }
    EXPECT_GE(shots, 4);
    EXPECT_EQ(!mateHits.empty(), c.mateHit);
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(mate);
    engine::DestroyImmediate(target);
    Run(0.2f);
  }
  LevelOptions::Instance()->FriendlyFireDamage = false;
}

}  // namespace

namespace {

// A kind that both roars and shoots: within 30 m the scream is tried instead of the rifle.
TEST_F(ArenaTest, ARoaringRifleEnemyShootsOnlyFromFartherThanThirty) {
  const auto kind = static_cast<K>(ZombieTypeOptions::CanRoar | ZombieTypeOptions::HasAutoRifle);
  struct Case {
    const char* what;
    float distance;
    bool shoots;
  };
  for (const Case& c : {Case{"within 30", 20.f, false}, Case{"beyond 30", 36.f, true}}) {
    SCOPED_TRACE(c.what);
    Player player = MakePlayer({-18.f + c.distance, 0.f, -13.f});
    // Slow, so that it stays on its side of 30 m for the whole run.
    UniversalAI* ai = SpawnAI({-18.f, 0.f, -13.f}, kind, 0.1f, 90.f);
    auto* state = ai->GetComponent<UnitState>();
    bool shot = false;
    for (int frame = 0; frame < 40; ++frame) {
      Run(0.1f);
      shot = shot || state->Shooting();
    }
    EXPECT_EQ(shot, c.shoots);
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(player.go());
    Run(0.2f);
  }
}

}  // namespace
