// The bot's aim: which enemy it picks, how it steers, and a rig in a small scene that turns onto
// the nearest enemy it sees and fires only while on it; and its delivery errand on the test level.

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "match/AbstractArea.h"
#include "match/ArrowController3D.h"
#include "match/InTriggerController.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/nav/NavLevel.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "player/FirstPersonRig.h"
#include "player/PlayerInputController.h"
#include "rules/Arrangement.h"
#include "tests/support/EngineFixture.h"
#include "tools/botclient/BotAim.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitState.h"
#include "zombies/UnitState.h"

namespace {

using engine::Vector3;

TEST(BotAimNearest, PicksTheNearestPointInSight) {
  struct Case {
    const char* what;
    std::vector<Vector3> points;
    std::set<std::size_t> hidden;
    std::optional<std::size_t> expected;
  };
  const std::vector<Vector3> three = {{0.f, 0.f, 9.f}, {0.f, 0.f, 3.f}, {5.f, 0.f, 5.f}};
  const Case cases[] = {
      {"nearest wins, whatever the order", three, {}, 1},
      {"a hidden nearest gives way to the next", three, {1}, 2},
      {"only the farthest in sight", three, {1, 2}, 0},
      {"none in sight", three, {0, 1, 2}, std::nullopt},
      {"no enemies", {}, {}, std::nullopt},
      {"behind counts as near as ahead", {{0.f, 0.f, 4.f}, {0.f, 0.f, -2.f}}, {}, 1},
  };
  for (const Case& c : cases) {
    auto sight = [&](const Vector3&, const Vector3& point) {
      for (std::size_t i : c.hidden)
        if (c.points[i] == point) return false;
      return true;
    };
    EXPECT_EQ(BotAim::Nearest(Vector3(0.f), c.points, sight), c.expected) << c.what;
  }
}

TEST(BotAimSteer, TurnsTowardTheTargetAndIsOnTargetOnlyWithinItsWidth) {
  const float unit = 10.f;  // degrees a frame per unit of the channel
  struct Case {
    const char* what;
    Vector3 toward;
    float lookX, lookY;  // expected channels
    bool onTarget;
  };
  const float max = BotAim::kMaxTurnDegrees / unit;
  auto at = [](float yawDegrees, float pitchDegrees, float distance) {
    float yaw = yawDegrees * 3.14159265f / 180.f, pitch = pitchDegrees * 3.14159265f / 180.f;
    return Vector3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)) * distance;
  };
  const Case cases[] = {
      {"dead ahead", at(0.f, 0.f, 10.f), 0.f, 0.f, true},
      {"20 degrees right", at(20.f, 0.f, 10.f), 20.f * BotAim::kTurnShare / unit, 0.f, false},
      {"20 degrees left", at(-20.f, 0.f, 10.f), -20.f * BotAim::kTurnShare / unit, 0.f, false},
      {"10 degrees up", at(0.f, 10.f, 10.f), 0.f, 10.f * BotAim::kTurnShare / unit, false},
      {"10 degrees down", at(0.f, -10.f, 10.f), 0.f, -10.f * BotAim::kTurnShare / unit, false},
      {"right behind: the quickest turn, no faster", at(170.f, 0.f, 10.f), max, 0.f, false},
      {"across the back the short way", at(-170.f, 0.f, 10.f), -max, 0.f, false},
      {"2 degrees off, near: on its body", at(2.f, 0.f, 4.f), 2.f * BotAim::kTurnShare / unit, 0.f, true},
      {"2 degrees off, far: beside it", at(2.f, 0.f, 40.f), 2.f * BotAim::kTurnShare / unit, 0.f, false},
  };
  for (const Case& c : cases) {
    BotAim::Steer steer = BotAim::SteerToward({0.f, 0.f, 1.f}, c.toward, unit);
    EXPECT_NEAR(steer.look.x, c.lookX, 1e-3f) << c.what;
    EXPECT_NEAR(steer.look.y, c.lookY, 1e-3f) << c.what;
    EXPECT_EQ(steer.onTarget, c.onTarget) << c.what;
  }
  // Nothing to steer by: no turn, no fire.
  for (auto [forward, toward, perUnit] :
       {std::tuple{Vector3(0.f, 0.f, 1.f), Vector3(0.f), unit}, std::tuple{Vector3(0.f), Vector3(0.f, 0.f, 5.f), unit},
        std::tuple{Vector3(0.f, 0.f, 1.f), Vector3(3.f, 0.f, 5.f), 0.f}}) {
    BotAim::Steer steer = BotAim::SteerToward(forward, toward, perUnit);
    EXPECT_EQ(steer.look, engine::Vector2(0.f));
    EXPECT_FALSE(steer.onTarget);
  }
}

TEST(BotAimWalk, AimsAtTheFirstCornerNotYetReached) {
  struct Case {
    const char* what;
    std::vector<Vector3> corners;
    std::optional<Vector3> expected;
  };
  const Vector3 feet(0.f, 0.f, 0.f);
  const Case cases[] = {
      {"the start under the feet is passed over", {{0.f, 0.f, 0.f}, {0.f, 0.f, 5.f}}, Vector3(0.f, 0.f, 5.f)},
      {"a corner within reach is passed over", {{0.3f, 0.f, 0.3f}, {4.f, 0.f, 4.f}}, Vector3(4.f, 0.f, 4.f)},
      {"height does not count: a corner above the feet is reached", {{0.f, 3.f, 0.2f}}, std::nullopt},
      {"just beyond reach",
       {{0.f, 0.f, BotAim::kCornerReach + 0.05f}},
       Vector3(0.f, 0.f, BotAim::kCornerReach + 0.05f)},
      {"every corner reached", {{0.f, 0.f, 0.f}, {0.2f, 0.f, 0.f}}, std::nullopt},
      {"no path", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BotAim::NextCorner(feet, c.corners), c.expected) << c.what;
}

// A rig on a floor with the aim beside its input source (mouse and keyboard, as the bot's), and
// enemy states around it. Frames of 1/60 s.
class BotAimScene : public testsupport::EngineTest {
 protected:
  // On a floor of its own, or on a level's geometry and navigation meshes.
  explicit BotAimScene(const char* levelPath = nullptr, const Vector3& feet = Vector3(0.f)) {
    engine::Input::Scripted().Clear();
    engine::Time::SetFixedDeltaTime(0.02f);
    input = engine::GameObject::Create("Input")->AddComponent<PlayerInputController>();
    input->UseMobileInput = false;
    if (levelPath == nullptr) {
      Box("Floor", {0.f, -0.5f, 0.f}, {60.f, 1.f, 60.f});
    } else {
      engine::Application::SetDataPath(TARNBY_ASSETS);
      level = engine::LoadLevel(levelPath).has_value();
    }
    _template = FirstPersonRig::CreateTemplate();
    rig = engine::Instantiate(_template, feet + Vector3(0.f, FirstPersonRig::kHeight * 0.5f + 0.08f, 0.f),
                              engine::math::Identity());
    StepFrames(30);  // it settles on the floor
    aim = input->gameObject()->AddComponent<BotAim>();
  }
  ~BotAimScene() override {
    engine::Input::Scripted().Clear();
    engine::DestroyImmediate(_template);
  }

  static engine::GameObject* Box(const std::string& name, const Vector3& center, const Vector3& size) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(center);
    go->AddComponent<engine::BoxCollider>()->SetSize(size);
    return go;
  }
  // A new rig standing at `feet`.
  void PlaceRig(const Vector3& feet) {
    engine::DestroyImmediate(rig);
    rig = engine::Instantiate(_template, feet + Vector3(0.f, FirstPersonRig::kHeight * 0.5f + 0.08f, 0.f),
                              engine::math::Identity());
  }
  void Run(float seconds) { StepFrames(static_cast<int>(seconds * 60.f + 0.5f)); }

  UnitState* Enemy(const std::string& name, const Vector3& feet,
                   Damageable::UnitSide side = Damageable::UnitSide::Zombies) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(feet);
    auto* hp = go->AddComponent<UnitHitpoints>();
    hp->MaxArmor = hp->CurrentArmor = 0.f;
    go->AddComponent<Damageable>()->Side = side;
    return go->AddComponent<UnitState>();
  }
  static void Kill(UnitState* enemy) {
    auto* hp = enemy->GetComponent<UnitHitpoints>();
    hp->HP.Health = 0;
    hp->OnHPChanged.Invoke(hp->HP);
  }
  engine::GameObject* Wall(const Vector3& center) { return Box("Wall", center, {4.f, 4.f, 0.5f}); }

  // The angle between the view and the enemy's chest, in degrees.
  float OffAim(const UnitState* enemy) const {
    engine::Transform* camera = FirstPersonRig::Camera(*rig);
    Vector3 chest = enemy->AgentPosition() + Vector3(0.f, BotAim::kChestHeight, 0.f);
    return engine::math::Angle(camera->forward(), chest - camera->position());
  }
  bool TriggerHeld() const { return engine::Input::Scripted().IsKeyHeld(engine::KeyCode::Mouse0); }

  PlayerInputController* input = nullptr;
  engine::GameObject* rig = nullptr;
  BotAim* aim = nullptr;
  bool level = false;

 private:
  engine::GameObject* _template = nullptr;
};

// A component unit that has assembled (its parts play no role in the aim).
class AssembledUnit : public UniUnit::Unit {
 public:
  bool Initialized() const override { return true; }
};

// Component units are enemies too, but only while in play: a parked one is no target.
TEST_F(BotAimScene, AimsAtAComponentUnitInPlayAndLetsGoWhenItIsParked) {
  engine::GameObject* go = engine::GameObject::Create("component");
  go->transform()->SetPosition({10.f, 0.f, -6.f});
  auto* state = go->AddComponent<UniUnit::UnitState>();
  auto* unit = go->AddComponent<AssembledUnit>();
  state->SetActive(true);
  StepFrames(3);
  EXPECT_EQ(aim->target(), unit);
  EXPECT_EQ(aim->known(), 1);
  Run(2.f);
  EXPECT_TRUE(TriggerHeld());

  state->SetActive(false);
  Step();
  Step();
  EXPECT_EQ(aim->target(), nullptr);
  EXPECT_EQ(aim->known(), 0);
  EXPECT_FALSE(TriggerHeld());
}

TEST_F(BotAimScene, TurnsOntoTheNearestEnemyInSightAndFiresOnlyOnceOnIt) {
  // Nearest: dead. Then an ally, in the open. Next: behind a wall. Then one far to the right and
  // behind, in the open.
  Kill(Enemy("dead", {0.f, 0.f, 3.f}));
  Enemy("ally", {2.f, 0.f, 3.f}, Damageable::UnitSide::Peoples);
  UnitState* hidden = Enemy("hidden", {-4.f, 0.f, 5.f});
  engine::GameObject* wall = Wall({-2.f, 2.f, 2.5f});
  wall->transform()->SetRotation(engine::math::Euler(0.f, -38.f, 0.f));
  UnitState* open = Enemy("open", {10.f, 0.f, -6.f});

  StepFrames(3);  // the states take their pose in their first frames
  EXPECT_EQ(aim->target(), open);
  EXPECT_FALSE(TriggerHeld()) << "fires before it faces the enemy";
  ASSERT_GT(OffAim(open), 90.f);
  Run(2.f);
  EXPECT_EQ(aim->target(), open);
  EXPECT_LT(OffAim(open), 2.f);
  EXPECT_TRUE(aim->firing());
  EXPECT_TRUE(TriggerHeld());
  EXPECT_TRUE(input->Shoot()) << "the player input does not read the held trigger";

  // It dies: the trigger is let go and the aim moves to what is left in sight (nothing).
  Kill(open);
  Step();
  Step();
  EXPECT_EQ(aim->target(), nullptr);
  EXPECT_FALSE(TriggerHeld());

  // The wall goes: the hidden one is the nearest in sight now.
  engine::DestroyImmediate(wall);
  Run(2.f);
  EXPECT_EQ(aim->target(), hidden);
  EXPECT_LT(OffAim(hidden), 2.f);
  EXPECT_TRUE(TriggerHeld());
}

TEST_F(BotAimScene, FollowsAMovingEnemyAndPitchesToOneAbove) {
  UnitState* walker = Enemy("walker", {-6.f, 0.f, 8.f});
  Run(1.5f);
  ASSERT_LT(OffAim(walker), 2.f);
  // It walks across; the aim stays on it, frame after frame, up to a few degrees of lag.
  float worst = 0.f;
  for (int i = 0; i < 120; ++i) {
    walker->SetAgentPosition(walker->AgentPosition() + Vector3(0.1f, 0.f, 0.f));
    Step();
    if (i > 30) worst = std::max(worst, OffAim(walker));
  }
  EXPECT_LT(worst, BotAim::kMaxAimDegrees);
  EXPECT_TRUE(TriggerHeld());

  // One on a ledge close by: the head pitches up to it.
  Kill(walker);
  UnitState* high = Enemy("high", {0.f, 4.f, 3.f});
  Run(2.f);
  EXPECT_EQ(aim->target(), high);
  EXPECT_LT(OffAim(high), 2.f);
}

// The test level instead of the floor: the yard and the depot behind a dividing wall, crossed
// by a ramp and bridge at its east side. The rig stands at the yard's start.
class BotAimLevel : public BotAimScene {
 protected:
  BotAimLevel() : BotAimScene("levels/testlevel", {0.f, 0.f, -17.f}) {}
};

TEST_F(BotAimLevel, AnEnemyBehindTheWallIsWalkedToTheWayRoundUntilItIsInSight) {
  ASSERT_TRUE(level) << "the test level did not load";
  UnitState* depot = Enemy("depot", {0.f, 0.f, 12.f});
  StepFrames(3);
  ASSERT_EQ(aim->target(), nullptr) << "the wall should hide it";
  EXPECT_TRUE(aim->walking());
  EXPECT_FALSE(TriggerHeld());
  for (int second = 0; second < 40 && aim->target() == nullptr; ++second) Run(1.f);
  // The way round is the ramp up to the bridge, at the east side: the enemy shows above it.
  const Vector3 at = rig->transform()->position();
  ASSERT_EQ(aim->target(), depot) << "it never came into sight; the rig is at " << at.x << " " << at.z;
  EXPECT_GT(at.x, 4.f) << "it did not go the way round";
  EXPECT_GT(at.z, -8.f) << "it did not go the way round";
  EXPECT_FALSE(aim->walking()) << "it walks on with the enemy in sight";
  Step();
  EXPECT_EQ(engine::Input::GetAxisRaw("Vertical"), 0.f);
  Run(2.f);
  EXPECT_TRUE(TriggerHeld());

  // Dead, there is nothing left to walk to.
  Kill(depot);
  Step();
  Step();
  EXPECT_FALSE(aim->walking());
  EXPECT_EQ(engine::Input::GetAxisRaw("Vertical"), 0.f);
}

TEST_F(BotAimScene, BacksOffAnEnemyUnderItsFeetUntilTheViewReachesIt) {
  // It pushed in and the rig stepped onto its body: right under the view, beyond its lowest pitch.
  UnitState* under = Enemy("under", {5.f, 0.f, 0.f});
  engine::GameObject* body = Box("Body", {5.f, 0.9f, 0.f}, {0.8f, 1.8f, 0.8f});
  body->SetLayer(engine::Layers::kZombies);
  PlaceRig({5.f, 1.8f, 0.f});
  StepFrames(4);  // the state takes its pose in its first frames
  ASSERT_EQ(aim->target(), under);
  EXPECT_TRUE(aim->walking()) << "it does not back off";
  EXPECT_FALSE(TriggerHeld());
  Run(4.f);
  EXPECT_LT(rig->transform()->position().y, 1.5f) << "it is still on the enemy";
  EXPECT_EQ(aim->target(), under);
  EXPECT_LT(OffAim(under), 2.f);
  EXPECT_TRUE(TriggerHeld());
  EXPECT_FALSE(aim->walking()) << "it backs on with the enemy in reach";
}

// The same in the test level's corner where the bot starts, where backing off runs into the
// west wall: the enemies crowded its body there while it lay dead.
TEST_F(BotAimLevel, GetsOffAnEnemyUnderItsFeetInACornerWhereItCannotBackOff) {
  ASSERT_TRUE(level) << "the test level did not load";
  const Vector3 feet(-11.1f, 0.f, -19.3f);
  UnitState* under = Enemy("under", feet);
  engine::GameObject* body = Box("Body", feet + Vector3(0.f, 0.9f, 0.f), {0.8f, 1.8f, 0.8f});
  body->SetLayer(engine::Layers::kZombies);
  PlaceRig({-11.5f, 1.8f, -19.5f});
  StepFrames(4);
  ASSERT_EQ(aim->target(), under);
  EXPECT_TRUE(aim->walking()) << "it does not back off";
  Run(6.f);
  EXPECT_LT(rig->transform()->position().y, 1.5f) << "it is still on the enemy";
  EXPECT_LT(OffAim(under), 2.f);
  EXPECT_TRUE(TriggerHeld());
  EXPECT_FALSE(aim->walking());
}

TEST_F(BotAimScene, WithoutARigItHoldsNothing) {
  engine::DestroyImmediate(rig);
  Enemy("open", {0.f, 0.f, 5.f});
  Run(0.5f);
  EXPECT_EQ(aim->target(), nullptr);
  EXPECT_FALSE(TriggerHeld());
}

}  // namespace

// The delivery errand on the test level: a loading area behind the yard's cover, an unloading
// area near the yard's east wall, and the rig at the yard's start. The server's side is played
// by the test: it hears the area requests the rig's trigger controller sends and sets the
// carried count as the server's item changes would.
class BotErrandLevel : public BotAimLevel {
 protected:
  static constexpr Vector3 kLoading{-3.f, 0.f, -5.f};
  static constexpr Vector3 kUnloading{8.f, 0.f, -14.f};

  BotErrandLevel() {
    _send = AbstractArea::SendActionInArea;
    AbstractArea::SendActionInArea = [](AbstractArea& area) { requests.push_back(&area); };
    requests.clear();
    aim->errand().Say = [this](const std::string& line) { said.push_back(line); };
    // What the match's player rig brings (MatchServerScene::PlayerTemplate).
    rig->AddComponent<InTriggerController>();
    Carry(0);
  }
  ~BotErrandLevel() override {
    AbstractArea::SendActionInArea = _send;
    requests.clear();
  }

  template <class Area>
  static Area* AddArea(const char* name, const Vector3& at, bool enabled = true) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* area = go->AddComponent<Area>();
    area->SetEnabled(enabled);
    return area;
  }
  static void SetRules(Arrangement::Goal goal) {
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->Goal = goal;
    rules->MaxTakenItems = goal == Arrangement::Goal::DeliveredObjects ? 1 : INT_MAX;
    rules->AutoTakeItems = true;
    PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
  }
  static void Carry(int items) {
    PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.SetValue(items);
  }
  // Runs until the rig has asked `area` for its action, at most `seconds`.
  bool RunUntilAsked(const AbstractArea* area, float seconds) {
    for (int frame = 0; frame < static_cast<int>(seconds * 60.f); ++frame) {
      if (std::find(requests.begin(), requests.end(), area) != requests.end()) return true;
      Step();
    }
    return false;
  }
  std::string Where() const {
    const Vector3 at = rig->transform()->position();
    return "the rig is at " + std::to_string(at.x) + " " + std::to_string(at.z) + "; " + aim->Status();
  }
  float FlatDistanceTo(const Vector3& point) const {
    const Vector3 at = rig->transform()->position();
    return std::hypot(at.x - point.x, at.z - point.z);
  }

  static inline std::vector<AbstractArea*> requests;
  std::vector<std::string> said;

 private:
  void (*_send)(AbstractArea&) = nullptr;
};

TEST_F(BotErrandLevel, CarriesACrateFromTheLoadingAreaToTheUnloadingAreaAndBack) {
  ASSERT_TRUE(level) << "the test level did not load";
  auto* loading = AddArea<SupplyLoadingArea>("Loading", kLoading);
  auto* unloading = AddArea<SupplyUnloadingArea>("Unloading", kUnloading);
  SetRules(Arrangement::Goal::DeliveredObjects);
  Step();
  EXPECT_TRUE(aim->onErrand());
  EXPECT_TRUE(aim->walking());
  ASSERT_NE(rig->GetComponent<InTriggerController>(), nullptr) << "nothing would ask the area for its action";

  // Round the cover to the loading area, where it stands until the area acts.
  ASSERT_TRUE(RunUntilAsked(loading, 30.f)) << Where();
  EXPECT_TRUE(std::find(requests.begin(), requests.end(), unloading) == requests.end());
  Run(1.f);
  EXPECT_LT(FlatDistanceTo(kLoading), loading->Radius * BotErrand::kStandShare + 0.3f) << Where();
  EXPECT_FALSE(aim->walking()) << Where();
  EXPECT_EQ(engine::Input::GetAxisRaw("Vertical"), 0.f);
  EXPECT_NE(aim->Status().find("standing in the loading area"), std::string::npos) << aim->Status();
  EXPECT_TRUE(said.empty()) << "nothing was taken yet";

  // The server hands it a crate: off to the unloading area.
  requests.clear();
  Carry(1);
  Step();
  ASSERT_EQ(said, std::vector<std::string>{"took a crate"});
  EXPECT_TRUE(aim->walking());
  ASSERT_TRUE(RunUntilAsked(unloading, 30.f)) << Where();
  EXPECT_TRUE(std::find(requests.begin(), requests.end(), loading) == requests.end())
      << "it asked the loading area for a second crate";
  Run(1.f);
  EXPECT_FALSE(aim->walking()) << Where();

  // Delivered: back to the loading area for the next.
  requests.clear();
  Carry(0);
  Step();
  EXPECT_EQ(said.back(), "delivered a crate");
  EXPECT_TRUE(aim->walking());
  ASSERT_TRUE(RunUntilAsked(loading, 30.f)) << Where();

  // Crates lost away from the unloading area are no delivery.
  Carry(2);
  Step();
  Carry(0);
  Step();
  EXPECT_EQ(said, (std::vector<std::string>{"took a crate", "delivered a crate", "took 2 crates", "dropped 2 crates"}));
}

// Where the errand goes, or that there is none, by the match's rules and what the scene has.
TEST_F(BotErrandLevel, GoesWhereTheArrowsChoicePointsOnlyInADeliveryMatch) {
  ASSERT_TRUE(level) << "the test level did not load";
  struct Case {
    const char* what;
    Arrangement::Goal goal;
    bool sceneArrow;     // the level has its own arrow, already pointing
    bool disabledFirst;  // a disabled loading area comes first
    int carried;
    bool errand;
    Vector3 goesTo;
  };
  const Case cases[] = {
      {"carrying nothing: the loading area", Arrangement::Goal::DeliveredObjects, false, false, 0, true, kLoading},
      {"carrying a crate from the start: the unloading area", Arrangement::Goal::DeliveredObjects, false, false, 1,
       true, kUnloading},
      {"a disabled loading area is passed over", Arrangement::Goal::DeliveredObjects, false, true, 0, true, kLoading},
      {"the level's own arrow, its rules not heard yet", Arrangement::Goal::KillAll, true, false, 1, true, kUnloading},
      {"another goal: no errand", Arrangement::Goal::KillAll, false, false, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<engine::GameObject*> made;
    if (c.disabledFirst) made.push_back(AddArea<SupplyLoadingArea>("Off", {6.f, 0.f, -6.f}, false)->gameObject());
    made.push_back(AddArea<SupplyLoadingArea>("Loading", kLoading)->gameObject());
    made.push_back(AddArea<SupplyUnloadingArea>("Unloading", kUnloading)->gameObject());
    Carry(c.carried);
    if (c.sceneArrow) {
      auto* arrow = engine::GameObject::Create("Arrow")->AddComponent<ArrowController3D>();
      arrow->Show(made.back());
      made.push_back(arrow->gameObject());
    }
    SetRules(c.goal);
    PlaceRig({0.f, 0.f, -17.f});
    StepFrames(3);
    const Vector3 start = rig->transform()->position();
    Run(3.f);
    EXPECT_EQ(aim->onErrand(), c.errand) << Where();
    if (c.errand) {
      const float before = std::hypot(start.x - c.goesTo.x, start.z - c.goesTo.z);
      EXPECT_LT(FlatDistanceTo(c.goesTo), before - 2.f) << "it does not go there; " << Where();
    } else {
      EXPECT_FALSE(aim->walking()) << "no enemy and no errand: it stands";
    }
    for (engine::GameObject* go : made) engine::DestroyImmediate(go);
    for (auto* own : engine::FindObjectsOfType<ArrowController3D>()) engine::DestroyImmediate(own->gameObject());
    StepFrames(2);
  }
}

TEST_F(BotErrandLevel, AnEnemyInSightIsFoughtBeforeTheErrand) {
  ASSERT_TRUE(level) << "the test level did not load";
  auto* loading = AddArea<SupplyLoadingArea>("Loading", kLoading);
  AddArea<SupplyUnloadingArea>("Unloading", kUnloading);
  SetRules(Arrangement::Goal::DeliveredObjects);
  UnitState* enemy = Enemy("open", {6.f, 0.f, -12.f});
  Run(2.f);
  EXPECT_EQ(aim->target(), enemy);
  EXPECT_FALSE(aim->onErrand());
  EXPECT_FALSE(aim->walking()) << "it walks on with an enemy in sight";
  EXPECT_TRUE(TriggerHeld());
  EXPECT_TRUE(requests.empty());

  Kill(enemy);
  ASSERT_TRUE(RunUntilAsked(loading, 30.f)) << "the errand did not go on after the fight; " << Where();
}
