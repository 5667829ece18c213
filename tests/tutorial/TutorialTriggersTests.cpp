// The tutorial trigger kinds, added by name as scene content adds them: each polled kind checks
// on its own clock (real time goes on during the tutorial pause, game time does not) and at its
// own period; the event kinds fire only for events raised once their step is current; the mob
// sight rules of the screen box and the crosshair ray.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundations/AtackWavesEvents.h"
#include "foundations/MatchSelection.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesManager.h"
#include "match/EnterHeadquartersTrigger.h"
#include "match/InTriggerController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderMesh.h"
#include "player/FirstPersonState.h"
#include "player/IPersonObserver.h"
#include "player/PlayerInputController.h"
#include "rules/Arrangement.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialTriggers.h"
#include "tutorial/TutorialTriggersRegistration.h"
#include "ui/MatchHudWidgets.h"
#include "units/framework/Unit.h"

namespace {

using tutorial::AbstractTrigger;
using Triggers = tutorial::StepPartKinds<AbstractTrigger>;

// Base of the trigger tests. The kinds are registered by name before Make can add one. The pause,
// the wave index, the match selection and the kind tables outlive a single test, so the destructor
// puts them back for the next one.
class TriggerTest : public tutorialtest::TutorialTest {
 protected:
  // The chosen mode and the lobby flag start empty and off, so the kinds that watch them start
  // from a known state.
  TriggerTest() {
    tutorial::RegisterTriggerAndListenerKinds();
    MatchSelection::CurrentGamemode.clear();
    MatchSelection::LobbyIsActive = false;
  }
  ~TriggerTest() override {
    // A test may end during the tutorial pause; without this the next one would start with game
    // time standing still.
    TutorialAPI::Instance()->SetPause(false);
    TutorialAPI::Instance()->SetCurrentWaveIndex(0);
    MatchSelection::CurrentGamemode.clear();
    MatchSelection::LobbyIsActive = false;
    Triggers::Clear();
    tutorial::StepPartKinds<tutorial::AbstractEventListener>::Clear();
  }

 public:
  // A trigger of the kind on an object of its own, as a step holds it.
  template <class Kind = AbstractTrigger>
  Kind* Make(const std::string& kind) {
    // Add returns the base type, and the cast checks that the name produced the wanted kind. The
    // expectations do not stop the helper, so on failure it returns null, and callers that assert
    // on the result end there.
    AbstractTrigger* trigger = Triggers::Add(*engine::GameObject::Create(kind), kind);
    EXPECT_NE(trigger, nullptr) << kind;
    auto* typed = dynamic_cast<Kind*>(trigger);
    EXPECT_NE(typed, nullptr) << kind;
    return typed;
  }

  // The main camera at (0, 0, -10), looking along +z.
  static void MakeCamera() {
    // An object at the origin is 10 units ahead of this camera, and one at z = 15 is 25 units
    // ahead. The distances in the sight cases below rest on this.
    auto* object = engine::GameObject::Create("Main Camera");
    object->SetTag("MainCamera");
    object->transform()->SetPosition({0.f, 0.f, -10.f});
    object->AddComponent<engine::Camera>();
  }
  // A drawn unit cube with a collider at `position`.
  static engine::GameObject* Cube(const std::string& name, engine::Vector3 position,
                                  engine::Transform* parent = nullptr) {
    // Without a parent the cube stands on its own; with one it becomes a part of the marked mob.
    auto* object = parent != nullptr ? engine::GameObject::Create(name, parent) : engine::GameObject::Create(name);
    object->transform()->SetPosition(position);
    auto mesh = std::make_shared<engine::RenderMesh>("cube");
    std::vector<engine::Vector3> corners;
    // The three low bits of c choose the sign on x, y and z. For example c = 5, binary 101, gives
    // (0.5, -0.5, 0.5), and the eight values give the eight corners.
    for (int c = 0; c < 8; ++c)
      corners.emplace_back((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f);
    mesh->SetVertices(corners);
    object->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
    // The sight check needs both parts: the renderer supplies the box that is placed on the
    // screen, and the collider is what the crosshair ray can hit.
    object->AddComponent<engine::MeshRenderer>();
    object->AddComponent<engine::BoxCollider>();
    return object;
  }
  // Gives the object the name id by which the triggers look for it; the object's own name plays no
  // part in that.
  static tutorial::MeshObject* Mark(engine::GameObject* object, const std::string& nameId) {
    auto* marker = object->AddComponent<tutorial::MeshObject>();
    marker->nameId = nameId;
    return marker;
  }
};

// ---- Polled kinds: the clock and the period.

enum class Clock { Real, Game };

// One polled kind with its clock, its period and the two steps that bring its condition about. The
// condition is split in two so that a test can let checks pass before it holds.
struct PolledCase {
  std::string name;
  std::string kind;
  // Real keeps checking during the tutorial pause, Game does not.
  Clock clock;
  // Seconds between two checks; 0 means a check every frame.
  float period;
  // Names what the trigger watches; the condition does not hold yet.
  std::function<void(AbstractTrigger&, TriggerTest&)> prepare;
  // Makes the condition hold.
  std::function<void(AbstractTrigger&, TriggerTest&)> fulfil;
};

// Runs each row of the case table through the three tests below. The case functions are no members
// of the fixture, so what they call on it has to be public.
class PolledTriggerKinds : public TriggerTest, public ::testing::WithParamInterface<PolledCase> {
 protected:
  void Prepare(AbstractTrigger& trigger) {
    // Calling an empty std::function throws, so a row without a prepare step is let through here.
    if (GetParam().prepare) GetParam().prepare(trigger, *this);
  }

 public:
  // Opens the fixture's MakeRunner to the case functions, which receive the test only as a
  // TriggerTest.
  tutorial::TutorialManager* Runner() { return MakeRunner(); }
};

// For kinds whose condition does not hold in a fresh scene and which need no name to watch.
void Nothing(AbstractTrigger&, TriggerTest&) {}

// The rows are built before a test's scene exists, so they hold functions that run inside the test
// instead of finished objects. NoUnitsAlive changes its target instead of the scene: -1 is a count
// that no number of units can meet, and 0 fits the empty scene.
std::vector<PolledCase> PolledCases() {
  return {
      {"CanvasMarkerEnabled", "CanvasObjectActiveTrigger", Clock::Game, 0.f,
       [](AbstractTrigger& t, TriggerTest&) {
         // The cast to a reference throws if the name was registered for another kind, so a wrong
         // row fails here instead of writing into the wrong object.
         dynamic_cast<tutorial::CanvasObjectActiveTrigger&>(t).objectNameId = "Play";
       },
       [](AbstractTrigger&, TriggerTest&) {
         engine::GameObject::Create("button")->AddComponent<tutorial::CanvasObject>()->nameId = "Play";
       }},
      {"MeshMarkerEnabled", "MeshObjectActiveTrigger", Clock::Game, 0.f,
       [](AbstractTrigger& t, TriggerTest&) {
         dynamic_cast<tutorial::MeshObjectActiveTrigger&>(t).objectNameId = "Truck";
       },
       [](AbstractTrigger&, TriggerTest&) {
         engine::GameObject::Create("truck")->AddComponent<tutorial::MeshObject>()->nameId = "Truck";
       }},
      {"MobInSight", "MobSeeTrigger", Clock::Game, 0.5f,
       [](AbstractTrigger& t, TriggerTest&) {
         dynamic_cast<tutorial::MobSeeTrigger&>(t).objectNameId = "Zombie";
         // The camera stands ready before the first checks, so only the missing mob keeps the
         // trigger from firing.
         TriggerTest::MakeCamera();
       },
       [](AbstractTrigger&, TriggerTest&) {
         // At the origin the cube is centred on the screen, on the crosshair ray and 10 units
         // away.
         TriggerTest::Mark(TriggerTest::Cube("zombie", {0.f, 0.f, 0.f}), "Zombie");
       }},
      {"NoUnitsAlive", "ZombiesCountTrigger", Clock::Game, 0.f,
       [](AbstractTrigger& t, TriggerTest&) { dynamic_cast<tutorial::ZombiesCountTrigger&>(t).targetCount = -1; },
       [](AbstractTrigger& t, TriggerTest&) { dynamic_cast<tutorial::ZombiesCountTrigger&>(t).targetCount = 0; }},
      {"GameModeChosen", "CheckGameModeTrigger", Clock::Real, 0.5f,
       [](AbstractTrigger& t, TriggerTest&) {
         dynamic_cast<tutorial::CheckGameModeTrigger&>(t).targetGameMode = "Boss";
       },
       [](AbstractTrigger&, TriggerTest&) { MatchSelection::CurrentGamemode = "Boss"; }},
      {"FreeStatusStillOwned", "FreeStatusNotActivatedTrigger", Clock::Real, 0.5f,
       [](AbstractTrigger& t, TriggerTest&) {
         dynamic_cast<tutorial::FreeStatusNotActivatedTrigger&>(t).freeStatusContainerId =
             TutorialAPI::kFreeStatusContainer;
         // The container may already be owned, and then the condition would hold too early;
         // clearing the set makes sure it does not.
         PlayerDataController::Instanse()->TutorialContainers.MutableValue().Clear();
       },
       [](AbstractTrigger&, TriggerTest&) {
         PlayerDataController::Instanse()->TutorialContainers.MutableValue().Add(TutorialAPI::kFreeStatusContainer);
       }},
      {"PlayerControlsEnabled", "PlayerControlsEnabledTrigger", Clock::Real, 0.5f, Nothing,
       [](AbstractTrigger&, TriggerTest&) {
         engine::GameObject::Create("player")->AddComponent<PlayerInputController>();
       }},
      {"PlayerReachedLevel", "PlayerReachLevelTrigger", Clock::Real, 0.5f,
       [](AbstractTrigger& t, TriggerTest&) {
         dynamic_cast<tutorial::PlayerReachLevelTrigger&>(t).targetLevel = 3;
         // One level below the target, so that raising it by one in the next step is what makes
         // the condition hold.
         PlayerDataController::Instanse()->ExperienceData.SetValue(RPGController::ExperienceData{.level = 2});
       },
       [](AbstractTrigger&, TriggerTest&) {
         PlayerDataController::Instanse()->ExperienceData.SetValue(RPGController::ExperienceData{.level = 3});
       }},
      {"StepKeySaved", "StepCheckTrigger", Clock::Real, 0.5f,
       [](AbstractTrigger& t, TriggerTest& test) {
         dynamic_cast<tutorial::StepCheckTrigger&>(t).stepNameId = "Step3";
         // This kind does nothing without a runner, so the runner belongs to the preparation and
         // the saved key alone makes the condition hold. The cast is valid because this table is
         // used only by PolledTriggerKinds.
         static_cast<PolledTriggerKinds&>(test).Runner();
       },
       [](AbstractTrigger&, TriggerTest&) {
         PlayerDataController::Instanse()->TutorialMainState.MutableValue().Add("Step3");
       }},
      {"TutorialRunning", "TutorialActiveTrigger", Clock::Real, 0.5f, Nothing,
       [](AbstractTrigger&, TriggerTest& test) { static_cast<PolledTriggerKinds&>(test).Runner(); }},
      // The every-frame kinds look every frame, the pause's included.
      {"LobbyClosed", "LobbyLoadedTrigger", Clock::Real, 0.f,
       [](AbstractTrigger&, TriggerTest&) { MatchSelection::LobbyIsActive = true; },
       [](AbstractTrigger&, TriggerTest&) { MatchSelection::LobbyIsActive = false; }},
      {"OneMedkit", "MedkitCountTrigger", Clock::Real, 0.f,
       [](AbstractTrigger&, TriggerTest&) { PlayerIndicatorsController::Instance()->MedkitsCountChanged.SetValue(2); },
       [](AbstractTrigger&, TriggerTest&) { PlayerIndicatorsController::Instance()->MedkitsCountChanged.SetValue(1); }},
      {"WaveIndexReached", "WaveActiveTrigger", Clock::Real, 0.f,
       [](AbstractTrigger& t, TriggerTest&) { dynamic_cast<tutorial::WaveActiveTrigger&>(t).targetWaveIndex = 2; },
       [](AbstractTrigger&, TriggerTest&) { TutorialAPI::Instance()->SetCurrentWaveIndex(2); }},
  };
}

// The kind checks on its clock: a real-time kind during the tutorial pause, a game-time kind
// while the game runs; it fires at its first check after the condition holds, not before.
TEST_P(PolledTriggerKinds, FiresAtTheFirstCheckOnItsClockAfterTheConditionHolds) {
  // The trigger is activated first and the condition comes later, so both sides of the period
  // show: no fire in the frame right after the change, and a fire once the period has passed.
  const PolledCase& c = GetParam();
  AbstractTrigger* trigger = Make(c.kind);
  ASSERT_NE(trigger, nullptr);
  Prepare(*trigger);
  trigger->Activate();
  // Real-time kinds run the whole test paused, which shows that they do not lean on game time.
  if (c.clock == Clock::Real) TutorialAPI::Instance()->SetPause(true);
  StepFrames(2, 0.1f);  // the first checks, condition not yet held
  ASSERT_FALSE(trigger->triggered);

  c.fulfil(*trigger, *this);
  // The period runs from the last check: at most one period later it has checked again.
  if (c.period > 0.f) {
    Step(0.1f);
    EXPECT_FALSE(trigger->triggered) << "checked before its period ran out";
  }
  // One frame more than the period holds. For 0.5 s that is six frames of 0.1 s; for a period of 0
  // it is a single frame.
  StepFrames(static_cast<int>(c.period / 0.1f) + 1, 0.1f);
  EXPECT_TRUE(trigger->triggered);
}

// During the pause game time stands still: game-time kinds do not check, real-time kinds do.
TEST_P(PolledTriggerKinds, TheTutorialPauseStopsOnlyGameTimeKinds) {
  // The condition holds before activation, so the clock alone decides whether the trigger fires
  // during the pause.
  const PolledCase& c = GetParam();
  AbstractTrigger* trigger = Make(c.kind);
  ASSERT_NE(trigger, nullptr);
  Prepare(*trigger);
  // Prepare has to come first, because for some kinds it makes the condition false, as with the
  // lobby flag that it sets and this step clears.
  c.fulfil(*trigger, *this);
  trigger->Activate();
  TutorialAPI::Instance()->SetPause(true);
  // Twelve frames are 1.2 s of real time, more than two periods of the slowest kind, so a kind
  // that has not fired by now is not checking.
  StepFrames(12, 0.1f);
  EXPECT_EQ(trigger->triggered, c.clock == Clock::Real);

  TutorialAPI::Instance()->SetPause(false);
  // Real-time kinds have fired already and must still be triggered here; game-time kinds get their
  // first check.
  StepFrames(2, 0.1f);
  EXPECT_TRUE(trigger->triggered) << "the first frame in which game time moves checks";
}

// A trigger fires only once its step made it active; a polled kind keeps checking and fires
// at its next check after activation.
TEST_P(PolledTriggerKinds, CountsOnlyOnceActive) {
  // The condition holds from the start and 1.2 s pass while the trigger is inactive. Those checks
  // must leave no trace, and activation must not need the condition to change again.
  const PolledCase& c = GetParam();
  AbstractTrigger* trigger = Make(c.kind);
  ASSERT_NE(trigger, nullptr);
  Prepare(*trigger);
  c.fulfil(*trigger, *this);
  StepFrames(12, 0.1f);
  EXPECT_FALSE(trigger->triggered);
  trigger->Activate();
  StepFrames(static_cast<int>(c.period / 0.1f) + 1, 0.1f);
  EXPECT_TRUE(trigger->triggered);
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PolledTriggerKinds, ::testing::ValuesIn(PolledCases()),
                         [](const auto& info) { return info.param.name; });

// ---- The triggers that reset themselves.

TEST_F(TriggerTest, StepCheckFollowsTheKeyBothWaysWithinHalfASecondOfRealTime) {
  // Unlike the kinds that stay fired, this one follows the saved key in both directions. Six
  // frames of 0.1 s cover one period of 0.5 s, so each change must have been noticed by the check
  // after it.
  MakeRunner();
  auto* trigger = Make<tutorial::StepCheckTrigger>("StepCheckTrigger");
  trigger->stepNameId = "Step3";
  trigger->Activate();
  TutorialAPI::Instance()->SetPause(true);
  // Uses up the first check while the key is still missing, so the next one is a full period away.
  Step(0.1f);

  MainKeys().Add("Step3");
  StepFrames(6, 0.1f);
  EXPECT_TRUE(trigger->triggered);
  MainKeys().Clear();  // a tutorial reset
  StepFrames(6, 0.1f);
  EXPECT_FALSE(trigger->triggered);
}

// The flag turns the condition round: the missing key fires the trigger in the first frame, and
// saving the key takes it back within a period.
TEST_F(TriggerTest, StepCheckWithTriggerIfIncompleteFiresWhileTheKeyIsMissing) {
  MakeRunner();
  auto* trigger = Make<tutorial::StepCheckTrigger>("StepCheckTrigger");
  trigger->stepNameId = "Step3";
  trigger->triggerIfIncomplete = true;
  trigger->Activate();
  Step(0.1f);
  EXPECT_TRUE(trigger->triggered);
  MainKeys().Add("Step3");
  StepFrames(6, 0.1f);
  EXPECT_FALSE(trigger->triggered);
}

// With triggerIfIncomplete a missing key would fire the first trigger if it looked at all, so its
// silence shows that it waits for a runner.
TEST_F(TriggerTest, StepCheckAndTutorialActiveDoNothingWithoutARunner) {
  auto* step = Make<tutorial::StepCheckTrigger>("StepCheckTrigger");
  step->triggerIfIncomplete = true;
  auto* active = Make("TutorialActiveTrigger");
  step->Activate();
  active->Activate();
  StepFrames(12, 0.1f);
  EXPECT_FALSE(step->triggered);
  EXPECT_FALSE(active->triggered);
}

// No target is set: the default count is met by a scene that has no units at all.
TEST_F(TriggerTest, ZombiesCountWithTheDefaultFiresInASceneWithoutUnits) {
  auto* trigger = Make("ZombiesCountTrigger");
  trigger->Activate();
  Step(0.1f);
  EXPECT_TRUE(trigger->triggered);
}

// The unit exists in the scene but is not alive, so the default target is met as if the scene were
// empty.
TEST_F(TriggerTest, ZombiesCountCountsOnlyLivingUnits) {
  // A unit not brought to life (no hit points) is not alive.
  auto* unit = engine::GameObject::Create("corpse")->AddComponent<UniUnit::Unit>();
  ASSERT_FALSE(unit->Alive());
  auto* trigger = Make("ZombiesCountTrigger");
  trigger->Activate();
  Step(0.1f);
  EXPECT_TRUE(trigger->triggered);
}

// Counts on both sides of the default target of 1 are tried first. Two and three must not fire, so
// the rule is equality and not a minimum.
TEST_F(TriggerTest, MedkitCountFiresForExactlyTheTargetCount) {
  auto* trigger = Make("MedkitCountTrigger");
  trigger->Activate();
  for (int count : {0, 2, 3}) {
    PlayerIndicatorsController::Instance()->MedkitsCountChanged.SetValue(count);
    Step();
    EXPECT_FALSE(trigger->triggered) << count << " medkits";
  }
  PlayerIndicatorsController::Instance()->MedkitsCountChanged.SetValue(1);
  Step();
  EXPECT_TRUE(trigger->triggered);
}

// With triggerIfEnabled off the rule is reversed: controls that are on keep the trigger waiting
// for more than a full period, and it fires after they are disabled.
TEST_F(TriggerTest, PlayerControlsEnabledCanWaitForTheLock) {
  auto* player = engine::GameObject::Create("player")->AddComponent<PlayerInputController>();
  auto* trigger = Make<tutorial::PlayerControlsEnabledTrigger>("PlayerControlsEnabledTrigger");
  trigger->triggerIfEnabled = false;
  trigger->Activate();
  StepFrames(6, 0.1f);
  EXPECT_FALSE(trigger->triggered);
  player->DisableControl(player);
  StepFrames(6, 0.1f);
  EXPECT_TRUE(trigger->triggered);
}

// ---- Mob sight.

struct SightCase {
  // One position of the marked cube and the reach to look with. A cube at z = 15 is 25 units from
  // the camera, so a reach of 20 misses it and a reach of 30 finds it.
  std::string name;
  engine::Vector3 position;  // of the marked cube; the camera is at (0, 0, -10) looking along +z
  // The farthest distance at which the ray may still hit, in world units from the camera.
  float seeDistance;
  bool seen;
};

class MobSightTest : public TriggerTest, public ::testing::WithParamInterface<SightCase> {};

// Runs the whole path, from activation to the trigger's own check, while the box tests below ask
// Seen directly.
TEST_P(MobSightTest, TheBoxCentreMustBeMidScreenAndTheRayOnTheMob) {
  MakeCamera();
  Mark(Cube("zombie", GetParam().position), "Zombie");
  auto* trigger = Make<tutorial::MobSeeTrigger>("MobSeeTrigger");
  trigger->objectNameId = "Zombie";
  trigger->seeDistance = GetParam().seeDistance;
  trigger->Activate();
  // The first check falls within these two frames, so there is no need to wait out a period.
  StepFrames(2, 0.1f);
  EXPECT_EQ(trigger->triggered, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Rules, MobSightTest,
                         ::testing::Values(SightCase{"AheadWithinReach", {0.f, 0.f, 0.f}, 20.f, true},
                                           SightCase{"AheadOutOfReach", {0.f, 0.f, 15.f}, 20.f, false},
                                           SightCase{"AheadWithALongerReach", {0.f, 0.f, 15.f}, 30.f, true},
                                           // Centred in the box but off the crosshair ray.
                                           SightCase{"BesideTheRay", {2.f, 0.f, 0.f}, 20.f, false},
                                           // Behind the camera the box collapses to the centre, but the ray misses it.
                                           SightCase{"BehindTheCamera", {0.f, 0.f, -20.f}, 20.f, false}),
                         [](const auto& info) { return info.param.name; });

// The box and the ray apart: the drawn part of the mob gives the box, a collider without a
// renderer on the crosshair ray gives the hit; both are under the marker's root.
struct BoxCase {
  std::string name;
  // Where the drawn part stands. The hitbox stays in place, so this value alone decides the
  // result.
  engine::Vector3 drawnAt;
  bool seen;
};

class MobBoxTest : public TriggerTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MobBoxTest, OnlyABoxCentredInTheMiddleOfTheScreenCounts) {
  MakeCamera();
  auto* root = engine::GameObject::Create("zombie");
  Mark(root, "Zombie");
  // With the body's collider switched off, the ray cannot hit the drawn part. Otherwise the box
  // and the hit would move together, and the test could not tell which of them failed.
  Cube("body", GetParam().drawnAt, root->transform())->GetComponent<engine::BoxCollider>()->SetEnabled(false);
  // Stays at the root's place, 10 units straight ahead of the camera, so the ray hits it in every
  // case.
  engine::GameObject::Create("hitbox", root->transform())->AddComponent<engine::BoxCollider>();
  auto* trigger = Make<tutorial::MobSeeTrigger>("MobSeeTrigger");
  trigger->objectNameId = "Zombie";
  // Asked directly, without activation or frames, so neither the clock nor the period has a part
  // in the answer.
  EXPECT_EQ(trigger->Seen(), GetParam().seen);
}

// At 10 units the screen's middle part (|x| < 500, |y| < 300 of 1920 x 1080) is about 5 units
// wide either side and 3 units high.
INSTANTIATE_TEST_SUITE_P(
    Rules, MobBoxTest,
    ::testing::Values(BoxCase{"Centred", {0.f, 0.f, 0.f}, true}, BoxCase{"SlightlyRight", {2.f, 0.f, 0.f}, true},
                      BoxCase{"FarRight", {8.f, 0.f, 0.f}, false}, BoxCase{"FarLeft", {-8.f, 0.f, 0.f}, false},
                      BoxCase{"High", {0.f, 5.f, 0.f}, false}, BoxCase{"Low", {0.f, -5.f, 0.f}, false}),
    [](const auto& info) { return info.param.name; });

// A hit counts when the object struck belongs to the marked root, even if the marker and the
// collider sit on different objects. A crate with a marker of another name blocks the view.
TEST_F(TriggerTest, MobSightHitsAnyPartOfTheMarkersRootAndNotAnotherObject) {
  MakeCamera();
  // The marker sits on the root; the ray hits a child part.
  auto* root = engine::GameObject::Create("zombie");
  Mark(root, "Zombie");
  // The child carries the mesh and the collider; the root has only the marker.
  Cube("torso", {0.f, 0.f, 0.f}, root->transform());
  auto* trigger = Make<tutorial::MobSeeTrigger>("MobSeeTrigger");
  trigger->objectNameId = "Zombie";
  EXPECT_TRUE(trigger->Seen());

  // Another object in front of it within reach takes the ray.
  Mark(Cube("crate", {0.f, 0.f, -5.f}), "Crate");
  // No frame runs between the two checks, so the crate's position is brought over to physics by
  // hand before the ray is cast again. The crate is 5 units from the camera, in front of the
  // torso.
  engine::Physics::SyncTransforms();
  EXPECT_FALSE(trigger->Seen());
}

// Two markers share a name and only the first is tried. That one is far outside the middle of the
// screen, so the trigger sees nothing although the second stands straight ahead.
TEST_F(TriggerTest, MobSightTriesOnlyTheFirstMarkerOfTheName) {
  MakeCamera();
  Mark(Cube("far left", {-20.f, 0.f, 0.f}), "Zombie");  // off the middle of the screen
  Mark(Cube("ahead", {0.f, 0.f, 0.f}), "Zombie");
  auto* trigger = Make<tutorial::MobSeeTrigger>("MobSeeTrigger");
  trigger->objectNameId = "Zombie";
  EXPECT_FALSE(trigger->Seen());
  // A target that exists but is out of sight is not missing, so the answer is empty. It names the
  // id only when no marker carries it.
  EXPECT_EQ(trigger->MissingTarget(), "");
  trigger->objectNameId = "Ghost";
  EXPECT_FALSE(trigger->Seen());
  EXPECT_EQ(trigger->MissingTarget(), "Ghost");
}

// ---- Event kinds.

struct EventCase {
  // One event kind with the event that fires it.
  std::string name;
  std::string kind;
  // May be null for kinds that need nothing set up; the tests look before they call it.
  std::function<void(AbstractTrigger&)> prepare;
  // Sends the event once. A test may call it several times, so each call has to count as a new
  // event.
  std::function<void()> raise;
};

// Each kind gets the same two checks: events count only from activation on, and a destroyed
// trigger is left alone.
class EventTriggerKinds : public TriggerTest, public ::testing::WithParamInterface<EventCase> {};

// A nullptr row gets an empty prepare function. The mob armour row sends 5, a value at which the
// trigger's default already fires.
std::vector<EventCase> EventCases() {
  return {
      {"MapsShopEntered", "EnterMapsShopTrigger", nullptr,
       [] { TutorialAPI::Instance()->Events.EnteredMapStoreTrigger.Invoke(); }},
      {"SkinsShopEntered", "EnterSkinsShopTrigger", nullptr,
       [] { TutorialAPI::Instance()->Events.EnteredSkinsStoreTrigger.Invoke(); }},
      {"WeaponsShopEntered", "EnterWeaponsShopTrigger", nullptr,
       [] { TutorialAPI::Instance()->Events.EnteredWeaponsStoreTrigger.Invoke(); }},
      {"DeathScreen", "PlayerDeathTrigger", nullptr,
       [] { TutorialAPI::Instance()->Events.DeathScreenActivated.Invoke(); }},
      {"ResultScreen", "ResultScreenShowTrigger", nullptr,
       [] { TutorialAPI::Instance()->Events.VictoryWindowActivated.Invoke(); }},
      {"ArmorSpent", "MobArmorSpentTrigger", nullptr,
       [] { TutorialAPI::Instance()->Events.SpentArmorPointsMob.Invoke(5); }},
      {"SupplyTaken", "SupplyGotTrigger",
       [](AbstractTrigger&) {
         // Taken items count only in a match whose goal is delivery, so the rules have to be in
         // place before the first event.
         auto rules = std::make_shared<Arrangement::GameRulesConfig>();
         rules->Goal = Arrangement::Goal::DeliveredObjects;
         PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
       },
       [] {
         // Adds to the current count instead of setting a fixed number. The first test raises this
         // twice, and a second call with the same number would not be a change.
         auto& taken = PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems;
         taken.SetValue(taken.Value() + 1);  // one more item picked up
       }},
      {"TutorialWaveStarted", "WaveStartedTrigger", nullptr,
       [] { TutorialAPI::Instance()->Events.StartedWave.Invoke(); }},
      {"MiddleWaveStarted", "WaveEndTrigger", nullptr, [] { AtackWavesIndicatorEvents::WaveStarted.Invoke(); }},
      {"CompositionShown", "WaveCompositionStateChanged", nullptr,
       [] { WaveCompositionView::onStateChanged.Invoke(); }},
  };
}

TEST_P(EventTriggerKinds, AnEventBeforeTheStepIsCurrentIsLostAndOneAfterFires) {
  // The event is raised twice, once before and once after activation. The last check follows the
  // raise without a frame in between, so the trigger has to react inside the event itself.
  AbstractTrigger* trigger = Make(GetParam().kind);
  ASSERT_NE(trigger, nullptr);
  if (GetParam().prepare) GetParam().prepare(*trigger);
  Step();  // the component starts and listens
  GetParam().raise();
  Step();
  EXPECT_FALSE(trigger->triggered);
  trigger->Activate();
  EXPECT_FALSE(trigger->triggered) << "an earlier event is not remembered";
  GetParam().raise();
  EXPECT_TRUE(trigger->triggered);
}

TEST_P(EventTriggerKinds, ADestroyedTriggerIsNotCalled) {
  AbstractTrigger* trigger = Make(GetParam().kind);
  ASSERT_NE(trigger, nullptr);
  if (GetParam().prepare) GetParam().prepare(*trigger);
  Step();
  // An active trigger would react to the event if it were still listening, so activation makes
  // this a real check of the unsubscription.
  trigger->Activate();
  engine::Destroy(trigger->gameObject());
  // Lets the destruction take effect before the event is raised; Destroy, unlike DestroyImmediate,
  // is not carried out on the spot.
  Step();
  GetParam().raise();  // would touch a dead component under the sanitizer
  Step();
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventTriggerKinds, ::testing::ValuesIn(EventCases()),
                         [](const auto& info) { return info.param.name; });

// No frame runs inside the loop, so switching a trigger off and on has to end and resume its
// listening at once. Being activated is not enough while it is disabled, and the activation
// survives the switch.
TEST_F(TriggerTest, WhileDisabledTheWaveKindsHearNothing) {
  std::vector<std::pair<std::string, std::function<void()>>> kinds = {
      {"WaveStartedTrigger", [] { TutorialAPI::Instance()->Events.StartedWave.Invoke(); }},
      {"WaveEndTrigger", [] { AtackWavesIndicatorEvents::WaveStarted.Invoke(); }},
      {"WaveCompositionStateChanged", [] { WaveCompositionView::onStateChanged.Invoke(); }},
  };
  for (auto& [kind, raise] : kinds) {
    AbstractTrigger* trigger = Make(kind);
    trigger->Activate();
    trigger->SetEnabled(false);
    raise();
    EXPECT_FALSE(trigger->triggered) << kind;
    trigger->SetEnabled(true);
    raise();
    EXPECT_TRUE(trigger->triggered) << kind;
  }
}

// Despite the kind's name the event that fires it is the start of a wave. The first and last wave
// have events of their own, and neither those nor the end of a wave may fire it.
TEST_F(TriggerTest, WaveEndHearsOnlyTheMiddleWavesStartNotTheirEnd) {
  auto* trigger = Make("WaveEndTrigger");
  trigger->Activate();
  AtackWavesIndicatorEvents::FirstWaveStarted.Invoke();
  AtackWavesIndicatorEvents::WaveEnded.Invoke();
  AtackWavesIndicatorEvents::LastWaveStarted.Invoke();
  AtackWavesIndicatorEvents::LastWaveCompleted.Invoke();
  EXPECT_FALSE(trigger->triggered);
  AtackWavesIndicatorEvents::WaveStarted.Invoke();
  EXPECT_TRUE(trigger->triggered);
}

// A value of 4 is under the default threshold and 7 is above it. The event table above fires the
// same kind with 5.
TEST_F(TriggerTest, MobArmorSpentWaitsForTheValue) {
  auto* trigger = Make<tutorial::MobArmorSpentTrigger>("MobArmorSpentTrigger");
  trigger->Activate();
  TutorialAPI::Instance()->Events.SpentArmorPointsMob.Invoke(4);
  EXPECT_FALSE(trigger->triggered);
  TutorialAPI::Instance()->Events.SpentArmorPointsMob.Invoke(7);
  EXPECT_TRUE(trigger->triggered);
}

// Three stages, each with one condition missing until the last: an item taken under the wrong
// goal, the right goal with a count of 0, then the right goal with 2 items.
TEST_F(TriggerTest, SupplyCountsOnlyItemsTakenInADeliveryMatch) {
  auto* trigger = Make("SupplyGotTrigger");
  Step();
  trigger->Activate();
  // A reference to the shared model, so the trigger hears the changes made through it.
  auto& model = *PlayerIndicatorsController::Instance();
  auto rules = std::make_shared<Arrangement::GameRulesConfig>();
  rules->Goal = Arrangement::Goal::KillAll;
  model.GameRules.SetValue(rules);
  model.PortableItems.CountTakenItems.SetValue(1);
  EXPECT_FALSE(trigger->triggered) << "not a delivery match";

  auto delivery = std::make_shared<Arrangement::GameRulesConfig>();
  delivery->Goal = Arrangement::Goal::DeliveredObjects;
  model.GameRules.SetValue(delivery);
  // Going from 1 to 0 is a change under a delivery goal, so this shows that a change alone does
  // not fire the trigger.
  model.PortableItems.CountTakenItems.SetValue(0);
  EXPECT_FALSE(trigger->triggered) << "nothing carried";
  model.PortableItems.CountTakenItems.SetValue(2);
  EXPECT_TRUE(trigger->triggered);
}

// The trigger waits in two stages, first for a runner and then for the runner's director, and
// listens only after it has both. An event sent before the director is assigned is therefore lost.
TEST_F(TriggerTest, LastWaveEndWaitsForTheRunnerAndItsDirector) {
  auto* trigger = Make("LastWaveEndTrigger");
  trigger->Activate();
  StepFrames(3);  // no runner yet
  MakeRunner();
  StepFrames(3);  // a runner without a director
  auto* director = engine::GameObject::Create("waves")->AddComponent<AtackWavesManager>();
  director->LastWaveCompleted.Invoke();
  EXPECT_FALSE(trigger->triggered) << "not yet the runner's director";
  runner->attackWavesManager = engine::Ref<AtackWavesManager>(director);
  // The trigger notices the new director in a frame, so without this step it would not be
  // listening yet.
  Step();
  director->LastWaveCompleted.Invoke();
  EXPECT_TRUE(trigger->triggered);
}

// The wait belongs to the runner it began with. When that runner is destroyed the wait ends for
// good, and a second runner with a director does not start it again.
TEST_F(TriggerTest, LastWaveEndGivesUpWhenTheRunnerGoesWhileItWaitsForTheDirector) {
  auto* trigger = Make("LastWaveEndTrigger");
  trigger->Activate();
  MakeRunner();
  // Gives the trigger a frame to find the runner, so that it is waiting for the director when the
  // runner goes.
  Step();
  engine::Destroy(runner->gameObject());
  Step();
  MakeRunner();
  auto* director = engine::GameObject::Create("waves")->AddComponent<AtackWavesManager>();
  runner->attackWavesManager = engine::Ref<AtackWavesManager>(director);
  StepFrames(3);
  director->LastWaveCompleted.Invoke();
  EXPECT_FALSE(trigger->triggered);
}

// ---- Low health.

struct HealthCase {
  std::string name;
  // Health set first, as the starting point; whatever it triggers is reset.
  int from;
  // Health set second; the result is read right after this change.
  int to;
  bool fires;
};

// The default minimum of 30 is itself not low: 29 and 1 fire, 30 does not. Death at 0 is left out,
// and 20 followed by 20 is no change.
class LowHealthTest : public TriggerTest, public ::testing::WithParamInterface<HealthCase> {};

// The trigger finds the local player by itself, also one that appears after activation, and
// listens to the health from then on.
TEST_P(LowHealthTest, FiresOnAChangeToAHealthAboveZeroAndBelowTheMinimum) {
  auto* trigger = Make<tutorial::LowHPTrigger>("LowHPTrigger");
  trigger->Activate();
  StepFrames(2);
  EXPECT_FALSE(trigger->_subscribed) << "no local player yet";
  auto* me = engine::GameObject::Create("LocalPlayer")->AddComponent<FirstPersonState>();
  // One frame is enough for the trigger to find the new player and subscribe.
  Step();
  ASSERT_TRUE(trigger->_subscribed);
  auto& health = me->GetPersonObserver()->Events().Health;
  health.TryChangeValue(GetParam().from);
  // The starting value may fire the trigger by itself, as 20 would. The reset leaves only the
  // second change to be judged.
  trigger->ResetTrigger();
  health.TryChangeValue(GetParam().to);
  EXPECT_EQ(trigger->triggered, GetParam().fires);
}

INSTANTIATE_TEST_SUITE_P(Changes, LowHealthTest,
                         ::testing::Values(HealthCase{"To29", 100, 29, true}, HealthCase{"To1", 100, 1, true},
                                           HealthCase{"To30", 100, 30, false}, HealthCase{"ToDeath", 100, 0, false},
                                           HealthCase{"StaysLow", 20, 20, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

// ---- Shop zones, walked through with the zone tracker.

using engine::GameObject;

// Walks a real character through trigger zones, so the shop triggers are reached through the zone
// tracker instead of by raising their events directly.
class ShopZoneTest : public TriggerTest {
 protected:
  using Location = PlayerIndicatorsController::TriggerLocationType;

  ShopZoneTest() {
    engine::Debug::SetConsoleOutput(false);
    GameObject* go = GameObject::Create("LocalPlayer");
    // Starts 9 units left of the nearest edge of a zone at x = 0, so the player is inside no zone
    // at first. The height matches the centre of the zones.
    go->transform()->SetPosition(engine::Vector3(-10.f, 1.f, 0.f));
    _player = go->AddComponent<engine::CharacterController>();
    go->AddComponent<InTriggerController>();
  }

  // A shop zone 2 units wide along x around `x`.
  static void Zone(Location location, float x) {
    GameObject* go = GameObject::Create("Zone");
    go->transform()->SetPosition(engine::Vector3(x, 1.f, 0.f));
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->SetSize(engine::Vector3(2.f, 4.f, 4.f));
    // As a trigger the box reports the player without blocking the way; a solid box would stop the
    // walk at its edge.
    box->SetIsTrigger(true);
    go->AddComponent<EnterHeadquartersTrigger>()->Location = location;
  }
  // Walks the player along x, either way, to `x`.
  void WalkTo(float x) {
    // Moves at most 0.1 units a frame until the player is within 0.05 of the goal, so a walk of 5
    // units takes about 50 frames. The limit of 400 moves, 40 units at most, ends the loop if
    // something blocks the way.
    for (int i = 0; i < 400 && std::abs(_player->transform()->position().x - x) > 0.05f; ++i) {
      const float dx = std::clamp(x - _player->transform()->position().x, -0.1f, 0.1f);
      _player->Move(engine::Vector3(dx, 0.f, 0.f));
      Step(0.02f);
    }
    // One more frame, so the tracker also sees the position reached by the last move.
    Step(0.02f);
  }

 private:
  // Set in the constructor and owned by its game object, not by the test.
  engine::CharacterController* _player = nullptr;
};

// The zones cover x from -1 to 1 and from 9 to 11, so at 5 the player is in neither. Being inside
// the weapon shop at activation does not count; the walk out to 5 and back gives a new entry.
TEST_F(ShopZoneTest, AnEntryBeforeTheStepIsCurrentIsLostUntilThePlayerComesBack) {
  Zone(Location::WeaponShop, 0.f);
  Zone(Location::SkinsShop, 10.f);
  auto* weapons = Make("EnterWeaponsShopTrigger");
  auto* skins = Make("EnterSkinsShopTrigger");
  auto* maps = Make("EnterMapsShopTrigger");
  Step();
  WalkTo(0.f);
  weapons->Activate();
  skins->Activate();
  maps->Activate();
  EXPECT_FALSE(weapons->triggered) << "entered before the step was current";
  WalkTo(5.f);
  WalkTo(0.f);
  EXPECT_TRUE(weapons->triggered);
  EXPECT_FALSE(skins->triggered);
  WalkTo(10.f);
  // Each entry fires only the trigger of its own shop; the maps trigger stays silent through both.
  EXPECT_TRUE(skins->triggered);
  EXPECT_FALSE(maps->triggered);
}

// The listener is active before the player arrives, so the entry at 0 is heard too and must not be
// reported. Walking on to 5 leaves the zone and gives exactly one report.
TEST_F(ShopZoneTest, LeavingAShopZoneEndsTheStepOfTheExitListener) {
  Zone(Location::WeaponShop, 0.f);
  auto* listener = tutorial::StepPartKinds<tutorial::AbstractEventListener>::Add(*GameObject::Create("step"),
                                                                                 "ExitTriggerEventListener");
  ASSERT_NE(listener, nullptr);
  int reports = 0;
  listener->onEventCalled.Add([&reports] { ++reports; });
  listener->Activate();
  Step();
  WalkTo(0.f);
  EXPECT_EQ(reports, 0);
  WalkTo(5.f);
  EXPECT_EQ(reports, 1);
}
