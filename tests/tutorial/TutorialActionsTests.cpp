/*
 * Runs the tutorial's actions, created by their registered names, and checks what DoAction changes
 * in the loadout, tutorial objects, cameras, waves, containers and scenes. The fixture registers
 * the kinds and puts a recorder in place of the control lock, so locks, unlocks and completion
 * callbacks land in one list whose order can be compared. Actions that take time are driven by
 * frames of a given length, and a time scale of zero tells real-time work from game-time work.
 * Several objects are wired while inactive and then activated, so that they wake with their
 * references set.
 */
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "content/MapsConfig.h"
#include "economy/Inventory.h"
#include "flow/LoadScene.h"
#include "match/AtackWavesManager.h"
#include "match/Location.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/DemoControls.h"
#include "tutorial/TutorialActions.h"
#include "tutorial/TutorialCamera.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialListeners.h"
#include "units/framework/Unit.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using tutorial::AbstractAction;

// Counts its awakenings.
class CountingUnit : public UniUnit::Unit {
 public:
  int awakenings = 0;
  void Awaken() override { ++awakenings; }
};

class TutorialActionsTest : public tutorialtest::TutorialTest {
 protected:
  TutorialActionsTest() {
    tutorial::RegisterTutorialActions();
    // The owner is dropped and the flag kept, so calls() tells when control was locked and
    // released but not by whom.
    TutorialAPI::ControlLock = [this](engine::Object*, bool locked) { calls().push_back(locked ? "lock" : "unlock"); };
  }
  ~TutorialActionsTest() override {
    // Resources and the time scale are global. Some tests register a catalogue or end with the
    // scale at 0, which would otherwise carry over to the next test.
    engine::Resources::Clear();
    engine::Time::SetTimeScale(1.f);
  }

  // An action of the named kind on an object of its own, as a scene names it.
  template <class Kind>
  Kind* Make(const std::string& kind) {
    GameObject* object = GameObject::Create(kind);
    auto* action = dynamic_cast<Kind*>(tutorial::StepPartKinds<AbstractAction>::Add(*object, kind));
    // A fatal ASSERT cannot be used in a function that returns a value, so an unknown kind is
    // reported here and null still goes back to the caller.
    EXPECT_NE(action, nullptr) << kind;
    return action;
  }
  static tutorial::TutorialObject* MakeTutorialObject(const std::string& name, const std::string& nameId) {
    GameObject* object = GameObject::Create(name);
    object->SetActive(false);  // wakes wired, as a loaded scene
    auto* marker = object->AddComponent<tutorial::TutorialObject>();
    marker->nameId = nameId;
    marker->targetObject = GameObject::Create(name + "Target");
    // The target is created active and gets hidden when the marker wakes, so a target seen active
    // later was shown by an action.
    marker->hideByDefault = true;
    object->SetActive(true);
    return marker;
  }
};

// ---- every kind is known by its name

class ActionKindTest : public TutorialActionsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ActionKindTest, TheKindIsAddedByItsName) {
  GameObject* object = GameObject::Create("Step");
  AbstractAction* action = tutorial::StepPartKinds<AbstractAction>::Add(*object, GetParam());
  ASSERT_NE(action, nullptr);
  // The returned action has to be the one attached to the object, since a step finds its parts
  // there.
  EXPECT_EQ(object->GetComponent<AbstractAction>(), action);
}

// The kind doubles as the case name, which gtest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ActionKindTest,
                         ::testing::Values("AddWeapon", "ShowTutorialObject", "DisableTutorialObject",
                                           "EnableTutorialCamera", "DisableTutorialCamera", "TutorialCameraGo",
                                           "ShowTutorialDemoControls", "LaunchZombieWaves", "LoadNewScene",
                                           "LookAtObject", "MethodCall", "OpenContainer", "SelectWeaponInWeaponShop",
                                           "StopScrollAction"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- weapons

TEST_F(TutorialActionsTest, AddWeaponFillsOnlyEmptySlotsInOrder) {
  auto shop = std::make_shared<ShopData>();
  std::vector<std::shared_ptr<WeaponSettings>> weapons;
  // AK and M4 share slot 1, which lets the test offer a weapon for a slot that is already filled.
  for (auto [id, slot] :
       {std::tuple{"Pistol", 0}, std::tuple{"AK", 1}, std::tuple{"M4", 1}, std::tuple{"Shotgun", 2}}) {
    auto weapon = std::make_shared<WeaponSettings>(id);
    weapon->ShopSettings.itemName = id;
    weapon->ShopSettings.SlotID = slot;
    weapons.push_back(weapon);
    // The shop is handed raw pointers. The weapons vector holds the owners and keeps the settings
    // alive through the test body.
    shop->AllWeapons.emplace_back(weapon.get());
  }
  engine::Resources::Register(ShopData::kResourcePath, shop);
  GameObject::Create("[Player]")->AddComponent<EmptyPlayerDataConroller>();
  auto* loadout = GameObject::Create("Inventory")->AddComponent<Inventory>();
  loadout->_activeWeapons = {"AK"};
  // Set before the first step, so that the inventory starts from the list above.
  loadout->LoadingFromPlayerPrefs = false;
  Step();

  auto* give = Make<tutorial::AddWeapon>("AddWeapon");
  // M4 belongs in slot 1, which AK holds, so it is skipped. Shotgun goes into the empty slot 2.
  // Unknown is not in the catalogue and changes nothing. Slot 0 stays empty because no pistol is
  // given.
  give->_weapons = {"M4", "Shotgun", "Unknown"};
  give->DoAction();
  std::vector<std::string> slots;
  for (const auto& weapon : loadout->ActiveWeapons) slots.push_back(weapon ? weapon->ShopSettings.itemName : "");
  EXPECT_EQ(slots, (std::vector<std::string>{"", "AK", "Shotgun", "", "", "", "", "", "", ""}))
      << "the filled rifle slot keeps its weapon";
}

TEST_F(TutorialActionsTest, AddWeaponWithoutALoadoutDoesNothing) {
  auto* give = Make<tutorial::AddWeapon>("AddWeapon");
  give->_weapons = {"AK"};
  // There is no inventory in this scene. The action still has to report itself completed, or a
  // step waiting for it could not go on.
  give->DoAction();
  EXPECT_TRUE(give->isActionCompleted());
}

// ---- tutorial objects, camera and demo controls

TEST_F(TutorialActionsTest, TutorialObjectsOfTheNameAreAllShownAndHidden) {
  // Two markers share a name id and a third has another, so the test sees both that all matches
  // are reached and that the rest are left alone.
  tutorial::TutorialObject* first = MakeTutorialObject("First", "ShopArrow");
  tutorial::TutorialObject* second = MakeTutorialObject("Second", "ShopArrow");
  tutorial::TutorialObject* other = MakeTutorialObject("Other", "MapArrow");

  auto* show = Make<tutorial::ShowTutorialObject>("ShowTutorialObject");
  show->objectNameId = "ShopArrow";
  show->DoAction();
  EXPECT_TRUE(first->targetObject->activeSelf());
  EXPECT_TRUE(second->targetObject->activeSelf());
  EXPECT_FALSE(other->targetObject->activeSelf());

  auto* hide = Make<tutorial::DisableTutorialObject>("DisableTutorialObject");
  hide->objectNameId = "ShopArrow";
  hide->DoAction();
  EXPECT_FALSE(first->targetObject->activeSelf());
  EXPECT_FALSE(second->targetObject->activeSelf());

  auto* none = Make<tutorial::ShowTutorialObject>("ShowTutorialObject");
  none->objectNameId = "Nowhere";
  none->DoAction();
  EXPECT_FALSE(first->targetObject->activeSelf());
}

TEST_F(TutorialActionsTest, CameraAndDemoActionsDriveTheirControllersAndNeedNone) {
  // The controllers are found through static pointers. Both are cleared so that the loop runs the
  // four actions with no controller present.
  Tutorial::TutorialCameraController::instance = nullptr;
  Tutorial::TutorialControls::instance = nullptr;
  for (const char* kind :
       {"EnableTutorialCamera", "DisableTutorialCamera", "TutorialCameraGo", "ShowTutorialDemoControls"}) {
    AbstractAction* action = Make<AbstractAction>(kind);
    action->DoAction();
    EXPECT_TRUE(action->isActionCompleted()) << kind;
  }

  auto* sceneCamera = GameObject::Create("Main")->AddComponent<engine::Camera>();
  GameObject* holder = GameObject::Create("[TutorialCamera]");
  // Kept inactive until the camera, the look target and the points are set, so that the controller
  // wakes with all of them.
  holder->SetActive(false);
  auto* controller = holder->AddComponent<Tutorial::TutorialCameraController>();
  auto* tutorialCamera = GameObject::Create("TutorialCamera")->AddComponent<engine::Camera>();
  // Starts disabled, so that the action has a change to make.
  tutorialCamera->SetEnabled(false);
  controller->tutorialCamera = tutorialCamera;
  controller->cameraLookTarget = GameObject::Create("LookTarget")->transform();
  GameObject* pointObject = GameObject::Create("Gate");
  // The point gets no id of its own here. The action below reaches it by the name of its object.
  auto* point = pointObject->AddComponent<Tutorial::TutorialCameraPoint>();
  GameObject* stop = GameObject::Create("GateStop", pointObject->transform());
  // The stop stands away from the gate itself, which is at the origin, so the camera's final
  // position proves that it follows the path.
  stop->transform()->SetPosition({5.f, 2.f, 0.f});
  point->targetPositionPath.emplace_back(stop);
  point->targetLook = GameObject::Create("GateLook");
  controller->points.emplace_back(point);
  holder->SetActive(true);
  Step();

  // Enabling swaps the cameras: the tutorial's goes on and the scene's goes off. Disabling has to
  // undo both halves, or the scene would be left without a picture.
  Make<AbstractAction>("EnableTutorialCamera")->DoAction();
  EXPECT_TRUE(tutorialCamera->enabled());
  EXPECT_FALSE(sceneCamera->enabled());
  auto* go = Make<tutorial::TutorialCameraGo>("TutorialCameraGo");
  go->targetPointNameId = "Gate";
  go->DoAction();
  Step();
  EXPECT_EQ(tutorialCamera->transform()->position(), Vector3(5.f, 2.f, 0.f)) << "no move time: at once";
  Make<AbstractAction>("DisableTutorialCamera")->DoAction();
  EXPECT_FALSE(tutorialCamera->enabled());
  EXPECT_TRUE(sceneCamera->enabled());

  GameObject* controlsHolder = GameObject::Create("[TutorialControls]");
  controlsHolder->SetActive(false);
  auto* controls = controlsHolder->AddComponent<Tutorial::TutorialControls>();
  controls->moveDemoControls = GameObject::Create("MoveDemo");
  controls->lookDemoControls = GameObject::Create("LookDemo");
  controls->moveDemoControls->SetActive(false);
  controls->lookDemoControls->SetActive(false);
  controlsHolder->SetActive(true);
  Make<AbstractAction>("ShowTutorialDemoControls")->DoAction();
  EXPECT_TRUE(controls->moveDemoControls->activeSelf());
  EXPECT_TRUE(controls->lookDemoControls->activeSelf());
}

// ---- waves

TEST_F(TutorialActionsTest, LaunchingWavesWakesTheNamedLocationsAndAwakensUnitsInGameTime) {
  GameObject* gate = GameObject::Create("Gate");
  // Both locations start inactive, so their state after the launch shows which one the name
  // picked.
  gate->SetActive(false);
  auto* location = gate->AddComponent<Location>();
  auto* waves = gate->AddComponent<AtackWavesManager>();
  location->WavesManager = waves;
  GameObject* yard = GameObject::Create("Yard");
  yard->SetActive(false);
  yard->AddComponent<Location>();
  // The unit is not a child of the gate, so the awakening has to reach units outside the named
  // location.
  auto* unit = GameObject::Create("Zombie")->AddComponent<CountingUnit>();

  auto* launch = Make<tutorial::LaunchZombieWaves>("LaunchZombieWaves");
  launch->locationName = "Gate";
  launch->awakeZombies = true;
  launch->DoAction();
  EXPECT_TRUE(gate->activeSelf());
  EXPECT_FALSE(yard->activeSelf());
  EXPECT_TRUE(waves->NetworkActive());

  // The empty frame lets the launch begin without using up time. The next three add 0.15 s, still
  // short of the first awakening.
  StepFrames(1, 0.f);
  StepFrames(3, 0.05f);
  EXPECT_EQ(unit->awakenings, 0) << "the first awakening comes after 0.2 s";
  engine::Time::SetTimeScale(0.f);
  // Two seconds of real time pass here, but at scale 0 no game time does, so the wait stays at
  // 0.15 s.
  StepFrames(20, 0.1f);
  EXPECT_EQ(unit->awakenings, 0) << "the tutorial pause holds them";
  engine::Time::SetTimeScale(1.f);
  // Another 0.1 s of game time brings the wait to 0.25 s, past the 0.2 s mark.
  StepFrames(2, 0.05f);
  EXPECT_EQ(unit->awakenings, 1);
  StepFrames(40, 0.05f);
  EXPECT_EQ(unit->awakenings, 10) << "ten times, then no more";
}

// ---- turning towards a marker

class LookAtTest : public TutorialActionsTest {
 protected:
  LookAtTest() {
    body = GameObject::Create("Body");
    head = GameObject::Create("Head", body->transform());
    // The head sits one unit above the body. This matters for the expected pitches, which are
    // measured from the body's position and not from the head's.
    head->transform()->SetLocalPosition({0.f, 1.f, 0.f});
    GameObject* marker = GameObject::Create("Crate");
    // Equal offsets on x and z give a yaw of 45 degrees from the body at the origin.
    marker->transform()->SetPosition({10.f, 0.f, 10.f});
    marker->AddComponent<tutorial::MeshObject>()->nameId = "Crate";
    body->AddComponent<tutorial::LookingObject>()->objectNameId = "PlayerBody";
    head->AddComponent<tutorial::LookingObject>()->objectNameId = "PlayerHead";
    look = Make<tutorial::LookAtObject>("LookAtObject");
    look->lookAtObjectNameId = "Crate";
    look->lookingObjectNameId = "PlayerBody";
    look->lookingObjectHeadNameId = "PlayerHead";
    // Completion goes into the same list as the locks, so the tests can check which comes first.
    look->onComplete.Add([this] { calls().push_back("complete"); });
  }
  GameObject* body = nullptr;
  GameObject* head = nullptr;
  tutorial::LookAtObject* look = nullptr;
};

TEST_F(LookAtTest, TheBodyAndHeadTurnInRealTimeWithTheControlLockedMeanwhile) {
  engine::Time::SetTimeScale(0.f);  // the tutorial pause
  look->DoAction();
  EXPECT_EQ(calls(), (std::vector<std::string>{"lock"}));
  // Five frames make 0.5 s and the seven below bring it to 1.2 s, past the end of the default
  // turn. A turn in game time would not move at all here, as the scale is 0.
  StepFrames(5, 0.1f);
  EXPECT_EQ(calls(), (std::vector<std::string>{"lock"})) << "half way";
  StepFrames(7, 0.1f);
  // Completion is reported while control is still locked, and the unlock follows it.
  EXPECT_EQ(calls(), (std::vector<std::string>{"lock", "complete", "unlock"}));
  EXPECT_NEAR(body->transform()->eulerAngles().y, 45.f, 0.01f);
  EXPECT_NEAR(head->transform()->localEulerAngles().x, 0.f, 0.01f) << "the marker is level with the body";
}

TEST_F(LookAtTest, TheHeadPitchesTowardsAMarkerAbove) {
  GameObject* high = GameObject::Create("Tower");
  // Seen from the body, the tower is 10 up and 10 ahead, which is 45 degrees up and reads as 360 -
  // 45 = 315. Measured from the head it would be 9 up, or about 318. With x at 0 the body has no
  // yaw to make.
  high->transform()->SetPosition({0.f, 10.f, 10.f});
  high->AddComponent<tutorial::MeshObject>()->nameId = "Tower";
  look->lookAtObjectNameId = "Tower";
  // Without a move time the turn is finished within the two frames stepped below.
  look->moveTime = 0.f;
  look->DoAction();
  StepFrames(2, 0.1f);
  EXPECT_NEAR(head->transform()->localEulerAngles().x, 315.f, 0.01f) << "up is a negative pitch";
  EXPECT_NEAR(body->transform()->eulerAngles().y, 0.f, 0.01f);
}

TEST_F(LookAtTest, AMissingBodyOrHeadReleasesTheLockAtOnce) {
  // The marker exists, so the lock is taken even though the head is missing. It has to be released
  // in the same call, because no turn runs that could release it later.
  look->lookingObjectHeadNameId = "NoHead";
  look->DoAction();
  EXPECT_EQ(calls(), (std::vector<std::string>{"lock", "unlock"}));
  StepFrames(20, 0.1f);
  EXPECT_EQ(calls(), (std::vector<std::string>{"lock", "unlock"})) << "no completion for a look that never ran";
}

TEST_F(LookAtTest, AMissingMarkerDoesNothingAndDisablingReleasesTheLock) {
  // With no marker the action stops before it touches the lock, unlike the case of a missing head.
  look->lookAtObjectNameId = "Nowhere";
  look->DoAction();
  EXPECT_TRUE(calls().empty());

  auto* second = Make<tutorial::LookAtObject>("LookAtObject");
  second->lookAtObjectNameId = "Crate";
  second->lookingObjectNameId = "PlayerBody";
  second->lookingObjectHeadNameId = "PlayerHead";
  second->DoAction();
  // Disabled before a frame has passed, so the turn is cut off at its start. The lock has to be
  // released right away and just once, although the 2 s stepped below run past the turn's end.
  second->SetEnabled(false);
  EXPECT_EQ(calls(), (std::vector<std::string>{"lock", "unlock"}));
  StepFrames(20, 0.1f);
  EXPECT_EQ(calls(), (std::vector<std::string>{"lock", "unlock"})) << "the tween's end unlocks nothing more";
}

// ---- method calls

TEST_F(TutorialActionsTest, MethodCallCallsItsAgentsAfterItsDelayInRealTime) {
  std::vector<std::string> called;
  for (const char* name : {"OpenDoor", "OpenDoor", "CloseDoor"}) {
    auto* agent = GameObject::Create(name)->AddComponent<tutorial::MethodCallAgent>();
    agent->nameId = name;
    // The name is captured by value because the callback runs long after the loop variable is
    // gone. The pointer stays valid since it points to a string literal.
    agent->onMethodCall.Add([&called, name] { called.push_back(name); });
  }
  auto* call = Make<tutorial::MethodCall>("MethodCall");
  call->objectNameId = "OpenDoor";
  call->callDelay = 2.f;
  engine::Time::SetTimeScale(0.f);
  call->DoAction();
  // 19 frames make 1.9 s, just under the delay of 2 s, and two more make 2.1 s. With the scale at
  // 0, a delay counted in game time would never run out.
  StepFrames(19, 0.1f);
  EXPECT_TRUE(called.empty());
  StepFrames(2, 0.1f);
  EXPECT_EQ(called, (std::vector<std::string>{"OpenDoor", "OpenDoor"})) << "every agent of the name, no other";
  EXPECT_TRUE(HasLog(engine::LogType::Log, "method CALLED"));
}

// ---- containers

struct ContainerCase {
  std::string name;
  tutorial::ContainerType type;
  std::string itemId;
  bool owned;
  // The log text expected, spacing included.
  std::string line;
};

class OpenContainerTest : public TutorialActionsTest, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(OpenContainerTest, AnOwnedContainerIsOpenedAndAUsedOneSaysSo) {
  const ContainerCase& c = GetParam();
  auto* store = GameObject::Create("[Player]")->AddComponent<tutorialtest::GrantingStore>();
  ASSERT_EQ(PlayerDataController::Instanse(), store);
  // Ownership is the one difference between the opened and the used cases. A used container is one
  // whose id is not in this list.
  if (c.owned) store->TutorialContainers.MutableValue().Add(c.itemId);
  auto* open = Make<tutorial::OpenContainer>("OpenContainer");
  open->containerType = c.type;
  open->DoAction();
  // The action looks at ownership before it opens, so a used container never reaches the store.
  // The facade's own grants do ask the store for a container that is not owned.
  EXPECT_EQ(store->opened, c.owned ? std::vector<std::string>{c.itemId} : std::vector<std::string>{});
  EXPECT_TRUE(HasLog(engine::LogType::Log, c.line)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, OpenContainerTest,
    ::testing::Values(ContainerCase{"Map", tutorial::ContainerType::Map, "tutorial_money_to_buy_map", true,
                                    "Container Mapopened"},
                      ContainerCase{"Weapon", tutorial::ContainerType::Weapon, "tutorial_money_to_buy_weapon", true,
                                    "Container Weaponopened"},
                      ContainerCase{"Status", tutorial::ContainerType::Status, "tutorial_silver_status_1", true,
                                    "Container Statusopened"},
                      ContainerCase{"UsedMap", tutorial::ContainerType::Map, "tutorial_money_to_buy_map", false,
                                    "Unable to open container Map"},
                      ContainerCase{"UsedStatus", tutorial::ContainerType::Status, "tutorial_silver_status_1", false,
                                    "Unable to open container Status"}),
    [](const ::testing::TestParamInfo<ContainerCase>& info) { return info.param.name; });

// ---- scenes

TEST_F(TutorialActionsTest, LoadNewSceneLoadsTheBaseThroughItsOwnWayAndOtherScenesSimply) {
  // The scenes are registered with empty builders, so a load can change the current scene without
  // any content.
  for (const char* name : {"StartScene", "LoadingScene", "Lobby", "LVL_BASE", "Level1"})
    engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
  auto* maps = GameObject::Create("Maps")->AddComponent<MapsConfig>();
  // This setting marks the scene as the base and sends the action down the base's own way instead
  // of the simple load.
  maps->SystemScenes.LevelBase = "LVL_BASE";
  MapsConfig::Mission base;
  base.Scene = "LVL_BASE";
  base.DLCList = {"base_bundle"};  // not downloaded
  // The mission ties the scene to its bundle list. As that bundle is missing, the load ends in
  // StartScene.
  maps->Chapters.push_back({.Name = "system", .Missions = {base}});

  auto* load = Make<tutorial::LoadNewScene>("LoadNewScene");
  load->sceneName = "LVL_BASE";
  load->DoAction();
  EXPECT_EQ(LoadScene::CurrentScene, "StartScene") << "the base's content is missing";

  auto* level = Make<tutorial::LoadNewScene>("LoadNewScene");
  level->sceneName = "Level1";
  level->DoAction();
  EXPECT_EQ(LoadScene::CurrentScene, "Level1");
  // A scene other than the base is loaded directly, with scenario 0 and the Simple flag set.
  EXPECT_EQ(LoadScene::CurrentScenario, "0");
  EXPECT_TRUE(LoadScene::Simple);
  // These fields are static and the fixture does not reset them, so the test clears them to keep
  // its last load out of later tests.
  LoadScene::CurrentScene.clear();
  LoadScene::CurrentScenario.clear();
  LoadScene::Simple = false;
}

}  // namespace
