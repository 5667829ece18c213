#include "units/framework/LifeSkills.h"

#include "platform/core/GameObject.h"
#include "units/Damageable.h"

namespace UniUnit {

void BornScale::DoBorn() {}
void BornScale::SetTargetTransform(engine::Transform* target) { _targetTransform = target; }
Skill* BornScale::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<BornScale>(); }
bool Death::isDead() { return false; }
void Death::Die(const DamageImpact& impact) { _impact = impact; }
void Death::RIP() {
  SendDeath();
  OnRIP();
}
void Death::FinishHim() {}
void Death_Animated::OnRIP() {}
Skill* Death_Animated::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<Death_Animated>();
}
void Death_FX::OnRIP() {}
Skill* Death_FX::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Death_FX>(); }
void Death_Ragdolled::OnRIP() {}
Skill* Death_Ragdolled::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<Death_Ragdolled>();
}
void Defence::DoDefence() {}
Skill* Defence::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Defence>(); }
void Generation::Generate() {}
Skill* Generation::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Generation>(); }
std::vector<Damageable*> SearchEnemy::FindEnemies() const { return {}; }
std::vector<Damageable*> SearchEnemy_MinHP::GetEnemySortedList() { return FindEnemies(); }
Skill* SearchEnemy_MinHP::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<SearchEnemy_MinHP>();
}
std::vector<Damageable*> SearchEnemy_Nearest::GetEnemySortedList() { return FindEnemies(); }
Skill* SearchEnemy_Nearest::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<SearchEnemy_Nearest>();
}

}  // namespace UniUnit
