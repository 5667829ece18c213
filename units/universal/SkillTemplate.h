#pragma once
// The entry of a networked skill in a unit's parameter asset, whose skill list holds component
// unit skills: it names the networked skill's class, and the controller adds a skill of that
// class, at the class's initial values, in its place.

#include "platform/core/GameObject.h"
#include "units/framework/Skill.h"
#include "units/universal/Skill.h"

namespace UniversalUnit {

class SkillTemplate : public UniUnit::Skill {
 public:
  // Adds to `target` a networked skill of the class this entry names and returns it.
  virtual UniversalUnit::Skill* AddNetworkedSkillTo(engine::GameObject& target) const = 0;
  // No component unit skill comes of this entry.
  UniUnit::Skill* AddNewOfClassTo(engine::GameObject& /*target*/) const override { return nullptr; }
};

template <class T>
class SkillTemplateOf final : public SkillTemplate {
 public:
  UniversalUnit::Skill* AddNetworkedSkillTo(engine::GameObject& target) const override {
    return target.AddComponent<T>();
  }
};

}  // namespace UniversalUnit
