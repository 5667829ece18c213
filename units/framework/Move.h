#pragma once
// A movement skill: on the server it steers the unit's agent; on a client it follows the
// synchronised pose, velocity, selection and jump flag the networked state hands it. The AI and
// the networked state switch it on and off through SetActive, so activation by name and the
// common end of an action do nothing here, and disabling it ends no action.
//
// The agent lives apart from the body, under the scene's "AgentRoot", so that the navigation
// moves it on its own; the body is pulled towards it every frame (on a client, towards the pose
// the server published). Off-mesh links are crossed by hand: the server carries the agent over
// each one with a jump, during which steering does nothing.

#include <limits>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "units/framework/Skill.h"

namespace engine {
class NavMeshAgent;
class Transform;
}  // namespace engine

namespace UniUnit {

class UnitAI;
class UnitAnimationController;

class Move : public Skill {
 public:
  // The tag (and name) of the scene object that holds the units' agents.
  static constexpr const char* kAgentRootTag = "AgentRoot";
  // Seconds between two path calculations, in unscaled time.
  static constexpr float kPathInterval = 0.5f;

  float speed = 1.f;                 // "speed"
  float offsetRadius = 10.f;         // "offset_radius"
  float offsetChangeTime = 5.f;      // "offset_time"
  bool calculatePathSuccess = true;  // the last path calculation; the AI reads it

  // The kinds the AI chooses the active movement among (the subclasses say which they are).
  enum class Kind { Other, Follow, Strafe, Ram, Stay };

  Move() = default;
  // A copy runs no jump of the original's.
  Move(const Move& other);

  virtual Kind kind() const { return Kind::Other; }

  // Switching off parks the destination at the agent's next position; switching on wakes the step.
  virtual void SetActive(bool active);
  virtual void SetAim(bool aim) { _aim = aim; }
  // Every frame, with the synchronised jump flag: shown while the main animator runs.
  virtual void SetJump(bool jump);
  virtual void SetDestinationPoint(engine::Vector3 point) { _destinationPoint = point; }
  virtual void SetAgentPosition(engine::Vector3 position) { _agentPosition = position; }
  virtual void SetAgentRotation(engine::Quaternion rotation) { _agentRotation = rotation; }
  virtual void SetAgentVelocity(engine::Vector3 velocity) { _agentVelocity = velocity; }
  engine::Vector3 GetAgentVelocity() const { return _agentVelocity; }
  engine::Vector3 destinationPoint() const { return _destinationPoint; }
  bool aim() const { return _aim; }

  // The agent set up from the unit's "nav" section (see Move.cpp); every movement skill of a
  // unit does it, the last one's speed staying.
  virtual void SetupAgent();
  virtual void SetStoppingDistance(float distance);
  // Steers the agent towards `destination`, planning a path at most every kPathInterval.
  virtual void MoveTo(engine::Vector3 destination);

  // Server, every step: counts down to the next side point and takes it when due.
  void UpdateOffsetTimer();
  // A point on the circle of offsetRadius + stopping distance + 0.7 around the AI's target, 60
  // degrees to either side (at random) of the unit's bearing from the target; relative to it.
  engine::Vector3 CalcPositionOffset();
  // The bearing from `targetPoint` to `playerPoint` on the ground, in degrees from +z towards
  // +x, in [0, 360).
  static float CalcAngle(engine::Vector3 playerPoint, engine::Vector3 targetPoint);
  // The bits of the named navigation areas; unknown names are skipped.
  static int GetAreaMask(const std::vector<std::string>& areaNames);
  // A jump over a link whose ends are `height` apart: how long it lasts, and how high above the
  // straight line the agent is at `t` (0 to 1) of it.
  static float JumpDuration(float height);
  static float JumpLift(float height, float t);
  // The heading of a rotation: where it turns +z, seen from above, in degrees from +z towards +x,
  // in [-180, 180].
  static float HeadingOf(const engine::Quaternion& rotation);
  // The rotation about the vertical alone by `degrees` (as math::Euler(0, degrees, 0)).
  static engine::Quaternion YawRotation(float degrees);

  engine::Vector3 positionOffset() const { return _positionOffset; }
  float offsetCountdown() const { return _offsetTime; }
  float jumpSpeed() const { return _jumpSpeed; }
  // A jump runs.
  bool jumping() const { return static_cast<bool>(_inAirCor); }
  // The unit's agent, animation controller, body and AI: each found through the unit on first use
  // and kept for the unit's life (until it is parked) or until it is destroyed, so that a step
  // does not go through the unit to each of them.
  engine::NavMeshAgent* agent();
  UnitAnimationController* animationController();

  // Only the agent's set-up: no common set-up of the skill.
  void Init() override;
  // The movement step (see Move.cpp); the concrete skills run it while active.
  void UpdateSkill() override;
  void OnActivateSkill() override {}
  void OnDeactivateSkill() override {}
  // Parked or killed mid-jump: the jump ends here and the link is completed, so a unit used
  // again can jump (and its AI decide) again. The next life finds its parts again.
  void OnDisable() override;

 protected:
  // _agentVelocity from the agent (server).
  virtual void ReadAgentVelocity();
  virtual void SyncTransformServer(float dt);
  virtual void SyncTransformClient(float dt);
  // A ram hands the agent its destination and lets it plan; the others hand it the path.
  virtual bool PlansOwnPath() const { return false; }
  engine::Routine IEJump(float height, float duration);
  // The AI's target point; zero without an AI.
  engine::Vector3 TargetPoint() const;
  // The animation parts of the concrete skills' steps.
  void FollowAnimation(float dt);
  void RamAnimation(float dt);
  void StrafeAnimation();
  engine::Transform* body() const;

  engine::Vector3 _positionOffset{0.f};
  engine::Vector3 _agentVelocity{0.f};
  engine::Vector3 _agentPosition{0.f};
  engine::Quaternion _agentRotation = engine::math::Identity();
  float _animationSpeed = 0.f;
  float _jumpSpeed = 5.f;  // "jump_speed" of the "nav" section; kept only
  engine::Vector3 _destinationPoint{std::numeric_limits<float>::max()};
  engine::RoutineHandle _inAirCor;
  bool _aim = false;
  float _time = 0.f;  // unscaled seconds to the next path calculation
  float _maxTime = kPathInterval;
  float _offsetTime = 0.f;  // seconds to the next side point

 private:
  // What agent(), animationController(), body() and ai() found; never copied.
  struct Found {
    engine::Ref<engine::NavMeshAgent> agent;
    engine::Ref<UnitAnimationController> animation;
    engine::Ref<engine::Transform> body;
    engine::Ref<UnitAI> ai;
  };
  mutable Found _found;

  UnitAI* ai() const;
  void TurnBody(float dt);
  // Ends a jump cut short: its routine, the networked flag, the link.
  void EndInterruptedJump();
};

}  // namespace UniUnit
