#pragma once
// The scene's physics world: the component "[PhysicsWorld]" that holds the simulation of every
// enabled collider and rigid body. It is made on first use (a collider or body being enabled, a
// query) and adopts every collider and body that is enabled at that time, so objects kept
// across scene loads join the next scene's world.
//
// Frame hook: a routine of this component waits for the end of every fixed step, so the
// physics step runs after all FixedUpdate callbacks of that step, once per fixed step:
//   1. transforms into the simulation (static, kinematic and teleported bodies)
//   2. one step of Time::fixedDeltaTime() seconds
//   3. dynamic bodies' poses out to their transforms, parents before children
//   4. trigger exits, trigger enters, collision enters (see PhysicsEvents.h)
// Routines that wait for the fixed step and were started before the world see the state before
// the step.

#include <memory>

#include "platform/core/Component.h"

namespace engine {

namespace physics_detail {
class BulletWorld;
}

class PhysicsWorld final : public Component {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;

  // The live world, made when there is none.
  static PhysicsWorld* Instance();
  // The live world, or null.
  static PhysicsWorld* Peek();

  // One physics step of `seconds` (stages 1 to 4 above); the fixed-step routine calls it.
  void Simulate(float seconds);

  void OnEnable() override;
  void OnDisable() override;

  physics_detail::BulletWorld& bullet() { return *_world; }

 private:
  std::unique_ptr<physics_detail::BulletWorld> _world;
};

}  // namespace engine
