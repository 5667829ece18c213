#pragma once
// The match layer's process-wide hook-ups, switches and selection as a fresh process has them,
// with those of the player layer below it.

#include "foundations/MatchSelection.h"
#include "match/AbstractArea.h"
#include "match/AtackWavesManager.h"
#include "match/InTriggerController.h"
#include "match/MatchServices.h"
#include "match/NetworkTrigger.h"
#include "seams/PlayerDataController.h"
#include "tests/support/StateReset.h"
#include "tests/support/player/PlayerState.h"

namespace testsupport {

inline void ResetMatchState() {
  ResetPlayerState();
  MatchServices::Reset();
  NetworkTrigger::SendToServer = nullptr;
  AbstractArea::SendActionInArea = nullptr;
  InTriggerController::SendTakePortableItem = nullptr;
  InTriggerController::SendDropPortableItem = nullptr;
  AtackWavesManager::AlliesEnabled = true;
  MatchSelection::CurrentScene.clear();
  MatchSelection::CurrentGamemode.clear();
  MatchSelection::CurrentArrangement.clear();
  MatchSelection::CurrentScenario.clear();
  MatchSelection::LobbyIsActive = false;
  PlayerDataController::PlayerAfterBattle = false;
}

using MatchState = StateReset<&ResetMatchState>;

}  // namespace testsupport
