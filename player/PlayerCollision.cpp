/*
 * Each frame compares the local player's distance with a footprint around this body and, while the
 * unit lives, pushes the player outwards if inside.
 */
#include "player/PlayerCollision.h"

#include <algorithm>
#include <cmath>

#include "foundations/Role.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "player/LocalPlayer.h"
#include "units/Unit.h"

void PlayerCollision::Start() { _unit = GetComponentInParent<Unit>(); }

void PlayerCollision::Update() {
  // The server has no local player; the check below finds none there anyway.
  if (Role::IsServerOnly()) SetEnabled(false);
  Unit* unit = _unit.get();
  if (unit == nullptr || !unit->Alive()) return;
  LocalPlayer* player = LocalPlayer::Instanse();
  if (player == nullptr) return;

  engine::Vector3 d = player->transform()->position() - transform()->position();
  // Only the height beyond the ignored part counts: a difference of 5 enters as 0.5.
  d.y = std::max(0.f, std::abs(d.y) - kIgnoredHeight);
  engine::Vector3 scale = transform()->localScale();
  // This is a squared radius, matching the squared distance below. Scales of 2 and 2 give 2.2 *
  // 2.2 = 4.84.
  float reach = (scale.x * kFootprintScale) * (scale.z * kFootprintScale);
  if (d.x * d.x + d.y * d.y + d.z * d.z < reach) ActiveCollision();
}

void PlayerCollision::ActiveCollision() {
  LocalPlayer* player = LocalPlayer::Instanse();
  if (player == nullptr) return;
  engine::CharacterController* body = player->CharacterController();
  if (body == nullptr) return;
  engine::Vector3 away = player->transform()->position() - transform()->position();
  away.y = 0.f;
  // The offset is not normalised: half a unit away gives speed 10.
  body->SimpleMove(away * kPushSpeed);
}
