#include "units/framework/Attack.h"

namespace UniUnit {

float Attack::GetWeaponAttackCd(Equipment* /*equipment*/) { return 1.f; }
void Attack::DoAttack() {}
void Attack::OnRecoil() {}
void Attack::Init() { Action::Init(); }
void Attack::InitEquipment() { Action::InitEquipment(); }
void Attack::UpdateSkill() { Skill::UpdateSkill(); }
void Attack::OnDeactivateSkill() {
  Skill::OnDeactivateSkill();
  _isAttackNow = false;
}
void Attack::OnDestroy() {}

}  // namespace UniUnit
