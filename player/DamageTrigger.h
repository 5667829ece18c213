#pragma once
// A level volume that damages every body entering it, through the body's damage receiver (so
// the match scaling applies as to any hit).

#include "platform/core/Component.h"
#include "platform/physics/PhysicsEvents.h"

class DamageTrigger : public engine::Component, public engine::ITriggerListener {
 public:
  float Damage = 1000.f;

  void OnTriggerEnter(engine::Collider& other) override;
};
