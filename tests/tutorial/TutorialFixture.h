#pragma once
// A scene with a tutorial runner and branches of test step parts, on the manual clock.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "economy/Inventory.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/Task.h"
#include "player/WeaponSettings.h"
#include "seams/AbstractDialog.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "tests/support/AnalyticsFixture.h"
#include "tutorial/TutorialBranch.h"
#include "tutorial/TutorialManager.h"
#include "tutorial/TutorialStep.h"
#include "tutorial/TutorialStepParts.h"
#include "tutorial/UITutorialWindowController.h"

namespace tutorialtest {

// A trigger the test fires by hand; `missing` plays a target that is not in the scene.
class TestTrigger : public tutorial::AbstractTrigger {
 public:
  std::string missing;
  std::string MissingTarget() const override { return missing; }
};

class TestListener : public tutorial::AbstractEventListener {
 public:
  std::string missing;
  std::string MissingTarget() const override { return missing; }
};

// Writes "<label>" into the log each time it acts.
class TestAction : public tutorial::AbstractAction {
 public:
  std::vector<std::string>* log = nullptr;
  std::string label;

 protected:
  void Action() override {
    if (log != nullptr) log->push_back(label);
  }
};

// Finds nothing: the element it names is not in the scene.
class MissingSelector : public tutorial::AbstractSelector {
 public:
  engine::RectTransform* GetObject() override { return nullptr; }
  std::string MissingTarget() const override { return objectNameId; }
};

class RecordingWindow : public tutorial::UITutorialWindowController {
 public:
  std::vector<std::string>* log = nullptr;
  std::vector<ShowRequest> shown;
  void ShowTutorialWindow(const ShowRequest& request) override {
    shown.push_back(request);
    Add("show");
  }
  void HideTutorialWindow() override { Add("hide"); }
  void BlockScreen() override { Add("block"); }
  void UnblockScreen() override { Add("unblock"); }

 private:
  void Add(const char* what) {
    if (log != nullptr) log->push_back(what);
  }
};

class TestWindow : public AbstractDialog {};

// A store that records the containers asked to be opened and grants each one.
class GrantingStore : public EmptyPlayerDataConroller {
 public:
  std::vector<std::string> opened;
  engine::Task<bool> OpenContainer(std::string itemId) override {
    opened.push_back(itemId);
    return engine::FromResult(true);
  }
};

// A weapon of the shop's catalogue: its name, loadout slot and shop item id.
struct CatalogueWeapon {
  const char* id;
  int slot;
  int itemId;
};
// Registers the catalogue the loadout reads, in shop order; the weapons live as long as the
// returned list.
inline std::vector<std::shared_ptr<WeaponSettings>> RegisterCatalogue(const std::vector<CatalogueWeapon>& list) {
  auto shop = std::make_shared<ShopData>();
  std::vector<std::shared_ptr<WeaponSettings>> weapons;
  for (const CatalogueWeapon& entry : list) {
    auto weapon = std::make_shared<WeaponSettings>(entry.id);
    weapon->ShopSettings.itemName = entry.id;
    weapon->ShopSettings.SlotID = entry.slot;
    weapon->ShopSettings.itemID = entry.itemId;
    weapons.push_back(weapon);
    shop->AllWeapons.emplace_back(weapon.get());
  }
  engine::Resources::Register(ShopData::kResourcePath, shop);
  return weapons;
}

// Preferences (the branches' run counters) live in a folder of the test's own; the analytics
// reach recorders.
class TutorialTest : public testsupport::AnalyticsTest {
 protected:
  TutorialTest() {
    engine::PlayerPrefs::DeleteAll();
    TutorialAPI::ControlLock = nullptr;
  }
  ~TutorialTest() override {
    TutorialAPI::ControlLock = nullptr;
    engine::PlayerPrefs::DeleteAll();
  }

  static PlayerDataController& Store() { return *PlayerDataController::Instanse(); }
  static OrderedKeySet& MainKeys() { return Store().TutorialMainState.MutableValue(); }
  static OrderedKeySet& ContextKeys() { return Store().TutorialContextState.MutableValue(); }

  // The runner, made before its branches, as a scene builder does.
  tutorial::TutorialManager* MakeRunner() {
    auto* object = engine::GameObject::Create("[Tutorial]");
    runner = object->AddComponent<tutorial::TutorialManager>();
    window = object->AddComponent<RecordingWindow>();
    window->log = &windowCalls;
    runner->tutorialWindowController = window;
    return runner;
  }

  tutorial::TutorialBranch* MakeBranch(const std::string& name, tutorial::TutorialType type, bool main) {
    auto* branch = engine::GameObject::Create(name, runner->transform())->AddComponent<tutorial::TutorialBranch>();
    branch->nameId = name;
    branch->tutorialType = type;
    if (main) {
      runner->mainTutorialBranch = branch;
    } else {
      runner->otherTutorialBranches.emplace_back(branch);
    }
    return branch;
  }

  // A step with a test listener, without the tutorial pause unless a test asks for it.
  tutorial::TutorialStep* AddStep(tutorial::TutorialBranch* branch, int id) {
    auto* object = engine::GameObject::Create("Step" + std::to_string(id), branch->transform());
    auto* step = object->AddComponent<tutorial::TutorialStep>();
    step->stepId = id;
    step->makePause = false;
    step->completeEventListener = object->AddComponent<TestListener>();
    return step;
  }
  TestTrigger* AddTrigger(tutorial::TutorialStep* step) {
    auto* trigger = step->gameObject()->AddComponent<TestTrigger>();
    step->triggers.emplace_back(trigger);
    return trigger;
  }
  TestAction* AddAction(tutorial::TutorialStep* step, std::string label, bool waitForTrigger = false) {
    auto* action = step->gameObject()->AddComponent<TestAction>();
    action->log = &calls();
    action->label = std::move(label);
    action->waitForTrigger = waitForTrigger;
    step->actions.emplace_back(action);
    return action;
  }
  static void Complete(tutorial::TutorialStep* step) { step->completeEventListener->SetEventCalled(); }

  // Runs the runner's start (login, initialisation, start delay) and a frame of the branches.
  void StartTutorial() { StepFrames(3); }

  TestWindow* OpenWindow(std::string tag) {
    auto* opened = engine::GameObject::Create("window")->AddComponent<TestWindow>();
    opened->windowTag = std::move(tag);
    return opened;
  }

  tutorial::TutorialManager* runner = nullptr;
  RecordingWindow* window = nullptr;
  std::vector<std::string> windowCalls;  // what the steps asked of the window
};

}  // namespace tutorialtest
