/*
 * Claims the player's finished tasks through the home base windows, one small step per call of
 * Step. The phases run from waiting for the task engine, through opening the window and touching a
 * card, to waiting for payment; each paid claim returns to the cards until none is left to touch,
 * and then the window is closed. The claimed task, the balance before the touch and the time of
 * the touch carry over between calls, while windows and buttons are looked up afresh.
 */
#include "tools/botclient/TaskClaims.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "seams/PlayerDataController.h"
#include "tasks/PlayerTaskEngine.h"
#include "tasks/TaskViews.h"
#include "ui/ClientWindows.h"
#include "ui/PlayerBadgeView.h"

namespace botclient {
namespace {

// A reward without coins is taken as paid once its task has been off the list this long.
constexpr double kNoCoinsSettleSeconds = 3.0;
// The card's close animation ends well before this.
constexpr double kClaimSeconds = 10.0;

void Say(const std::string& line) {
  std::printf("botclient: road: task: %s\n", line.c_str());
  // Flushed so that each line shows at once even when the output goes to a pipe or a file.
  std::fflush(stdout);
}

int Coins() {
  PlayerDataController* player = PlayerDataController::Instanse();
  return player != nullptr ? player->StandardCoins.Value() : 0;
}

// Compares by address, not by type, so two tasks of one type stay distinct. The caller's shared
// pointer keeps the claimed task alive, so its address can't be reused meanwhile.
bool Holds(const PlayerTaskEngine& tasks, const PlayerConfig::ActiveTask* task) {
  const auto& list = tasks.activeTasks();
  return std::any_of(list.begin(), list.end(), [task](const auto& held) { return held.get() == task; });
}

int CompletedCount(const PlayerTaskEngine& tasks) {
  const auto& list = tasks.activeTasks();
  return static_cast<int>(
      std::count_if(list.begin(), list.end(), [](const auto& task) { return task->IsCompleted(); }));
}

// The claim button a player touches on the card: the loot box's for a task with one.
engine::Button* ClaimButton(const PlayerTaskWindowItem& card) {
  const engine::Ref<engine::Button>& button = card.task->hasLootboxReward ? card.lootboxButton : card.claimButton;
  if (!button || !button->gameObject()->activeInHierarchy() || !button->IsInteractable()) return nullptr;
  return button.get();
}

}  // namespace

// Leaves the phase as it was: Failed ends the claims only if the caller stops stepping.
TaskClaims::State TaskClaims::Fail(std::string why) {
  _failure = std::move(why);
  return State::Failed;
}

TaskClaims::State TaskClaims::Step(double now) {
  PlayerTaskEngine* tasks = PlayerTaskEngine::Engine();
  if (tasks == nullptr) return Fail("the client has no task engine");
  auto* window = ClientWindows::Find<PlayerTaskWindowViewController>();
  switch (_phase) {
    case Phase::Engine: {
      if (!tasks->IsInitialized()) return State::Working;
      const int completed = CompletedCount(*tasks);
      Say(engine::Format("{0} held, {1} finished", tasks->activeTasks().size(), completed));
      if (completed == 0) return State::Done;
      _phase = Phase::Window;
      return State::Working;
    }
    case Phase::Window: {
      if (window != nullptr) {
        _phase = Phase::Card;
        return State::Working;
      }
      // The badge's task button where the badge shows, else the task bar.
      engine::Button* button = nullptr;
      if (auto* badge = engine::FindObjectOfType<PlayerBadgeView>();
          badge != nullptr && badge->tasksButton && badge->tasksButton->gameObject()->activeInHierarchy()) {
        button = badge->tasksButton.get();
      } else if (auto* bar = engine::FindObjectOfType<PlayerTaskBarViewController>(); bar != nullptr && bar->button) {
        button = bar->button.get();
      }
      if (button == nullptr) return Fail("the home base has no task button");
      // A successful touch doesn't change the phase; only finding the window on a later call does.
      // The name limits the message to one per button, not one per frame.
      if (!ClientWindows::Click(*button) && _untouched != button->gameObject()->name()) {
        _untouched = button->gameObject()->name();
        Say("cannot touch " + _untouched + " yet");
      }
      return State::Working;
    }
    case Phase::Card: {
      if (window == nullptr) {
        // The last card's claim closed the window; any finished task left opens it again.
        _phase = CompletedCount(*tasks) > 0 ? Phase::Window : Phase::Closing;
        return State::Working;
      }
      std::vector<PlayerTaskWindowItem*> cards = window->GetComponentsInChildren<PlayerTaskWindowItem>();
      bool waiting = false;
      for (PlayerTaskWindowItem* card : cards) {
        if (!card->task || !card->task->IsCompleted()) continue;
        if (!card->shown().IsCompleted()) {
          waiting = true;  // still coming into view
          continue;
        }
        engine::Button* button = ClaimButton(*card);
        if (button == nullptr) continue;
        // Read before the touch, so that a payment made during the click still shows as a change.
        _coinsBefore = Coins();
        _claimed = card->task;
        if (!ClientWindows::Click(*button)) {
          _claimed.reset();
          waiting = true;
          continue;
        }
        _claimedAt = now;
        _phase = Phase::Paid;
        return State::Working;
      }
      // A finished card without a usable button doesn't count as waiting, so it can't hold the
      // window open for ever.
      if (!waiting) _phase = Phase::Closing;
      return State::Working;
    }
    case Phase::Paid: {
      // The card plays its close animation first; then the task leaves the list until paid, and
      // a refusal puts it back.
      const bool held = Holds(*tasks, _claimed.get());
      // Remembered across calls: held at first means the card is still animating, held again after
      // an absence means a refusal.
      if (!held) _left = true;
      if (held && _left) return Fail("the claim of " + _claimed->type + " was refused: the task is back on the list");
      if (held) {
        if (now - _claimedAt > kClaimSeconds) return Fail("the card of " + _claimed->type + " never claimed its task");
        return State::Working;
      }
      const int coins = Coins();
      // With a balance of 200 before the touch, 250 counts as paid at once. A reward without coins
      // touched at 20.0 counts after 23.0, provided the task is off the list.
      const bool paid =
          coins != _coinsBefore || (_claimed->reward.money == 0 && now - _claimedAt > kNoCoinsSettleSeconds);
      if (!paid) return State::Working;
      Say(engine::Format("claimed {0} for {1} coins and {2} experience, balance {3}", _claimed->type,
                         _claimed->reward.money, _claimed->reward.xp, coins));
      _claimed.reset();
      // Left set, the next claim would look refused while its card still animates.
      _left = false;
      _phase = Phase::Card;
      return State::Working;
    }
    case Phase::Closing:
      if (window != nullptr) {
        ClientWindows::Press(*window->gameObject(), "Back");
        return State::Working;
      }
      return State::Done;
  }
  return State::Working;
}

}  // namespace botclient
