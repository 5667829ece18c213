#pragma once
// Phone vibration near a listener. Senders announce a vibration with their reach and its length;
// every enabled receiver (the local player, for instance) within reach passes it to the wrapper,
// which holds the phone's vibrator service. No vibration is started: the wrapper's vibrate step
// is empty on purpose, so the request ends there. The senders' steps are public so that object
// templates, animation events and engine events can trigger them.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace engine {
class GameObject;
class Vibrator;
}  // namespace engine

namespace UniUnit {

class VibrationSender : public engine::Component {
 public:
  // (sender's object, reach, milliseconds); every enabled receiver listens.
  using ActionVibrateEvent = engine::Event<engine::GameObject*, float, std::int64_t>;
  static ActionVibrateEvent onActionVibrate;

  std::int64_t durationTime = 100;  // milliseconds
  float effectDistance = 1.f;       // receivers strictly closer than this react
  bool vibrateOnAwake = false;      // vibrate each time the component is enabled

  void DoVibration() { Vibrate(durationTime); }
  void DoVibrationOverride(std::int64_t milliseconds) { Vibrate(milliseconds); }
  void Vibrate(std::int64_t time);

  void OnEnable() override;
};

class VibrationReceiver : public engine::Component {
 public:
  void OnActionVibrate(engine::GameObject* sender, float actionDistance, std::int64_t time);

  void OnEnable() override;
  void OnDisable() override;

 private:
  int _subscription = 0;
};

// The phone's side. Its first use asks the platform for the vibrator service and keeps it.
struct VibratorWrapper {
  static engine::Vibrator* vibrator();
  // Empty: no vibration is asked of the service. Counted, so that one can tell it was reached.
  static void Vibrate(std::int64_t time);
  static bool IsAndroid();
  static bool HasVibrator();
  // How many vibrations reached the wrapper in this run.
  static int requestCount();
};

}  // namespace UniUnit
