/*
 * Turns a unit's navigation area names into a bit mask and finds skills by exact class.
 */
#include "units/framework/UnitParams.h"

#include "platform/nav/NavMeshSettings.h"
#include "units/framework/Skill.h"

namespace UniUnit {

int UnitParams::NavigationParams::GetAreaMask() const {
  int mask = 0;
  for (const std::string& name : areaMask) {
    int area = engine::NavAreas::AreaFromName(name);
    // Areas 1 and 3 give 2 | 8 = 10; an index outside 0 to 31 has no bit in the mask.
    if (area >= 0 && area < 32) mask |= engine::NavAreas::Mask(area);
  }
  return mask;
}

Skill* UnitParams::GetSkill(const std::type_info& type) const {
  for (const engine::Ref<Skill>& skill : skills) {
    Skill* found = skill.get();
    if (found != nullptr && typeid(*found) == type) return found;
  }
  return nullptr;
}

}  // namespace UniUnit
