#pragma once
// A trigger volume that reports the first time the player walks into it; its object's name is
// the trigger's name in the report. Bodies that are not players pass without a word.

#include "platform/core/Component.h"
#include "platform/physics/PhysicsEvents.h"

class MoveEventTrigger : public engine::Component, public engine::ITriggerListener {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
};
