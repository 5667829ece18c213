/*
 * Keeps one current position per crosshair part, which two paths write: a shot's spread event
 * throws it outward, and each physics step eases it toward rest plus the walking offset and hands
 * it to the UI. Start records the rest positions and fills the part list, so until then the event
 * is ignored and the step has no parts to move.
 */
#include "player/FirstPersonAimViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "player/FirstPersonCameraLook.h"
#include "player/FirstPersonWeaponController.h"

namespace {

using OffsetDirection = FirstPersonAimViewController::OffsetDirection;

engine::Vector2 Offset(OffsetDirection direction, float d) {
  switch (direction) {
    case OffsetDirection::Up:
      return {0.f, d};
    case OffsetDirection::Left:
      return {-d, 0.f};
    case OffsetDirection::Right:
      return {d, 0.f};
    case OffsetDirection::Down:
      return {0.f, -d};
    case OffsetDirection::None:
      break;
  }
  return {0.f, 0.f};
}

// Moves `value` the fraction `t` (at most all) of its way to `goal`.
template <class T>
T Blend(const T& value, const T& goal, float t) {
  return value + (goal - value) * std::clamp(t, 0.f, 1.f);
}

}  // namespace

void FirstPersonAimViewController::Start() {
  aim.aimPartsList = {&aim.top, &aim.left, &aim.right, &aim.bottom, &aim.center};
  for (AimPart* part : aim.aimPartsList) {
    if (engine::RectTransform* rect = part->rectTransform.get()) part->defaultPos = rect->anchoredPosition();
    // From rest, not from the origin of the canvas.
    part->shootPos = part->defaultPos;
  }
  _restRecorded = true;
}

void FirstPersonAimViewController::OnEnable() {
  // The event is static and the lambda holds this object, so the returned id is kept for OnDisable
  // to remove it.
  _spreadListener = FirstPersonWeaponController::onWeaponSpread.Add([this](float spread) { OnWeaponSpread(spread); });
}

void FirstPersonAimViewController::OnDisable() {
  FirstPersonWeaponController::onWeaponSpread.Remove(_spreadListener);
  _spreadListener = 0;
}

void FirstPersonAimViewController::OnWeaponSpread(float spread) {
  // Rest positions are known only from start on; a spread that is no number moves nothing.
  if (!_restRecorded || !std::isfinite(spread)) return;
  const float d = spread * spreadMultiplier;
  for (AimPart* part : aim.aimPartsList) {
    if (part->offsetDirection == OffsetDirection::None) continue;
    // Set from rest, not added to the current place, so quick shots don't pile up: spread 2 with
    // multiplier 10 puts a part 20 from rest each time.
    part->shootPos = part->defaultPos + Offset(part->offsetDirection, d);
  }
}

void FirstPersonAimViewController::FixedUpdate() {
  const float dt = engine::Time::fixedDeltaTime();
  float s = 0.f;
  if (FirstPersonCameraLook* look = fp_cameraLook.get()) {
    const engine::Vector3 v = look->velocity;
    const float speed2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // The squared speed is capped at 1, so 0.5 units per second gives 0.25 * 15 = 3.75 and
    // anything from 1 up gives 15. The finite test matters because clamp passes NaN on, and
    // shootPos feeds into its own next value and would never recover.
    s = std::isfinite(speed2) ? std::clamp(speed2, 0.f, 1.f) * 15.f : 0.f;
  }
  for (AimPart* part : aim.aimPartsList) {
    part->moveOffset = Offset(part->offsetDirection, s);
    part->shootPos = Blend(part->shootPos, part->defaultPos + part->moveOffset, dt * 10.f);
    if (engine::RectTransform* rect = part->rectTransform.get()) rect->SetAnchoredPosition(part->shootPos);
  }
  if (engine::CanvasGroup* indicator = distanceIndicator.get()) {
    const float goal = FirstPersonWeaponController::bulletDistanceValid ? 0.f : 1.f;
    indicator->SetAlpha(Blend(indicator->alpha(), goal, dt * 20.f));
  }
}

void FirstPersonAimViewController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(fp_cameraLook);
  map.Remap(distanceIndicator);
  // Names the parts directly because aimPartsList is empty until Start.
  for (AimPart* part : {&aim.top, &aim.left, &aim.right, &aim.bottom, &aim.center}) map.Remap(part->rectTransform);
}
