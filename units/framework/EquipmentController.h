#pragma once
// The equipment of one component unit, built from the names in its document.

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;

class EquipmentController : public engine::Component {
 public:
  engine::Event<> onEquipmentLoaded;  // once all equipment is loaded
  void Init(Unit* unit) {
    SetUnit(unit);
    LoadEquipments();
  }
  void SetUnit(Unit* unit) { _unit = unit; }
  void LoadEquipments() { onEquipmentLoaded.Invoke(); }

 protected:
  engine::Ref<Unit> _unit;
};

}  // namespace UniUnit
