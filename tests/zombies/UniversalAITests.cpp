// The enemy AI on the test arena: wandering between waypoints, sight from three heights,
// choosing and losing a target, crawling and jumping over the gap's link, the pose it writes
// and its death.

#include <set>

#include <gtest/gtest.h>

#include "platform/nav/NavMeshBuilder.h"
#include "platform/physics/LevelGeometry.h"
#include "tests/zombies/ArenaFixture.h"

namespace {

using engine::Vector3;
using zombietest::ArenaTest;
using zombietest::Player;

constexpr ZombieMetaType kPlain{};  // no abilities: no blows, no screams

TEST_F(ArenaTest, ItsAgentLivesUnderOneAgentsObjectAndGoesWithIt) {
  UniversalAI* a = SpawnAI({-5.f, 0.f, -12.f}, kPlain);
  UniversalAI* b = SpawnAI({5.f, 0.f, -12.f}, kPlain);
  Run(0.3f);
  engine::GameObject* agents = engine::GameObject::Find("[AGENTS]");
  ASSERT_NE(agents, nullptr);
  for (UniversalAI* ai : {a, b}) {
    ASSERT_NE(ai->agent(), nullptr);
    EXPECT_EQ(ai->agent()->transform()->parent(), agents->transform());
    EXPECT_TRUE(ai->agent()->isActiveAndEnabled());
  }
  engine::Ref<engine::NavMeshAgent> agentOfA(a->agent());
  engine::Destroy(a->gameObject());
  Run(0.2f);
  EXPECT_FALSE(agentOfA);
  EXPECT_TRUE(b->agent()->isActiveAndEnabled());
}

// The agent lives apart from the unit, so it can go first (a scene change takes the agents'
// object, or the agent alone is removed): the chasing enemy then stands where it was, its pose
// left as last written, and nothing it kept of the agent is read again.
TEST_F(ArenaTest, AnAgentThatGoesBeforeItsUnitLeavesTheUnitStandingSafely) {
  struct Case {
    const char* what;
    engine::Object* (*victim)(engine::NavMeshAgent&);
  };
  const Case cases[] = {
      {"the agents' object",
       [](engine::NavMeshAgent& a) -> engine::Object* { return a.transform()->parent()->gameObject(); }},
      {"the agent's own object", [](engine::NavMeshAgent& a) -> engine::Object* { return a.gameObject(); }},
      {"the agent alone", [](engine::NavMeshAgent& a) -> engine::Object* { return &a; }},
  };
  MakePlayer({8.f, 0.f, -12.f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UniversalAI* ai = SpawnAI({-8.f, 0.f, -12.f}, kPlain);
    ASSERT_TRUE(RunUntil([&] { return ai->target() != nullptr; }, 3.f));
    Run(0.5f);
    ASSERT_NE(ai->agent(), nullptr);
    engine::Destroy(c.victim(*ai->agent()));
    Run(0.1f);
    EXPECT_EQ(ai->agent(), nullptr);
    auto* state = ai->GetComponent<UnitState>();
    const Vector3 pose = state->AgentPosition();
    Run(2.f);
    EXPECT_TRUE(ai->Alive());
    EXPECT_EQ(state->AgentPosition(), pose);
    engine::DestroyImmediate(ai->gameObject());
    Run(0.2f);
  }
}

TEST_F(ArenaTest, AnAgentOnTheBodyItselfMovesApartAsACopyOfItsSettings) {
  engine::GameObject* flat = engine::GameObject::CreateTemplate("Flat");
  flat->AddComponent<engine::NetworkIdentity>();
  flat->AddComponent<UnitHitpoints>();
  flat->AddComponent<Damageable>();
  flat->AddComponent<UnitState>();
  flat->AddComponent<engine::NavMeshAgent>()->SetRadius(0.3f);
  flat->AddComponent<UniversalAI>();
  engine::GameObject* made =
      engine::Instantiate(flat, Vector3(-5.f, 0.f, -12.f), engine::math::Identity(), server.manager->transform());
  auto* ai = made->GetComponent<UniversalAI>();
  ai->StartPosition = {-5.f, 0.f, -12.f};
  MakePlayer({5.f, 0.f, -12.f});
  Run(0.5f);
  ASSERT_NE(ai->agent(), nullptr);
  EXPECT_NE(ai->agent()->gameObject(), made);
  EXPECT_EQ(made->GetComponent<engine::NavMeshAgent>(), nullptr);
  EXPECT_FLOAT_EQ(ai->agent()->radius(), 0.3f);
  EXPECT_TRUE(RunUntil([&] { return Flat(ai->agent()->transform()->position(), {5.f, 0.f, -12.f}) < 1.5f; }, 8.f));
  engine::DestroyImmediate(made);
  engine::DestroyImmediate(flat);
}

TEST_F(ArenaTest, WithoutATargetItWandersBetweenTheWaypointsOfItsSide) {
  const Vector3 west(-5.f, 0.f, -12.f);
  const Vector3 east(8.f, 0.f, -12.f);
  MakeWaypoint(west);
  MakeWaypoint(east);
  MakeWaypoint({-10.f, 0.f, 13.f}, Damageable::UnitSide::Peoples);  // another side's
  UniversalAI* ai = SpawnAI({0.f, 0.f, -5.f}, kPlain);
  auto* state = ai->GetComponent<UnitState>();
  std::set<std::pair<float, float>> targets;
  float nearestWest = 1e9f;
  float nearestEast = 1e9f;
  for (int frame = 0; frame < 600; ++frame) {
    Run(0.1f);
    Vector3 at = ai->transform()->position();
    nearestWest = std::min(nearestWest, Flat(at, west));
    nearestEast = std::min(nearestEast, Flat(at, east));
    targets.insert({state->Target().x, state->Target().z});
  }
  EXPECT_EQ(targets, (std::set<std::pair<float, float>>{{west.x, west.z}, {east.x, east.z}}));
  EXPECT_LT(nearestWest, 5.f);
  EXPECT_LT(nearestEast, 5.f);
}

TEST_F(ArenaTest, WithoutWaypointsItWalksToTheFirstPlayerOrStaysPut) {
  struct Case {
    const char* what;
    bool player;
    float expectedDistanceFromStart;
  };
  for (const Case& c : {Case{"nobody to go to", false, 0.f}, Case{"a player of its own side", true, 12.f}}) {
    SCOPED_TRACE(c.what);
    if (c.player) MakePlayer({-14.f, 0.f, 4.f});
    // The enemy is of the players' side, so the player is its first player but no target.
    engine::GameObject* made =
        engine::Instantiate(aiTemplate, Vector3(-2.f, 0.f, 4.f), engine::math::Identity(), server.manager->transform());
    made->GetComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
    made->SetActive(false);
    made->SetActive(true);
    auto* ai = made->GetComponent<UniversalAI>();
    ai->StartPosition = {-2.f, 0.f, 4.f};
    ai->SetZombieType({3.5f, 10.f, 1.f, kPlain});
    server.manager->server()->Spawn(made);
    Run(8.f);
    EXPECT_EQ(ai->target(), nullptr);
    EXPECT_NEAR(Flat(ai->agent()->transform()->position(), {-2.f, 0.f, 4.f}), c.expectedDistanceFromStart, 1.f);
    engine::DestroyImmediate(made);
    Run(0.2f);
  }
}

// Walls between an enemy at (0, 0, -12) and a player at (0, 0, -4): the sight rays run level,
// 1, 2 and 0.5 above the ground.
TEST_F(ArenaTest, SightRaysFromThreeHeightsAreBlockedOnlyWhenAllThreeAre) {
  struct Span {
    float bottom;
    float top;
  };
  struct Case {
    const char* what;
    std::vector<Span> walls;
    int layer;
    std::size_t bodies;
    bool seen;
  };
  const int walls = engine::Layers::kWalls;
  const std::vector<Case> cases = {
      {"open ground", {}, walls, 10, true},
      {"a wall above every ray", {{0.f, 3.f}}, walls, 10, false},
      {"a low wall that only the highest ray clears", {{0.f, 1.5f}}, walls, 10, true},
      {"a gap that only the middle ray passes", {{0.f, 0.75f}, {1.25f, 3.f}}, walls, 10, true},
      {"an overhang that only the lowest ray passes under", {{0.7f, 3.f}}, walls, 10, true},
      {"a wall on the default layer", {{0.f, 3.f}}, engine::Layers::kDefault, 10, false},
      {"a wall of cover", {{0.f, 3.f}}, engine::Layers::kCover, 10, false},
      {"a wall of equipment, which never blocks sight", {{0.f, 3.f}}, engine::Layers::kUnitEquipment, 10, true},
      {"a wall above every ray, with 9 bodies", {{0.f, 3.f}}, walls, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<engine::GameObject*> made;
    for (const Span& span : c.walls)
      made.push_back(
          MakeBox({0.f, (span.bottom + span.top) / 2.f, -8.f}, {6.f, span.top - span.bottom, 0.3f}, c.layer));
    Player player = MakePlayer({0.f, 0.f, -4.f});
    // The enemy itself and the player are two of the bodies.
    FillRegistryTo(c.bodies - 1);
    UniversalAI* ai = SpawnAI({0.f, 0.f, -12.f}, kPlain);
    Run(0.1f);  // it starts and searches at once
    ASSERT_EQ(Damageable::All().size(), c.bodies);
    EXPECT_EQ(ai->target() == player.body, c.seen);
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(player.go());
    for (engine::GameObject* wall : made) engine::DestroyImmediate(wall);
    for (auto* filler : engine::FindObjectsOfType<Damageable>())
      if (filler->gameObject()->name() == "filler") engine::DestroyImmediate(filler->gameObject());
    Run(0.2f);
  }
}

TEST_F(ArenaTest, ItChasesTheNearestVisiblePlayerAndTheFirstOfEquallyNearOnes) {
  FillRegistryTo(10);
  Player far = MakePlayer({12.f, 0.f, 5.f});
  Player first = MakePlayer({-6.f, 0.f, -8.f});
  Player second = MakePlayer({6.f, 0.f, -8.f});  // as near as the first
  UniversalAI* ai = SpawnAI({0.f, 0.f, -8.f}, kPlain);
  Run(0.1f);
  EXPECT_EQ(ai->target(), first.body);
  ASSERT_TRUE(RunUntil(
      [&] { return Flat(ai->agent()->transform()->position(), first.go()->transform()->position()) < 1.5f; }, 10.f));
  EXPECT_EQ(ai->target(), first.body);
  (void)far;
  (void)second;
}

// Sight is tried nearest first, so the registry's order must not matter: a nearer body behind a
// wall and a farther one registered earlier are passed over, as are the enemy's own side's bodies.
TEST_F(ArenaTest, ItTargetsTheNearestSeenBodyOfAnotherSideWhereverTheRegistryHasIt) {
  struct Case {
    const char* what;
    bool middleHidden;
  };
  for (const Case& c : {Case{"the middle one seen", false}, Case{"the middle one hidden too", true}}) {
    SCOPED_TRACE(c.what);
    FillRegistryTo(10);
    std::vector<engine::GameObject*> made;
    Player far = MakePlayer({-10.f, 0.f, -12.f});  // registered first
    Player hidden = MakePlayer({0.f, 0.f, -9.f});  // the nearest, behind a wall
    made.push_back(MakeBox({0.f, 1.5f, -10.5f}, {2.f, 3.f, 0.3f}));
    if (c.middleHidden) made.push_back(MakeBox({3.f, 1.5f, -10.f}, {1.5f, 3.f, 1.5f}));
    // Nearer than all of them, of the enemy's own side.
    auto* mate = engine::GameObject::Create("mate");
    mate->transform()->SetPosition({-1.f, 0.f, -12.f});
    mate->AddComponent<Damageable>();
    made.push_back(mate);
    // Of the third side, registered last.
    auto* middle = engine::GameObject::Create("marauder");
    middle->transform()->SetPosition({6.f, 0.f, -8.f});
    auto* middleBody = middle->AddComponent<Damageable>();
    middleBody->Side = Damageable::UnitSide::Marauders;
    made.push_back(middle);
    UniversalAI* ai = SpawnAI({0.f, 0.f, -12.f}, kPlain);
    Run(0.1f);  // it starts and searches at once
    EXPECT_EQ(ai->target(), c.middleHidden ? far.body : middleBody);
    engine::DestroyImmediate(ai->gameObject());
    for (engine::GameObject* go : made) engine::DestroyImmediate(go);
    engine::DestroyImmediate(far.go());
    engine::DestroyImmediate(hidden.go());
    Run(0.2f);
  }
}

// An enemy that sees nobody and that no player could reach soon steps the crowd at low
// avoidance; its own quality stays set, and it steps at it again once a player comes near or into
// its sight.
TEST_F(ArenaTest, AnEnemyNobodyWatchesStepsAtLowAvoidanceUntilAPlayerComesNearOrIntoSight) {
  using Quality = engine::ObstacleAvoidanceType;
  struct Case {
    const char* what;
    Vector3 enemy;
    Vector3 player;
    Quality stepped;
  };
  const Case cases[] = {
      // The pen's walls hide it from every height its rays start at.
      {"in the pen, the only player far away",
       {-14.f, 0.f, -9.f},
       {18.f, 0.f, 12.f},
       Quality::LowQualityObstacleAvoidance},
      {"in the pen, a player just outside",
       {-14.f, 0.f, -9.f},
       {-8.f, 0.f, -9.f},
       Quality::HighQualityObstacleAvoidance},
      {"in the open, the only player far away but in sight",
       {-18.f, 0.f, -14.f},
       {18.f, 0.f, -14.f},
       Quality::HighQualityObstacleAvoidance},
  };
  FillRegistryTo(10);  // sight by rays
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player player = MakePlayer(c.player);
    UniversalAI* ai = SpawnAI(c.enemy, kPlain);
    Run(0.1f);  // it starts and searches at once
    EXPECT_EQ(ai->agent()->steppedAvoidance(), c.stepped);
    EXPECT_EQ(ai->agent()->obstacleAvoidanceType(), Quality::HighQualityObstacleAvoidance);
    if (c.stepped == Quality::LowQualityObstacleAvoidance) {
      // A player coming near: by the next search it steps at its own quality again.
      player.MoveTo({-8.f, 0.f, -9.f});
      EXPECT_TRUE(
          RunUntil([&] { return ai->agent()->steppedAvoidance() == Quality::HighQualityObstacleAvoidance; }, 1.1f));
    }
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(player.go());
    Run(0.2f);
  }
}

TEST_F(ArenaTest, ALostTargetIsLookedForWhereItWasLastSeenThenTheEnemyWandersOn) {
  FillRegistryTo(10);
  Waypoint* waypoint = MakeWaypoint({-15.f, 0.f, 5.f});
  Player player = MakePlayer({6.f, 0.f, -3.f});
  UniversalAI* ai = SpawnAI({-6.f, 0.f, -3.f}, kPlain, 2.f);
  Run(0.1f);
  ASSERT_EQ(ai->target(), player.body);
  // Into a hut whose walls hide it; the next search drops it.
  const Vector3 hidden(6.f, 0.f, -12.f);
  MakeBox({6.f, 1.5f, -12.f}, {2.f, 3.f, 2.f});
  player.MoveTo(hidden);
  ASSERT_TRUE(RunUntil([&] { return ai->target() == nullptr; }, 1.6f));
  EXPECT_EQ(ai->waypointPosition(), hidden);
  EXPECT_GT(Flat(ai->transform()->position(), hidden), 5.f);
  ASSERT_TRUE(RunUntil([&] { return ai->waypointPosition() == waypoint->transform()->position(); }, 20.f));
  EXPECT_LT(Flat(ai->transform()->position(), hidden), 5.f);
  EXPECT_EQ(ai->GetComponent<UnitState>()->Target(), waypoint->transform()->position());
  EXPECT_EQ(ai->target(), nullptr);
}

TEST_F(ArenaTest, ADeadTargetIsDroppedAndTheChaseEnds) {
  Player player = MakePlayer({8.f, 0.f, -10.f});
  UniversalAI* ai = SpawnAI({-8.f, 0.f, -10.f}, kPlain);
  Run(0.1f);
  ASSERT_EQ(ai->target(), player.body);
  player.go()->GetComponent<unittest::PlainHitPoints>()->SetDamage(DamageImpact{1000.f});
  ASSERT_TRUE(RunUntil([&] { return ai->target() == nullptr; }, 1.6f));
}

TEST_F(ArenaTest, OnlyJumpersCrossTheGapAndTheyJumpAtJumpSpeedThenPause) {
  struct Case {
    const char* what;
    ZombieMetaType kind;
    bool crosses;
  };
  for (const Case& c : {Case{"a jumper", ZombieMetaType::SIMPLE_ZOMBIE, true},
                        Case{"a walker without the jump area", ZombieMetaType::SIMPLE_ZOMBIE_ONE_ARM, false}}) {
    SCOPED_TRACE(c.what);
    Player player = MakePlayer({-10.f, 0.f, 14.f});
    UniversalAI* ai = SpawnAI({-10.f, 0.f, 4.f}, c.kind, 3.f);
    auto* state = ai->GetComponent<UnitState>();
    bool jumped = false;
    bool jumpSpeed = true;
    bool pausedAfterLanding = false;
    bool wasJumping = false;
    for (int frame = 0; frame < 150; ++frame) {
      Run(0.1f);
      if (state->Jump()) {
        jumped = true;
        jumpSpeed = jumpSpeed && ai->Speed() == 8.f;
      } else if (wasJumping) {
        pausedAfterLanding = ai->agent()->isStopped() && ai->Speed() == 3.f;
      }
      wasJumping = state->Jump();
    }
    EXPECT_EQ(jumped, c.crosses);
    EXPECT_EQ(ai->agent()->transform()->position().z > 11.f, c.crosses);
    if (c.crosses) {
      EXPECT_TRUE(jumpSpeed);
      EXPECT_TRUE(pausedAfterLanding);
      EXPECT_FALSE(ai->agent()->isStopped());  // the pause is over
    }
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(player.go());
    Run(0.2f);
  }
}

// After a jump the enemy stands for half a second: measured in frames of 0.05 s from the frame
// the jump flag drops. Its target is far away on the other side, so no blow stops it too.
TEST_F(ArenaTest, AfterLandingTheEnemyStandsHalfASecond) {
  Player player = MakePlayer({12.f, 0.f, 13.f});
  UniversalAI* ai = SpawnAI({-10.f, 0.f, 4.f}, ZombieMetaType::SIMPLE_ZOMBIE, 3.f);
  auto* state = ai->GetComponent<UnitState>();
  ASSERT_TRUE(RunUntil([&] { return state->Jump(); }, 10.f));
  ASSERT_TRUE(StepUntil([&] { return !state->Jump(); }, 200, 0.05f));
  const float landed = engine::Time::time();
  ASSERT_TRUE(ai->agent()->isStopped());
  ASSERT_TRUE(StepUntil([&] { return !ai->agent()->isStopped(); }, 40, 0.05f));
  EXPECT_NEAR(engine::Time::time() - landed, 0.5f, 0.06f);
  engine::DestroyImmediate(player.go());
}

// The pose's rotation is written only once the agent has turned more than 5 degrees since the
// last write: 4 degrees are not written, 2 more are.
TEST_F(ArenaTest, TheRotationIsWrittenOnlyAfterATurnOfMoreThanFiveDegrees) {
  UniversalAI* ai = SpawnAI({-8.f, 0.f, -12.f}, kPlain, 3.5f, 90.f);
  auto* state = ai->GetComponent<UnitState>();
  Run(1.f);
  const engine::Quaternion written = state->AgentRotation();
  const float yaw = engine::math::EulerAngles(ai->agent()->rotation()).y;
  ai->agent()->SetRotation(engine::math::Euler(0.f, yaw + 4.f, 0.f));
  Run(0.5f);
  EXPECT_EQ(state->AgentRotation(), written) << "4 degrees";
  ai->agent()->SetRotation(engine::math::Euler(0.f, yaw + 6.f, 0.f));
  Run(0.5f);
  EXPECT_NEAR(engine::math::EulerAngles(state->AgentRotation()).y, yaw + 6.f, 0.01f) << "6 degrees";
}

TEST_F(ArenaTest, ACrawlerCrawlsOnSteepGroundAndStandsUpNearItsTarget) {
  // The arena's mesh with a ramp of 48 degrees, rising towards +z from the floor at z = -10:
  // steeper than the default walkable slope, so the mesh is built for steeper ground.
  std::optional<engine::LevelGeometry> geometry = engine::LevelGeometry::Load("levels/arena");
  ASSERT_TRUE(geometry.has_value());
  engine::LevelPiece ramp;
  ramp.name = "SteepRamp";
  ramp.shape.size = {6.f, 0.4f, 10.f};
  ramp.position = {0.f, 3.72f, -6.65f};
  ramp.rotation = {-48.f, 0.f, 0.f};
  ramp.layer = engine::Layers::kGround;
  ramp.navArea = engine::NavAreas::kOpen;
  geometry->pieces.push_back(ramp);
  engine::NavMeshBuildSettings settings = *engine::NavMesh::GetSettingsByID(engine::NavAgentTypes::kHumanoid);
  settings.agentSlope = 60.f;
  auto mesh = engine::NavMeshBuilder::Build(engine::NavMeshBuilder::SourcesOf(*geometry), settings);
  ASSERT_NE(mesh, nullptr);
  engine::NavMesh::AddNavMeshData(mesh);

  struct Case {
    const char* what;
    ZombieMetaType kind;
    Vector3 start;
    Vector3 target;
    bool crawls;
  };
  const Case cases[] = {
      {"a crawler on the steep ramp", ZombieMetaType::FAST_ZOMBIE2, {0.f, 3.85f, -6.8f}, {0.f, 0.f, -14.f}, true},
      {"a kind that cannot crawl", ZombieMetaType::FAST_ZOMBIE, {0.f, 3.85f, -6.8f}, {0.f, 0.f, -14.f}, false},
      {"a crawler on the arena's gentle ramp",
       ZombieMetaType::FAST_ZOMBIE2,
       {14.f, 0.4f, -2.f},
       {14.f, 2.f, -12.f},
       false},
      {"a crawler on flat ground", ZombieMetaType::FAST_ZOMBIE2, {-9.f, 0.f, -12.f}, {9.f, 0.f, -12.f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player player = MakePlayer(c.target);
    UniversalAI* ai = SpawnAI(c.start, c.kind, 1.f);
    auto* state = ai->GetComponent<UnitState>();
    Run(0.5f);
    ASSERT_TRUE(ai->agent()->isOnNavMesh());
    EXPECT_EQ(state->Crawl(), c.crawls);
    if (c.crawls) {
      // Put on the flat floor next to its target, it gets up again.
      player.MoveTo({-8.f, 0.f, -12.f});
      ASSERT_TRUE(ai->agent()->Warp({-6.5f, 0.f, -12.f}));
      Run(0.3f);
      EXPECT_FALSE(state->Crawl());
    }
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(player.go());
    Run(0.2f);
  }
}

TEST_F(ArenaTest, ThePoseIsWrittenAtMostEveryFifthOfASecondAndNotWhileStanding) {
  MakeWaypoint({-15.f, 0.f, 5.f});
  MakeWaypoint({15.f, 0.f, 5.f});
  UniversalAI* ai = SpawnAI({0.f, 0.f, 5.f}, kPlain, 8.f);
  auto* state = ai->GetComponent<UnitState>();
  Vector3 last = state->AgentPosition();
  float lastWrite = -1.f;
  float shortest = 1e9f;
  int writes = 0;
  for (int frame = 0; frame < 600; ++frame) {
    Step(1.f / 60.f);
    if (state->AgentPosition() != last) {
      float now = engine::Time::time();
      if (lastWrite >= 0.f) shortest = std::min(shortest, now - lastWrite);
      lastWrite = now;
      last = state->AgentPosition();
      ++writes;
    }
  }
  EXPECT_GT(writes, 10);
  EXPECT_GE(shortest, 0.2f - 1e-3f);
}

TEST_F(ArenaTest, AnEnemyWithNothingToDoStandsAndWritesNoPose) {
  UniversalAI* idle = SpawnAI({-8.f, 0.f, -12.f}, kPlain);
  auto* idleState = idle->GetComponent<UnitState>();
  Run(1.f);
  const Vector3 settled = idleState->AgentPosition();
  const float speed = idleState->Velocity();
  Run(3.f);
  EXPECT_EQ(idleState->AgentPosition(), settled);
  EXPECT_EQ(idleState->Velocity(), speed);
}

TEST_F(ArenaTest, ADeadEnemyStopsItsAgentAndItsPoseAndARespawnBringsItBackToItsStart) {
  MakePlayer({8.f, 0.f, -10.f});
  UniversalAI* ai = SpawnAI({-8.f, 0.f, -10.f}, kPlain);
  ASSERT_TRUE(RunUntil([&] { return Flat(ai->agent()->transform()->position(), {8.f, 0.f, -10.f}) < 1.5f; }, 8.f));
  ai->GetComponent<Damageable>()->ApplyDamage(1000.f, false, "");
  Run(0.1f);
  EXPECT_FALSE(ai->Alive());
  EXPECT_FALSE(ai->agent()->isActiveAndEnabled());
  auto* state = ai->GetComponent<UnitState>();
  const Vector3 pose = state->AgentPosition();
  Run(2.f);
  EXPECT_EQ(state->AgentPosition(), pose);

  ai->GetComponent<UnitHitpoints>()->Respawn();
  Run(0.1f);
  EXPECT_TRUE(ai->agent()->isActiveAndEnabled());
  EXPECT_LT(Flat(ai->agent()->transform()->position(), {-8.f, 0.f, -10.f}), 0.6f);
  // Back from its start it chases the same player again, to the same destination as before.
  EXPECT_TRUE(RunUntil([&] { return Flat(ai->agent()->transform()->position(), {8.f, 0.f, -10.f}) < 1.5f; }, 8.f));
}

// The own hit points' announcements reach the per-frame step in the frame they are made: a
// health announced as zero stops the chase's orders at once, and the way back (health again,
// or the hit points leaving the unit, which leaves nothing to be dead) restarts them at once.
TEST_F(ArenaTest, AnAnnouncedDeathStopsTheOrdersAtOnceAndTheWayBackRestartsThem) {
  struct Case {
    const char* what;
    bool removeHitPoints;  // else the health is announced again
  };
  for (const Case& c : {Case{"health again", false}, Case{"hit points removed", true}}) {
    SCOPED_TRACE(c.what);
    Player player = MakePlayer({8.f, 0.f, -10.f});
    UniversalAI* ai = SpawnAI({-8.f, 0.f, -10.f}, kPlain);
    ASSERT_TRUE(RunUntil([&] { return ai->target() == player.body; }, 3.f));
    auto* hp = ai->GetComponent<UnitHitpoints>();
    hp->HP.Health = 0;
    hp->OnHPChanged.Invoke(hp->HP);  // a change alone, no death message: the agent stays on
    Step(1.f / 60.f);
    EXPECT_FALSE(ai->Alive());
    const Vector3 before = ai->agent()->destination();
    player.MoveTo({8.f, 0.f, 10.f});
    Step(1.f / 60.f);
    EXPECT_EQ(ai->agent()->destination(), before) << "a dead enemy gave an order";

    if (c.removeHitPoints) {
      engine::DestroyImmediate(hp);
    } else {
      hp->HP.Health = 100;
      hp->OnHPChanged.Invoke(hp->HP);
    }
    Step(1.f / 60.f);
    // The order goes to the mesh's nearest point to the player, far from the one before.
    EXPECT_LT(Flat(ai->agent()->destination(), {8.f, 0.f, 10.f}), 2.f) << "the chase did not resume at once";
    engine::DestroyImmediate(ai->gameObject());
    engine::DestroyImmediate(player.go());
    Run(0.2f);
  }
}

}  // namespace
