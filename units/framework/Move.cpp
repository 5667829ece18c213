/*
 * Moves a unit by steering a navigation agent and easing the unit's body after it. Each step
 * passes through the same few fields: on the server the agent's velocity, position and rotation
 * are copied into them, on a client the setters fill them, and the turning and animation code
 * reads them without asking which side it is on. MoveTo gives the agent its path, while a routine
 * carries it over off-mesh links, and the routine's handle tells the step that a jump is already
 * running. The unit's parts are looked up lazily and cached until the skill is disabled.
 */
#include "units/framework/Move.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/SkillConfig.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitState.h"

namespace UniUnit {

namespace {

// How fast the body follows the agent and turns (per second).
constexpr float kFollowRate = 10.f;
// The side point lies 60 degrees from the unit's bearing, this much beyond the agent's stopping
// distance from the circle of offsetRadius.
constexpr float kSideAngle = 60.f;
constexpr float kSideMargin = 0.7f;

// Blend factors here are dt times a rate, so a slow frame can push them past 1; unclamped, the
// blend would overshoot its target.
float Clamp01(float t) { return std::clamp(t, 0.f, 1.f); }

// From `from` towards `to` along the shorter arc, by t (0 to 1).
float LerpAngle(float from, float to, float t) {
  // From 170 to -170 the difference is -340, which becomes 20, so half way gives 180 and the end
  // is 190. The result is not wrapped back, which is fine for YawRotation as it only takes sine
  // and cosine.
  float delta = std::fmod(to - from, 360.f);
  if (delta < 0.f) delta += 360.f;
  // A difference of exactly 180 stays positive, so a half turn goes towards larger angles
  // whichever way it was asked for.
  if (delta > 180.f) delta -= 360.f;
  return from + delta * Clamp01(t);
}

// An exact test, because it looks for the untouched initial value of _agentPosition, not for a
// point near the origin.
bool IsZero(const engine::Vector3& v) { return v.x == 0.f && v.y == 0.f && v.z == 0.f; }

// The object tagged "AgentRoot", made when the scene has none. Kept between look-ups: every
// movement skill of every unit asks for it at its set-up.
engine::GameObject* AgentRoot() {
  static engine::Ref<engine::GameObject> cached;
  // The tag is checked on each call, so a cached object that was destroyed or given another tag
  // leads to a new search.
  if (engine::GameObject* root = cached.get(); root != nullptr && root->CompareTag(Move::kAgentRootTag)) return root;
  engine::GameObject* found = nullptr;
  engine::detail::ForEachLiveObject([&](engine::GameObject& object) {
    if (object.CompareTag(Move::kAgentRootTag)) found = &object;
    return found == nullptr;
  });
  if (found == nullptr) {
    found = engine::GameObject::Create(Move::kAgentRootTag);
    // The tag is what both the cache check and the search go by; with the name alone, the next
    // call would not recognise this object.
    found->SetTag(Move::kAgentRootTag);
  }
  cached = found;
  return found;
}

// The unit's "nav" section, read key by key: the first key that is missing or unusable writes
// one error line and every later read does nothing, so the agent's set-up stops there.
class NavSection {
 public:
  // The names are kept as views and the section as a pointer, so all three must outlive this
  // reader.
  NavSection(std::string_view unitName, std::string_view skillName)
      : _unitName(unitName), _skillName(skillName), _section(ConfigLoader::GetNavigationConfig(unitName)) {
    if (_section == nullptr) {
      _failed = true;
      engine::Debug::LogErrorFormat(
          "Movement skill \"{0}\" of unit \"{1}\": no \"nav\" section in the unit's document; agent set-up stopped",
          ShownInLog(_skillName), ShownInLog(_unitName));
    }
  }
  // Once false it stays false, so one test after several reads covers them all.
  bool ok() const { return !_failed; }

  std::optional<float> Number(std::string_view key) { return NumberOf<float>(key, "a number"); }
  std::optional<int> Whole(std::string_view key) { return NumberOf<int>(key, "a whole number"); }
  std::optional<std::string> Text(std::string_view key) {
    const nlohmann::json* value = Require(key);
    if (value == nullptr) return std::nullopt;
    // Tested before the conversion, because get throws when the JSON value has another type.
    if (!value->is_string()) {
      Fail(key, engine::Format("is {0}, not a text", ShownInLog(value->dump())));
      return std::nullopt;
    }
    return value->get<std::string>();
  }
  std::optional<std::vector<std::string>> Texts(std::string_view key) {
    const nlohmann::json* value = Require(key);
    if (value == nullptr) return std::nullopt;
    // An empty list passes, since all_of holds for no elements; as an area mask it gives 0.
    bool texts = value->is_array() && std::all_of(value->begin(), value->end(), [](auto& e) { return e.is_string(); });
    if (!texts) {
      Fail(key, engine::Format("is {0}, not a list of texts", ShownInLog(value->dump())));
      return std::nullopt;
    }
    return value->get<std::vector<std::string>>();
  }
  // Also called by the agent's set-up for values of the right type but outside the allowed range,
  // so these stop the later reads in the same way.
  void Fail(std::string_view key, std::string_view why) {
    _failed = true;
    engine::Debug::LogErrorFormat(
        "Movement skill \"{0}\" of unit \"{1}\": \"nav\" key \"{2}\" {3}; agent set-up stopped", ShownInLog(_skillName),
        ShownInLog(_unitName), key, why);
  }

 private:
  template <class T>
  std::optional<T> NumberOf(std::string_view key, std::string_view kind) {
    const nlohmann::json* value = Require(key);
    if (value == nullptr) return std::nullopt;
    std::optional<T> number = engine::JsonUtility::NumberInRange<T>(*value);
    if (!number) Fail(key, engine::Format("is {0}, not {1}", ShownInLog(value->dump()), kind));
    return number;
  }
  const nlohmann::json* Require(std::string_view key) {
    // This test also guards the dereference below: a missing section sets _failed in the
    // constructor, so a null _section is never reached.
    if (_failed) return nullptr;
    auto it = _section->find(key);
    if (it == _section->end()) {
      Fail(key, "is missing");
      return nullptr;
    }
    return &*it;
  }

  std::string_view _unitName;
  std::string_view _skillName;
  const nlohmann::json* _section = nullptr;
  bool _failed = false;
};

}  // namespace

// The members are listed by hand, so a field added to the class must be added here too or the copy
// gets its default. _inAirCor and _found are left out on purpose: with them the copy would take
// the original's jump for its own and steer the original's agent.
Move::Move(const Move& other)
    : Skill(other),
      speed(other.speed),
      offsetRadius(other.offsetRadius),
      offsetChangeTime(other.offsetChangeTime),
      calculatePathSuccess(other.calculatePathSuccess),
      _positionOffset(other._positionOffset),
      _agentVelocity(other._agentVelocity),
      _agentPosition(other._agentPosition),
      _agentRotation(other._agentRotation),
      _animationSpeed(other._animationSpeed),
      _jumpSpeed(other._jumpSpeed),
      _destinationPoint(other._destinationPoint),
      _aim(other._aim),
      _time(other._time),
      _maxTime(other._maxTime),
      _offsetTime(other._offsetTime) {}

// Only a successful look-up is cached. While the unit has no agent each call asks again, so one
// assigned later is picked up; the other cached look-ups work the same way.
engine::NavMeshAgent* Move::agent() {
  if (engine::NavMeshAgent* found = _found.agent.get()) return found;
  Unit* owner = unit();
  engine::NavMeshAgent* navAgent = owner != nullptr ? owner->agent.get() : nullptr;
  if (navAgent != nullptr) _found.agent = navAgent;
  return navAgent;
}

UnitAnimationController* Move::animationController() {
  if (UnitAnimationController* found = _found.animation.get()) return found;
  Unit* owner = unit();
  UnitAnimationController* animation = owner != nullptr ? owner->animationController() : nullptr;
  if (animation != nullptr) _found.animation = animation;
  return animation;
}

engine::Transform* Move::body() const {
  if (engine::Transform* found = _found.body.get()) return found;
  // unit() is not const, hence the cast; the result goes into the mutable cache.
  Unit* owner = const_cast<Move*>(this)->unit();
  engine::Transform* self = owner != nullptr ? owner->transform() : nullptr;
  if (self != nullptr) _found.body = self;
  return self;
}

UnitAI* Move::ai() const {
  if (UnitAI* found = _found.ai.get()) return found;
  Unit* owner = const_cast<Move*>(this)->unit();
  UnitAI* unitAI = owner != nullptr ? owner->unitAI() : nullptr;
  if (unitAI != nullptr) _found.ai = unitAI;
  return unitAI;
}

engine::Vector3 Move::TargetPoint() const {
  UnitAI* unitAI = ai();
  return unitAI != nullptr ? unitAI->targetPos : engine::Vector3{0.f};
}

void Move::SetActive(bool active) {
  activeNow = active;
  if (active) {
    // The concrete skills put themselves to sleep when they find activeNow false, so setting the
    // flag alone would not restart their step.
    Wake();
    return;
  }
  // Without this, a skill switched on again would first head for the destination of its previous
  // run.
  if (engine::NavMeshAgent* navAgent = agent()) SetDestinationPoint(navAgent->nextPosition());
}

void Move::SetJump(bool jump) {
  UnitAnimationController* animation = animationController();
  if (animation != nullptr && animation->mainAnimator && animation->mainAnimator->enabled()) animation->Jump(jump);
}

void Move::Init() {
  SetupAgent();
  // Set even when the set-up stopped early, as SetupAgent returns no result.
  _isInitialized = true;
}

// Values are applied as they are read. When a key fails, the settings before it stay in force and
// those after it keep what the agent had.
void Move::SetupAgent() {
  engine::NavMeshAgent* navAgent = agent();
  if (navAgent == nullptr) {
    Unit* owner = unit();
    engine::Debug::LogErrorFormat(
        "Movement skill \"{0}\" of unit \"{1}\": the unit has no navigation agent; it can't move",
        ShownInLog(skillName), ShownInLog(owner != nullptr ? owner->unitName() : ""));
    return;
  }
  // The jump routine moves the agent across links itself; automatic crossing would move it at the
  // same time.
  navAgent->SetAutoTraverseOffMeshLink(false);
  navAgent->transform()->SetParent(AgentRoot()->transform());

  NavSection nav(unit()->unitName(), skillName);
  std::optional<int> least = nav.Whole("prior_min");
  std::optional<int> most = nav.Whole("prior_max");
  // ok() after both reads proves that both optionals hold a value, since a failure in either one
  // clears it.
  if (nav.ok()) navAgent->SetAvoidancePriority(engine::Random::Range(*least, *most));
  if (std::optional<std::vector<std::string>> areas = nav.Texts("area_mask"))
    navAgent->SetAreaMask(GetAreaMask(*areas));
  if (std::optional<float> radius = nav.Number("radius")) {
    // A radius of 0 is refused, while a stopping distance of 0 below is accepted.
    if (*radius > 0.f) {
      navAgent->SetRadius(*radius);
    } else {
      nav.Fail("radius", engine::Format("is {0}, must be above 0", *radius));
    }
  }
  if (std::optional<float> stop = nav.Number("stop_dist")) {
    if (*stop >= 0.f) {
      SetStoppingDistance(*stop);
    } else {
      nav.Fail("stop_dist", engine::Format("is {0}, must not be below 0", *stop));
    }
  }
  if (std::optional<float> jump = nav.Number("jump_speed")) _jumpSpeed = *jump;
  // Speed and agent type are set only when every key before them was usable.
  if (!nav.ok()) return;
  navAgent->SetSpeed(std::max(speed, 0.f));
  std::optional<std::string> agentType = nav.Text("agent_type");
  if (!agentType) return;
  for (int i = 0; i < engine::NavMesh::GetSettingsCount(); ++i) {
    int id = engine::NavMesh::GetSettingsByIndex(i).agentTypeID;
    // The document gives the type by name but the agent takes an id, so the settings are searched;
    // if no name matches, the agent keeps its type.
    if (engine::NavMesh::GetSettingsNameFromID(id) == *agentType) {
      navAgent->SetAgentTypeID(id);
      return;
    }
  }
}

void Move::SetStoppingDistance(float distance) {
  if (engine::NavMeshAgent* navAgent = agent()) navAgent->SetStoppingDistance(distance);
}

int Move::GetAreaMask(const std::vector<std::string>& areaNames) {
  int mask = 0;
  for (const std::string& name : areaNames) {
    int area = engine::NavMesh::GetAreaFromName(name);
    // Areas 0 and 3 give 1 + 8 = 9. An unknown name comes back negative, and shifting by a
    // negative count would be undefined.
    if (area >= 0) mask |= 1 << area;
  }
  return mask;
}

// A height of 5 gives 0.5 + 0.125 * 1 = 0.625 seconds. The result is never below 0.5, so the jump
// routine can divide by it.
float Move::JumpDuration(float height) { return 0.5f + 0.125f * std::sqrt(2.f * std::max(height, 0.f) / 10.f); }

// Zero at both ends and highest at t = 0.5, where it is a quarter of the factor: a height of 2
// lifts by 1, and from a height of 5 upwards the peak stays at 2.5.
float Move::JumpLift(float height, float t) { return std::clamp(2.f * height, 0.f, 10.f) * (t - t * t); }

float Move::HeadingOf(const engine::Quaternion& q) {
  // Where the rotation turns +z (0, 0, 1), its x and z only.
  const float x = 2.f * (q.x * q.z + q.w * q.y);
  // For a quarter turn about the vertical, w and y are both about 0.707, so x is 1 and z is 0,
  // which gives 90 degrees.
  const float z = 1.f - 2.f * (q.x * q.x + q.y * q.y);
  return std::atan2(x, z) * engine::math::Rad2Deg;
}

engine::Quaternion Move::YawRotation(float degrees) {
  const float half = 0.5f * degrees * engine::math::Deg2Rad;
  // The components are in the order w, x, y, z.
  return {std::cos(half), 0.f, std::sin(half), 0.f};
}

float Move::CalcAngle(engine::Vector3 playerPoint, engine::Vector3 targetPoint) {
  float angle = std::atan2(playerPoint.x - targetPoint.x, playerPoint.z - targetPoint.z) * engine::math::Rad2Deg;
  // A unit on the -x side of its target gets -90 from atan2, returned as 270.
  return angle < 0.f ? angle + 360.f : angle;
}

// With offsetRadius 10, stopping distance 1 and the unit due +z of the target, the bearing is 0
// and the radius 11.7; the +60 side gives about (10.13, 0, 5.85).
engine::Vector3 Move::CalcPositionOffset() {
  engine::Transform* self = body();
  float angle = CalcAngle(self != nullptr ? self->position() : engine::Vector3{0.f}, TargetPoint());
  angle += engine::Random::Range(0, 2) == 0 ? kSideAngle : -kSideAngle;
  engine::NavMeshAgent* navAgent = agent();
  float radius = offsetRadius + (navAgent != nullptr ? navAgent->stoppingDistance() : 0.f) + kSideMargin;
  float radians = angle * engine::math::Deg2Rad;
  return {radius * std::sin(radians), 0.f, radius * std::cos(radians)};
}

void Move::UpdateOffsetTimer() {
  // The countdown starts at 0, so the first server step with time elapsed already picks a side
  // point.
  _offsetTime -= engine::Time::deltaTime();
  if (_offsetTime < 0.f) {
    _positionOffset = CalcPositionOffset();
    _offsetTime = offsetChangeTime;
  }
}

void Move::ReadAgentVelocity() {
  if (engine::NavMeshAgent* navAgent = agent()) _agentVelocity = navAgent->velocity();
}

void Move::SyncTransformServer(float dt) {
  engine::NavMeshAgent* navAgent = agent();
  engine::Transform* self = body();
  if (navAgent == nullptr || self == nullptr) return;
  engine::Transform* agentTransform = navAgent->transform();
  engine::Vector3 agentPosition = agentTransform->position();
  // At 0.02 seconds a frame the body closes a fifth of the gap. The position stored below is the
  // agent's own, not this smoothed one.
  self->SetPosition(glm::mix(self->position(), agentPosition, Clamp01(dt * kFollowRate)));
  _agentPosition = agentPosition;
  _agentRotation = agentTransform->rotation();
}

void Move::SyncTransformClient(float dt) {
  // Nothing published yet: the unit stays where it was placed.
  if (IsZero(_agentPosition)) return;
  if (engine::Transform* self = body()) {
    self->SetPosition(glm::mix(self->position(), _agentPosition, Clamp01(dt * kFollowRate)));
  }
  // The agent is placed without smoothing. UpdateSkill has switched it off by then, so navigation
  // does not work against the published position.
  if (engine::NavMeshAgent* navAgent = agent()) navAgent->transform()->SetPosition(_agentPosition);
}

void Move::TurnBody(float dt) {
  engine::Transform* self = body();
  if (self == nullptr) return;
  const engine::Quaternion rotation = self->rotation();
  const float current = HeadingOf(rotation);
  // The body faces as the agent does unless aiming is on, when the direction to the AI's target
  // replaces it.
  float target = HeadingOf(_agentRotation);
  if (_aim) {
    engine::Vector3 toTarget = TargetPoint() - self->position();
    // A target straight above or below gives no heading: keep the one the body has.
    target =
        toTarget.x == 0.f && toTarget.z == 0.f ? current : std::atan2(toTarget.x, toTarget.z) * engine::math::Rad2Deg;
  }
  const float heading = LerpAngle(current, target, dt * kFollowRate);
  // Upright and facing its way already: the rotation it would be given is the one it has.
  if (heading == current && rotation.x == 0.f && rotation.z == 0.f) return;
  // Only the heading is written, so any tilt the body had is removed.
  self->SetRotation(YawRotation(heading));
}

void Move::UpdateSkill() {
  const float dt = engine::Time::deltaTime();
  engine::NavMeshAgent* navAgent = agent();
  if (serverMode()) {
    if (navAgent != nullptr) {
      // Written every step because a unit's movement skills share one agent, and the speed left by
      // the set-up may belong to another of them.
      navAgent->SetSpeed(std::max(speed, 0.f));
      if (!navAgent->enabled()) navAgent->SetEnabled(true);
    }
    ReadAgentVelocity();
    SyncTransformServer(dt);
    UpdateOffsetTimer();
    // The agent stays on the link for the whole jump, so without the handle test each step would
    // start another routine.
    if (navAgent != nullptr && navAgent->isOnOffMeshLink() && !_inAirCor) {
      engine::OffMeshLinkData link = navAgent->currentOffMeshLinkData();
      // This is the full distance between the ends, level part included, so a long flat link also
      // gives a longer, higher jump.
      float height = glm::distance(link.startPos, link.endPos);
      _inAirCor = StartRoutine(IEJump(height, JumpDuration(height)));
    }
  } else {
    if (navAgent != nullptr && navAgent->enabled()) navAgent->SetEnabled(false);
    SyncTransformClient(dt);
  }
  // Comes last because it uses the agent rotation and body position refreshed above.
  TurnBody(dt);
}

void Move::MoveTo(engine::Vector3 destination) {
  // Counted before the early returns, so a wait that runs out during a jump allows a new plan
  // right after landing.
  _time -= engine::Time::unscaledDeltaTime();
  engine::NavMeshAgent* navAgent = agent();
  if (navAgent == nullptr || !navAgent->isActiveAndEnabled() || navAgent->isOnOffMeshLink()) return;
  UnitAnimationController* animation = animationController();
  if (animation == nullptr || animation->canMove()) {
    if (_time < 0.f) {
      _time = _maxTime;
      // No destination yet (the AI has named none), or an agent that found no mesh to stand on:
      // nothing to plan, and no order that could only fail with a line twice a second.
      if (destination.x == std::numeric_limits<float>::max() || !navAgent->isOnNavMesh()) {
        // Strafe's added offset does not hide the unset mark: the largest float plus some ten
        // units rounds back to itself.
        calculatePathSuccess = false;
      } else {
        engine::NavMeshPath path = navAgent->CalculatePath(destination);
        // A partial path counts as a success, so the unit goes as far as that path leads.
        calculatePathSuccess = path.status != engine::NavMeshPathStatus::PathInvalid;
        if (calculatePathSuccess && !PlansOwnPath()) {
          navAgent->SetPath(path);
        } else {
          // Reached when the skill plans its own path or when the calculated one was invalid; the
          // agent then plans for itself.
          navAgent->SetDestination(destination);
        }
      }
    }
    // Outside the timer, so a halted unit starts again on the first call that allows it, not at
    // the next planning time.
    if (navAgent->isStopped()) navAgent->SetIsStopped(false);
  } else if (!navAgent->isStopped()) {
    navAgent->SetIsStopped(true);
  }
}

engine::Routine Move::IEJump(float height, float duration) {
  if (UnitState* state = unit() != nullptr ? unit()->unitState() : nullptr) state->SetJump(true);
  engine::NavMeshAgent* navAgent = agent();
  if (navAgent != nullptr) {
    engine::OffMeshLinkData link = navAgent->currentOffMeshLinkData();
    engine::Vector3 start = navAgent->transform()->position();
    // The link's end lies on the mesh, while the agent's transform sits baseOffset above it.
    engine::Vector3 end = link.endPos + engine::math::Up() * navAgent->baseOffset();
    float t = 0.f;
    while (t < 1.f) {
      // Fetched again after each wait, because the agent may have been destroyed between frames.
      navAgent = agent();
      // The agent went with its unit, or the link was completed under it (a death).
      if (navAgent == nullptr || !navAgent->isOnOffMeshLink()) break;
      engine::Vector3 at = glm::mix(start, end, t) + engine::math::Up() * JumpLift(height, t);
      navAgent->transform()->SetPosition(at);
      t += engine::Time::deltaTime() / duration;
      co_await engine::NextFrame{};
    }
    co_await engine::NextFrame{};
  }
  navAgent = agent();
  if (navAgent != nullptr && navAgent->isActiveAndEnabled()) navAgent->CompleteOffMeshLink();
  // The link is completed and the handle cleared with no wait between them. Clearing it while the
  // agent was still on the link would let UpdateSkill start the same jump again.
  _inAirCor = {};
  if (UnitState* state = unit() != nullptr ? unit()->unitState() : nullptr) state->SetJump(false);
}

void Move::OnDisable() {
  EndInterruptedJump();
  engine::NavMeshAgent* navAgent = agent();
  if (navAgent != nullptr && navAgent->isOnOffMeshLink()) navAgent->CompleteOffMeshLink();
  // Cleared last, since the agent() call above would fill the cache again.
  _found = {};
}

void Move::EndInterruptedJump() {
  // With no jump running, the networked flag is left as it is.
  if (!_inAirCor) return;
  // Deactivating the object has stopped the routine already; disabling only the skill has not.
  StopRoutine(_inAirCor);
  // A stopped routine never reaches its own clean-up, so the handle and the flag are reset here; a
  // handle left set would block every later jump.
  _inAirCor = {};
  Unit* owner = unit();
  if (UnitState* state = owner != nullptr ? owner->unitState() : nullptr) state->SetJump(false);
}

void Move::FollowAnimation(float dt) {
  // Velocity is scaled so that 10 units a second gives 1. At 0.02 seconds a frame the value covers
  // 0.4 of the gap, and from 0.05 seconds it arrives at once.
  _animationSpeed = glm::mix(_animationSpeed, glm::length(_agentVelocity) / 10.f, Clamp01(dt * 20.f));
  if (UnitAnimationController* animation = animationController()) animation->Follow(_animationSpeed, speed);
}

void Move::RamAnimation(float dt) {
  // Five times the follow rate: any frame of 0.01 seconds or longer takes the new value directly.
  _animationSpeed = glm::mix(_animationSpeed, glm::length(_agentVelocity) / 10.f, Clamp01(dt * 100.f));
  if (UnitAnimationController* animation = animationController()) animation->Ram(_animationSpeed, speed);
}

void Move::StrafeAnimation() {
  engine::Transform* self = body();
  UnitAnimationController* animation = animationController();
  if (self == nullptr || animation == nullptr) return;
  // The velocity is in world space; turned into the body's own axes, z is its forward part and x
  // its sideways part.
  engine::Vector3 local = self->InverseTransformDirection(_agentVelocity);
  animation->Strafe(local.z, local.x);
}

}  // namespace UniUnit
