#pragma once
// A skill that works through one piece of its unit's equipment (attacks, defence): it finds the
// unit's equipment controller and aiming on its own object, the scripts root.

#include <string>

#include "platform/core/Object.h"
#include "units/framework/Skill.h"

namespace UniUnit {

class EquipmentController;
class IKHandler;

class Action : public Skill {
 public:
  Action() = default;
  // A copy looks the equipment controller and aiming up again on its own object.
  Action(const Action& other);

  std::string equipmentName;  // the equipment the skill uses, by its document key "equipment"

  // The common set-up, then InitEquipment.
  void Init() override;
  void OnActivateSkill() override {}
  // Finds the equipment controller and the aiming on the skill's own object; either may be absent.
  virtual void InitEquipment();

  // The AI's last aim flag; kept for the attacks.
  virtual void SetAim(bool aim) { _aim = aim; }
  // The attack shows the alert icon when it starts.
  bool showAlert() const { return _alert; }
  EquipmentController* equipmentController() const { return _equipmentController.get(); }
  IKHandler* ikHandler() const { return _ikHandler.get(); }

 protected:
  SkillConfig& ReadEquipment(SkillConfig& config) { return config.Read(SkillKeys::kEquipment, equipmentName); }
  SkillConfig& ReadAlert(SkillConfig& config) { return config.Read(SkillKeys::kAlert, _alert); }

  engine::Ref<EquipmentController> _equipmentController;
  engine::Ref<IKHandler> _ikHandler;
  bool _aim = false;
  bool _alert = false;
};

}  // namespace UniUnit
