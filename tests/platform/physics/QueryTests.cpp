/*
 * Checks the physics queries (rays, sphere casts, overlaps) against the loaded arena, whose known
 * positions give the expected distances. Most tests run a query and compare the name of the
 * collider's object, then distance, point or normal. Others cover when moved, relayered or
 * disabled colliders become visible to queries, how bad input is refused, and which object is
 * named when a collider belongs to a body. The last test checks the layer names and masks without
 * a scene.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/physics/PhysicsLayers.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::Collider;
using engine::GameObject;
using engine::LogType;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::Vector3;
using engine::LayerMasks::AllBut;
using engine::Layers::kObstacles;
using physicstest::PhysicsTest;

namespace {

// Turns a miss into a plain word, so a failed query shows up as a readable name mismatch. It uses
// the collider's own object because the hit's transform may be that of the body above it.
std::string NameOf(const std::optional<engine::RaycastHit>& hit) {
  return hit ? hit->collider->gameObject()->name() : "nothing";
}

// Keeps the order of the query's result, so comparing the names also checks the ordering.
std::vector<std::string> Names(const std::vector<Collider*>& colliders) {
  std::vector<std::string> names;
  for (Collider* c : colliders) names.push_back(c->gameObject()->name());
  return names;
}

class PhysicsQueryTest : public PhysicsTest {
 protected:
  PhysicsQueryTest() { arena = LoadArena(); }
  engine::LevelObjects arena;
};

// West from the middle, the ray crosses the ammo zone (a trigger) before the west wall.
TEST_F(PhysicsQueryTest, TriggersCountOnlyWhenTheQuerySaysSo) {
  // UseGlobal follows the global setting, while Ignore and Collide override it in either
  // direction. From x 0 the zone's near edge is 4.5 m away and the wall's face 20 m.
  struct Case {
    bool global;
    QueryTriggerInteraction triggers;
    const char* hit;
    float distance;
  } cases[] = {
      {true, QueryTriggerInteraction::UseGlobal, "AmmoZone", 4.5f},
      {false, QueryTriggerInteraction::UseGlobal, "WallWest", 20.f},
      {true, QueryTriggerInteraction::Ignore, "WallWest", 20.f},
      {false, QueryTriggerInteraction::Collide, "AmmoZone", 4.5f},
  };
  for (const Case& c : cases) {
    // The setting is global to the engine; the fixture's destructor puts it back to true, so it
    // does not leak into later tests.
    Physics::SetQueriesHitTriggers(c.global);
    auto hit = Physics::Raycast(Vector3(0, 1, -3), Vector3(-1, 0, 0), Physics::kInfinity,
                                engine::LayerMasks::kAllLayers, c.triggers);
    // Has to stop the test on a mismatch, because the lines below dereference the hit. As the ray
    // starts at x 0 and runs west, the hit's x is the negated distance, and the normal points back
    // east.
    ASSERT_EQ(NameOf(hit), c.hit) << "global " << c.global << " choice " << static_cast<int>(c.triggers);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit->point.x, -c.distance, 1e-3f);
    EXPECT_NEAR(hit->normal.x, 1.f, 1e-3f);
  }
}

TEST_F(PhysicsQueryTest, AWallBlocksWhatStandsBehindIt) {
  // A 2 m box at x -25 has its near face at -24, 4 m behind the wall's face at -20, so the ray of
  // 100 m would reach it if the wall did not stop it.
  Box("Outside", Vector3(-25, 1, -3), Vector3(2.f));
  auto hit = Physics::Raycast(Vector3(0, 1, -3), Vector3(-1, 0, 0), 100.f, engine::LayerMasks::kAllLayers,
                              QueryTriggerInteraction::Ignore);
  EXPECT_EQ(NameOf(hit), "WallWest");
  // Beyond its reach the wall is not hit at all.
  EXPECT_FALSE(Physics::Raycast(Vector3(0, 1, -3), Vector3(-1, 0, 0), 19.9f, engine::LayerMasks::kAllLayers,
                                QueryTriggerInteraction::Ignore));
}

// North from the south of the obstacle; the obstacle is on its own layer.
TEST_F(PhysicsQueryTest, AMaskSkipsTheLayersItLeavesOut) {
  // From z -5 the obstacle's face at z -1 is 4 m away and the north wall at z 15 is 20 m away.
  // Leaving out the obstacle's layer lets the ray pass through to the wall, and a mask with
  // neither layer finds nothing.
  struct Case {
    int mask;
    const char* hit;
    float distance;
  } cases[] = {
      {engine::LayerMasks::kAllLayers, "Obstacle", 4.f},
      {engine::LayerMasks::kLevelGeometry, "Obstacle", 4.f},
      {AllBut({kObstacles}), "WallNorth", 20.f},
      {engine::LayerMasks::Of(engine::Layers::kWalls), "WallNorth", 20.f},
      {engine::LayerMasks::Of(engine::Layers::kProps), "nothing", 0.f},
  };
  for (const Case& c : cases) {
    auto hit = Physics::Raycast(Vector3(0, 1, -5), Vector3(0, 0, 1), Physics::kInfinity, c.mask);
    EXPECT_EQ(NameOf(hit), c.hit) << "mask " << c.mask;
    if (hit) {
      EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    }
  }
}

TEST_F(PhysicsQueryTest, ARayFromInsideAColliderDoesNotHitIt) {
  // The ray starts inside the obstacle, whose south face is at z -1. It reports neither a hit at
  // distance 0 nor one on the way out, and goes on to the wall at z 15.
  auto hit = Physics::Raycast(Vector3(0, 1, 0), Vector3(0, 0, 1));
  EXPECT_EQ(NameOf(hit), "WallNorth");
  EXPECT_NEAR(hit->distance, 15.f, 1e-3f);
}

TEST_F(PhysicsQueryTest, RaycastAllGivesEachColliderOnceNearestFirst) {
  auto hits = Physics::RaycastAll(Vector3(0, 1, -5), Vector3(0, 0, 1));
  // The ray passes through the obstacle and leaves it again, yet it is listed once. The size must
  // be right before the elements are read.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].collider->gameObject()->name(), "Obstacle");
  EXPECT_NEAR(hits[0].distance, 4.f, 1e-3f);
  EXPECT_EQ(hits[1].collider->gameObject()->name(), "WallNorth");
  EXPECT_NEAR(hits[1].distance, 20.f, 1e-3f);
}

TEST_F(PhysicsQueryTest, RaysMeetEveryKindOfShape) {
  // Distances are centre minus radius for the round shapes: the boulder 4 - 1 = 3, the post 3 -
  // 0.4 = 2.6. The platform's top is at height 2, so a ray from 5 travels 3.
  struct Case {
    Vector3 origin, direction;
    const char* hit;
    float distance;
  } cases[] = {
      {{8, 1, 0}, {0, 0, 1}, "Boulder", 3.f},     // sphere of radius 1 at z 4
      {{-8, 1.5f, 0}, {0, 0, 1}, "Post", 2.6f},   // capsule of radius 0.4 at z 3
      {{6, 3, 7.9f}, {0, -1, 0}, "Rock", 1.65f},  // the mesh's south face, just short of its apex
      {{14, 5, -10}, {0, -1, 0}, "Platform", 3.f},
  };
  for (const Case& c : cases) {
    auto hit = Physics::Raycast(c.origin, c.direction);
    EXPECT_EQ(NameOf(hit), c.hit);
    if (hit) {
      EXPECT_NEAR(hit->distance, c.distance, 0.02f) << c.hit;
    }
  }
}

TEST_F(PhysicsQueryTest, ARampIsHitAlongItsSlope) {
  auto hit = Physics::Raycast(Vector3(14, 5, -4), Vector3(0, -1, 0));
  ASSERT_EQ(NameOf(hit), "Ramp");
  EXPECT_NEAR(hit->point.y, 1.f, 0.02f);  // half way up the 2 m rise
  // For a rise of 2 over a run of 6 the normal tilts by the slope angle, so its y is the cosine of
  // 18.4 degrees, about 0.949.
  EXPECT_NEAR(hit->normal.y, std::cos(std::atan2(2.f, 6.f)), 1e-3f);
  EXPECT_GT(hit->normal.z, 0.f);  // it faces its low end
}

TEST_F(PhysicsQueryTest, OverlapSphereFindsExactlyTheBodiesInReach) {
  const int zombies = engine::Layers::kZombies;
  // Balls of radius 0.5 around (0, 1, -10); the sphere reaches 3 m.
  Ball("Near", Vector3(2.4f, 1, -10), 0.5f, zombies);
  // A ball is in reach when its centre is closer than 3 + 0.5 = 3.5 m. This one is 3.4 m away and
  // counts; the next, at 3.6 m, does not.
  Ball("Grazing", Vector3(0, 1, -13.4f), 0.5f, zombies);  // surface at 2.9 m
  Ball("Beyond", Vector3(-3.6f, 1, -10), 0.5f, zombies);  // surface at 3.1 m
  // Just 2 m away and well in reach, so its absence from the masked result comes from its layer
  // alone.
  Ball("Player", Vector3(0, 1, -8), 0.5f, engine::Layers::kPlayer);
  auto found = Physics::OverlapSphere(Vector3(0, 1, -10), 3.f, engine::LayerMasks::kMeleeTargets);
  EXPECT_EQ(Names(found), (std::vector<std::string>{"Near", "Grazing"}));
  // Without a mask the floor and the player are in reach too; ordered by creation.
  EXPECT_EQ(Names(Physics::OverlapSphere(Vector3(0, 1, -10), 3.f)),
            (std::vector<std::string>{"FloorSouth", "Near", "Grazing", "Player"}));
}

TEST_F(PhysicsQueryTest, OverlapBoxFollowsItsTurn) {
  // Unturned, the box spans z -12.5 to -7.5 but just 0.2 m to each side in x, so it holds the ball
  // at z -8 and misses the one at x 2. A quarter turn about y swaps the two reaches.
  Ball("Ahead", Vector3(0, 1, -8), 0.3f, engine::Layers::kZombies);
  Ball("Aside", Vector3(2, 1, -10), 0.3f, engine::Layers::kZombies);
  // A long thin box along z finds the ball ahead; turned a quarter it finds the one aside.
  Vector3 half(0.2f, 0.5f, 2.5f);
  EXPECT_EQ(
      Names(Physics::OverlapBox(Vector3(0, 1, -10), half, engine::math::Identity(), engine::LayerMasks::kMeleeTargets)),
      (std::vector<std::string>{"Ahead"}));
  EXPECT_EQ(Names(Physics::OverlapBox(Vector3(0, 1, -10), half, engine::math::Euler(0, 90, 0),
                                      engine::LayerMasks::kMeleeTargets)),
            (std::vector<std::string>{"Aside"}));
}

TEST_F(PhysicsQueryTest, SphereCastStopsWhereTheSphereTouches) {
  auto hit = Physics::SphereCast(Vector3(0, 1, -5), 0.5f, Vector3(0, 0, 1));
  ASSERT_EQ(NameOf(hit), "Obstacle");
  // The distance is how far the sphere's centre travels, not how far away the surface is: the face
  // is 4 m off, less the radius of 0.5, gives 3.5. The point is on the face itself, at z -1.
  EXPECT_NEAR(hit->distance, 3.5f, 0.01f);
  EXPECT_NEAR(hit->normal.z, -1.f, 1e-3f);
  EXPECT_NEAR(hit->point.z, -1.f, 0.01f);
  // Room to stand: nothing above in the open.
  EXPECT_FALSE(Physics::SphereCast(Vector3(0, 1, -10), 0.5f, Vector3(0, 1, 0), 1.5f));
}

TEST_F(PhysicsQueryTest, MovedCollidersAreSeenFromTheNextFrameOrAfterASync) {
  GameObject* crate = Piece(arena, "Crate")->gameObject();
  // Looks straight down at the crate's original place, so it names the crate while physics still
  // has it there and the floor once it has gone.
  auto crateHit = [] { return NameOf(Physics::Raycast(Vector3(6, 3, -6), Vector3(0, -1, 0), 10.f)); };
  ASSERT_EQ(crateHit(), "Crate");
  crate->transform()->SetPosition(Vector3(6, 0.5f, 6));
  EXPECT_EQ(crateHit(), "Crate");  // this frame's first query already synchronised
  // Transforms are picked up at the first query of a frame. A move made after that stays unseen
  // for the rest of the frame unless this is called.
  Physics::SyncTransforms();
  EXPECT_EQ(crateHit(), "FloorSouth");
  crate->transform()->SetPosition(Vector3(6, 0.5f, -6));
  // Shows the other way: a new frame picks up the move without an explicit sync.
  Step();
  EXPECT_EQ(crateHit(), "Crate");
}

TEST_F(PhysicsQueryTest, ALayerChangeTakesEffectWithTheTransforms) {
  GameObject* obstacle = Piece(arena, "Obstacle")->gameObject();
  obstacle->SetLayer(engine::Layers::kIgnoreRaycast);
  // The layer is picked up together with the transforms, so a new frame is started before the
  // query. The ray passes no mask, so the default one must be leaving this layer out.
  Step();
  EXPECT_EQ(NameOf(Physics::Raycast(Vector3(0, 1, -5), Vector3(0, 0, 1))), "WallNorth");
}

TEST_F(PhysicsQueryTest, DisabledCollidersAreNotThere) {
  // Unlike a move or a layer change, enabling and disabling needs no new frame: the second change
  // is seen although a query has already run in this one.
  Piece(arena, "Obstacle")->SetEnabled(false);
  EXPECT_EQ(NameOf(Physics::Raycast(Vector3(0, 1, -5), Vector3(0, 0, 1))), "WallNorth");
  Piece(arena, "Obstacle")->SetEnabled(true);
  EXPECT_EQ(NameOf(Physics::Raycast(Vector3(0, 1, -5), Vector3(0, 0, 1))), "Obstacle");
}

TEST_F(PhysicsQueryTest, BadInputIsLoggedAndFindsNothing) {
  // Six calls follow, each with one fault: a zero direction, a NaN in the origin, a NaN in the
  // direction, a negative radius, a NaN radius and negative half extents. Each must log exactly
  // one error, which is why the count below is 6.
  const float nan = std::nanf("");
  EXPECT_FALSE(Physics::Raycast(Vector3(0, 1, -5), Vector3(0.f)));
  EXPECT_FALSE(Physics::Raycast(Vector3(nan, 1, -5), Vector3(0, 0, 1)));
  EXPECT_TRUE(Physics::RaycastAll(Vector3(0, 1, -5), Vector3(0, nan, 1)).empty());
  EXPECT_FALSE(Physics::SphereCast(Vector3(0, 1, -5), -1.f, Vector3(0, 0, 1)));
  EXPECT_TRUE(Physics::OverlapSphere(Vector3(0, 1, -5), nan).empty());
  EXPECT_TRUE(Physics::OverlapBox(Vector3(0, 1, -5), Vector3(-1.f)).empty());
  EXPECT_EQ(logs().ErrorCount(), 6);
  EXPECT_TRUE(HasLog(LogType::Error, "Raycast: origin and direction must be finite"));
  // A distance of zero or less is no error: it reaches nothing.
  EXPECT_FALSE(Physics::Raycast(Vector3(0, 1, -5), Vector3(0, 0, 1), 0.f));
  EXPECT_EQ(logs().ErrorCount(), 6);
}

TEST_F(PhysicsQueryTest, AHitOnABodysColliderNamesTheBody) {
  // The body has no collider of its own; the one the ray meets is on the child.
  GameObject* body = GameObject::Create("Body");
  body->transform()->SetPosition(Vector3(0, 1, -8));
  auto* rb = body->AddComponent<engine::Rigidbody>();
  rb->SetIsKinematic(true);
  GameObject* limb = GameObject::Create("Limb", body->transform());
  limb->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.5f));
  auto hit = Physics::Raycast(Vector3(0, 1, -10), Vector3(0, 0, 1));
  ASSERT_EQ(NameOf(hit), "Limb");
  EXPECT_EQ(hit->rigidbody(), rb);
  // The hit's transform is the body's, while its collider is still the limb's. Code that needs the
  // part that was struck must go through the collider.
  EXPECT_EQ(hit->transform(), body->transform());
  EXPECT_EQ(hit->collider->attachedRigidbody(), rb);
}

TEST_F(PhysicsQueryTest, EveryQueryNamesTheChildOfABodyItMeets) {
  Crane(Vector3(0, 10, -8));
  // The points on Deck and Roof are chosen so that the triangle hit has the index of a different
  // child. Mistaking a triangle index for a child index would name the wrong part: the east
  // triangle of Deck is 1, and child 1 is Mast.
  struct Case {
    const char* child;
    Vector3 at;  // a point on its top
  } cases[] = {
      {"Base", {-4.5f, 10.5f, -8}}, {"Mast", {-1.5f, 10.5f, -8.3f}},
      {"Deck", {2.f, 10, -8}},      // the east triangle (1), like the child Mast
      {"Roof", {4.5f, 10, -7.5f}},  // the north triangle (2), like the child Deck
      {"Roof", {4.5f, 10, -8.5f}},  // the south triangle (0), like the child Base
  };
  for (const Case& c : cases) {
    Vector3 above = c.at + Vector3(0, 3, 0);
    EXPECT_EQ(NameOf(Physics::Raycast(above, Vector3(0, -1, 0))), c.child) << c.at.x;
    auto all = Physics::RaycastAll(above, Vector3(0, -1, 0));
    // The ray has no length limit and may go on to the arena below, so the first entry is compared
    // and not the whole list.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].collider->gameObject()->name(), c.child) << c.at.x;
    EXPECT_EQ(NameOf(Physics::SphereCast(above, 0.1f, Vector3(0, -1, 0))), c.child) << c.at.x;
    // The sphere's centre is 0.05 m above the surface and its radius 0.1 m, so it reaches into the
    // part. The gaps between parts are at least 1 m, so no neighbour is in reach.
    EXPECT_EQ(Names(Physics::OverlapSphere(c.at + Vector3(0, 0.05f, 0), 0.1f)), std::vector<std::string>{c.child})
        << c.at.x;
  }
}

TEST(PhysicsLayersTest, NamesAndNumbersMatch) {
  EXPECT_EQ(engine::Layers::NameToLayer("UniUnit_Equipment"), engine::Layers::kUnitEquipment);
  EXPECT_EQ(engine::Layers::NameToLayer("Zombies"), engine::Layers::kZombies);
  // An unknown name gives -1, which must not be used as a layer number. In the other direction a
  // number out of range, such as 40, gives an empty name.
  EXPECT_EQ(engine::Layers::NameToLayer("Nowhere"), -1);
  EXPECT_EQ(engine::Layers::LayerToName(engine::Layers::kIgnoreRaycast), "Ignore Raycast");
  EXPECT_EQ(engine::Layers::LayerToName(40), "");
  // A zero result means that the sight mask leaves the equipment layer out.
  EXPECT_EQ(engine::LayerMasks::kUnitSight & engine::LayerMasks::Of(engine::Layers::kUnitEquipment), 0);
}

}  // namespace
