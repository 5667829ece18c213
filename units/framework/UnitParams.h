#pragma once
// The parameter asset of the small networked unit framework: the unit's skill templates, its
// skin template and its navigation agent's settings.

#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/Object.h"

namespace UniUnit {

class Skill;
class UnitSkin;

class UnitParams : public engine::Object {
 public:
  using Object::Object;

  struct NavigationParams {
    std::vector<std::string> areaMask{"Walkable"};  // navigation area names
    float agentRadius = 0.5f;
    float agentStoppingDistance = 1.f;

    // One bit per named area (1 << its index); names of no area are skipped.
    int GetAreaMask() const;
    float GetAgentRadius() const { return agentRadius; }
    float GetAgentStoppingDistance() const { return agentStoppingDistance; }
  };

  std::string unitName;  // no code reads it
  std::string unitType;  // no code reads it
  std::vector<engine::Ref<Skill>> skills;
  engine::Ref<UnitSkin> skin;
  NavigationParams navigationParams;

  // The first skill whose class is exactly `type`: a subclass of it does not match.
  Skill* GetSkill(const std::type_info& type) const;
  bool HasSkill(const std::type_info& type) const { return GetSkill(type) != nullptr; }
  template <class T>
  T* GetSkill() const {
    return static_cast<T*>(GetSkill(typeid(T)));
  }
  UnitSkin* GetUnitSkin() const { return skin.get(); }
};

}  // namespace UniUnit
