#include "units/framework/AttackSkills.h"

#include "platform/core/GameObject.h"

namespace UniUnit {

Skill* Melee::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Melee>(); }
void Shooting::AttackSector() {}
Skill* Shooting::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Shooting>(); }
bool Throw::CheckAttackDistance() { return false; }
Skill* Throw::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Throw>(); }
Skill* GroundHit::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<GroundHit>(); }
bool RamAttack::CheckAttackDistance() { return false; }
Skill* RamAttack::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<RamAttack>(); }
void Kamikaze::CheckEnemies() {}
void Kamikaze::OnObjectDestroy() {}
Skill* Kamikaze::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Kamikaze>(); }
Skill* DeadlyAura::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<DeadlyAura>(); }
void AlertAttack::DoAlert() {}
Skill* AlertAttack::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<AlertAttack>(); }

}  // namespace UniUnit
