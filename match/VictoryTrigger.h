#pragma once
// The area that ends a single-player run: the first body to enter it stops the firing, may be
// pulled to the area's centre, and opens the victory result once the player data store is
// logged in. It fires once per scene load, on the peer whose physics saw the entry.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/physics/PhysicsEvents.h"

namespace engine {
class CharacterController;
}

class VictoryTrigger : public engine::Component, public engine::ITriggerListener {
 public:
  // The least seconds from the entry to the result window.
  float VictoryInterval = 0.75f;
  // Pull the entering character to the area's centre.
  bool Move = false;

  void OnTriggerEnter(engine::Collider& other) override;

  bool Started() const { return _started; }

  static constexpr const char* kEventName = "MoveVictoryTrigger";
  // World units per second of the pull towards the centre.
  static constexpr float kPullSpeed = 1.f;

 private:
  engine::Routine PullToCentre(engine::Ref<engine::CharacterController> character);
  // Static: the trigger may be gone while the store logs in.
  static engine::Task<void> ShowResult(double resultTime);

  bool _started = false;
};
