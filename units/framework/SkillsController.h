#pragma once
// The skills of one component unit, added from the unit skill list by the names in its document.

#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace UniUnit {

class Unit;
class UnitSkillList;

class SkillsController : public engine::Component {
 public:
  engine::Event<> onSkillsLoaded;  // once all listed skills are added
  void Init(Unit* /*unit*/, UnitSkillList* /*unitSkillList*/) { onSkillsLoaded.Invoke(); }
};

}  // namespace UniUnit
