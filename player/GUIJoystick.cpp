/*
 * Moves a ring and a knob by touch or by the input axes and reads the move direction back from the
 * knob. The knob's anchored position is the shared state: OnDrag and the desktop branch of Update
 * write it, and Coordinates() measures it from _intermediateStickPosition. A press moves that
 * origin to the finger; Release() and the reset in FixedUpdate put it back to the place recorded
 * in Awake, which has to run before the other methods.
 */
#include "player/GUIJoystick.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "player/DesktopGUIActivator.h"

using engine::RectTransform;
using engine::RectTransformUtility;
using engine::Vector2;
using engine::Vector3;

namespace {
// The same value as the initial dragRadius in the header; the two should change together.
constexpr float kDefaultDragRadius = 65.f;

// Only the image is switched, so the object stays active and its components go on running.
void HideImage(RectTransform* rect, bool hidden) {
  if (rect == nullptr) return;
  if (auto* image = rect->GetComponent<engine::Image>()) image->SetEnabled(!hidden);
}
}  // namespace

float GUIJoystick::Radius() const {
  // Coordinates divide by the radius: a radius set to nothing sensible falls back to the default.
  return std::isfinite(dragRadius) && dragRadius > 0.f ? dragRadius : kDefaultDragRadius;
}

bool GUIJoystick::isDesktop() { return DesktopGUIActivator::instance() != nullptr; }

void GUIJoystick::Awake() {
  _stickTransform = stick;
  _baseTransform = joystickBase;
  if (RectTransform* base = _baseTransform.get()) _initialBasePosition = base->anchoredPosition();
  if (RectTransform* knob = _stickTransform.get()) _initialStickPosition = knob->anchoredPosition();
  // The origin of the deflection; equal to the knob's own place, it makes an untouched joystick
  // read zero.
  _intermediateStickPosition = _initialStickPosition;
  if (HideOnRelease) Hide(true);
}

// With a radius of 65, a knob 39 units right of the origin gives (0.6, 0); one at (78, 104), 130
// units away, is scaled to the unit vector (0.6, 0.8). While _isPointerDown is set the knob's
// place is ignored.
Vector2 GUIJoystick::Coordinates() const {
  RectTransform* knob = _stickTransform.get();
  if (knob == nullptr || _isPointerDown) return Vector2(0.f);
  Vector2 d = knob->anchoredPosition() - _intermediateStickPosition;
  float m = glm::length(d);
  float radius = Radius();
  if (m < radius) return d / radius;
  return m > 0.f ? d / m : Vector2(0.f);
}

Vector3 GUIJoystick::MoveInput() const {
  Vector2 c = Coordinates();
  return {c.x, 0.f, c.y};
}

void GUIJoystick::Rotate(engine::Transform& target, float speed) const {
  Vector2 c = Coordinates();
  // A zero vector has no direction, and normalizing it would put NaN into the rotation.
  if (c == Vector2(0.f)) return;
  // quatLookAtLH looks along +z, the engine's forward.
  engine::Quaternion look = glm::quatLookAtLH(glm::normalize(Vector3(c.x, 0.f, c.y)), engine::math::Up());
  // A frame of 0.02 s at speed 10 turns a fifth of the remaining way; the upper limit keeps a long
  // frame from turning past the direction.
  float t = std::clamp(engine::Time::deltaTime() * speed, 0.f, 1.f);
  target.SetRotation(glm::slerp(target.rotation(), look, t));
}

void GUIJoystick::Hide(bool hidden) {
  HideImage(joystickBase.get(), hidden);
  HideImage(stick.get(), hidden);
}

void GUIJoystick::OnPointerDown(engine::PointerEventData& eventData) {
  bool wasHeld = pointerId() >= 0;
  TouchControl::OnPointerDown(eventData);
  if (wasHeld || pointerId() != eventData.pointerId) return;  // another finger holds it
  _isPointerDown = true;
  RectTransform* base = _baseTransform.get();
  RectTransform* knob = _stickTransform.get();
  // Both points are taken before either rectangle moves, so that the joystick jumps to the finger.
  Vector2 onBase(0.f);
  Vector2 onKnob(0.f);
  bool baseHit =
      base != nullptr && RectTransformUtility::ScreenPointToLocalPointInRectangle(*base, eventData.position, onBase);
  bool knobHit =
      knob != nullptr && RectTransformUtility::ScreenPointToLocalPointInRectangle(*knob, eventData.position, onKnob);
  // onBase is relative to the ring's current pivot, so this sum meets the finger only if the ring
  // was resting at its initial position, where Release() leaves it.
  if (baseHit) base->SetAnchoredPosition(_initialBasePosition + onBase);
  if (knobHit) knob->SetAnchoredPosition(_initialStickPosition + onKnob);
  // The knob's new place becomes the origin, so the drag is measured from the touch and not from
  // the joystick's resting place.
  _intermediateStickPosition = knob != nullptr ? knob->anchoredPosition() : _initialStickPosition;
  pressed = true;
  OnStartJoystickMovement.Invoke(this, Coordinates());
  if (HideOnRelease) Hide(false);
}

void GUIJoystick::OnDrag(engine::PointerEventData& eventData) {
  if (!pressed || pointerId() != eventData.pointerId) return;
  TouchControl::OnDrag(eventData);
  // Cleared before the event below, so that its listeners get the real deflection.
  _isPointerDown = false;
  if (RectTransform* knob = _stickTransform.get()) {
    Vector2 local(0.f);
    if (RectTransformUtility::ScreenPointToLocalPointInRectangle(*knob, eventData.position, local)) {
      knob->SetAnchoredPosition(knob->anchoredPosition() + local);
    }
    Vector2 d = knob->anchoredPosition() - _intermediateStickPosition;
    diffMagnitude = glm::length(d);
    float radius = Radius();
    // An offset of (78, 104) is pulled back to (39, 52) at radius 65. The division is sound
    // because diffMagnitude is above a positive radius here; the field keeps the length from
    // before the pull.
    if (diffMagnitude > radius) knob->SetAnchoredPosition(_intermediateStickPosition + d / diffMagnitude * radius);
  }
  OnJoystickMovement.Invoke(this, Coordinates());
}

void GUIJoystick::OnPointerUp(engine::PointerEventData& eventData) {
  // Taken before the base call, which may let go of the finger and so change pointerId().
  bool mine = pressed && pointerId() == eventData.pointerId;
  TouchControl::OnPointerUp(eventData);
  if (mine) Release();
}

void GUIJoystick::OnDisable() {
  bool held = pressed;
  TouchControl::OnDisable();
  // The finger's release will not reach a control that let go of it: a held joystick would keep
  // the player walking.
  if (held) Release();
}

// Shared by a finger's release and by switching off. The state is reset before the end event, so a
// listener already sees IsPressed() false and zero Coordinates().
void GUIJoystick::Release() {
  _isPointerDown = true;
  if (RectTransform* base = _baseTransform.get()) base->SetAnchoredPosition(_initialBasePosition);
  if (RectTransform* knob = _stickTransform.get()) knob->SetAnchoredPosition(_initialStickPosition);
  _intermediateStickPosition = _initialStickPosition;
  pressed = false;
  OnEndJoystickMovement.Invoke(this);
  if (HideOnRelease) Hide(true);
}

void GUIJoystick::Update() {
  if (!isDesktop()) return;
  RectTransform* knob = _stickTransform.get();
  Vector2 v(engine::Input::GetAxis(engine::InputAxis::Horizontal), engine::Input::GetAxis(engine::InputAxis::Vertical));
  // Runs down every desktop frame and is refilled while an axis is in use, so the images go out
  // only once more than _hideTimeMax (0.1 s) has passed without input.
  _hideTime -= engine::Time::deltaTime();
  if (v == Vector2(0.f)) {
    if (knob != nullptr) knob->SetAnchoredPosition(_initialStickPosition);
    if (_hideTime < 0.f) Hide(true);
  } else {
    _hideTime = _hideTimeMax;
    // Both axes at 1 put the knob about 1.41 radii out; Coordinates() brings that back to length
    // 1, so diagonals are not faster.
    if (knob != nullptr) knob->SetAnchoredPosition(_initialStickPosition + v * Radius());
    Hide(false);
  }
}

void GUIJoystick::FixedUpdate() {
  if (!_returnHandle) return;
  if (RectTransform* base = _baseTransform.get()) base->SetAnchoredPosition(_initialBasePosition);
  // On the desktop Update places the knob from the axes every frame, so the reset leaves it alone.
  if (!isDesktop()) {
    if (RectTransform* knob = _stickTransform.get()) knob->SetAnchoredPosition(_initialStickPosition);
  }
  _intermediateStickPosition = _initialStickPosition;
  _returnHandle = false;
}

void GUIJoystick::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(joystickBase);
  map.Remap(stick);
  // The copies made in Awake need remapping as well, or a cloned joystick would still point at the
  // original's ring and knob.
  map.Remap(_baseTransform);
  map.Remap(_stickTransform);
}
