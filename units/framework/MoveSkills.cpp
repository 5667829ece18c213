#include "units/framework/MoveSkills.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/nav/NavMeshAgent.h"
#include "units/framework/SkillConfig.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitState.h"

namespace UniUnit {

namespace {

constexpr std::string_view kSpeed = "speed";
constexpr std::string_view kOffsetRadius = "offset_radius";
constexpr std::string_view kOffsetTime = "offset_time";
// The ram pushes its agent half as fast again as it walks.
constexpr float kRamPush = 1.5f;

// Follow's and Strafe's keys; the agent is set up only when every one was there.
void ReadWalkKeys(Move& move, SkillConfig config) {
  config.Read(kSpeed, move.speed).Read(kOffsetRadius, move.offsetRadius).Read(kOffsetTime, move.offsetChangeTime);
  if (config.ok()) move.Move::Init();
}

void BrakeOnArrival(engine::NavMeshAgent* agent) {
  if (agent != nullptr && !agent->autoBraking()) agent->SetAutoBraking(true);
}

}  // namespace

void Follow::Init() { ReadWalkKeys(*this, Config()); }

void Follow::UpdateSkill() {
  if (!activeNow) {
    SleepUntilWoken();  // until SetActive or an action switches it on
    return;
  }
  Move::UpdateSkill();
  BrakeOnArrival(agent());
  MoveTo(_destinationPoint);
  FollowAnimation(engine::Time::deltaTime());
}

Skill* Follow::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Follow>(); }

bool Strafe::CanStrafe() {
  engine::Vector3 target = TargetPoint();
  return !(target.x == 0.f && target.y == 0.f && target.z == 0.f);
}

void Strafe::Init() { ReadWalkKeys(*this, Config()); }

void Strafe::UpdateSkill() {
  if (!activeNow) {
    SleepUntilWoken();  // until SetActive or an action switches it on
    return;
  }
  Move::UpdateSkill();
  BrakeOnArrival(agent());
  if (CanStrafe()) StrafeAnimation();
  MoveTo(_destinationPoint + _positionOffset);
}

Skill* Strafe::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Strafe>(); }

void RamMove::Init() {
  SkillConfig config = Config();
  config.Read(kSpeed, speed);
  if (!config.ok()) return;
  offsetRadius = 0.f;
  offsetChangeTime = 99.f;
  Move::Init();
}

void RamMove::UpdateSkill() {
  if (!activeNow) {
    SleepUntilWoken();  // until SetActive or an action switches it on
    return;
  }
  Move::UpdateSkill();
  const float dt = engine::Time::deltaTime();
  // A client's agent is switched off and off the mesh: the push is the server's.
  engine::NavMeshAgent* navAgent = agent();
  UnitState* state = unit() != nullptr ? unit()->unitState() : nullptr;
  if (serverMode() && navAgent != nullptr && state != nullptr && navAgent->isOnNavMesh()) {
    navAgent->Move(state->moveOffsetDirection() * dt * speed * kRamPush);
  }
  RamAnimation(dt);
}

Skill* RamMove::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<RamMove>(); }

void Stay::Init() {
  speed = 0.f;
  Move::Init();
}

void Stay::UpdateSkill() {
  if (!activeNow) {
    SleepUntilWoken();  // until SetActive or an action switches it on
    return;
  }
  Move::UpdateSkill();
  BrakeOnArrival(agent());
}

Skill* Stay::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Stay>(); }

}  // namespace UniUnit
