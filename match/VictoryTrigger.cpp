/*
 * The first entry sets a latch, fixes the earliest time for the result and stops the shooting.
 * From there two flows run side by side: an optional pull that moves the character a little each
 * frame, and the result, which waits for the login and then for whatever is left of the interval.
 */
#include "match/VictoryTrigger.h"

#include "analytics/Metrica.h"
#include "foundations/MatchSelection.h"
#include "foundations/ResultStatistics.h"
#include "match/ClientAvatar.h"
#include "match/MatchServices.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "player/PlayerInputController.h"
#include "seams/PlayerDataController.h"

void VictoryTrigger::OnTriggerEnter(engine::Collider& other) {
  if (_started) return;
  _started = true;
  // Fixed at entry, so login time counts towards the interval: entry at 10.0 gives 10.75, a login
  // done at 10.3 leaves 0.45 seconds, one at 12.0 leaves no wait. Unscaled time keeps this
  // independent of the game's time scale.
  const double resultTime = engine::Time::unscaledTime() + static_cast<double>(VictoryInterval);
  if (PlayerInputController* input = PlayerInputController::Instance()) input->SetCanShoot(false);
  if (Move) {
    if (auto* character = other.GetComponentInParent<engine::CharacterController>()) {
      StartRoutine(PullToCentre(engine::Ref<engine::CharacterController>(character)));
    }
  }
  ShowResult(resultTime);
}

engine::Routine VictoryTrigger::PullToCentre(engine::Ref<engine::CharacterController> character) {
  // The reference is read anew each frame, and the loop ends once the character is gone.
  while (engine::CharacterController* body = character.get()) {
    const engine::Vector3 toCentre = engine::math::Normalized(transform()->position() - body->transform()->position());
    body->Move(toCentre * (kPullSpeed * engine::Time::deltaTime()));
    engine::Debug::LogFormat("VictoryTrigger pull {0} {1} {2}", toCentre.x, toCentre.y, toCentre.z);
    co_await engine::NextFrame{};
  }
}

engine::Task<void> VictoryTrigger::ShowResult(double resultTime) {
  Metrica::ReportEvent(kEventName, {{"scene", MatchSelection::CurrentScene}});
  engine::Task<void> authenticated = PlayerDataController::Instanse()->AuthenticatedTask();
  co_await authenticated;
  // The interval holds the result back for a short moment after the entry, so that the run's
  // last moves are seen; a slow login has used it up already.
  const double left = resultTime - engine::Time::unscaledTime();
  if (left > 0.0) {
    engine::Task<void> rest = engine::Delay(left);
    co_await rest;
  }
  ResultStatistics result = ClientAvatar::GetResult(true);
  // The hook may be unset; then no result is opened.
  if (MatchServices::StartResult) MatchServices::StartResult(result);
}
