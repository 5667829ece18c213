#pragma once
// The views of the player's tasks: the task bar (one line per task, with a marker that shakes
// while its task is finished), the alert icon (a task waits to be claimed, or is new) and the
// task window "UI/Tasks" (one card per task with its progress, its reward and the buttons to
// claim it, to claim it multiplied after a rewarded video, or to open its loot box). A card's
// claim plays its close animation; when that ends the card claims the task through the task
// engine, which has the backend pay it and queues the reward for the reward window.
//
//   TaskViews::RegisterTemplates();                     // the window's template, at start-up
//   TaskViews::BuildBaseViews(*hudRoot, tasksButton);   // the home base's bar and alert icon
//   engine::Task<void> closed = UIManager::PlayerTasks();
//
// Every view waits for the task engine, builds one item per active task from its template item
// and, while enabled, rebuilds on PlayerTaskEngine::onUpdateTasks (the window only when it
// opens: it keeps its cards while open and tells the others when it closes). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"

class ObjectAnimationController;
class UIAnimation;

// One shown task.
class AbstractTaskItem : public engine::Component {
 public:
  std::shared_ptr<PlayerConfig::ActiveTask> task;

  virtual void Init(const PlayerConfig::PlayerTaskDataItem& taskTemplate,
                    std::shared_ptr<PlayerConfig::ActiveTask> activeTask) = 0;
  virtual void UpdateProgress() = 0;
};

// A list of the engine's active tasks built from `donor`, a template item in the scene that is
// hidden and cloned once per task.
class AbstractTaskViewController : public AbstractDialog {
 public:
  engine::Ref<AbstractTaskItem> donor;
  std::vector<engine::Ref<AbstractTaskItem>> taskbarItemsList;
  // Completed tasks at the last list build.
  static inline int completedTasksCount = 0;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  virtual void LoadItem(std::shared_ptr<PlayerConfig::ActiveTask> activeTask);
  virtual void UpdateItemList();

 protected:
  // Waits for the engine, then builds the list; no engine: no list.
  engine::Routine StartSequence();
  // Destroys the shown items, last first.
  void ClearItems();
  void Subscribe();
  void Unsubscribe();

 private:
  int _updateHandler = 0;
};

// Shakes its rect around its rest position while enabled: a pause of 0.75 to 1.25 × `delay`,
// then `duration` × 50 jumps of up to `amplitude` on each axis, back to rest, again.
class PlayerTaskMarkerAnimationController : public engine::Component {
 public:
  engine::Event<> onAnimationStart;
  engine::Event<> onAnimationEnd;
  engine::Ref<engine::RectTransform> rect;
  bool animateAnchoredPos = false;
  float amplitude = 10.f;
  float delay = 3.f;
  float duration = 1.f;

  engine::Vector3 defaultPos() const { return _defaultPos; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine ShakeLoop();
  void Stop();

  engine::Vector3 _defaultPos{0.f};
  engine::RoutineHandle _cor;
};

// Flashes `image` in `activeColor` for `duration` seconds.
class PlayerTaskBarRimAnimationController : public engine::Component {
 public:
  engine::Ref<engine::Image> image;
  engine::Color activeColor{1.f, 0.82f, 0.24f, 1.f};
  engine::Color defaultColor{1.f, 1.f, 1.f, 1.f};
  float duration = 1.f;

  void StartAnimation();
  void EndAnimation();

  void OnDisable() override { EndAnimation(); }
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(image); }

 private:
  engine::Routine Flash();
  engine::RoutineHandle _cor;
  bool _running = false;
};

// One line of the task bar: the task's name in the colour of its state and the marker.
class PlayerTaskBarItem : public AbstractTaskItem {
 public:
  engine::Ref<engine::Text> taskName;
  engine::Color completeColor{0.4f, 0.9f, 0.3f, 1.f};
  engine::Color incompleteColor{1.f, 1.f, 1.f, 1.f};
  engine::Ref<engine::AtlasImage> marker;
  std::string completeSpriteName = "task_marker_complete";
  std::string incompleteSpriteName = "task_marker_incomplete";
  engine::Ref<PlayerTaskMarkerAnimationController> playerTaskMarkerAnimationController;

  void Init(const PlayerConfig::PlayerTaskDataItem& taskTemplate,
            std::shared_ptr<PlayerConfig::ActiveTask> activeTask) override;
  void UpdateProgress() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// The bar on the home base: one line per task with dividers between them, hidden (and letting
// touches through) without tasks; its button opens the task window.
class PlayerTaskBarViewController : public AbstractTaskViewController {
 public:
  engine::Ref<engine::Button> button;
  engine::Ref<engine::GridLayoutGroup> variableGrid;
  engine::Ref<engine::CanvasGroup> cg;
  engine::Ref<engine::GameObject> dividerDonor;
  std::vector<engine::Ref<engine::GameObject>> dividersList;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  void UpdateItemList() override;

 private:
  void UpdateVisibility();
  engine::Routine Relayout();

  engine::RoutineHandle _cor;
  bool _layoutRunning = false;
  int _languageHandler = 0;
};

class PlayerTaskWindowViewController;

// One card of the task window.
class PlayerTaskWindowItem : public AbstractTaskItem {
 public:
  static constexpr const char* kCoinMark = "<color=#FDD13C>£</color>";
  static constexpr const char* kExperienceMark = "<color=#2FC5FD>€</color>";

  engine::Ref<PlayerTaskWindowViewController> playerTaskWindow;
  engine::Ref<engine::Text> taskName;
  engine::Ref<engine::Text> taskDescription;
  engine::Ref<engine::GameObject> completedRim;
  engine::Ref<engine::Transform> activeSlotsRoot;
  engine::Ref<engine::Transform> dummyItemRoot;
  engine::Ref<engine::Transform> itemRoot;
  engine::Ref<engine::GameObject> totalReward;
  engine::Ref<engine::GameObject> totalRewardText;
  engine::Ref<engine::GameObject> totalRewardLootbox;
  engine::Ref<engine::AtlasImage> alert;
  std::string completedAlertSpriteName = "task_alert_completed";
  std::string newTaskAlertSpriteName = "task_alert_new";
  engine::Ref<engine::Text> progressText;
  engine::Ref<engine::Image> progressLine;
  engine::Ref<engine::GameObject> buttonsRoot;
  engine::Ref<engine::Button> claimButton;
  engine::Ref<engine::Button> adButton;
  engine::Ref<engine::Button> lootboxButton;
  engine::Ref<engine::Text> adButtonText;
  std::vector<engine::Ref<engine::Text>> rewardText;
  std::vector<engine::Ref<engine::Text>> adRewardText;
  engine::Vector3 startScale{0.f};
  engine::Vector3 normalScale{1.f};
  engine::Ref<ObjectAnimationController> openAnimation;
  engine::Ref<ObjectAnimationController> closeAnimation;
  // The animation whose end ends closeAnimation; the card claims its task then.
  engine::Ref<UIAnimation> closeAnimationEnd;

  // The least fill of the progress bar.
  static constexpr float kMinFill = 0.01f;

  // "+{amount}{mark}": the coins (doubled with gold status) when there are any, else the
  // experience, times `factor`.
  static std::string RewardText(const PlayerConfig::Reward& reward, float factor);
  // The shown count (the current value within 0 … target) over the target, and the bar's fill
  // (the share, within kMinFill … 1; kMinFill for a target of 0 or less).
  static std::string ProgressText(const PlayerConfig::Progress& progress);
  static float ProgressFill(const PlayerConfig::Progress& progress);

  bool isAdReward() const { return _isAdReward; }
  // The card's entrance: done once Init has put the card in its place.
  const engine::Task<void>& shown() const { return _shown; }

  void Init(const PlayerConfig::PlayerTaskDataItem& taskTemplate,
            std::shared_ptr<PlayerConfig::ActiveTask> activeTask) override;
  void UpdateProgress() override;
  void OnCloseAnimationFinished();

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  static engine::Task<void> Enter(engine::Ref<PlayerTaskWindowItem> self);
  void WriteRewardTexts();
  void OnClaimClick();
  void OnAdClick();
  void OnLootboxClick();
  // The video ended without paying (skipped, failed or not shown): the card may be claimed again.
  void OnVideoNotWatched();
  void SetClaimButtonsInteractable(bool value);

  bool _isAdReward = false;
  bool _closing = false;
  engine::Task<void> _shown;
};

// The task window "UI/Tasks".
class PlayerTaskWindowViewController : public AbstractTaskViewController {
 public:
  static constexpr const char* kTemplatePath = "UI/Tasks";

  engine::Ref<engine::Button> BackButton;

  void RemoveItem(AbstractTaskItem* item);
  int tasksCount() const { return static_cast<int>(taskbarItemsList.size()); }
  void CloseWindow() { Back(); }

  void Start() override;
  // The window keeps its cards while it is open.
  void OnEnable() override {}
  // The bar and the alert redraw as the window closes.
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  static engine::GameObject* CreateTemplate();
};

// The alert icon: the completed sprite while a task waits to be claimed, else the new-task
// sprite while one is new, else none; it pops in on every change.
class PlayerTasksAlertView : public AbstractTaskViewController {
 public:
  engine::Ref<engine::AtlasImage> alertImage;
  std::string completedAlertSpriteName = "task_alert_completed";
  std::string newTaskAlertSpriteName = "task_alert_new";

  void LoadItem(std::shared_ptr<PlayerConfig::ActiveTask>) override {}
  void UpdateItemList() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

namespace TaskViews {

// Registers the task window's template (its card as the template item).
void RegisterTemplates();

struct BaseViews {
  PlayerTaskBarViewController* bar = nullptr;
  PlayerTasksAlertView* alert = nullptr;
};
// The home base's task bar under `parent` and the alert icon on `tasksButton` (when given).
BaseViews BuildBaseViews(engine::GameObject& parent, engine::Button* tasksButton);

}  // namespace TaskViews
