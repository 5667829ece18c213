/*
 * Shows the engine's task list as a bar of lines, a window of cards and an alert icon. The list
 * base subscribes to onUpdateTasks when enabled, waits until the engine is initialised, then
 * clones a donor for each task that has a template. Items share their task objects with the
 * engine. A claim starts at a card's button, plays the closing animation and reaches the task's
 * ClaimReward when that ends. Listeners and waiting coroutines hold engine::Ref handles and test
 * them, because a rebuild can destroy an item in the meantime.
 */
#include "tasks/TaskViews.h"

#include <algorithm>
#include <array>
#include <utility>

#include "analytics/Metrica.h"
#include "economy/AdsManager.h"
#include "foundations/AppUtilities.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "foundations/PremiumStatus.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Random.h"
#include "platform/tween/Tween.h"
#include "seams/PlayerDataController.h"
#include "tasks/PlayerTaskEngine.h"
#include "ui/UIAnimationContainer.h"
#include "ui/UIManager.h"

using engine::Debug;
using engine::Format;

namespace {

using ActiveTaskPtr = std::shared_ptr<PlayerConfig::ActiveTask>;

void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

// The localised text of a key; an empty key shows "{empty}".
std::string Localised(const std::string& key) {
  if (key.empty()) return "{empty}";
  return Localization::Instanse()->Item(key);
}

// Moves a rect (or a plain transform) so that its pivot lies on the world point.
void PlaceAt(engine::Transform& item, const engine::Vector3& world) {
  // A rect is moved by the difference between wanted and present world position, added to its
  // anchored position: from world x 100 to 130, an anchored x of 20 becomes 50. This counts one
  // world unit as one anchored unit. The rect is refreshed first so that the difference is not
  // taken from a stale position; its depth stays as it is.
  if (auto* rect = item.GetComponent<engine::RectTransform>()) {
    rect->Refresh();
    const engine::Vector3 now = item.position();
    rect->SetAnchoredPosition(rect->anchoredPosition() + engine::Vector2(world.x - now.x, world.y - now.y));
    return;
  }
  item.SetPosition(world);
}

engine::Vector3 WorldPivot(engine::Transform& item) {
  if (auto* rect = item.GetComponent<engine::RectTransform>()) rect->Refresh();
  return item.position();
}

}  // namespace

// ---------------------------------------------------------------- the list base

void AbstractTaskViewController::Start() { StartRoutine(StartSequence()); }

// Hides the donor, waits for the engine's first list and builds the items. UpdateItemList is the
// derived view's own where it has one, so the bar adds its dividers here too. An engine that is
// already initialised causes no wait.
engine::Routine AbstractTaskViewController::StartSequence() {
  if (donor) donor->gameObject()->SetActive(false);
  PlayerTaskManager* manager = PlayerTaskManager::instance();
  PlayerTaskEngine* tasks = dynamic_cast<PlayerTaskEngine*>(manager);
  if (tasks == nullptr) {
    // No task engine in the scenes: the view stays empty.
    co_await engine::NextFrame{};
    co_return;
  }
  // The engine can be destroyed during the wait. The handle then turns empty, which ends the loop,
  // and the view is left unbuilt.
  engine::Ref<PlayerTaskEngine> held(tasks);
  while (held && !held->IsInitialized()) co_await engine::NextFrame{};
  if (!held) co_return;
  UpdateItemList();
}

void AbstractTaskViewController::OnEnable() { Subscribe(); }
void AbstractTaskViewController::OnDisable() { Unsubscribe(); }

void AbstractTaskViewController::Subscribe() {
  // A handler of 0 means not subscribed, so enabling twice does not add a second listener.
  if (_updateHandler != 0) return;
  engine::Ref<AbstractTaskViewController> self(this);
  // The event lives as long as the process, longer than a view, so the listener holds a handle and
  // not a bare this.
  _updateHandler = PlayerTaskEngine::onUpdateTasks.Add([self] {
    if (self) self->UpdateItemList();
  });
}

void AbstractTaskViewController::Unsubscribe() {
  if (_updateHandler != 0) PlayerTaskEngine::onUpdateTasks.Remove(_updateHandler);
  _updateHandler = 0;
}

// An entry may already be empty when its item was destroyed elsewhere; it is skipped. The list is
// emptied at once, so a rebuild can fill it straight away.
void AbstractTaskViewController::ClearItems() {
  for (auto it = taskbarItemsList.rbegin(); it != taskbarItemsList.rend(); ++it) {
    if (*it) engine::Destroy((*it)->gameObject());
  }
  taskbarItemsList.clear();
}

// Rebuilds from scratch instead of comparing old and new. The count covers completed tasks of the
// engine's list, including one that LoadItem could not show; without an engine the view is empty
// and the count is 0.
void AbstractTaskViewController::UpdateItemList() {
  ClearItems();
  PlayerTaskEngine* tasks = PlayerTaskEngine::Engine();
  int completed = 0;
  if (tasks != nullptr) {
    // A copy: an item may change the engine's list while it is built.
    const std::vector<ActiveTaskPtr> active = tasks->activeTasks();
    for (const ActiveTaskPtr& task : active) {
      LoadItem(task);
      if (task->IsCompleted()) ++completed;
    }
  }
  completedTasksCount = completed;
}

void AbstractTaskViewController::LoadItem(ActiveTaskPtr activeTask) {
  if (!donor || !activeTask) return;
  const PlayerConfig* config = PlayerConfig::instanse();
  // Held in a local so that the iterator found below stays valid until Init has read the template.
  // If a type occurs twice, the first template is used.
  const std::vector<PlayerConfig::PlayerTaskDataItem> all =
      config != nullptr ? config->GetPlayerTasksAll() : std::vector<PlayerConfig::PlayerTaskDataItem>{};
  auto found = std::find_if(all.begin(), all.end(), [&](const auto& item) { return item.type == activeTask->type; });
  if (found == all.end()) {
    // Nothing to show it by; the other tasks are shown.
    Debug::LogError(Format("The task {0} has no template and is not shown", activeTask->type), this);
    return;
  }
  AbstractTaskItem* item = engine::Instantiate(donor.get(), donor->transform()->parent());
  // The donor is inactive and so is its clone. It is woken before Init, because Init may enable
  // the marker's shake, which needs the rest position stored in Awake.
  item->gameObject()->SetActive(true);
  taskbarItemsList.emplace_back(item);
  item->Init(*found, std::move(activeTask));
}

// Derived views call this first and then remap their own fields.
void AbstractTaskViewController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(donor);
  for (auto& item : taskbarItemsList) map.Remap(item);
}

// ---------------------------------------------------------------- the marker's shake

void PlayerTaskMarkerAnimationController::Awake() {
  // Stores the rest position in the same space the shake moves in, anchored or local; offsets are
  // added to it and the marker is put back on it.
  if (!rect) return;
  if (animateAnchoredPos) {
    const engine::Vector2 anchored = rect->anchoredPosition();
    _defaultPos = engine::Vector3(anchored.x, anchored.y, 0.f);
  } else {
    _defaultPos = rect->transform()->localPosition();
  }
}

void PlayerTaskMarkerAnimationController::OnEnable() {
  // Ends an earlier loop first, so that two loops do not pull at the same marker.
  Stop();
  _cor = StartRoutine(ShakeLoop());
}

void PlayerTaskMarkerAnimationController::OnDisable() { Stop(); }

void PlayerTaskMarkerAnimationController::Stop() {
  StopRoutine(_cor);
  _cor = {};
  // Tweens run apart from the routine and would go on moving the marker after it has stopped.
  if (rect) engine::Tweens::Cancel(rect->gameObject());
}

engine::Routine PlayerTaskMarkerAnimationController::ShakeLoop() {
  for (;;) {
    // Fifty steps a second: a duration of 0.5 gives 25 steps of 0.02 seconds. A duration below
    // 0.02 gives none, and the test keeps the division from using zero.
    const int steps = static_cast<int>(duration * 50.f);
    const float stepTime = steps > 0 ? duration / static_cast<float>(steps) : 0.f;
    // The pause varies by a quarter either way, for a delay of 4 between 3 and 5 seconds, so
    // several completed lines do not shake in step.
    co_await engine::WaitForSeconds{engine::Random::Range(0.75f * delay, 1.25f * delay)};
    onAnimationStart.Invoke();
    for (int i = 0; i < steps && rect; ++i) {
      const float x = engine::Random::Range(-amplitude, amplitude);
      const float y = engine::Random::Range(-amplitude, amplitude);
      const engine::Vector3 target = _defaultPos + engine::Vector3(x, y, 0.f);
      engine::RectTransform* moved = rect.get();
      if (animateAnchoredPos) {
        // Horizontal and vertical run as two tweens at once. Each reads the other coordinate at
        // the moment it writes, so neither undoes the other's movement. EndWith ties them to the
        // rect, since the lambdas hold a plain pointer to it.
        engine::Tweens::Value(
            moved->gameObject(), [moved] { return moved->anchoredPosition().x; },
            [moved](float v) {
              moved->SetAnchoredPosition({v, moved->anchoredPosition().y});
            },
            target.x, stepTime)
            .EndWith(moved);
        engine::Tweens::Value(
            moved->gameObject(), [moved] { return moved->anchoredPosition().y; },
            [moved](float v) {
              moved->SetAnchoredPosition({moved->anchoredPosition().x, v});
            },
            target.y, stepTime)
            .EndWith(moved);
      } else {
        engine::Tweens::MoveLocal(moved->gameObject(), target, stepTime);
      }
      // Waits as long as the tweens last, so the next step starts about where this one ended.
      co_await engine::WaitForSeconds{stepTime};
    }
    onAnimationEnd.Invoke();
    if (rect) {
      // Cancelled before the marker is put back, or a tween still running could move it off its
      // rest position again.
      engine::Tweens::Cancel(rect->gameObject());
      if (animateAnchoredPos) {
        rect->SetAnchoredPosition({_defaultPos.x, _defaultPos.y});
      } else {
        rect->transform()->SetLocalPosition(_defaultPos);
      }
    }
    if (steps <= 0) co_await engine::NextFrame{};  // a shake without steps still lets frames pass
  }
}

void PlayerTaskMarkerAnimationController::RemapReferences(const engine::ObjectRemap& map) { map.Remap(rect); }

// ---------------------------------------------------------------- the rim's flash

void PlayerTaskBarRimAnimationController::StartAnimation() {
  // A flash still running is ended first; otherwise its end would restore the default colour in
  // the middle of the new flash.
  EndAnimation();
  _running = true;
  _cor = StartRoutine(Flash());
}

void PlayerTaskBarRimAnimationController::EndAnimation() {
  if (_running) StopRoutine(_cor);
  _running = false;
  if (image) image->SetColor(defaultColor);
}

engine::Routine PlayerTaskBarRimAnimationController::Flash() {
  if (image) image->SetColor(activeColor);
  co_await engine::WaitForSeconds{duration};
  if (image) image->SetColor(defaultColor);
  // Cleared at the natural end, so EndAnimation does not stop a routine that has already finished.
  _running = false;
}

// ---------------------------------------------------------------- the bar's line

void PlayerTaskBarItem::Init(const PlayerConfig::PlayerTaskDataItem& taskTemplate, ActiveTaskPtr activeTask) {
  if (taskName) taskName->text = Localised(taskTemplate.localization.nameTag);
  task = std::move(activeTask);
  UpdateProgress();
}

void PlayerTaskBarItem::UpdateProgress() {
  // A line without a task is drawn as incomplete.
  const bool completed = task && task->IsCompleted();
  if (taskName) taskName->SetColor(completed ? completeColor : incompleteColor);
  if (marker) marker->SetSpriteName(completed ? completeSpriteName : incompleteSpriteName);
  // Switching the component drives the shake: OnEnable starts its loop and OnDisable stops it.
  if (playerTaskMarkerAnimationController) playerTaskMarkerAnimationController->SetEnabled(completed);
}

void PlayerTaskBarItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(taskName);
  map.Remap(marker);
  map.Remap(playerTaskMarkerAnimationController);
}

// ---------------------------------------------------------------- the bar

void PlayerTaskBarViewController::Start() {
  // The divider donor is hidden here, the line donor by the base's start sequence.
  if (dividerDonor) dividerDonor->SetActive(false);
  if (button) {
    button->onClick.AddListener([] { engine::Task<void> closed = UIManager::PlayerTasks(); });
  }
  AbstractTaskViewController::Start();
}

void PlayerTaskBarViewController::OnEnable() {
  AbstractTaskViewController::OnEnable();
  if (_languageHandler != 0) return;
  engine::Ref<PlayerTaskBarViewController> self(this);
  // The lines' texts are written once, in Init, so a change of language rebuilds them all.
  _languageHandler = Localization::Instanse()->OnLanguageChanged.Add([self] {
    if (self) self->UpdateItemList();
  });
}

void PlayerTaskBarViewController::OnDisable() {
  AbstractTaskViewController::OnDisable();
  if (_layoutRunning) StopRoutine(_cor);
  _layoutRunning = false;
  if (_languageHandler != 0) Localization::Instanse()->OnLanguageChanged.Remove(_languageHandler);
  _languageHandler = 0;
}

// Repeats the base's rebuild in order to put a divider after every task but the last: three tasks
// give line, divider, line, divider, line. The objects are created in display order, because the
// grid places them one after another.
void PlayerTaskBarViewController::UpdateItemList() {
  for (auto it = dividersList.rbegin(); it != dividersList.rend(); ++it) {
    if (*it) engine::Destroy(it->get());
  }
  dividersList.clear();
  ClearItems();
  int completed = 0;
  if (PlayerTaskEngine* tasks = PlayerTaskEngine::Engine()) {
    const std::vector<ActiveTaskPtr> active = tasks->activeTasks();
    for (std::size_t i = 0; i < active.size(); ++i) {
      LoadItem(active[i]);
      if (active.size() > 1 && i + 1 < active.size() && dividerDonor) {
        engine::GameObject* divider = engine::Instantiate(dividerDonor.get(), dividerDonor->transform()->parent());
        divider->SetActive(true);
        dividersList.emplace_back(divider);
      }
      if (active[i]->IsCompleted()) ++completed;
    }
  }
  completedTasksCount = completed;
  UpdateVisibility();
  // A rebuild can come while the last layout still waits for its frame; that routine is replaced
  // so that one runs at a time.
  if (_layoutRunning) StopRoutine(_cor);
  _layoutRunning = true;
  _cor = StartRoutine(Relayout());
}

// Hides an empty bar through its canvas group and leaves the object active. Deactivating it would
// run OnDisable, which unsubscribes, and the bar would miss the update that brings its next task.
void PlayerTaskBarViewController::UpdateVisibility() {
  if (!cg) return;
  const bool shown = !taskbarItemsList.empty();
  cg->SetAlpha(shown ? 1.f : 0.f);
  cg->SetInteractable(shown);
  cg->SetBlocksRaycasts(shown);
}

// Switches the grid off for a frame and on again so that it lays out the new set of lines.
engine::Routine PlayerTaskBarViewController::Relayout() {
  if (variableGrid) variableGrid->SetEnabled(false);
  co_await engine::NextFrame{};
  if (variableGrid) variableGrid->SetEnabled(true);
  _layoutRunning = false;
}

void PlayerTaskBarViewController::RemapReferences(const engine::ObjectRemap& map) {
  AbstractTaskViewController::RemapReferences(map);
  map.Remap(button);
  map.Remap(variableGrid);
  map.Remap(cg);
  map.Remap(dividerDonor);
  for (auto& divider : dividersList) map.Remap(divider);
}

// ---------------------------------------------------------------- the card

std::string PlayerTaskWindowItem::RewardText(const PlayerConfig::Reward& reward, float factor) {
  // Coins come first: a reward with both money and xp shows only the money. Gold status doubles
  // coins but not xp, before the factor applies: 50 coins with Gold and a factor of 2 show 200,
  // while 30 xp with that factor show 60 either way.
  const bool coins = reward.money != 0;
  int amount = reward.xp;
  if (coins) {
    PlayerDataController* player = PlayerDataController::Instanse();
    const bool gold = player != nullptr && player->Status() == PremiumStatus::Gold;
    amount = gold ? reward.money * 2 : reward.money;
  }
  return Format("+{0}{1}", static_cast<float>(amount) * factor, coins ? kCoinMark : kExperienceMark);
}

std::string PlayerTaskWindowItem::ProgressText(const PlayerConfig::Progress& progress) {
  // Progress past the target shows as the target, so 12 of 10 reads "10/10", and a negative value
  // reads 0. The inner max keeps the upper bound from falling below the lower one, which
  // std::clamp does not allow.
  const int shown = std::clamp(progress.currentValue, 0, std::max(progress.targetValue, 0));
  return Format("{0}/{1}", shown, progress.targetValue);
}

float PlayerTaskWindowItem::ProgressFill(const PlayerConfig::Progress& progress) {
  // No target to share: the least fill, never a division by zero.
  if (progress.targetValue <= 0) return kMinFill;
  const int shown = std::clamp(progress.currentValue, 0, progress.targetValue);
  // No progress still draws the least fill; a reached or exceeded target fills the line to 1.
  return std::clamp(static_cast<float>(shown) / static_cast<float>(progress.targetValue), kMinFill, 1.f);
}

void PlayerTaskWindowItem::Awake() { transform()->SetLocalScale(startScale); }

void PlayerTaskWindowItem::Start() {
  engine::Ref<PlayerTaskWindowItem> self(this);
  if (claimButton)
    claimButton->onClick.AddListener([self] {
      if (self) self->OnClaimClick();
    });
  if (adButton)
    adButton->onClick.AddListener([self] {
      if (self) self->OnAdClick();
    });
  if (lootboxButton)
    lootboxButton->onClick.AddListener([self] {
      if (self) self->OnLootboxClick();
    });
  // The clicks only start the closing animation and the claim is made at its end, so a card with a
  // closeAnimation needs closeAnimationEnd as well.
  if (closeAnimationEnd)
    closeAnimationEnd->onAnimationEnded.Add([self] {
      if (self) self->OnCloseAnimationFinished();
    });
  // From here on the grid moves only the empty outer card, and the visible part follows it in
  // FixedUpdate.
  if (itemRoot && activeSlotsRoot) itemRoot->SetParent(activeSlotsRoot.get());
}

void PlayerTaskWindowItem::FixedUpdate() {
  if (!itemRoot || !dummyItemRoot) return;
  const engine::Vector3 from = WorldPivot(*itemRoot);
  const engine::Vector3 to = WorldPivot(*dummyItemRoot);
  // With a fixed step of 0.02 seconds t is 0.2, so a gap of 100 shrinks to 80, then 64: the card
  // glides and slows down. The upper bound of 1 keeps a long step from overshooting.
  const float t = std::clamp(10.f * engine::Time::fixedDeltaTime(), 0.f, 1.f);
  PlaceAt(*itemRoot, from + (to - from) * t);
}

void PlayerTaskWindowItem::Init(const PlayerConfig::PlayerTaskDataItem& taskTemplate, ActiveTaskPtr activeTask) {
  task = std::move(activeTask);
  if (taskName) taskName->text = Localised(taskTemplate.localization.nameTag);
  if (taskDescription) {
    const std::string& key = taskTemplate.localization.descrTag;
    // The description's "{x}" is replaced by the target value, so one text serves tasks with
    // different targets.
    taskDescription->text =
        key.empty() ? std::string("{empty}")
                    : Localization::Instanse()->Item(key, "{x}", std::to_string(task ? task->progress.targetValue : 0));
  }
  UpdateProgress();
  WriteRewardTexts();
  // The entrance runs on after Init returns; the card keeps its task in _shown.
  _shown = Enter(engine::Ref<PlayerTaskWindowItem>(this));
}

// Takes a handle to the card and tests it after each delay, since the list may be rebuilt while it
// waits.
engine::Task<void> PlayerTaskWindowItem::Enter(engine::Ref<PlayerTaskWindowItem> self) {
  co_await engine::Delay(100);
  if (!self || !self->task) co_return;
  // After the first delay the visible part jumps onto its place in the grid, so it does not glide
  // in from wherever it was created.
  if (self->itemRoot && self->dummyItemRoot) PlaceAt(*self->itemRoot, WorldPivot(*self->dummyItemRoot));
  if (self->task->IsNewTask()) {
    // New cards open one after another: orderNum 0 adds no delay, 1 adds 50 and 3 adds 150. A
    // negative number counts as 0.
    co_await engine::Delay(std::max(self->task->orderNum, 0) * 50);
    if (!self || !self->task) co_return;
    if (self->openAnimation) self->openAnimation->Animate();
  } else if (self->itemRoot) {
    self->itemRoot->SetLocalScale(self->normalScale);
  }
  // Marked last, because IsNewTask chose the entrance above. A card destroyed before this point
  // leaves its task new, so it opens with the animation next time.
  self->task->SetTaskWatched();
}

void PlayerTaskWindowItem::UpdateProgress() {
  if (!task) return;
  const bool completed = task->IsCompleted();
  const bool lootbox = task->hasLootboxReward;
  SetShown(completedRim, completed);
  // The reward and the buttons share one place on the card, so exactly one of them is shown.
  SetShown(totalReward, !completed);
  if (!completed) {
    SetShown(totalRewardText, !lootbox);
    SetShown(totalRewardLootbox, lootbox);
  }
  if (alert) {
    const bool isNew = task->IsNewTask();
    // The alert stands for completed or new, and completed wins when both hold.
    alert->gameObject()->SetActive(completed || isNew);
    alert->SetSpriteName(completed ? completedAlertSpriteName : isNew ? newTaskAlertSpriteName : std::string());
  }
  SetShown(buttonsRoot, completed);
  if (completed) {
    if (claimButton) claimButton->gameObject()->SetActive(!lootbox);
    if (adButton) adButton->gameObject()->SetActive(!lootbox);
    if (lootboxButton) lootboxButton->gameObject()->SetActive(lootbox);
  }
  if (progressText) progressText->text = ProgressText(task->progress);
  if (progressLine) progressLine->SetFillAmount(ProgressFill(task->progress));
}

void PlayerTaskWindowItem::WriteRewardTexts() {
  if (!task) return;
  const std::string plain = RewardText(task->reward, 1.f);
  // The video text is the same reward times its multiplier: 40 coins and a multiplier of 3 give 40
  // on the claim button and 120 here, or twice both with Gold.
  const std::string video = RewardText(task->reward, task->reward.adMultiplier);
  for (const auto& text : rewardText) {
    if (text) text->text = plain;
  }
  for (const auto& text : adRewardText) {
    if (text) text->text = video;
  }
  if (adButtonText) {
    adButtonText->text =
        Format("{0} X{1}", Localization::Instanse()->Item("LobbyWindow.Reward"), task->reward.adMultiplier);
  }
}

void PlayerTaskWindowItem::SetClaimButtonsInteractable(bool value) {
  if (claimButton) claimButton->SetInteractable(value);
  if (adButton) adButton->SetInteractable(value);
}

// The buttons are locked before the animation starts, so a second tap cannot start another claim.
// Without an animation the end is called directly and the claim is made at once.
void PlayerTaskWindowItem::OnClaimClick() {
  MainSoundManager::PlayUI("RewardPurchase_Click");
  _isAdReward = false;
  SetClaimButtonsInteractable(false);
  if (closeAnimation) {
    closeAnimation->Animate();
  } else {
    OnCloseAnimationFinished();
  }
}

void PlayerTaskWindowItem::OnLootboxClick() {
  MainSoundManager::PlayUI("RewardPurchase_Click");
  _isAdReward = false;
  if (lootboxButton) lootboxButton->SetInteractable(false);
  if (closeAnimation) {
    closeAnimation->Animate();
  } else {
    OnCloseAnimationFinished();
  }
}

// Locks the buttons, then asks for a video. A watched video leads to the same closing path as a
// plain claim, with _isAdReward set; no video, a failed one or a skipped one unlocks the card.
void PlayerTaskWindowItem::OnAdClick() {
  MainSoundManager::PlayUI("RewardPurchase_Click");
  Metrica::ReportEvent("PlayerTasks.Reward.WatchVideo.Try");
  SetClaimButtonsInteractable(false);
  AdsManager::AdsItem* video = AdsManager::rewardedVideo();
  if (video == nullptr) {
    Debug::LogWarning("No rewarded video for the task window", this);
    OnVideoNotWatched();
    return;
  }
  // A skipped video calls no callback of the request: its own listener gives the card back.
  engine::Ref<PlayerTaskWindowItem> self(this);
  // A weak pointer, because the video itself stores the callbacks that capture it; a shared one
  // would let it keep itself alive.
  std::weak_ptr<AdsManager::AdsItem> weak = video->weak_from_this();
  // The handler's number is known only after Add returns, while the callbacks need it earlier, so
  // they share it through this pointer. Setting it to 0 makes a repeated forget do nothing.
  auto skipHandler = std::make_shared<int>(0);
  auto forget = [weak, skipHandler] {
    if (auto item = weak.lock(); item && *skipHandler != 0) item->onAdSkipped.Remove(*skipHandler);
    *skipHandler = 0;
  };
  *skipHandler = video->onAdSkipped.Add([self, forget] {
    forget();
    if (self) self->OnVideoNotWatched();
  });
  // The skip listener is already in place here, so a skip raised during the call is not missed.
  const bool shown = video->Show(
      this,
      [self, forget] {
        forget();
        Metrica::ReportEvent("PlayerTasks.Reward.WatchVideo.Success");
        if (!self) return;
        self->_isAdReward = true;
        if (self->closeAnimation) {
          self->closeAnimation->Animate();
        } else {
          self->OnCloseAnimationFinished();
        }
      },
      [self, forget] {
        forget();
        if (self) self->OnVideoNotWatched();
      });
  // A refused request drops the skip listener too, or a later skip of the same video would reach
  // this card.
  if (!shown) {
    forget();
    OnVideoNotWatched();
  }
}

void PlayerTaskWindowItem::OnVideoNotWatched() {
  // A late callback must not unlock the buttons of a card whose claim has been made.
  if (_closing) return;
  SetClaimButtonsInteractable(true);
}

void PlayerTaskWindowItem::OnCloseAnimationFinished() {
  // The claim is final: a second end of the animation claims nothing more.
  if (_closing) return;
  // Set before the claim, so that anything the claim sets off cannot bring it here again.
  _closing = true;
  if (task) {
    Metrica::ReportEvent("PlayerTasks.Reward.Claim", {{"TaskType", task->type}});
    engine::PlayerPrefs::SetInt(task->type, 0);
    task->ClaimReward(_isAdReward);
  }
  // Closing the window may destroy this card, so the handle is taken before and tested after.
  engine::Ref<PlayerTaskWindowItem> self(this);
  if (playerTaskWindow) {
    // Removed before the count is read: with the last card gone it is 0 and the window closes.
    playerTaskWindow->RemoveItem(this);
    if (playerTaskWindow->tasksCount() == 0) playerTaskWindow->CloseWindow();
  }
  if (self) engine::Destroy(gameObject());
}

void PlayerTaskWindowItem::OnDestroy() {
  // After Start the visible part is no longer a child of the card, so destroying the card alone
  // would leave it lying among the slots.
  if (itemRoot) engine::Destroy(itemRoot->gameObject());
}

// Each part the card refers to has to pass through here, those in the two text lists included; one
// left out would have a clone write into the donor's part.
void PlayerTaskWindowItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(playerTaskWindow);
  map.Remap(taskName);
  map.Remap(taskDescription);
  map.Remap(completedRim);
  map.Remap(activeSlotsRoot);
  map.Remap(dummyItemRoot);
  map.Remap(itemRoot);
  map.Remap(totalReward);
  map.Remap(totalRewardText);
  map.Remap(totalRewardLootbox);
  map.Remap(alert);
  map.Remap(progressText);
  map.Remap(progressLine);
  map.Remap(buttonsRoot);
  map.Remap(claimButton);
  map.Remap(adButton);
  map.Remap(lootboxButton);
  map.Remap(adButtonText);
  for (auto& text : rewardText) map.Remap(text);
  for (auto& text : adRewardText) map.Remap(text);
  map.Remap(openAnimation);
  map.Remap(closeAnimation);
  map.Remap(closeAnimationEnd);
}

// ---------------------------------------------------------------- the window

void PlayerTaskWindowViewController::Start() {
  engine::Ref<PlayerTaskWindowViewController> self(this);
  if (BackButton) {
    BackButton->onClick.AddListener([self] {
      MainSoundManager::PlayUI("ButtonClick_Small");
      if (self) self->Back();
    });
  }
  MainSoundManager::PlayUI("PlayerTaskWindow_Show");
  // Comes last, after the button is wired, and begins the wait for the engine and the build of the
  // cards.
  AbstractTaskViewController::Start();
}

// The cards mark their tasks as watched while the window is open. Raising the update as it goes
// lets the listening views, such as the alert icon, work out their state again.
void PlayerTaskWindowViewController::OnDisable() { PlayerTaskEngine::onUpdateTasks.Invoke(); }

void PlayerTaskWindowViewController::RemoveItem(AbstractTaskItem* item) {
  // Only takes the card off the list; the card destroys its own object afterwards.
  std::erase_if(taskbarItemsList, [item](const engine::Ref<AbstractTaskItem>& held) { return held.get() == item; });
}

void PlayerTaskWindowViewController::RemapReferences(const engine::ObjectRemap& map) {
  AbstractTaskViewController::RemapReferences(map);
  map.Remap(BackButton);
}

// ---------------------------------------------------------------- the alert icon

void PlayerTasksAlertView::UpdateItemList() {
  // This view builds no items, only a summary: one completed task is enough for the completed
  // sprite, which goes before the one for new tasks. With neither, the sprite name is empty. The
  // list is only read, so no copy is needed.
  bool anyCompleted = false;
  bool anyNew = false;
  if (PlayerTaskEngine* tasks = PlayerTaskEngine::Engine()) {
    for (const ActiveTaskPtr& task : tasks->activeTasks()) {
      anyCompleted = anyCompleted || task->IsCompleted();
      anyNew = anyNew || task->IsNewTask();
    }
  }
  if (alertImage) {
    alertImage->SetSpriteName(anyCompleted ? completedAlertSpriteName
                              : anyNew     ? newTaskAlertSpriteName
                                           : std::string());
  }
  // Updates can follow each other quickly; the earlier scaling is cancelled so that two do not
  // work on the icon at once.
  engine::Tweens::Cancel(gameObject());
  AppUtilities::AnimateScale(gameObject(), 0.f, 1.f, 0.5f, 1.f, engine::EaseType::easeInOutSine, true);
}

void PlayerTasksAlertView::RemapReferences(const engine::ObjectRemap& map) {
  AbstractTaskViewController::RemapReferences(map);
  map.Remap(alertImage);
}
