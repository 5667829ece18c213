#pragma once
// What the life skills share in their own files: their effect templates and the key a set-up
// stops at when its value is of the right type but not one the skill knows.

#include <string_view>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

namespace UniUnit {

class Skill;

namespace lifeskills {

// How long a birth or death effect stays in the scene.
inline constexpr float kEffectSeconds = 5.f;

// The effect template of that name in the unit's effect list; a warning line (and none) when
// the list does not hold it.
engine::GameObject* FindEffect(Skill& skill, std::string_view fxName);
// An instance of `effect` at the pose, removed after kEffectSeconds; nothing for no effect.
void PlayEffect(const engine::GameObject* effect, engine::Vector3 position, engine::Quaternion rotation);

}  // namespace lifeskills
}  // namespace UniUnit
