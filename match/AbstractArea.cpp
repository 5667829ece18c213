/*
 * Throttles a client's requests for the area's action, hands them to the bound sender, and answers
 * the distance tests for both peers.
 */
#include "match/AbstractArea.h"

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"

void AbstractArea::ActionFromClient() {
  const float now = engine::Time::time();
  // With a cooldown of 1, a request at 10 s holds back others up to and including 11 s.
  if (!(now - _lastTimeAction > ActionCooldown)) return;
  // Stamped before the sender is checked, so a dropped request also uses up the cooldown.
  _lastTimeAction = now;
  if (SendActionInArea == nullptr) {
    engine::Debug::LogWarning("No network commands to send the area's action with: request dropped", this);
    return;
  }
  SendActionInArea(*this);
}

bool AbstractArea::Visible() const { return Visual && Visual->activeSelf(); }

void AbstractArea::SetVisible(bool visible) {
  if (Visual) Visual->SetActive(visible);
}

bool AbstractArea::Contains(const engine::Vector3& position) const {
  const engine::Vector3 offset = position - transform()->position();
  return glm::dot(offset, offset) < Radius * Radius;
}

bool AbstractArea::ContainsForServer(const engine::Vector3& position) const {
  const engine::Vector3 offset = position - transform()->position();
  const float reach = Radius + kServerRadiusTolerance;
  // With Radius 2.2 the reach is 3.7; a NaN or infinite position is refused.
  return engine::math::Finite(position) && glm::dot(offset, offset) < reach * reach;
}
