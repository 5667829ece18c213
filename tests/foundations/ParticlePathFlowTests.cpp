/*
 * Checks particles that are moved along a path, from the path geometry up to the controller that
 * picks a path. Path turns points and up directions into a position and a frame at a given
 * distance, and PathComp feeds it from the child transforms. ParticlePathFlow then places each
 * live particle of a system on that path after a frame step, using the particle's age or speed and
 * its seed. The controller looks up a flow and a path by kind, assigns the path to the flow and
 * starts or stops emission. The component tests assemble objects while inactive where enabling
 * them early would act on a half-built setup.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/ParticlePath.h"
#include "foundations/ParticlePathFlow.h"
#include "platform/core/GameObject.h"
#include "platform/render/ParticleSystem.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::Particle;
using engine::Vector3;
using ParticleFlow::Path;
using ParticleFlow::PathComp;
using ParticleFlow::PathPoint;

namespace {

// An absolute tolerance in world units, wide enough for the rounding of square roots, sines and
// summed frame times.
constexpr float kTol = 1e-3f;

void ExpectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kTol) << what;
  EXPECT_NEAR(actual.y, expected.y, kTol) << what;
  EXPECT_NEAR(actual.z, expected.z, kTol) << what;
}

// Checks the directions as well as the point, since normalising a zero vector can give NaN while
// the position still looks right.
bool Finite(const PathPoint& p) {
  return engine::math::Finite(p.point) && engine::math::Finite(p.forward) && engine::math::Finite(p.up) &&
         engine::math::Finite(p.right);
}

// An L: 10 along +x, then 10 along +z; closing it back adds the diagonal, 10·√2.
const std::vector<Vector3> kL = {{0.f, 0.f, 0.f}, {10.f, 0.f, 0.f}, {10.f, 0.f, 10.f}};
// One up direction for each of three points, as SetPoints takes the two lists side by side.
const std::vector<Vector3> kUps(3, Vector3{0.f, 1.f, 0.f});
// About 34.142: two legs of 10 plus a diagonal of 14.142.
const float kCircuitLength = 20.f + 10.f * std::sqrt(2.f);
const float kDiagonalStep = 5.f / std::sqrt(2.f);  // x and z of 5 along the diagonal

TEST(ParticlePathTest, PathKindsGiveTheirPointsAlongTheWay) {
  struct Case {
    bool smooth;
    bool circuit;
    float dist;
    Vector3 expected;
  };
  // On the circuit, 25 is 5 into the diagonal, so x and z are 10 - 3.536 = 6.464. Distance -5
  // wraps to 29.142, which is 5 short of the origin. Halfway along a Catmull-Rom leg the four
  // weights are -1/16, 9/16, 9/16 and -1/16. The open curve repeats its first point as the missing
  // neighbour, giving x = 5 and z = -10/16 = -0.625. The circuit uses (10, 0, 10) there instead,
  // giving 4.375 and -1.25.
  const Case cases[] = {
      // Straight segments, open: held at both ends.
      {false, false, -5.f, {0.f, 0.f, 0.f}},
      {false, false, 0.f, {0.f, 0.f, 0.f}},
      {false, false, 5.f, {5.f, 0.f, 0.f}},
      {false, false, 10.f, {10.f, 0.f, 0.f}},
      {false, false, 15.f, {10.f, 0.f, 5.f}},
      {false, false, 20.f, {10.f, 0.f, 10.f}},
      {false, false, 25.f, {10.f, 0.f, 10.f}},
      // Straight segments, circuit: the closing diagonal, and distances wrap either way.
      {false, true, 25.f, {10.f - kDiagonalStep, 0.f, 10.f - kDiagonalStep}},
      {false, true, kCircuitLength + 5.f, {5.f, 0.f, 0.f}},
      {false, true, 2.f * kCircuitLength + 15.f, {10.f, 0.f, 5.f}},
      {false, true, -5.f, {kDiagonalStep, 0.f, kDiagonalStep}},
      {false, true, -kCircuitLength - 5.f, {kDiagonalStep, 0.f, kDiagonalStep}},
      // Catmull-Rom: through the points, bowed between them.
      {true, false, 0.f, {0.f, 0.f, 0.f}},
      {true, false, 5.f, {5.f, 0.f, -0.625f}},
      {true, false, 10.f, {10.f, 0.f, 0.f}},
      {true, false, 15.f, {10.625f, 0.f, 5.f}},
      {true, false, 30.f, {10.f, 0.f, 10.f}},
      {true, true, 5.f, {4.375f, 0.f, -1.25f}},
  };
  for (const Case& c : cases) {
    Path path;
    path.SetPoints(kL, kUps, c.circuit);
    std::string what = std::string(c.smooth ? "smooth" : "straight") + (c.circuit ? " circuit" : " open") + " at " +
                       std::to_string(c.dist);
    // The length is that of the straight legs even in the smooth cases, because SetPoints is not
    // told which kind of curve will be asked for.
    EXPECT_NEAR(path.TotalDistance, c.circuit ? kCircuitLength : 20.f, kTol) << what;
    PathPoint at = path.GetPathPoint(c.dist, c.smooth);
    ExpectNear(at.point, c.expected, what);
    EXPECT_TRUE(Finite(at)) << what;
  }
}

TEST(ParticlePathTest, TheFrameFollowsThePathWithUpFromThePoints) {
  Path path;
  path.SetPoints(kL, kUps, false);
  // Along +x, the right hand is -z (+z forward, +y up).
  PathPoint first = path.GetPathPoint(5.f, false);
  ExpectNear(first.forward, {1.f, 0.f, 0.f}, "forward");
  ExpectNear(first.right, {0.f, 0.f, -1.f}, "right");
  ExpectNear(first.up, {0.f, 1.f, 0.f}, "up");
  PathPoint second = path.GetPathPoint(15.f, false);
  ExpectNear(second.forward, {0.f, 0.f, 1.f}, "forward");
  ExpectNear(second.right, {1.f, 0.f, 0.f}, "right");

  // Up directions tilted halfway round the path are blended, then made square to it.
  Path tilted;
  // Up turns from +y to +z over the 10 units, so at 5 the blend is (0, 0.5, 0.5), which has to be
  // scaled to length 1. Right is up crossed with forward, hence (0, h, -h).
  tilted.SetPoints({{0.f, 0.f, 0.f}, {10.f, 0.f, 0.f}}, {{0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}}, false);
  PathPoint middle = tilted.GetPathPoint(5.f, false);
  const float h = std::sqrt(0.5f);
  ExpectNear(middle.up, {0.f, h, h}, "blended up");
  ExpectNear(middle.right, {0.f, h, -h}, "right");
}

TEST(ParticlePathTest, PointsAtOnePlaceGiveNoNaN) {
  Path repeated;
  // The first leg has no length, so finding the fraction travelled along it would divide zero by
  // zero.
  repeated.SetPoints({{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, {4.f, 0.f, 0.f}}, kUps, false);
  for (float d : {0.f, 2.f, 4.f}) {
    for (bool smooth : {false, true}) {
      PathPoint at = repeated.GetPathPoint(d, smooth);
      EXPECT_TRUE(Finite(at)) << d << (smooth ? " smooth" : "");
    }
  }
  ExpectNear(repeated.GetPathPoint(2.f, false).point, {2.f, 0.f, 0.f}, "past the repeat");

  Path collapsed;
  // A circuit of zero length is the hardest case for wrapping, since a remainder by zero is NaN.
  collapsed.SetPoints({{1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}}, {{0.f, 1.f, 0.f}, {0.f, 1.f, 0.f}}, true);
  EXPECT_EQ(collapsed.TotalDistance, 0.f);
  PathPoint at = collapsed.GetPathPoint(7.f, true);
  EXPECT_TRUE(Finite(at));
  ExpectNear(at.point, {1.f, 2.f, 3.f}, "a path of no length");
  // NaN compares false with everything, so ordinary range checks let it through; the result must
  // be finite all the same.
  EXPECT_TRUE(Finite(collapsed.GetPathPoint(std::nanf(""), false)));
}

class ParticlePathCompTest : public testsupport::EngineTest {};

TEST_F(ParticlePathCompTest, ThePathRunsThroughTheChildrenInOrderAndNamesThem) {
  GameObject* root = GameObject::Create("Path");
  root->transform()->SetPosition({100.f, 0.f, 0.f});
  // Kept inactive until the children and settings are in place, so the path is built from the
  // finished set.
  root->SetActive(false);
  for (const Vector3& local : {Vector3{0.f, 0.f, 0.f}, Vector3{3.f, 0.f, 0.f}, Vector3{3.f, 4.f, 0.f}}) {
    GameObject::Create("marker", root->transform())->transform()->SetLocalPosition(local);
  }
  auto* comp = root->AddComponent<PathComp>();
  comp->smooth = false;
  root->SetActive(true);  // enabled: the path is built

  EXPECT_FLOAT_EQ(comp->TotalDistance(), 7.f);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(root->transform()->GetChild(i)->gameObject()->name(), "point " + std::to_string(i));
  // The legs are 3 and 4 long, so 5 is 2 up the second leg: (3, 2, 0) locally, and 103 in x with
  // the root's offset of 100.
  ExpectNear(comp->GetPathPoint(5.f).point, {103.f, 2.f, 0.f}, "world positions");

  // Reordered children give another path once it is built again.
  root->transform()->GetChild(2)->SetAsFirstSibling();
  comp->UpdatePath();
  ExpectNear(comp->GetPathPoint(0.f).point, {103.f, 4.f, 0.f}, "new first point");
}

TEST_F(ParticlePathCompTest, APathWithOneChildPointIsNeverSetUp) {
  GameObject* root = GameObject::Create("Path");
  GameObject::Create("only", root->transform())->transform()->SetLocalPosition({5.f, 0.f, 0.f});
  // The root is active and its only child exists already, so the component is enabled here with
  // too few points. It leaves the path empty, and asking for a point still gives finite values
  // without an error.
  auto* comp = root->AddComponent<PathComp>();
  EXPECT_EQ(comp->path.numPoints(), 0);
  EXPECT_EQ(comp->TotalDistance(), 0.f);
  PathPoint at = comp->GetPathPoint(1.f);
  EXPECT_TRUE(Finite(at));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// A particle system, a straight path from (0, 0, 0) to (10, 0, 0) and a flow over them.
class ParticlePathFlowTest : public testsupport::EngineTest {
 protected:
  ParticlePathFlowTest() {
    system = GameObject::Create("Coins")->AddComponent<engine::ParticleSystem>();
    // Without this the system could start emitting by itself and mix its own particles with those
    // a test writes.
    system->SetPlayOnAwake(false);
    system->SetMaxParticles(8);
    GameObject* pathRoot = GameObject::Create("PlayToBadge");
    GameObject::Create("a", pathRoot->transform());
    GameObject::Create("b", pathRoot->transform())->transform()->SetLocalPosition({10.f, 0.f, 0.f});
    path = pathRoot->AddComponent<PathComp>();
    path->smooth = false;
    GameObject* flowObject = GameObject::Create("CoinFlow");
    // The flow reports a missing particle system when it is enabled, so it stays inactive until
    // both references are set.
    flowObject->SetActive(false);
    flow = flowObject->AddComponent<ParticlePathFlow>();
    flow->particleSystem = system;
    flow->pathComp = path;
    flowObject->SetActive(true);
  }

  // One particle with a second of life that has 0.75 s left after the next frame's step.
  void WriteOne(std::uint32_t seed) {
    Particle p;
    // Only the length, 4, matters to the speed cases. The direction lies across the path, so a
    // result on the x axis shows that the flow overrides the particle's own movement.
    p.velocity = {0.f, 0.f, 4.f};
    p.startLifetime = 1.f;
    p.remainingLifetime = 0.85f;
    p.randomSeed = seed;
    system->SetParticles(std::span<const Particle>(&p, 1));
  }

  // Reads the one written particle back, and fails the test if it did not survive the step.
  Vector3 Placed() {
    Particle p;
    EXPECT_EQ(system->GetParticles(std::span<Particle>(&p, 1)), 1);
    return p.position;
  }

  engine::ParticleSystem* system = nullptr;
  PathComp* path = nullptr;
  ParticlePathFlow* flow = nullptr;
};

TEST_F(ParticlePathFlowTest, EveryParticleIsPlacedFromItsAgeOrSpeedAndItsSeed) {
  using Dependency = ParticlePathFlow::ParticleMovingDependency;
  // Seed 130 gives an angle of 130 degrees and a distance of 130/150 * 2 = 1.733. The cosine goes
  // along the path's right, which is -z here, and the sine along up, so the offset is about 1.328
  // in y and 1.114 in z.
  const float cos130 = std::cos(130.f * engine::math::Deg2Rad), sin130 = std::sin(130.f * engine::math::Deg2Rad);
  const float spread130 = 130.f / 150.f * 2.f;
  struct Case {
    Dependency dependency;
    bool random;
    float width;
    std::uint32_t seed;
    Vector3 expected;
  };
  // The path is 10 long. With lifetime, seed 130 adds 0.30 to 0.25 for 5.5, and seed 180 reaches
  // 1.05, which wraps to 0.5. With speed, seed 250 adds 5 to 1 for 6, and seed 99 adds 9.9 for
  // 10.9, which wraps to 0.9.
  const Case cases[] = {
      // A quarter of its life gone: a quarter of the way; a random start moves it on, wrapping.
      {Dependency::Lifetime, false, 0.f, 130, {2.5f, 0.f, 0.f}},
      {Dependency::Lifetime, true, 0.f, 130, {5.5f, 0.f, 0.f}},
      {Dependency::Lifetime, true, 0.f, 180, {0.5f, 0.f, 0.f}},
      // 0.25 s at speed 4; a random start adds (seed mod 100)% of the path, wrapping.
      {Dependency::Speed, false, 0.f, 250, {1.f, 0.f, 0.f}},
      {Dependency::Speed, true, 0.f, 250, {6.f, 0.f, 0.f}},
      {Dependency::Speed, true, 0.f, 99, {0.9f, 0.f, 0.f}},
      // The spread: at (seed mod 360) degrees, (seed mod 150)/150 of the width out, across the path.
      {Dependency::Lifetime, false, 2.f, 90, {2.5f, 1.2f, 0.f}},
      {Dependency::Lifetime, false, 2.f, 130, {2.5f, sin130 * spread130, -cos130 * spread130}},
      {Dependency::Lifetime, false, 2.f, 150, {2.5f, 0.f, 0.f}},
  };
  // The flow is shared by the cases, so each one writes all three settings and inherits nothing
  // from the case before.
  for (const Case& c : cases) {
    flow->particleMovingDependency = c.dependency;
    flow->hasRandomStartingPoints = c.random;
    flow->pathWidth = c.width;
    WriteOne(c.seed);
    Step(0.1f);
    ExpectNear(Placed(), c.expected,
               std::string(c.dependency == Dependency::Speed ? "speed" : "lifetime") + (c.random ? " random" : "") +
                   " width " + std::to_string(c.width) + " seed " + std::to_string(c.seed));
  }
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ParticlePathFlowTest, WithLifetimeEveryParticleRunsThePathOnceDuringItsLife) {
  flow->particleMovingDependency = ParticlePathFlow::ParticleMovingDependency::Lifetime;
  system->SetEmissionRate(10.f);
  // The one argument sets both the emission duration and the particle lifetime, so a particle
  // needs that long to cover the path.
  flow->StartEmit(1.f);
  EXPECT_FLOAT_EQ(system->duration(), 1.f);
  EXPECT_FLOAT_EQ(system->startLifetime(), 1.f);
  // One particle per frame would make nine, but the system holds eight. The last is refused, so
  // the newest one alive is 0.1 s old and stands at 1, not at the start.
  StepFrames(9, 0.1f);
  std::vector<Particle> particles(8);
  int count = system->GetParticles(particles);
  ASSERT_EQ(count, 8) << "held at the maximum";
  // Oldest first: each is as far along as its age says.
  for (int i = 0; i < count; ++i) {
    const Particle& p = particles[static_cast<std::size_t>(i)];
    float expected = (1.f - p.remainingLifetime / p.startLifetime) * 10.f;
    EXPECT_NEAR(p.position.x, expected, kTol) << i;
    EXPECT_NEAR(p.position.y, 0.f, kTol) << i;
  }
  EXPECT_NEAR(particles[0].position.x, 8.f, kTol) << "0.8 s old";
  EXPECT_NEAR(particles[7].position.x, 1.f, kTol) << "0.1 s old";
}

TEST_F(ParticlePathFlowTest, AMaximumRaisedAfterEnablingLosesNoParticles) {
  // The flow was enabled while the maximum was 8. If it kept a buffer of that size, writing the
  // particles back would drop 12 of the 20.
  system->SetMaxParticles(20);
  std::vector<Particle> written(20);
  for (std::size_t i = 0; i < written.size(); ++i) {
    written[i].startLifetime = 1.f;
    // With 0.9 s left none of them can die during the 0.1 s step, so a lower count could only mean
    // that some were lost.
    written[i].remainingLifetime = 0.9f;
    written[i].randomSeed = static_cast<std::uint32_t>(i);
  }
  system->SetParticles(written);
  Step(0.1f);
  EXPECT_EQ(system->particleCount(), 20);
}

TEST_F(ParticlePathFlowTest, AFlowWithoutItsPartsSaysSoOnceAndDoesNothing) {
  GameObject* other = GameObject::Create("Lonely");
  other->SetActive(false);
  auto* lonely = other->AddComponent<ParticlePathFlow>();
  other->SetActive(true);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "ParticlePathFlow Lonely has no particle system"), 1);
  // Neither this call nor the frames after it may repeat the error already logged on enabling.
  lonely->StartEmit(1.f);
  StepFrames(3);
  EXPECT_EQ(logs().ErrorCount(), 1);

  // Waiting for a path is fine until there are particles to place.
  lonely->particleSystem = system;
  StepFrames(3);
  EXPECT_EQ(logs().ErrorCount(), 1);
  lonely->StartEmit(1.f);  // the particle system alone is enough to emit
  EXPECT_TRUE(system->isPlaying());
  StepFrames(3, 0.1f);
  // Live particles are required here, as the missing path is reported only once there is something
  // to place; otherwise the next check would prove nothing.
  ASSERT_GT(system->particleCount(), 0);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "ParticlePathFlow Lonely has no path"), 1);
  EXPECT_EQ(logs().ErrorCount(), 2);
}

// A controller with a coin flow and an experience flow, each over the fixture's system.
class ParticlePathFlowControllerTest : public ParticlePathFlowTest {
 protected:
  // The base constructor has already run, so the system, flow and first path exist and can be
  // listed here.
  ParticlePathFlowControllerTest() {
    GameObject* tasksRoot = GameObject::Create("TasksToBadge");
    GameObject::Create("a", tasksRoot->transform());
    GameObject::Create("b", tasksRoot->transform())->transform()->SetLocalPosition({0.f, 5.f, 0.f});
    tasksPath = tasksRoot->AddComponent<PathComp>();

    controller = GameObject::Create("Badge")->AddComponent<ParticlePathFlowController>();
    // The items share one flow, so a test can tell which item was chosen only by the path left in
    // that flow. The tasks path can be reached through the Experience item alone.
    controller->particlePathFlowList = {
        {ParticleType::Coin, flow, {{ParticlePathType::FromPlayToBadge, path}}},
        // A second coin item is never looked at: the first one of a kind decides.
        {ParticleType::Coin, flow, {{ParticlePathType::FromTasksToBadge, tasksPath}}},
        {ParticleType::Experience,
         flow,
         {{ParticlePathType::FromPlayToBadge, path}, {ParticlePathType::FromTasksToBadge, tasksPath}}},
    };
  }

  // Runs 5 along +y; tests compare its pointer with the fixture's other path to see which was
  // selected.
  PathComp* tasksPath = nullptr;
  ParticlePathFlowController* controller = nullptr;
};

TEST_F(ParticlePathFlowControllerTest, ShowingAPathTheFirstItemOfTheKindLacksDoesNothing) {
  // The search stops at the first Coin item, which lists only the play path, although the second
  // Coin item has the one asked for. A failed lookup leaves the flow's path and the emission as
  // they were.
  controller->ShowParticles(ParticleType::Coin, ParticlePathType::FromTasksToBadge, 1.5f);
  EXPECT_FALSE(system->isPlaying());
  EXPECT_EQ(flow->pathComp.get(), path);
  EXPECT_EQ(controller->GetParticleFlowItem(ParticleType::Coin, ParticlePathType::Other), nullptr);
}

TEST_F(ParticlePathFlowControllerTest, ShowingSelectsThePathAndEmitsForTheLifetime) {
  controller->ShowParticles(ParticleType::Experience, ParticlePathType::FromTasksToBadge, 1.5f);
  EXPECT_TRUE(system->isPlaying());
  EXPECT_EQ(flow->pathComp.get(), tasksPath);
  EXPECT_FLOAT_EQ(system->duration(), 1.5f);
  EXPECT_FLOAT_EQ(system->startLifetime(), 1.5f);

  // Hiding selects its path too, and stops the emission.
  controller->HideParticles(ParticleType::Coin, ParticlePathType::FromPlayToBadge);
  EXPECT_FALSE(system->isPlaying());
  EXPECT_EQ(flow->pathComp.get(), path);

  controller->ShowParticles(ParticleType::Coin, ParticlePathType::FromPlayToBadge, 2.f);
  EXPECT_TRUE(system->isPlaying());
  controller->HideAllParticles();
  EXPECT_FALSE(system->isPlaying());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ParticlePathFlowControllerTest, AnItemWhoseFlowIsGoneIsReportedNotFollowed) {
  // Destroys only the flow's object. The particle system lives on another one, so it can still be
  // asked whether it is playing.
  engine::DestroyImmediate(flow->gameObject());
  controller->ShowParticles(ParticleType::Coin, ParticlePathType::FromPlayToBadge, 1.f);
  controller->HideAllParticles();
  // At least one report is expected, not an exact number, because showing and hiding may each log
  // the missing flow.
  EXPECT_GE(logs().Count(engine::LogType::Error, "has no flow"), 1);
  EXPECT_FALSE(system->isPlaying());
}

TEST(ParticlePathFlowRandomTest, GetRandom01IsTheSeedsRemainderAsAFraction) {
  EXPECT_FLOAT_EQ(ParticlePathFlow::GetRandom01(1234, 100), 0.34f);
  EXPECT_FLOAT_EQ(ParticlePathFlow::GetRandom01(99, 100), 0.99f);
  // This seed is above the signed 32-bit maximum of 2147483647, so the remainder has to be taken
  // unsigned: 40, or about 0.111 as a fraction of 360.
  EXPECT_FLOAT_EQ(ParticlePathFlow::GetRandom01(4000000000u, 360), static_cast<float>(4000000000u % 360) / 360.f);
  // A range of zero gives 0 instead of dividing by zero.
  EXPECT_FLOAT_EQ(ParticlePathFlow::GetRandom01(7, 0), 0.f);
}

}  // namespace
