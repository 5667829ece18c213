#include "units/framework/MoveSkills.h"

#include "platform/core/GameObject.h"

namespace UniUnit {

Skill* Follow::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Follow>(); }
bool Strafe::CanStrafe() { return false; }
Skill* Strafe::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Strafe>(); }
Skill* RamMove::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<RamMove>(); }
Skill* Stay::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Stay>(); }

}  // namespace UniUnit
