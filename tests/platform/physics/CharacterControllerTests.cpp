/*
 * Walks a character controller around a loaded arena and compares where it stops, what it reports
 * and whom it tells with positions worked out from the geometry. The fixture loads the arena for
 * each test; Walk alternates a physics step with a move, and Feet turns the controller's position
 * into the place of its soles. Many tests first walk at zero speed so that gravity settles the
 * controller on the floor before the part under test begins.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::CharacterController;
using engine::LogType;
using engine::Physics;
using engine::Vector3;
namespace CollisionFlags = engine::CollisionFlags;
using engine::GameObject;
using physicstest::Listener;
using physicstest::PhysicsTest;

namespace {

class PhysicsControllerTest : public PhysicsTest {
 protected:
  PhysicsControllerTest() { arena = LoadArena(); }

  // Walks at `speed` metres per second for `seconds` of 60 frames per second.
  void Walk(CharacterController* walker, const Vector3& speed, float seconds) {
    // Rounding keeps a product that falls just short from losing a frame: 0.2 s gives 12 frames,
    // 2.5 s gives 150.
    int frames = static_cast<int>(std::lround(seconds * 60.f));
    for (int i = 0; i < frames; ++i) {
      // The step comes first, so the flags and grounded state read after Walk are those of the
      // last move.
      Step();
      walker->SimpleMove(speed);
    }
  }
  // The position is the middle of a 2 m capsule, so the feet lie 1 m below. This holds only while
  // height and centre keep their starting values.
  static Vector3 Feet(CharacterController* walker) { return walker->transform()->position() - Vector3(0, 1, 0); }

  engine::LevelObjects arena;
};

TEST_F(PhysicsControllerTest, SettlesOnTheFloorOneSkinAboveIt) {
  CharacterController* walker = Walker(Vector3(0, 0.5f, -10));
  EXPECT_FALSE(walker->isGrounded());
  Walk(walker, Vector3(0.f), 1.f);
  EXPECT_TRUE(walker->isGrounded());
  EXPECT_NEAR(Feet(walker).y, walker->skinWidth(), 0.01f);
  EXPECT_EQ(walker->collisionFlags(), CollisionFlags::kBelow);
  EXPECT_NEAR(walker->velocity().y, 0.f, 0.05f);
}

TEST_F(PhysicsControllerTest, AWallStopsItAndItSlidesAlong) {
  CharacterController* walker = Walker(Vector3(0, 0, -12));
  auto* listener = walker->gameObject()->AddComponent<Listener>();
  Walk(walker, Vector3(0, 0, -5), 1.f);
  // The south wall's face is at z -15.
  EXPECT_NEAR(Feet(walker).z, -15.f + walker->radius() + walker->skinWidth(), 0.01f);
  EXPECT_TRUE(walker->isGrounded());
  EXPECT_EQ(walker->collisionFlags(), CollisionFlags::kSides | CollisionFlags::kBelow);
  bool toldOfTheWall = false;
  for (const auto& hit : listener->hits) {
    if (hit.collider == Piece(arena, "WallSouth")) {
      toldOfTheWall = true;
      EXPECT_NEAR(hit.normal.z, 1.f, 1e-3f);
      EXPECT_NEAR(hit.point.z, -15.f, 0.01f);
      EXPECT_EQ(hit.controller, walker);
    }
  }
  EXPECT_TRUE(toldOfTheWall);
  // Pressed into the wall at an angle it keeps the part of the motion along the wall.
  Walk(walker, Vector3(3, 0, -3), 1.f);
  // The wall takes all of the z motion while x still covers its full 3 m in the second.
  EXPECT_NEAR(Feet(walker).x, 3.f, 0.1f);
  EXPECT_NEAR(Feet(walker).z, -15.f + walker->radius() + walker->skinWidth(), 0.01f);
}

TEST_F(PhysicsControllerTest, ClimbsStepsUpToItsStepOffsetAndNoHigher) {
  // The cases close in on the step offset from both sides: 0.28 m is climbed, 0.45 m is not.
  struct Case {
    float step;  // metres
    bool climbs;
  } cases[] = {{0.2f, true}, {0.28f, true}, {0.45f, false}, {0.8f, false}};
  for (const Case& c : cases) {
    GameObject* block = Box("Step", Vector3(-10, c.step / 2, -12), Vector3(3, c.step, 2));  // z -13 to -11
    CharacterController* walker = Walker(Vector3(-10, 0, -9));
    Walk(walker, Vector3(0.f), 0.2f);
    // Three metres from z -9 lead to -12, the middle of the block; a controller that cannot climb
    // stops before its near face at -11.
    Walk(walker, Vector3(0, 0, -3), 1.f);
    if (c.climbs) {
      EXPECT_NEAR(Feet(walker).y, c.step + walker->skinWidth(), 0.02f) << c.step;
      EXPECT_LT(Feet(walker).z, -11.5f) << c.step;
    } else {
      EXPECT_NEAR(Feet(walker).y, walker->skinWidth(), 0.02f) << c.step;
      EXPECT_GT(Feet(walker).z, -11.f) << c.step;
    }
    EXPECT_TRUE(walker->isGrounded()) << c.step;
    // Both go at once, as the next case puts its own block and walker in the same place.
    engine::DestroyImmediate(walker->gameObject());
    engine::DestroyImmediate(block);
  }
}

// The ramp rises 2 m from z -1 to z -7 (18 degrees) onto the platform.
TEST_F(PhysicsControllerTest, WalksUpTheRampOntoThePlatform) {
  CharacterController* walker = Walker(Vector3(14, 0, 1));
  // Ten metres from z 1 reach -9, two metres past the top of the ramp.
  Walk(walker, Vector3(0, 0, -4), 2.5f);
  EXPECT_NEAR(Feet(walker).z, -9.f, 0.3f);
  EXPECT_NEAR(Feet(walker).y, 2.f + walker->skinWidth(), 0.03f);
  EXPECT_TRUE(walker->isGrounded());
}

TEST_F(PhysicsControllerTest, ASlopeSteeperThanItsLimitIsAWall) {
  GameObject* slope = Box("Slope", Vector3(-10, 0, -12), Vector3(4, 0.2f, 6));
  slope->transform()->SetEulerAngles(Vector3(-60, 0, 0));  // rises towards -z
  CharacterController* walker = Walker(Vector3(-10, 0, -6));
  Walk(walker, Vector3(0, 0, -3), 1.5f);
  EXPECT_LT(Feet(walker).y, 0.5f);
  EXPECT_GT(Feet(walker).z, -11.f);
}

TEST_F(PhysicsControllerTest, AJumpUnderACeilingStopsAtIt) {
  Box("Ceiling", Vector3(0, 3, -10), Vector3(4, 0.2f, 4));  // underside at 2.9
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  Walk(walker, Vector3(0.f), 0.2f);
  // The head starts near 2 m, so only about 0.9 m of the 2 m asked for is free. A single Move with
  // no walk after it keeps gravity out of the result.
  int flags = walker->Move(Vector3(0, 2, 0));
  EXPECT_EQ(flags, CollisionFlags::kAbove);
  EXPECT_NEAR(walker->transform()->position().y + 1.f, 2.9f - walker->skinWidth(), 0.01f);
  EXPECT_FALSE(walker->isGrounded());
}

TEST_F(PhysicsControllerTest, ItsOwnCapsuleDoesNotBlockItsOwnQueries) {
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  Walk(walker, Vector3(0.f), 0.2f);
  Vector3 centre = walker->bounds().center;
  EXPECT_NEAR(centre.y, 1.f + walker->skinWidth(), 0.01f);
  // Room to stand: a sphere cast of its radius from its centre up over half its height and 0.5.
  EXPECT_FALSE(Physics::SphereCast(centre, walker->radius(), Vector3(0, 1, 0), walker->height() / 2 + 0.5f));
  Box("Low", Vector3(0, 2.7f, -10), Vector3(4, 0.2f, 4));
  Physics::SyncTransforms();
  // The cast may travel 1.5 m from a centre near 1 m, but the sphere of radius 0.5 meets the
  // underside at 2.6 after about 1.1 m.
  EXPECT_TRUE(Physics::SphereCast(centre, walker->radius(), Vector3(0, 1, 0), walker->height() / 2 + 0.5f));
  // Others see it: a ray at its height finds it.
  auto hit = Physics::Raycast(Vector3(0, 1, -5), Vector3(0, 0, -1));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, walker);
}

TEST_F(PhysicsControllerTest, CollidersOfItsOwnHierarchyDoNotBlockIt) {
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  GameObject* shield = GameObject::Create("Shield", walker->transform());
  // The shield spans 0.7 to 0.9 m ahead, outside the 0.5 m radius but in the path; if it counted,
  // the walker would not cover its 2 m.
  shield->transform()->SetLocalPosition(Vector3(0, 0, -0.8f));
  shield->AddComponent<engine::BoxCollider>()->SetSize(Vector3(1, 1, 0.2f));
  Walk(walker, Vector3(0, 0, -2), 1.f);
  EXPECT_NEAR(Feet(walker).z, -12.f, 0.05f);
}

TEST_F(PhysicsControllerTest, HeightChangesKeepItsFeetWhereTheyWere) {
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  Walk(walker, Vector3(0.f), 0.2f);
  walker->SetHeight(1.2f);
  // The capsule now ends 0.4 + 0.6 = 1 m below the position, just where the 2 m one ended, so the
  // feet stay put.
  walker->SetCenter(Vector3(0, -0.4f, 0));
  Walk(walker, Vector3(0.f), 0.2f);
  EXPECT_NEAR(walker->bounds().min().y, walker->skinWidth(), 0.01f);
  EXPECT_NEAR(walker->bounds().size().y, 1.2f, 0.01f);
  walker->SetRadius(0.8f);
  walker->SetHeight(1.f);  // below its width: it is a ball
  EXPECT_NEAR(walker->bounds().size().y, 1.6f, 0.01f);
}

TEST_F(PhysicsControllerTest, BadMovesAreRefusedAndADisabledControllerStays) {
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  Walk(walker, Vector3(0.f), 0.2f);
  Vector3 before = walker->transform()->position();
  EXPECT_EQ(walker->Move(Vector3(std::nanf(""), 0, 0)), CollisionFlags::kNone);
  EXPECT_TRUE(HasLog(LogType::Error, "the motion must be finite"));
  walker->SetEnabled(false);
  EXPECT_EQ(walker->Move(Vector3(1, 0, 0)), CollisionFlags::kNone);
  EXPECT_TRUE(HasLog(LogType::Warning, "which is not enabled"));
  walker->SetRadius(-1.f);
  EXPECT_EQ(walker->radius(), 0.5f);
  EXPECT_EQ(walker->transform()->position(), before);
}

TEST_F(PhysicsControllerTest, ItIsPushedOutOfWhatItWasPutInto) {
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  Walk(walker, Vector3(0.f), 0.2f);
  // A crate dropped half into it.
  Box("Dropped", Vector3(0.9f, 0.5f, -10), Vector3(1.f));
  // The crate's near face is at x 0.4 and the capsule reaches 0.5, so they overlap by 0.1 m. The
  // move below has no x part, so a change in x can come only from the push out.
  Physics::SyncTransforms();
  walker->Move(Vector3(0, 0, -0.01f));
  EXPECT_LT(walker->transform()->position().x, 0.4f - walker->radius() + 0.01f);
}

// Writes "<label> hit <collider>" into the test's calls for every hit it hears.
struct HitLog : engine::Component, engine::IControllerColliderHitListener {
  HitLog(std::vector<std::string>* log, std::string label) : log(log), label(std::move(label)) {}
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override {
    log->push_back(label + " hit " + hit.collider->gameObject()->name());
  }
  std::vector<std::string>* log;
  std::string label;
};

TEST_F(PhysicsControllerTest, AHitListenerDestroyedByAnEarlierOneIsNotCalled) {
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  walker->gameObject()->AddComponent<HitLog>(&calls(), "first");
  auto* destroyer = walker->gameObject()->AddComponent<physicstest::Destroyer>();
  // The order of adding matters: the test counts on the destroyer being called before the listener
  // it destroys.
  destroyer->victim = walker->gameObject()->AddComponent<HitLog>(&calls(), "later");
  Walk(walker, Vector3(0, 0, 3), 0.5f);  // every move touches the floor
  EXPECT_FALSE(destroyer->victim);
  // all_of is true for an empty list, so the log must be known to hold something first.
  ASSERT_FALSE(calls().empty());
  EXPECT_TRUE(
      std::all_of(calls().begin(), calls().end(), [](const std::string& c) { return c == "first hit FloorSouth"; }));
  EXPECT_TRUE(walker->isGrounded());
}

TEST_F(PhysicsControllerTest, AControllerKeptAcrossALoadWalksInTheNextScenesWorld) {
  engine::SceneManager::RegisterScene("Corridor", [](engine::Scene&) {
    Box("Floor", Vector3(0, -0.5f, 0), Vector3(10, 1, 10));
    Box("Wall", Vector3(0, 1.5f, -3.5f), Vector3(10, 3, 1));  // face at z -3
  });
  CharacterController* walker = Walker(Vector3(0, 0, -10));
  engine::DontDestroyOnLoad(walker->gameObject());
  engine::SceneManager::LoadScene("Corridor");
  Step();
  // This puts the feet at 0.5 m, so it must fall onto the new floor. The 6 m walk would otherwise
  // carry it past the wall's face at z -3.
  walker->transform()->SetPosition(Vector3(0, 1.5f, 0));
  Walk(walker, Vector3(0, 0, -3), 2.f);
  EXPECT_TRUE(walker->isGrounded());
  EXPECT_NEAR(Feet(walker).z, -3.f + walker->radius() + walker->skinWidth(), 0.01f);
  EXPECT_EQ(engine::PhysicsWorld::Peek()->gameObject()->scene()->name(), "Corridor");
}

}  // namespace
