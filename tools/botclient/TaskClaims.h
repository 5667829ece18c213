#pragma once
// The road's claim of the player's finished tasks in the home base, as a player makes it: it
// waits for the task engine, opens the task window with the badge's task button (the task bar's
// while the badge is hidden), and touches the claim (or loot-box) button of each finished task's
// card. A claim counts once the backend has paid it (the coins the store shows have changed, or
// the task left the list for a reward without coins); one line each, with the road's lines:
// "botclient: road: task: claimed <type> for <coins> coins and <experience> experience, balance
// <coins shown>". A claim the backend refused brings its task back to the list, and the claims
// fail.

#include <memory>
#include <string>

#include "content/PlayerConfig.h"

namespace botclient {

class TaskClaims {
 public:
  enum class State { Working, Done, Failed };

  // One frame of the claims; `now` is the road's real-time clock in seconds.
  State Step(double now);
  // Why the claims failed.
  const std::string& failure() const { return _failure; }

 private:
  enum class Phase { Engine, Window, Card, Paid, Closing };

  State Fail(std::string why);

  Phase _phase = Phase::Engine;
  std::string _failure;
  std::string _untouched;
  std::shared_ptr<PlayerConfig::ActiveTask> _claimed;
  bool _left = false;  // the claimed task has left the list
  int _coinsBefore = 0;
  double _claimedAt = 0;
};

}  // namespace botclient
