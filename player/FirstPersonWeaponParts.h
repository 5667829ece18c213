#pragma once
// What the first-person weapon's sources (the controller, its ammunition, aim and shots) share:
// the tags they test and small helpers over the definition's references. Not for other users.

#include <type_traits>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace fpweapon {

inline constexpr const char* kEnemyHeadTag = "EnemyHead";
inline constexpr const char* kPlankTag = "Plank";

// The definition's references come as raw pointers, engine handles or shared pointers.
template <class P>
auto* Raw(const P& p) {
  if constexpr (std::is_pointer_v<P>) {
    return p;
  } else {
    return p.get();
  }
}

template <class T>
T* ComponentOf(engine::Transform* transform) {
  return transform != nullptr ? transform->gameObject()->GetComponent<T>() : nullptr;
}

// The object of the rigid body the collider belongs to, else the collider's own.
inline engine::GameObject& HitObject(const engine::RaycastHit& hit) {
  if (engine::Rigidbody* body = hit.rigidbody()) return *body->gameObject();
  return *hit.collider->gameObject();
}

template <class Clips>
engine::AudioClip* PickClip(const Clips& clips) {
  if (clips.empty()) return nullptr;
  int index = engine::Random::Range(0, static_cast<int>(clips.size()));
  return Raw(clips[static_cast<std::size_t>(index)]);
}

inline void PlayOn(engine::AudioSource* source, engine::AudioClip* clip) {
  if (source == nullptr || clip == nullptr) return;
  source->SetClip(clip);
  source->Play();
}

}  // namespace fpweapon
