/*
 * Turns the arrow's root towards a target a little each frame. Show and Hide change the target and
 * the visible object together, and Update rests while there is no target.
 */
#include "match/ArrowController3D.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

void ArrowController3D::Awake() {
  _instance = this;
  Hide();
}

void ArrowController3D::Show(engine::GameObject* target) {
  if (target == nullptr) {
    Hide();
    return;
  }
  _target = target->transform();
  if (engine::GameObject* shown = arrow.get()) shown->SetActive(true);
}

void ArrowController3D::Hide() {
  _target = nullptr;
  if (engine::GameObject* shown = arrow.get()) shown->SetActive(false);
}

void ArrowController3D::Update() {
  engine::Transform* target = _target.get();
  engine::Transform* root = arrowRoot.get();
  if (target == nullptr || root == nullptr) return;
  const engine::Vector3 offset = target->position() - root->position();
  if (glm::length(offset) < 1e-5f) return;  // standing on the target: no direction to look in
  const engine::Vector3 direction = glm::normalize(offset);
  // quatLookAtLH looks along +z, the engine's forward; straight up or down needs another up.
  const engine::Vector3 up = std::abs(direction.y) > 0.999f ? engine::math::Forward() : engine::math::Up();
  const engine::Quaternion look = glm::quatLookAtLH(direction, up);
  // At speed 3 and a frame of 0.02 s, t is 0.06; the clamp keeps a long frame from turning past
  // the target.
  const float t = std::clamp(rotateSpeed * engine::Time::deltaTime(), 0.f, 1.f);
  // Normalized again so that rounding does not build up over many frames.
  root->SetRotation(glm::normalize(glm::slerp(root->rotation(), look, t)));
}
