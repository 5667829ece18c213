#pragma once
// The controller of the home base ("LVL_BASE"). When the base opens it waits for the player's
// account, books the coins of levels left unfinished, tells the tutorial the player is back,
// refreshes the leaderboard and feeds the number of completed missions to the task engine. Its
// static checks let the base's lobby badge raise task progress.
//
// The reward queue lives in the economy layer above the flow, which fills in RewardQueue and
// AwardPlayer.

#include <functional>

#include "content/PlayerConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"

class BaseLevel : public engine::Component {
 public:
  // The controller of the base scene; set when it starts and kept after the scene has gone,
  // until the next base replaces it.
  static inline engine::Ref<BaseLevel> instance;

  // The queue of rewards waiting to be shown, and the award that appends one to it.
  static inline const PlayerConfig::RewardQueue* RewardQueue = nullptr;
  static inline std::function<void(PlayerConfig::RewardType, PlayerConfig::Reward, bool showLootbox, int id)>
      AwardPlayer;

  // Books the pending coins. The coins move into the standard ones only once the backend has
  // booked them: a failed booking leaves both as they were, and its error reaches the caller.
  engine::Task<void> UnfinishedLevelsReward();

  // A free status not yet taken: the task engine hears that a status can be activated.
  static void CheckFreeStatus();
  // The player's name was edited: the task engine hears that it was entered.
  static void CheckNameEdited();
  // Queues the level-up reward of every pending level whose reward is not queued yet.
  static void CheckPendingRewards();

  void Start() override;

  // The start sequence, for tests to await.
  const engine::Task<void>& started() const { return _started; }

 private:
  engine::Task<void> StartSequence();

  engine::Task<void> _started = engine::CompletedTask();
};
