#include "zombies/MoveToUnitState.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "zombies/UnitState.h"

void MoveToUnitState::Start() { _state = GetComponent<UnitState>(); }

void MoveToUnitState::Update() {
  UnitState* state = _state.get();
  if (state == nullptr) return;
  // An all-zero rotation means the AI has not written a pose yet: the body stays at its spawn
  // pose instead of jumping to the origin (and a zero rotation cannot be normalised).
  engine::Quaternion rotation = state->AgentRotation();
  if (rotation == engine::Quaternion{0.f, 0.f, 0.f, 0.f}) return;
  transform()->SetPositionAndRotation(state->AgentPosition(), rotation);
}
