#include "match/ClientAvatar.h"

#include <cmath>
#include <limits>

#include "platform/core/Debug.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Math.h"
#include "seams/RewardController.h"
#include "units/Unit.h"
#include "units/UnitType.h"

void ClientAvatar::OnStartServer() { engine::LiveRegistry<ClientAvatar>::Join(this); }
void ClientAvatar::OnDisable() { engine::LiveRegistry<ClientAvatar>::Leave(this); }

const std::vector<ClientAvatar*>& ClientAvatar::ServerAll() { return engine::LiveRegistry<ClientAvatar>::All(); }

void ClientAvatar::FromKillInServer(Unit* unit) {
  if (unit == nullptr) return;
  // Sums of a whole match: held at the int range rather than overflowing.
  if (UnitType* type = unit->GetUnitType()) {
    _rewardForKilling += type->Reward;
    _expRewardForKilling = engine::math::SaturatingAdd(_expRewardForKilling, type->RewardExp);
  }
  _killingCount = engine::math::SaturatingAdd(_killingCount, 1);
  float pending = _rewardForKilling - static_cast<float>(_sendedReward);
  if (pending > kMinSendRewardFromKilling) SendReward(pending);
}

void ClientAvatar::SendReward(float value) {
  double whole = std::floor(static_cast<double>(value));
  int amount = engine::math::FitsInt(whole) ? static_cast<int>(whole) : whole > 0 ? std::numeric_limits<int>::max() : 0;
  RewardController* sender = RewardController::Instanse();
  if (sender == nullptr) {
    // Left unsent, so the match's final grant still carries these coins.
    engine::Debug::LogWarning(
        engine::Format("No reward sender: {0} coins of player {1} wait for the next grant", amount, _id), this);
    return;
  }
  _sendedReward = engine::math::SaturatingAdd(_sendedReward, amount);
  engine::Task<void> granted = sender->PendingWaveAward(_id, amount);  // its failures are the sender's to handle
}

void ClientAvatar::FromDammagerUnitFromServer(Unit* unit, int realDamage) {
  if (unit == nullptr) return;
  UnitType* type = unit->GetUnitType();
  if (type != nullptr && type->IsBoss()) _damageDoneToBoss += static_cast<float>(realDamage);
}
