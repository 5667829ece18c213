/*
 * Carries vibration requests from senders to receivers through one static event, with each
 * receiver judging the distance itself. Requests within reach end in a counter, as the wrapper
 * starts no vibration.
 */
#include "units/framework/Vibration.h"

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/core/Vibrator.h"

namespace UniUnit {

VibrationSender::ActionVibrateEvent VibrationSender::onActionVibrate;

void VibrationSender::Vibrate(std::int64_t time) {
  if (onActionVibrate.Empty()) return;
  onActionVibrate.Invoke(gameObject(), effectDistance, time);
}

void VibrationSender::OnEnable() {
  if (vibrateOnAwake) Vibrate(durationTime);
}

void VibrationReceiver::OnEnable() {
  // A non-zero id means already subscribed; a second listener would count each vibration twice.
  if (_subscription != 0) return;
  _subscription =
      VibrationSender::onActionVibrate.Add([this](engine::GameObject* sender, float actionDistance, std::int64_t time) {
        OnActionVibrate(sender, actionDistance, time);
      });
}

// The listener captures this, so it must be removed before the receiver goes. Clearing the id lets
// the next OnEnable subscribe again.
void VibrationReceiver::OnDisable() {
  if (_subscription == 0) return;
  VibrationSender::onActionVibrate.Remove(_subscription);
  _subscription = 0;
}

void VibrationReceiver::OnActionVibrate(engine::GameObject* sender, float actionDistance, std::int64_t time) {
  if (sender == nullptr) return;
  float distance = glm::distance(sender->transform()->position(), transform()->position());
  // The limit is strict: with a reach of 1, a receiver at 0.9 reacts and one at exactly 1 does
  // not.
  if (distance < actionDistance) VibratorWrapper::Vibrate(time);
}

namespace {

struct WrapperState {
  engine::Vibrator* vibrator = nullptr;
  int requests = 0;
};

// The wrapper's static set-up, run on its first use.
WrapperState& State() {
  static WrapperState state{&engine::Vibrator::Service(), 0};
  return state;
}

}  // namespace

engine::Vibrator* VibratorWrapper::vibrator() { return State().vibrator; }

void VibratorWrapper::Vibrate(std::int64_t /*time*/) { ++State().requests; }

bool VibratorWrapper::IsAndroid() {
  // Called only for its side effect, the set-up on first use; the answer is fixed.
  State();
  return true;
}

bool VibratorWrapper::HasVibrator() {
  State();
  return true;
}

int VibratorWrapper::requestCount() { return State().requests; }

}  // namespace UniUnit
