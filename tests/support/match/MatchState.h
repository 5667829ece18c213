#pragma once
// The match layer's process-wide hook-ups, switches and selection as a fresh process has them. A
// fixture of the match holds one as its last member (made after the others, gone before them): it
// resets them as the fixture starts and again as it ends, so that no test, failed half-way or
// not, leaves one set for the tests after it.

#include "match/AbstractArea.h"
#include "match/AtackWavesManager.h"
#include "match/InTriggerController.h"
#include "match/MatchServices.h"
#include "match/NetworkTrigger.h"
#include "player/RemotePersonConroller.h"
#include "seams/MatchSelection.h"
#include "seams/PlayerDataController.h"
#include "tests/support/seams/ClientPerformance.h"

namespace testsupport {

class MatchState {
 public:
  MatchState() { Reset(); }
  ~MatchState() { Reset(); }
  MatchState(const MatchState&) = delete;
  MatchState& operator=(const MatchState&) = delete;

  static void Reset() {
    MatchServices::Reset();
    NetworkTrigger::SendToServer = nullptr;
    AbstractArea::SendActionInArea = nullptr;
    InTriggerController::SendTakePortableItem = nullptr;
    InTriggerController::SendDropPortableItem = nullptr;
    RemotePersonConroller::links = {};
    AtackWavesManager::AlliesEnabled = true;
    MatchSelection::CurrentScene.clear();
    MatchSelection::CurrentGamemode.clear();
    MatchSelection::CurrentArrangement.clear();
    MatchSelection::CurrentScenario.clear();
    MatchSelection::LobbyIsActive = false;
    PlayerDataController::PlayerAfterBattle = false;
    RestoreClientPerformance();
  }
};

}  // namespace testsupport
