// The movement skills on assembled units over a navigation mesh built here: the agent's set-up,
// steering and path planning, the side point, the body's turn, the jumps over off-mesh links,
// the ram's push, and what a client does with the pose it is handed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "tests/units/framework/SkillTestKit.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/AbstractSMB.h"
#include "units/framework/MoveSkills.h"
#include "units/framework/SkillsController.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitAnimationsPack.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitState.h"

namespace {

using Json = nlohmann::json;
using engine::Vector3;
using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;

constexpr float kFrame = 1.f / 60.f;

// An AI that decides nothing, so that the tests make its calls themselves; it hands the
// networked state the unit's movement skills unless told not to.
class StillAI : public UniUnit::UnitAI {
 public:
  static inline bool handMoves = true;
  void Init(UniUnit::Unit* owner) override {
    UniUnit::UnitAI::Init(owner);
    _moveSkills.clear();
    if (!handMoves || owner == nullptr || owner->skillsController() == nullptr) return;
    for (const engine::Ref<UniUnit::Skill>& skill : owner->skillsController()->skillsList()) {
      if (auto* move = dynamic_cast<UniUnit::Move*>(skill.get())) _moveSkills.emplace_back(move);
    }
  }
  void Update() override {}
  // The networked state refreshes the target point from the target enemy every server frame.
  void Target(engine::Transform* enemy) {
    _targetEnemy = enemy;
    SetTarget(enemy);
  }
};

float Heading(const engine::Quaternion& rotation) {
  Vector3 forward = rotation * engine::math::Forward();
  return std::atan2(forward.x, forward.z) * 180.f / 3.14159265f;
}

float Flat(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Units with an agent under the scripts root, the four movement skills in their data lists, and
// a floor 80 m across (or, when a test asks, two floors across a gap with a link over it).
class MoveSkillsTest : public ComponentUnitTest {
 protected:
  MoveSkillsTest() {
    engine::Random::Generator().seed(20261227);
    StillAI::handMoves = true;
    UniUnit::UnitAI::SetFactory([](engine::GameObject& root) { return root.AddComponent<StillAI>(); });
    auto* unit = unitTemplate->GetComponent<CountingUnit>();
    engine::GameObject* agentObject = engine::GameObject::Create("Agent", unit->scriptRoot->transform());
    unit->agent = agentObject->AddComponent<engine::NavMeshAgent>();
    skills->skillTemplates.emplace_back(skilltest::Template<UniUnit::Follow>("Follow"));
    skills->skillTemplates.emplace_back(skilltest::Template<UniUnit::Strafe>("Strafe"));
    skills->skillTemplates.emplace_back(skilltest::Template<UniUnit::RamMove>("Ram"));
    skills->skillTemplates.emplace_back(skilltest::Template<UniUnit::Stay>("Stay"));
    commonData->unitSkillList = skills.get();
  }
  ~MoveSkillsTest() override {
    UniUnit::UnitAI::SetFactory(nullptr);
    engine::NavMesh::RemoveAllNavMeshData();
  }

  static Json Nav() {
    return Json::parse(R"({"prior_min": 10, "prior_max": 50, "area_mask": ["Walkable", "Jump"], "radius": 0.4,
                           "stop_dist": 2, "jump_speed": 3, "agent_type": "Humanoid"})");
  }
  static Json Skills() {
    return Json::parse(R"([{"name": "Follow", "speed": 3, "offset_radius": 10, "offset_time": 2},
                           {"name": "Strafe", "speed": 3, "offset_radius": 10, "offset_time": 2},
                           {"name": "Ram", "speed": 4}, {"name": "Stay"}])");
  }
  // The units spawned from here on read this document.
  void UseDocument(const Json& nav = Nav(), const Json& skillEntries = Skills()) {
    Json document = unitframeworktest::UnitDocument(moveUnit + std::to_string(++documents));
    document["nav"] = nav;
    document["skills"] = skillEntries;
    ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    type->configUnitName = document["unit_name"];
  }

  void BuildFloor() {
    engine::NavMeshBuildInput floor;
    floor.sources.push_back(Quad(-40.f, 40.f, -40.f, 40.f));
    AddMesh(floor);
  }
  // Two gaps side by side, each with a link over it from z = -1 to z = length - 1: 5 m at x = 0
  // and 20 m at x = 30. The near floors end at z = 0, the far ones start at z = length - 2.
  void BuildGaps() {
    engine::NavMeshBuildInput level;
    for (auto [x, length] : {std::pair{0.f, 5.f}, std::pair{30.f, 20.f}}) {
      level.sources.push_back(Quad(x - 10.f, x + 10.f, -20.f, 0.f));
      level.sources.push_back(Quad(x - 10.f, x + 10.f, length - 2.f, length + 18.f));
      level.links.push_back({{x, 0.f, -1.f}, {x, 0.f, length - 1.f}, true, engine::NavAreas::kJump});
    }
    AddMesh(level);
  }
  static engine::NavMeshBuildSource Quad(float x0, float x1, float z0, float z1) {
    return {{{x0, 0.f, z0}, {x1, 0.f, z0}, {x1, 0.f, z1}, {x0, 0.f, z1}}, {0, 3, 2, 0, 2, 1}};
  }
  static void AddMesh(const engine::NavMeshBuildInput& input) {
    auto mesh =
        engine::NavMeshBuilder::Build(input, *engine::NavMesh::GetSettingsByID(engine::NavAgentTypes::kHumanoid));
    ASSERT_NE(mesh, nullptr);
    engine::NavMesh::AddNavMeshData(mesh);
  }

  // A unit of the current document spawned by the server in play, assembled and placed.
  CountingUnit* SpawnPlaced(Vector3 at) {
    CountingUnit* unit = Spawn(at);
    EXPECT_TRUE(AssembleAll({unit}));
    StepFrames(2);
    return unit;
  }
  template <class T>
  static T* MoveOf(UniUnit::Unit& unit) {
    if (unit.skillsController() == nullptr) return nullptr;
    for (const engine::Ref<UniUnit::Skill>& skill : unit.skillsController()->skillsList()) {
      if (auto* move = dynamic_cast<T*>(skill.get())) return move;
    }
    return nullptr;
  }
  // What the AI does when it picks a movement skill and a target.
  template <class T>
  T* Drive(UniUnit::Unit& unit, Vector3 target, bool aim = false) {
    T* chosen = MoveOf<T>(unit);
    if (chosen == nullptr) return nullptr;
    enemy->transform()->SetPosition(target);
    if (auto* ai = dynamic_cast<StillAI*>(unit.unitAI())) ai->Target(enemy->transform());
    chosen->SetDestinationPoint(target);
    chosen->SetAim(aim);
    chosen->SetActive(true);
    return chosen;
  }

  std::shared_ptr<UniUnit::UnitSkillList> skills = std::make_shared<UniUnit::UnitSkillList>();
  engine::GameObject* enemy = engine::GameObject::Create("Enemy");
  std::string moveUnit = unitframeworktest::TestUnitName("Move");
  int documents = 0;
};

TEST_F(MoveSkillsTest, SetupPutsTheAgentUnderTheAgentRootWithTheNavigationSettings) {
  BuildFloor();
  // A root the scene already has is used, whatever its name.
  engine::GameObject* sceneRoot = engine::GameObject::Create("Agents of the level");
  sceneRoot->SetTag(UniUnit::Move::kAgentRootTag);
  Json nav = Nav();
  nav["agent_type"] = "Big";
  nav["area_mask"] = {"Walkable", "No such area", "Open"};
  UseDocument(nav);
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({3.f, 0.f, 4.f});
  ASSERT_NE(unit, nullptr);
  engine::NavMeshAgent* agent = unit->agent.get();
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->transform()->parent(), sceneRoot->transform());
  EXPECT_FALSE(agent->autoTraverseOffMeshLink());
  EXPECT_EQ(agent->agentTypeID(), engine::NavAgentTypes::kBig);
  EXPECT_EQ(agent->areaMask(),
            engine::NavAreas::Mask(engine::NavAreas::kWalkable) | engine::NavAreas::Mask(engine::NavAreas::kOpen));
  EXPECT_FLOAT_EQ(agent->radius(), 0.4f);
  EXPECT_FLOAT_EQ(agent->stoppingDistance(), 2.f);
  EXPECT_GE(agent->avoidancePriority(), 10);
  EXPECT_LT(agent->avoidancePriority(), 50);
  // The last movement skill set up gives the agent its speed: Stay's 0.
  EXPECT_FLOAT_EQ(agent->speed(), 0.f);
  EXPECT_FLOAT_EQ(MoveOf<UniUnit::Follow>(*unit)->jumpSpeed(), 3.f);
  EXPECT_FLOAT_EQ(MoveOf<UniUnit::Follow>(*unit)->speed, 3.f);
  EXPECT_FLOAT_EQ(MoveOf<UniUnit::RamMove>(*unit)->offsetChangeTime, 99.f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(MoveSkillsTest, WithoutAnAgentRootOneIsMadeOnceForAllUnits) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* first = SpawnPlaced({3.f, 0.f, 4.f});
  CountingUnit* second = SpawnPlaced({-3.f, 0.f, 4.f});
  ASSERT_TRUE(first != nullptr && second != nullptr);
  engine::Transform* root = first->agent->transform()->parent();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->gameObject()->CompareTag(UniUnit::Move::kAgentRootTag));
  EXPECT_EQ(root->gameObject()->name(), "AgentRoot");
  EXPECT_EQ(second->agent->transform()->parent(), root);
}

TEST_F(MoveSkillsTest, AFaultyNavigationSectionStopsTheSetupAtItsKey) {
  BuildFloor();
  // What the agent has when the set-up stops at each key: its own values from there on (an
  // agent's own speed is 3.5 m/s, the last skill's would be Stay's 0).
  struct Case {
    const char* what;
    const char* key;
    Json value;  // null: the key is left out
    int areaMask;
    float radius;
    float stop;
    float speed;
  };
  const int walkAndJump =
      engine::NavAreas::Mask(engine::NavAreas::kWalkable) | engine::NavAreas::Mask(engine::NavAreas::kJump);
  const std::vector<Case> cases = {
      {"an area mask of one text", "area_mask", "Walkable", engine::NavAreas::kAllAreas, 0.5f, 0.f, 3.5f},
      {"an area mask with a number", "area_mask", Json::array({"Walkable", 4}), engine::NavAreas::kAllAreas, 0.5f, 0.f,
       3.5f},
      {"no radius", "radius", nullptr, walkAndJump, 0.5f, 0.f, 3.5f},
      {"a radius of text", "radius", "wide", walkAndJump, 0.5f, 0.f, 3.5f},
      {"a radius of 0", "radius", 0, walkAndJump, 0.5f, 0.f, 3.5f},
      {"no stopping distance", "stop_dist", nullptr, walkAndJump, 0.4f, 0.f, 3.5f},
      {"a negative stopping distance", "stop_dist", -1, walkAndJump, 0.4f, 0.f, 3.5f},
      {"an agent type that is no text", "agent_type", 0, walkAndJump, 0.4f, 2.f, 0.f},
  };
  [[maybe_unused]] Peer server = StartServer();
  for (const Case& c : cases) {
    Json nav = Nav();
    if (c.value.is_null()) {
      nav.erase(c.key);
    } else {
      nav[c.key] = c.value;
    }
    UseDocument(nav);
    logs().Clear();
    CountingUnit* unit = SpawnPlaced({3.f, 0.f, 4.f});
    ASSERT_NE(unit, nullptr) << c.what;
    EXPECT_TRUE(logs().Has(engine::LogType::Error, std::string("\"nav\" key \"") + c.key + "\"")) << c.what;
    EXPECT_EQ(unit->agent->areaMask(), c.areaMask) << c.what;
    EXPECT_FLOAT_EQ(unit->agent->radius(), c.radius) << c.what;
    EXPECT_FLOAT_EQ(unit->agent->stoppingDistance(), c.stop) << c.what;
    EXPECT_FLOAT_EQ(unit->agent->speed(), c.speed) << c.what;
    // The links are crossed by hand whatever the section holds.
    EXPECT_FALSE(unit->agent->autoTraverseOffMeshLink()) << c.what;
  }
}

TEST_F(MoveSkillsTest, AUnitWithoutAnAgentSaysSoAndStaysWhereItIs) {
  BuildFloor();
  UseDocument();
  type->unitTemplate = MakeTemplate("No agent");
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({3.f, 0.f, 4.f});
  ASSERT_NE(unit, nullptr);
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "has no navigation agent"));
  for (auto* move : std::vector<UniUnit::Move*>{
           Drive<UniUnit::Follow>(*unit, {10.f, 0.f, 0.f}, true), Drive<UniUnit::Strafe>(*unit, {10.f, 0.f, 0.f}),
           Drive<UniUnit::RamMove>(*unit, {10.f, 0.f, 0.f}), Drive<UniUnit::Stay>(*unit, {10.f, 0.f, 0.f})}) {
    ASSERT_NE(move, nullptr);
  }
  unit->unitAI()->SetOffsetDirection({1.f, 0.f, 0.f});
  StepFrames(60);
  EXPECT_EQ(unit->transform()->position(), Vector3(3.f, 0.f, 4.f));
}

TEST_F(MoveSkillsTest, AnUnknownAgentTypeLeavesTheAgentsType) {
  BuildFloor();
  Json nav = Nav();
  nav["agent_type"] = "Giant";
  UseDocument(nav);
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({3.f, 0.f, 4.f});
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->agent->agentTypeID(), engine::NavAgentTypes::kHumanoid);
  EXPECT_FLOAT_EQ(unit->agent->radius(), 0.4f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST(MoveAreaMask, NamedAreasSetTheirBits) {
  struct Case {
    std::vector<std::string> names;
    int mask;
  };
  const std::vector<Case> cases = {
      {{"Walkable", "Jump"}, 0b101},
      {{"Open", "Nobody's land"}, 0b10000},
      {{"Ram", "Ram"}, 0b1000000},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UniUnit::Move::GetAreaMask(c.names), c.mask) << c.names.size();
}

TEST(MoveAngles, TheBearingFromTheTargetRunsFromPlusZTowardsPlusX) {
  struct Case {
    Vector3 player;
    Vector3 target;
    float degrees;
  };
  const std::vector<Case> cases = {
      {{0, 0, 5}, {0, 0, 0}, 0.f},    {{5, 0, 0}, {0, 0, 0}, 90.f},    {{0, 0, -5}, {0, 0, 0}, 180.f},
      {{-5, 0, 0}, {0, 0, 0}, 270.f}, {{3, 9, 13}, {2, -4, 12}, 45.f},
  };
  for (const Case& c : cases) EXPECT_NEAR(UniUnit::Move::CalcAngle(c.player, c.target), c.degrees, 1e-3f);
}

TEST_F(MoveSkillsTest, AStrafingUnitHeadsForAPointBesideItsTarget) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  const Vector3 target{5.f, 0.f, -15.f};
  CountingUnit* unit = SpawnPlaced({5.f, 0.f, 15.f});  // 30 m north of the target
  ASSERT_NE(unit, nullptr);
  auto* strafe = Drive<UniUnit::Strafe>(*unit, target);
  ASSERT_NE(strafe, nullptr);
  EXPECT_TRUE(strafe->CanStrafe());
  Step(kFrame);

  // 10 m of radius, 2 m of stopping distance and 0.7 m: 12.7 m from the target, 60 degrees to
  // one side of the unit's bearing (0 degrees, due north).
  Vector3 offset = strafe->positionOffset();
  EXPECT_NEAR(glm::length(offset), 12.7f, 1e-3f);
  EXPECT_FLOAT_EQ(offset.y, 0.f);
  float side = UniUnit::Move::CalcAngle(target + offset, target);
  EXPECT_TRUE(std::abs(side - 60.f) < 0.1f || std::abs(side - 300.f) < 0.1f) << side;
  EXPECT_LT(Flat(unit->agent->destination(), target + offset), 0.3f);

  // The side is drawn again every offset_time seconds, from where the unit is then: over a few
  // changes both sides come up.
  bool east = false, west = false;
  for (int change = 0; change < 12; ++change) {
    int frames = 0;
    float countdown = strafe->offsetCountdown();
    do {
      countdown = strafe->offsetCountdown();
      Step(kFrame);
      ++frames;
    } while (strafe->offsetCountdown() < countdown && frames < 200);
    EXPECT_NEAR(frames * kFrame, 2.f, 2.f * kFrame);
    float bearing = UniUnit::Move::CalcAngle(unit->transform()->position(), target);
    float drawn = UniUnit::Move::CalcAngle(target + strafe->positionOffset(), target);
    float delta = std::fmod(drawn - bearing + 540.f, 360.f) - 180.f;
    EXPECT_NEAR(std::abs(delta), 60.f, 0.1f);
    (delta > 0.f ? east : west) = true;
  }
  EXPECT_TRUE(east && west);
}

TEST_F(MoveSkillsTest, WithoutATargetPointThereIsNoStrafing) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({5.f, 0.f, 15.f});
  ASSERT_NE(unit, nullptr);
  auto* strafe = MoveOf<UniUnit::Strafe>(*unit);
  ASSERT_NE(strafe, nullptr);
  unit->unitAI()->targetPos = Vector3{0.f};
  EXPECT_FALSE(strafe->CanStrafe());
  unit->unitAI()->targetPos = Vector3{0.f, 0.f, 0.001f};
  EXPECT_TRUE(strafe->CanStrafe());
}

TEST_F(MoveSkillsTest, AFollowingUnitWalksToItsDestinationAndItsBodyFollowsTheAgent) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
  ASSERT_NE(unit, nullptr);
  const Vector3 target{10.f, 0.f, 0.f};
  auto* follow = Drive<UniUnit::Follow>(*unit, target);
  ASSERT_NE(follow, nullptr);
  StepFrames(static_cast<int>(6.f / kFrame));
  // It stops its stopping distance short, and the body is where the agent is.
  EXPECT_NEAR(Flat(unit->agent->nextPosition(), target), 2.f, 0.3f);
  EXPECT_LT(Flat(unit->transform()->position(), unit->agent->transform()->position()), 0.05f);
  EXPECT_FLOAT_EQ(unit->agent->speed(), 3.f);
  EXPECT_TRUE(unit->agent->autoBraking());
  EXPECT_TRUE(follow->calculatePathSuccess);
  EXPECT_EQ(unit->unitState()->agentPosition(), unit->agent->transform()->position());

  // Switched off, it parks its destination where its agent is.
  follow->SetActive(false);
  EXPECT_EQ(follow->destinationPoint(), unit->agent->nextPosition());
}

// How a movement skill that was off is switched on between two frames.
struct SwitchOnCase {
  const char* name;
  void (*switchOn)(UniUnit::Move&);
};

void PrintTo(const SwitchOnCase& c, std::ostream* out) { *out << c.name; }

class MoveSwitchedOn : public MoveSkillsTest, public ::testing::WithParamInterface<SwitchOnCase> {};

// While off, a movement skill is passed over; switched on, its first step is the next frame's.
TEST_P(MoveSwitchedOn, StepsFromTheNextFrameOnAndNotWhileOff) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
  ASSERT_NE(unit, nullptr);
  auto* strafe = MoveOf<UniUnit::Strafe>(*unit);
  ASSERT_NE(strafe, nullptr);
  StepFrames(2, kFrame);
  EXPECT_TRUE(strafe->asleep());
  const float countdown = strafe->offsetCountdown();
  StepFrames(3, kFrame);
  EXPECT_EQ(strafe->offsetCountdown(), countdown) << "off: not stepped";

  GetParam().switchOn(*strafe);
  EXPECT_FALSE(strafe->asleep());
  StepFrames(1, kFrame);
  // The first step takes a side point at once (its countdown was never started)...
  const float first = strafe->offsetCountdown();
  EXPECT_FLOAT_EQ(first, strafe->offsetChangeTime);
  StepFrames(2, kFrame);
  // ...and each step after it counts one frame down.
  EXPECT_FLOAT_EQ(strafe->offsetCountdown(), first - 2.f * kFrame);

  strafe->SetActive(false);
  StepFrames(1, kFrame);
  EXPECT_TRUE(strafe->asleep());
  const float stopped = strafe->offsetCountdown();
  StepFrames(3, kFrame);
  EXPECT_EQ(strafe->offsetCountdown(), stopped);
}

INSTANTIATE_TEST_SUITE_P(Paths, MoveSwitchedOn,
                         ::testing::Values(SwitchOnCase{"ByTheAI", [](UniUnit::Move& m) { m.SetActive(true); }},
                                           SwitchOnCase{"ByAnAction", [](UniUnit::Move& m) { m.ActivateSkill(); }}),
                         [](const ::testing::TestParamInfo<SwitchOnCase>& info) {
                           return std::string(info.param.name);
                         });

// The skill keeps the parts it found for the unit's life; one that is destroyed is looked up
// again, and parking makes the next life look them all up again.
TEST_F(MoveSkillsTest, AMovementFindsItsUnitsAgentAgainOnceItIsGoneAndInEachNewLife) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
  ASSERT_NE(unit, nullptr);
  auto* follow = Drive<UniUnit::Follow>(*unit, {10.f, 0.f, 0.f});
  ASSERT_NE(follow, nullptr);
  StepFrames(2, kFrame);
  ASSERT_EQ(follow->agent(), unit->agent.get());

  // Its agent destroyed: the steps go on without one, and take the unit's next one at once.
  engine::Destroy(unit->agent->gameObject());
  StepFrames(2, kFrame);
  EXPECT_EQ(follow->agent(), nullptr);
  auto* second = engine::GameObject::Create("Second agent")->AddComponent<engine::NavMeshAgent>();
  unit->agent = second;
  EXPECT_EQ(follow->agent(), second);
  StepFrames(1, kFrame);
  EXPECT_FLOAT_EQ(second->speed(), 3.f) << "the step drives the agent it found";

  // Parked, given another agent, and used again: the next life drives that one.
  unit->Deactivate();
  StepFrames(2, kFrame);
  auto* third = engine::GameObject::Create("Third agent")->AddComponent<engine::NavMeshAgent>();
  unit->agent = third;
  second->SetSpeed(1.f);
  unit->Activate({1.f, 0.f, 1.f}, engine::math::Identity(), true);
  follow->SetActive(true);
  StepFrames(2, kFrame);
  EXPECT_EQ(follow->agent(), third);
  EXPECT_FLOAT_EQ(third->speed(), 3.f);
  EXPECT_FLOAT_EQ(second->speed(), 1.f) << "the last life's agent is left alone";
}

TEST_F(MoveSkillsTest, AimTurnsTheBodyToTheTargetWhileTheAgentWalksElsewhere) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  // The agent walks east (90 degrees); the target stands north. Aiming, the body faces the
  // target from wherever it has got to; otherwise it faces the way it walks.
  for (bool aim : {true, false}) {
    CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
    ASSERT_NE(unit, nullptr);
    unit->transform()->SetRotation(engine::math::Euler(0.f, 180.f, 0.f));
    const Vector3 target{0.f, 0.f, 20.f};
    auto* follow = Drive<UniUnit::Follow>(*unit, target, aim);
    ASSERT_NE(follow, nullptr);
    follow->SetDestinationPoint({30.f, 0.f, 0.f});
    StepFrames(static_cast<int>(2.f / kFrame));
    Vector3 at = unit->transform()->position();
    ASSERT_GT(at.x, 3.f) << aim;  // it did walk east
    float towardsTarget = std::atan2(target.x - at.x, target.z - at.z) * 180.f / 3.14159265f;
    EXPECT_NEAR(Heading(unit->agent->transform()->rotation()), 90.f, 2.f) << aim;
    EXPECT_NEAR(Heading(unit->transform()->rotation()), aim ? towardsTarget : 90.f, 2.f) << aim;
    // The body stays upright.
    EXPECT_NEAR(glm::dot(unit->transform()->up(), engine::math::Up()), 1.f, 1e-4f) << aim;
    unit->KillUnit();
    StepFrames(2);
  }
}

TEST_F(MoveSkillsTest, PathsAreCalculatedAtMostEveryHalfSecondOfUnscaledTime) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  for (float timeScale : {1.f, 0.f}) {
    CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
    ASSERT_NE(unit, nullptr);
    auto* follow = Drive<UniUnit::Follow>(*unit, {10.f, 0.f, 0.f});
    ASSERT_NE(follow, nullptr);
    Step(kFrame);  // the first step plans at once
    EXPECT_LT(Flat(unit->agent->destination(), {10.f, 0.f, 0.f}), 0.1f) << timeScale;
    engine::Time::SetTimeScale(timeScale);
    follow->SetDestinationPoint({-10.f, 0.f, 5.f});
    // 0.45 s later it still walks to the old point; by 0.5 s it plans the new one.
    StepFrames(27, kFrame);
    EXPECT_LT(Flat(unit->agent->destination(), {10.f, 0.f, 0.f}), 0.1f) << timeScale;
    StepFrames(4, kFrame);
    EXPECT_LT(Flat(unit->agent->destination(), {-10.f, 0.f, 5.f}), 0.1f) << timeScale;
    engine::Time::SetTimeScale(1.f);
    unit->KillUnit();
    StepFrames(2);
  }
}

TEST_F(MoveSkillsTest, AStayingUnitHasNoSpeedAtEveryStepAndOnlyTurns) {
  BuildFloor();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
  ASSERT_NE(unit, nullptr);
  auto* stay = Drive<UniUnit::Stay>(*unit, {10.f, 0.f, 0.f}, true);
  ASSERT_NE(stay, nullptr);
  unit->agent->SetDestination({10.f, 0.f, 0.f});
  unit->transform()->SetRotation(engine::math::Euler(0.f, 180.f, 0.f));
  for (int frame = 0; frame < 60; ++frame) {
    unit->agent->SetSpeed(4.f);  // what another skill would leave
    Step(kFrame);
    ASSERT_FLOAT_EQ(unit->agent->speed(), 0.f) << frame;
    // It turns from south to east by a sixth of the way in a frame of 1/60 s.
    if (frame == 0) {
      EXPECT_NEAR(Heading(unit->transform()->rotation()), 165.f, 0.5f);
    }
  }
  EXPECT_LT(Flat(unit->agent->nextPosition(), {0.f, 0.f, 0.f}), 0.05f);
  EXPECT_LT(Flat(unit->transform()->position(), {0.f, 0.f, 0.f}), 0.05f);
  EXPECT_NEAR(Heading(unit->transform()->rotation()), 90.f, 1.f);
}

TEST(MoveJump, DurationAndLiftGrowWithTheLinkAndTheLiftIsCapped) {
  struct Case {
    float height;
    float duration;
    float topLift;  // at t = 0.5
  };
  const std::vector<Case> cases = {
      {5.f, 0.625f, 2.5f},
      {20.f, 0.5f + 0.125f * 2.f, 2.5f},
      {1.f, 0.5f + 0.125f * std::sqrt(0.2f), 0.5f},
      {0.f, 0.5f, 0.f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(UniUnit::Move::JumpDuration(c.height), c.duration, 1e-5f) << c.height;
    EXPECT_NEAR(UniUnit::Move::JumpLift(c.height, 0.5f), c.topLift, 1e-5f) << c.height;
    EXPECT_FLOAT_EQ(UniUnit::Move::JumpLift(c.height, 0.f), 0.f) << c.height;
    EXPECT_NEAR(UniUnit::Move::JumpLift(c.height, 1.f), 0.f, 1e-6f) << c.height;
  }
}

// Walks a following unit onto the link and records the jump's time and height.
class MoveJumpTest : public MoveSkillsTest {
 protected:
  struct Jump {
    float seconds = 0.f;  // from the first airborne frame to the link completed
    float topLift = 0.f;
    bool flagWhileAirborne = true;
  };
  Jump WalkOver(CountingUnit& unit, float x, float length) {
    Jump jump;
    auto* follow = Drive<UniUnit::Follow>(unit, {x, 0.f, length + 6.f});
    if (follow == nullptr) return jump;
    EXPECT_TRUE(StepUntil([&] { return follow->jumping(); }, 600));
    while (follow->jumping() && jump.seconds < 5.f) {
      jump.topLift = std::max(jump.topLift, unit.agent->transform()->position().y);
      jump.flagWhileAirborne = jump.flagWhileAirborne && unit.unitState()->jump();
      Step(kFrame);
      jump.seconds += kFrame;
    }
    return jump;
  }
};

TEST_F(MoveJumpTest, AJumpCarriesTheAgentOverTheLinkInItsTimeAndHeight) {
  BuildGaps();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  struct Case {
    float x;
    float length;
    float seconds;
  };
  for (const Case& c : {Case{0.f, 5.f, 0.625f}, Case{30.f, 20.f, 0.75f}}) {
    CountingUnit* unit = SpawnPlaced({c.x, 0.f, -5.f});
    ASSERT_NE(unit, nullptr);
    Jump jump = WalkOver(*unit, c.x, c.length);
    // The jump's frames, then one more before the link is completed.
    EXPECT_NEAR(jump.seconds, c.seconds + kFrame, 2.5f * kFrame) << c.length;
    EXPECT_NEAR(jump.topLift, 2.5f, 0.02f) << c.length;
    EXPECT_TRUE(jump.flagWhileAirborne) << c.length;
    EXPECT_FALSE(unit->unitState()->jump()) << c.length;
    EXPECT_FALSE(unit->agent->isOnOffMeshLink()) << c.length;
    // It lands at the far end.
    EXPECT_GT(unit->agent->nextPosition().z, c.length - 1.5f) << c.length;
    unit->KillUnit();
    StepFrames(2);
  }
}

TEST_F(MoveJumpTest, AJumpCutShortEndsSoThatTheUnitJumpsAgainWhenUsedAgain) {
  BuildGaps();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  struct Case {
    const char* what;
    void (*cut)(CountingUnit& unit, UniUnit::Follow& follow);
    void (*useAgain)(CountingUnit& unit, UniUnit::Follow& follow);
  };
  const std::vector<Case> cases = {
      {"parked by the pool", [](CountingUnit& unit, UniUnit::Follow&) { unit.Deactivate(); },
       [](CountingUnit& unit, UniUnit::Follow&) {
         unit.Activate({0.f, 0.f, -5.f}, engine::math::Identity(), true);
       }},
      {"switched off by the AI",
       [](CountingUnit&, UniUnit::Follow& follow) {
         follow.SetActive(false);
         follow.SetEnabled(false);
       },
       [](CountingUnit& unit, UniUnit::Follow& follow) {
         follow.SetEnabled(true);
         unit.agent->Warp({0.f, 0.f, -5.f});
       }},
  };
  for (const Case& c : cases) {
    CountingUnit* unit = SpawnPlaced({0.f, 0.f, -5.f});
    ASSERT_NE(unit, nullptr) << c.what;
    auto* follow = Drive<UniUnit::Follow>(*unit, {0.f, 0.f, 11.f});
    ASSERT_NE(follow, nullptr) << c.what;
    ASSERT_TRUE(StepUntil([&] { return follow->jumping(); }, 600)) << c.what;
    StepFrames(10);
    ASSERT_TRUE(unit->unitState()->jump()) << c.what;

    c.cut(*unit, *follow);
    StepFrames(2);
    EXPECT_FALSE(follow->jumping()) << c.what;
    EXPECT_FALSE(unit->unitState()->jump()) << c.what;
    EXPECT_FALSE(unit->agent->isOnOffMeshLink()) << c.what;

    // Used again on the near side, it jumps the gap again and lands.
    c.useAgain(*unit, *follow);
    StepFrames(2);
    Drive<UniUnit::Follow>(*unit, {0.f, 0.f, 11.f});
    ASSERT_TRUE(StepUntil([&] { return follow->jumping(); }, 600)) << c.what;
    EXPECT_TRUE(unit->unitState()->jump()) << c.what;
    EXPECT_TRUE(StepUntil([&] { return !follow->jumping(); }, 120)) << c.what;
    EXPECT_FALSE(unit->unitState()->jump()) << c.what;
    EXPECT_GT(unit->agent->nextPosition().z, 3.f) << c.what;
    unit->KillUnit();
    StepFrames(2);
  }
}

TEST_F(MoveJumpTest, TowardsAnUnreachableGoalTheRamPlansItsOwnWayAndTheOthersTakeThePartialPath) {
  BuildGaps();
  Json nav = Nav();
  nav["area_mask"] = {"Walkable"};  // the links' jumps are out of reach
  UseDocument(nav);
  [[maybe_unused]] Peer server = StartServer();
  const Vector3 beyond{0.f, 0.f, 10.f};
  CountingUnit* unit = SpawnPlaced({0.f, 0.f, -5.f});
  ASSERT_NE(unit, nullptr);
  struct Case {
    UniUnit::Move* move;
    bool toTheGoal;  // else to the near edge of the gap
  };
  for (const Case& c : {Case{MoveOf<UniUnit::Follow>(*unit), false}, Case{MoveOf<UniUnit::RamMove>(*unit), true}}) {
    ASSERT_NE(c.move, nullptr);
    unit->agent->Warp({0.f, 0.f, -5.f});
    c.move->MoveTo(beyond);
    EXPECT_TRUE(c.move->calculatePathSuccess) << c.toTheGoal;  // a partial path is a path
    if (c.toTheGoal) {
      EXPECT_LT(Flat(unit->agent->destination(), beyond), 0.5f);
    } else {
      EXPECT_LT(unit->agent->destination().z, 0.5f);
    }
  }
}

TEST_F(MoveJumpTest, ALinkCompletedUnderAJumpEndsIt) {
  BuildGaps();
  UseDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({0.f, 0.f, -5.f});
  ASSERT_NE(unit, nullptr);
  auto* follow = Drive<UniUnit::Follow>(*unit, {0.f, 0.f, 11.f});
  ASSERT_NE(follow, nullptr);
  ASSERT_TRUE(StepUntil([&] { return follow->jumping(); }, 600));
  StepFrames(5);
  // The unit's death completes the link it is crossing.
  unit->OnUnitKilled(DamageImpact{});
  StepFrames(2);
  EXPECT_FALSE(follow->jumping());
  EXPECT_FALSE(unit->unitState()->jump());
  // The agent is where the link put it, not carried on along the arc.
  EXPECT_LT(unit->agent->transform()->position().y, 0.2f);
}

TEST_F(MoveSkillsTest, TheRamPushesItsAgentOnTheServerOnly) {
  BuildFloor();
  UseDocument();
  StillAI::handMoves = false;  // the client keeps the pose its activation gave it
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, {0.f, 0.f, 0.f});
  ASSERT_EQ(units.size(), 2u);
  StepFrames(2);
  const Vector3 direction{1.f, 0.f, 0.f};
  units[0]->unitAI()->SetOffsetDirection(direction);
  for (CountingUnit* unit : units) ASSERT_NE(Drive<UniUnit::RamMove>(*unit, {10.f, 0.f, 0.f}), nullptr);
  StepFrames(60);
  // A second of pushing at 4 m/s x 1.5.
  EXPECT_NEAR(units[0]->agent->nextPosition().x, 6.f, 0.3f);
  EXPECT_EQ(units[1]->unitState()->moveOffsetDirection(), direction);
  EXPECT_FALSE(units[1]->agent->enabled());
  EXPECT_LT(Flat(units[1]->agent->transform()->position(), Vector3(0.f)), 1e-4f);
  EXPECT_LT(Flat(units[1]->transform()->position(), Vector3(0.f)), 1e-4f);
}

TEST_F(MoveSkillsTest, AClientRunsTheSkillTheServerNamesAndShowsTheServersWalk) {
  BuildFloor();
  UseDocument();
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, {0.f, 0.f, 0.f});
  ASSERT_EQ(units.size(), 2u);
  StepFrames(2);
  CountingUnit* onServer = units[0];
  CountingUnit* onClient = units[1];
  ASSERT_NE(Drive<UniUnit::Follow>(*onServer, {12.f, 0.f, 6.f}), nullptr);
  onServer->unitState()->SetActiveMoveSkill("Follow");
  StepFrames(120);
  auto* follow = MoveOf<UniUnit::Follow>(*onClient);
  ASSERT_NE(follow, nullptr);
  EXPECT_TRUE(follow->activeNow);
  EXPECT_FALSE(MoveOf<UniUnit::Strafe>(*onClient)->activeNow);
  EXPECT_FALSE(onClient->agent->enabled());
  // The client's body and agent are where the server's are, give or take a frame or two.
  const Vector3 walked = onServer->transform()->position();
  EXPECT_GT(glm::length(walked), 5.f);
  EXPECT_LT(Flat(onClient->transform()->position(), walked), 0.3f);
  EXPECT_LT(Flat(onClient->agent->transform()->position(), onServer->agent->transform()->position()), 0.3f);
  EXPECT_NEAR(Heading(onClient->transform()->rotation()), Heading(onServer->transform()->rotation()), 3.f);
  EXPECT_LT(glm::distance(follow->GetAgentVelocity(), onServer->agent->velocity()), 0.5f);
}

TEST_F(MoveSkillsTest, AClientFollowsThePublishedPoseOnlyOnceItHasOne) {
  BuildFloor();
  UseDocument();
  StillAI::handMoves = false;
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  const Vector3 placed{3.f, 0.f, 4.f};
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, placed);
  ASSERT_EQ(units.size(), 2u);
  StepFrames(2);
  CountingUnit* onClient = units[1];
  auto* follow = Drive<UniUnit::Follow>(*onClient, {10.f, 0.f, 0.f});
  ASSERT_NE(follow, nullptr);
  StepFrames(30);
  EXPECT_EQ(onClient->transform()->position(), placed);
  EXPECT_FALSE(onClient->agent->enabled());

  // Handed a pose, the body is pulled towards it and the agent put there.
  const Vector3 published{6.f, 0.f, 4.f};
  follow->SetAgentPosition(published);
  follow->SetAgentRotation(engine::math::Euler(0.f, 90.f, 0.f));
  StepFrames(60);
  EXPECT_LT(glm::distance(onClient->transform()->position(), published), 0.01f);
  EXPECT_EQ(onClient->agent->transform()->position(), published);
  EXPECT_NEAR(Heading(onClient->transform()->rotation()), 90.f, 0.5f);
}

// The units animate: the scripts root has the main animator, whose controller holds the gait
// parameters and a jump state during which the unit may not move; the packs give walk (x1.5),
// ram (x0.8) and strafe (x1.2).
class MoveAnimationTest : public MoveSkillsTest {
 protected:
  std::shared_ptr<engine::AnimatorController> humanoid = engine::AnimatorController::FromJson(R"({
    "parameters": [
      {"name": "Walk", "type": "bool"}, {"name": "Run", "type": "bool"}, {"name": "Ram", "type": "bool"},
      {"name": "Strafe", "type": "bool"}, {"name": "MoveType", "type": "float"},
      {"name": "WalkSpeed", "type": "float"}, {"name": "RunSpeed", "type": "float"},
      {"name": "RamSpeed", "type": "float"}, {"name": "StrafeSpeed", "type": "float"},
      {"name": "Vertical", "type": "float"}, {"name": "Horizontal", "type": "float"},
      {"name": "Jump", "type": "bool"}, {"name": "JumpType", "type": "int"}],
    "clips": [{"name": "idle", "length": 1, "loop": true}, {"name": "jump", "length": 1}],
    "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
      {"name": "Idle", "clip": "idle", "transitions": [{"to": "Jump", "conditions": [{"parameter": "Jump", "mode": "if"}]}]},
      {"name": "Jump", "clip": "jump", "behaviours": ["JumpSMB"],
       "transitions": [{"to": "Idle", "conditions": [{"parameter": "Jump", "mode": "ifNot"}]}]}]}]
  })",
                                                                                              "humanoid_rig");
  UniUnit::UnitAnimationsPack walkPack{"walk_pack"};
  UniUnit::UnitAnimationsPack ramPack{"ram_pack"};
  UniUnit::UnitAnimationsPack strafePack{"strafe_pack"};
  UniUnit::UnitAnimationsPackList animationList;

  MoveAnimationTest() {
    UniUnit::AbstractSMB::RegisterAll();  // as the program does at start-up
    walkPack.speedMultiplier = 1.5f;
    ramPack.speedMultiplier = 0.8f;
    strafePack.speedMultiplier = 1.2f;
    animationList.humanoidAnimatorController = humanoid.get();
    for (UniUnit::UnitAnimationsPack* pack : {&walkPack, &ramPack, &strafePack}) {
      animationList.packsHumanoid.emplace_back(pack);
    }
    commonData->unitAnimationsPackList = &animationList;
    engine::GameObject* scripts = unitTemplate->GetComponent<CountingUnit>()->scriptRoot.get();
    scripts->GetComponent<UniUnit::UnitAnimationController>()->mainAnimator = scripts->AddComponent<engine::Animator>();
  }
  void UseAnimatedDocument() {
    Json document = unitframeworktest::UnitDocument(moveUnit + "_animated");
    document["nav"] = Nav();
    document["skills"] = Skills();
    document["anim"] = Json::parse(
        R"({"type": "HUMANOID", "may_fall": false,
            "packs": {"walk": "walk_pack", "ram": "ram_pack", "strafe": "strafe_pack"}})");
    ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    type->configUnitName = document["unit_name"];
  }
  static engine::Animator& AnimatorOf(CountingUnit& unit) { return *unit.animationController()->mainAnimator; }
};

TEST_F(MoveAnimationTest, TheJumpFlagPlaysTheJumpDuringWhichTheAgentIsHeld) {
  BuildFloor();
  UseAnimatedDocument();
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(Drive<UniUnit::Follow>(*unit, {20.f, 0.f, 0.f}), nullptr);
  StepFrames(30);
  ASSERT_GT(glm::length(unit->agent->velocity()), 1.f);

  // The networked flag reaches the animator through every movement skill, each frame.
  unit->unitState()->SetJump(true);
  StepFrames(5);
  EXPECT_TRUE(AnimatorOf(*unit).GetBool("Jump"));
  EXPECT_FALSE(unit->animationController()->canMove());
  EXPECT_TRUE(unit->agent->isStopped());
  const Vector3 held = unit->agent->nextPosition();
  StepFrames(60);
  EXPECT_LT(Flat(unit->agent->nextPosition(), held), 0.5f);

  unit->unitState()->SetJump(false);
  StepFrames(30);
  EXPECT_FALSE(AnimatorOf(*unit).GetBool("Jump"));
  EXPECT_FALSE(unit->agent->isStopped());
  EXPECT_GT(Flat(unit->agent->nextPosition(), held), 1.f);

  // With the main animator off, the flag leaves the animator alone.
  AnimatorOf(*unit).SetEnabled(false);
  unit->unitState()->SetJump(true);
  StepFrames(2);
  EXPECT_FALSE(AnimatorOf(*unit).GetBool("Jump"));
}

TEST_F(MoveAnimationTest, EachSkillDrivesItsGaitFromTheAgentsVelocity) {
  BuildFloor();
  UseAnimatedDocument();
  [[maybe_unused]] Peer server = StartServer();
  {
    CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
    ASSERT_NE(Drive<UniUnit::Follow>(*unit, {30.f, 0.f, 0.f}), nullptr);
    StepFrames(90);
    // At 3 m/s the smoothed speed is 0.3, at the walk's x1.5.
    EXPECT_TRUE(AnimatorOf(*unit).GetBool("Walk"));
    EXPECT_NEAR(AnimatorOf(*unit).GetFloat("WalkSpeed"), 0.45f, 0.03f);
    EXPECT_FALSE(AnimatorOf(*unit).GetBool("Strafe"));
    unit->KillUnit();
  }
  {
    // Aiming at a target 3 m to the north while it heads for a side point 12.7 m from it: it
    // moves sideways and a little backwards.
    CountingUnit* unit = SpawnPlaced({0.f, 0.f, -3.f});
    auto* strafe = Drive<UniUnit::Strafe>(*unit, {0.f, 0.f, 0.f}, true);
    ASSERT_NE(strafe, nullptr);
    Step(kFrame);
    enemy->transform()->SetPosition({0.f, 0.f, 0.1f});  // a target point off zero
    StepFrames(60);
    Vector3 local = unit->transform()->InverseTransformDirection(strafe->GetAgentVelocity());
    ASSERT_GT(std::abs(local.x), 1.f);
    ASSERT_LT(local.z, -0.2f);
    EXPECT_TRUE(AnimatorOf(*unit).GetBool("Strafe"));
    EXPECT_FLOAT_EQ(AnimatorOf(*unit).GetFloat("StrafeSpeed"), 1.2f);
    // Forward first, sideways second.
    EXPECT_LT(AnimatorOf(*unit).GetFloat("Vertical"), 0.f);
    EXPECT_GT(AnimatorOf(*unit).GetFloat("Horizontal") * local.x, 0.f);
    unit->KillUnit();
  }
  {
    CountingUnit* unit = SpawnPlaced({0.f, 0.f, 0.f});
    unit->unitAI()->SetOffsetDirection({1.f, 0.f, 0.f});
    ASSERT_NE(Drive<UniUnit::RamMove>(*unit, {30.f, 0.f, 0.f}), nullptr);
    StepFrames(30);
    EXPECT_TRUE(AnimatorOf(*unit).GetBool("Ram"));
    EXPECT_GE(AnimatorOf(*unit).GetFloat("RamSpeed"), 0.8f);
    EXPECT_FALSE(AnimatorOf(*unit).GetBool("Walk"));
  }
}

}  // namespace

namespace {

// The body's turn as the long way works it out each frame: both headings from the rotations, the
// shorter arc by dt x 10, the heading alone as the new rotation.
engine::Quaternion TurnedTheLongWay(const engine::Quaternion& body, const engine::Quaternion& towards, float dt) {
  float from = Heading(body);
  float delta = std::fmod(Heading(towards) - from, 360.f);
  if (delta < 0.f) delta += 360.f;
  if (delta > 180.f) delta -= 360.f;
  return engine::math::Euler(0.f, from + delta * std::clamp(dt * 10.f, 0.f, 1.f), 0.f);
}

struct TurnCase {
  const char* name;
  float from;  // the body's heading, degrees
  float to;    // the published agent's
  float dt;    // seconds a frame
};

void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }

class MoveTurn : public MoveSkillsTest, public ::testing::WithParamInterface<TurnCase> {};

// Frame by frame the body turns as the long way turns it, also when someone else turns the body or
// a new heading is published between two frames, and it stays put once it faces its way.
TEST_P(MoveTurn, FollowsTheShorterArcFrameByFrame) {
  const TurnCase& c = GetParam();
  BuildFloor();
  UseDocument();
  StillAI::handMoves = false;
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, {3.f, 0.f, 4.f});
  ASSERT_EQ(units.size(), 2u);
  StepFrames(2);
  CountingUnit* onClient = units[1];
  auto* follow = Drive<UniUnit::Follow>(*onClient, {10.f, 0.f, 0.f});
  ASSERT_NE(follow, nullptr);
  engine::Transform* body = onClient->transform();
  engine::Quaternion towards = engine::math::Euler(0.f, c.to, 0.f);
  follow->SetAgentRotation(towards);
  body->SetRotation(engine::math::Euler(0.f, c.from, 0.f));
  auto frames = [&](int count, const char* phase) {
    for (int frame = 0; frame < count; ++frame) {
      const engine::Quaternion expected = TurnedTheLongWay(body->rotation(), towards, c.dt);
      Step(c.dt);
      ASSERT_NEAR(std::abs(glm::dot(body->rotation(), expected)), 1.f, 1e-6f) << phase << " frame " << frame;
    }
  };
  frames(6, "turning");
  // Turned by someone else: the next frame turns from there.
  body->SetRotation(engine::math::Euler(0.f, c.from + 100.f, 0.f));
  frames(3, "turned from outside");
  // A new published heading.
  towards = engine::math::Euler(0.f, c.to - 70.f, 0.f);
  follow->SetAgentRotation(towards);
  frames(3, "new heading");
  // Long enough to face it; then the rotation holds still.
  StepFrames(200, c.dt);
  EXPECT_LT(std::abs(std::remainder(Heading(body->rotation()) - (c.to - 70.f), 360.f)), 1e-3f);
  const engine::Quaternion facing = body->rotation();
  const std::uint32_t version = body->worldPoseVersion();
  StepFrames(5, c.dt);
  EXPECT_EQ(body->rotation(), facing);
  EXPECT_EQ(body->worldPoseVersion(), version);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, MoveTurn,
    ::testing::Values(TurnCase{"QuarterRight", 0.f, 90.f, 1.f / 60.f}, TurnCase{"QuarterLeft", 0.f, -90.f, 1.f / 60.f},
                      TurnCase{"AcrossSouth", 170.f, -170.f, 1.f / 60.f},
                      TurnCase{"AcrossNorth", -10.f, 10.f, 1.f / 30.f}, TurnCase{"AboutTurn", 45.f, 224.f, 1.f / 10.f},
                      TurnCase{"WoundUp", 700.f, -400.f, 1.f / 10.f}, TurnCase{"AllAtOnce", 30.f, 150.f, 0.2f},
                      TurnCase{"Tiny", 12.f, 12.001f, 1.f / 60.f}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

}  // namespace
