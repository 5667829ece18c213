#pragma once
// The arena swap of a level: each time a body tagged "Player" enters the volume, a copy of the
// new arena's spawn and of its point is made and the old arena is destroyed. It reacts on the
// peer whose physics saw the entry.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/physics/PhysicsEvents.h"

namespace engine {
class GameObject;
}

class Level_trigger : public engine::Component, public engine::ITriggerListener {
 public:
  engine::Ref<engine::GameObject> Create_enemy_arena_spawn;  // object template
  engine::Ref<engine::GameObject> Create_enemy_arena_point;  // object template
  engine::Ref<engine::GameObject> destroy_enemy_arena;       // scene object

  void OnTriggerEnter(engine::Collider& other) override;

  static constexpr const char* kPlayerTag = "Player";
};
