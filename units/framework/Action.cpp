/*
 * Links an action to its unit's equipment controller and aiming; Init runs the common skill set-up
 * before the virtual InitEquipment, so overrides can build on it.
 */
#include "units/framework/Action.h"

#include "units/framework/EquipmentController.h"
#include "units/framework/IKHandler.h"
#include "units/framework/Unit.h"

namespace UniUnit {

Action::Action(const Action& other)
    : Skill(other), equipmentName(other.equipmentName), _aim(other._aim), _alert(other._alert) {}

void Action::Init() {
  Skill::Init();
  InitEquipment();
}

void Action::InitEquipment() {
  _equipmentController = GetComponent<EquipmentController>();
  _ikHandler = GetComponent<IKHandler>();
}

}  // namespace UniUnit
