#include "tools/botclient/BotAim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "player/FirstPersonCameraLook.h"
#include "player/FirstPersonRig.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PlayerInputController.h"
#include "units/Damageable.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitState.h"
#include "zombies/UnitState.h"

namespace {

constexpr float kDegrees = 180.f / std::numbers::pi_v<float>;

float Yaw(const engine::Vector3& d) { return std::atan2(d.x, d.z) * kDegrees; }
float Pitch(const engine::Vector3& d) { return std::atan2(d.y, std::hypot(d.x, d.z)) * kDegrees; }

// A state the server has written a pose into: its rotation is no longer all zero.
bool Placed(const UnitState& state) {
  engine::Quaternion r = state.AgentRotation();
  return glm::dot(r, r) > 0.5f;
}

// Allied soldiers are units too: the players' side is no target.
bool OnPlayersSide(const UnitState& state) {
  const auto* body = state.GetComponent<Damageable>();
  return body != nullptr && body->Side == Damageable::UnitSide::Peoples;
}

}  // namespace

std::optional<std::size_t> BotAim::Nearest(const engine::Vector3& eye, const std::vector<engine::Vector3>& points,
                                           const SightTest& inSight) {
  std::vector<std::size_t> order(points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto distance = [&](std::size_t i) { return glm::length(points[i] - eye); };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
  // Nearest first, so that the rays stop at the first enemy in sight.
  for (std::size_t i : order) {
    if (inSight(eye, points[i])) return i;
  }
  return std::nullopt;
}

bool BotAim::InSight(const engine::Vector3& eye, const engine::Vector3& point) {
  engine::Vector3 toward = point - eye;
  float distance = glm::length(toward);
  if (!(distance > 1e-3f)) return true;
  return !engine::Physics::Raycast(eye, toward / distance, distance, engine::LayerMasks::kLevelGeometry,
                                   engine::QueryTriggerInteraction::Ignore)
              .has_value();
}

BotAim::Steer BotAim::SteerToward(const engine::Vector3& forward, const engine::Vector3& toward, float degreesPerUnit) {
  Steer steer;
  float distance = glm::length(toward);
  if (!(distance > 1e-3f) || !(glm::length(forward) > 1e-3f) || !(degreesPerUnit > 0.f)) return steer;
  auto turn = [](float error) { return std::clamp(error * kTurnShare, -kMaxTurnDegrees, kMaxTurnDegrees); };
  float yawError = std::remainder(Yaw(toward) - Yaw(forward), 360.f);
  float pitchError = Pitch(toward) - Pitch(forward);
  steer.look = engine::Vector2(turn(yawError), turn(pitchError)) / degreesPerUnit;
  float tolerance = std::clamp(std::atan(kHalfWidth / distance) * kDegrees, kMinAimDegrees, kMaxAimDegrees);
  steer.onTarget = engine::math::Angle(forward, toward) <= tolerance;
  return steer;
}

std::optional<engine::Vector3> BotAim::NextCorner(const engine::Vector3& feet,
                                                  const std::vector<engine::Vector3>& corners) {
  for (const engine::Vector3& corner : corners) {
    if (glm::length(engine::Vector2(corner.x - feet.x, corner.z - feet.z)) > kCornerReach) return corner;
  }
  return std::nullopt;
}

float BotAim::DegreesPerUnit(bool firing) const {
  // The camera look turns by its smoothed input times its sensitivity over 10 a frame; the
  // input is the channel times the mouse sensitivity.
  const FirstPersonCameraLook* look = _look.get();
  const PlayerInputController* input = _input.get();
  if (look == nullptr || input == nullptr) return 0.f;
  float sensitivity = firing ? look->ShootSensitivity : look->LookSensitivity;
  return static_cast<float>(input->keyboardInputs.MouseSensitivity) * sensitivity / 10.f;
}

void BotAim::Update() {
  if (!_input) _input = PlayerInputController::Instance();
  auto* state = engine::FindObjectOfType<FirstPersonState>();
  engine::Transform* camera = state != nullptr ? FirstPersonRig::Camera(*state->gameObject()) : nullptr;
  if (camera == nullptr || !_input) {
    Release();
    StopWalking();
    _onErrand = false;
    return;
  }
  // The level has no ammunition shop the bot could visit: it takes a magazine the way the shop
  // hands one over whenever its pack runs dry, so that a long match does not leave it with an
  // empty gun, and the server idle-kicking it.
  if (FirstPersonWeaponController* weapon = state->SelectedWeapon(); weapon != nullptr && weapon->AmmoInPack() == 0)
    weapon->AddMag();
  if (!_look || _look->gameObject()->transform()->root() != state->transform()->root())
    _look = state->gameObject()->GetComponentInChildren<FirstPersonCameraLook>();

  // Every living enemy in play, of either kind, where it stands.
  struct Foe {
    engine::Component* who;
    engine::Vector3 at;
    int health;
  };
  std::vector<Foe> enemies;
  std::vector<engine::Vector3> chests;
  for (UnitState* enemy : engine::FindObjectsOfType<UnitState>()) {
    if (enemy->Health() <= 0 || !Placed(*enemy) || OnPlayersSide(*enemy)) continue;
    enemies.push_back({enemy, enemy->AgentPosition(), enemy->Health()});
  }
  for (UniUnit::Unit* unit : UniUnit::Unit::all()) {
    UniUnit::UnitState* unitState = unit->unitState();
    const Damageable* body = unit->damageable();
    if (!unit->Initialized() || unitState == nullptr || !unitState->active() || unitState->health() <= 0) continue;
    if (body != nullptr && body->Side == Damageable::UnitSide::Peoples) continue;
    enemies.push_back({unit, unit->transform()->position(), unitState->health()});
  }
  for (const Foe& foe : enemies) chests.push_back(foe.at + engine::Vector3(0.f, kChestHeight, 0.f));
  const engine::Vector3 eye = camera->position();
  // The nearest known by the straight line from the feet, in sight or not.
  const engine::Vector3 feet =
      state->transform()->position() - engine::Vector3(0.f, FirstPersonRig::kHeight * 0.5f, 0.f);
  std::optional<std::size_t> known =
      Nearest(feet, chests, [](const engine::Vector3&, const engine::Vector3&) { return true; });
  _known = static_cast<int>(enemies.size());
  _nearestKnown = known ? enemies[*known].who : nullptr;
  _nearestHealth = known ? enemies[*known].health : 0;
  _nearestAt = known ? enemies[*known].at : engine::Vector3{0.f};
  std::optional<std::size_t> nearest = Nearest(eye, chests, &BotAim::InSight);
  // Every frame, fighting or not: the errand follows the carried items as they change.
  const std::optional<BotErrand::Way> way = _errand.Next(*state);
  if (!nearest) {
    Release();
    // None in sight: the errand of a delivery match, or else toward the nearest one known.
    _onErrand = way.has_value();
    if (way) {
      if (way->arrived || !WalkToward(feet, way->to, *camera)) StopWalking();
    } else if (!known || !WalkToward(feet, enemies[*known].at, *camera)) {
      StopWalking();
    }
    return;
  }
  _onErrand = false;
  StopWalking();
  _target = enemies[*nearest].who;
  const engine::Vector3 toward = chests[*nearest] - eye;
  // An enemy right under the bot (it pushed in and the bot stepped onto it) is beyond the
  // look's reach down: the bot backs off until the view can reach it.
  const float lowest = _look ? _look->MinimumY : -60.f;
  if (Pitch(toward) < lowest + kBackOffMarginDegrees) {
    engine::Input::Scripted().SetAxis(engine::InputAxis::Vertical, -1.f);
    // Backed into a wall (a corner, where the bot stood still until it died and the enemies
    // crowded its body) it would stay on top of them: a sidestep, changing side every two
    // seconds, slides it along the wall and off them.
    const bool right = std::fmod(engine::Time::time(), 2.f * kSidestepSeconds) < kSidestepSeconds;
    engine::Input::Scripted().SetAxis(engine::InputAxis::Horizontal, right ? 1.f : -1.f);
    _walking = true;
  }
  Steer steer = SteerToward(camera->forward(), toward, DegreesPerUnit(false));
  // The look turns slower while the trigger is held: the same turn takes more of the channel.
  if (steer.onTarget) steer = SteerToward(camera->forward(), toward, DegreesPerUnit(true));
  if (!(DegreesPerUnit(false) > 0.f)) steer = Steer{};

  engine::ScriptedInput& input = engine::Input::Scripted();
  input.SetAxis(engine::InputAxis::MouseX, steer.look.x);
  input.SetAxis(engine::InputAxis::MouseY, steer.look.y);
  _firing = steer.onTarget;
  input.SetKey(_input->keyboardInputs.ShootKeyDesktop, _firing);
}

bool BotAim::WalkToward(const engine::Vector3& feet, const engine::Vector3& destination, engine::Transform& camera) {
  const double now = engine::Time::time();
  if (_path.empty() || now - _pathAt >= kRepathSeconds || glm::length(destination - _pathTo) > kRepathDistance) {
    _pathAt = now;
    _pathTo = destination;
    std::optional<engine::NavMeshHit> ground = engine::NavMesh::SamplePosition(feet, 2.f);
    engine::NavMeshPath path = engine::NavMesh::CalculatePath(ground ? ground->position : feet, destination);
    _path = path.status == engine::NavMeshPathStatus::PathInvalid ? std::vector<engine::Vector3>{} : path.corners;
  }
  // A corner once reached is done with: left in the path, the walk would turn back to it (the
  // path's start) as soon as it is a step behind.
  while (!_path.empty() && !NextCorner(feet, {_path.front()})) _path.erase(_path.begin());
  std::optional<engine::Vector3> corner = NextCorner(feet, _path);
  if (!corner) return false;
  // Level with the eye, so the view turns only about the vertical while it walks.
  const engine::Vector3 eye = camera.position();
  const engine::Vector3 toward(corner->x - eye.x, 0.f, corner->z - eye.z);
  Steer steer = SteerToward(camera.forward(), toward, DegreesPerUnit(false));
  engine::Vector3 flat(camera.forward().x, 0.f, camera.forward().z);
  const bool facing = glm::length(flat) > 1e-3f && engine::math::Angle(flat, toward) <= kWalkDegrees;
  engine::ScriptedInput& input = engine::Input::Scripted();
  input.SetAxis(engine::InputAxis::MouseX, steer.look.x);
  input.SetAxis(engine::InputAxis::MouseY, steer.look.y);
  input.SetAxis(engine::InputAxis::Vertical, facing ? 1.f : 0.f);
  _walking = true;
  return true;
}

void BotAim::StopWalking() {
  if (_walking) {
    engine::Input::Scripted().SetAxis(engine::InputAxis::Vertical, 0.f);
    engine::Input::Scripted().SetAxis(engine::InputAxis::Horizontal, 0.f);
  }
  _walking = false;
  _path.clear();
}

std::string BotAim::Status() const {
  auto* state = engine::FindObjectOfType<FirstPersonState>();
  const std::string errand = _errand.Status();
  if (state == nullptr || (_known == 0 && errand.empty())) return {};
  auto at = [](const engine::Vector3& p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    return std::string(text);
  };
  std::string line = "at " + at(state->transform()->position()) + ", " + std::to_string(_known) + " enemies known";
  if (engine::Component* nearest = _nearestKnown.get()) {
    line += ", the nearest " + nearest->gameObject()->name() + " with " + std::to_string(_nearestHealth) +
            " health at " + at(_nearestAt);
  }
  if (_target) {
    line += _firing ? ", one in sight, firing" : ", one in sight";
  } else if (!_onErrand && _known > 0) {
    line += _walking ? ", walking to it" : ", no way to it";
  }
  if (!errand.empty()) line += ", " + errand;
  return line;
}

void BotAim::OnDisable() {
  Release();
  StopWalking();
}

void BotAim::Release() {
  _target = nullptr;
  engine::ScriptedInput& input = engine::Input::Scripted();
  input.SetAxis(engine::InputAxis::MouseX, 0.f);
  input.SetAxis(engine::InputAxis::MouseY, 0.f);
  // Only a trigger this aim holds: another part of the bot may hold it for its own reasons.
  if (_firing) input.ReleaseKey(_input ? _input->keyboardInputs.ShootKeyDesktop : engine::KeyCode::Mouse0);
  _firing = false;
}
