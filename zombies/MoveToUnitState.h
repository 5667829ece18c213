#pragma once
// On a dedicated server the AI's navigation agent moves on an object of its own; this keeps the
// unit's body (its colliders included) on the last synchronised agent pose, without smoothing.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class UnitState;

class MoveToUnitState : public engine::Component {
 public:
  MoveToUnitState() = default;
  // A clone takes its state again when it starts.
  MoveToUnitState(const MoveToUnitState& other) : Component(other) {}

  void Start() override;
  void Update() override;

 private:
  engine::Ref<UnitState> _state;
};
