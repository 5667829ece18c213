#include "match/ClientAvatar.h"

#include "platform/core/LiveRegistry.h"
#include "units/Unit.h"
#include "units/UnitType.h"

void ClientAvatar::OnStartServer() { engine::LiveRegistry<ClientAvatar>::Join(this); }
void ClientAvatar::OnDisable() { engine::LiveRegistry<ClientAvatar>::Leave(this); }

const std::vector<ClientAvatar*>& ClientAvatar::ServerAll() { return engine::LiveRegistry<ClientAvatar>::All(); }

void ClientAvatar::FromKillInServer(Unit* unit) {
  if (unit == nullptr) return;
  if (UnitType* type = unit->GetUnitType()) {
    _rewardForKilling += type->Reward;
    _expRewardForKilling += type->RewardExp;
  }
  ++_killingCount;
}

void ClientAvatar::FromDammagerUnitFromServer(Unit* unit, int realDamage) {
  if (unit == nullptr) return;
  UnitType* type = unit->GetUnitType();
  if (type != nullptr && type->IsBoss()) _damageDoneToBoss += static_cast<float>(realDamage);
}
