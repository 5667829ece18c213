#pragma once
// A player's record for the whole match. This first cut carries what the server's damage step
// credits: kills with their rewards (granted on the way once enough coins pile up), and damage
// dealt to bosses.

#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"

class Unit;

class ClientAvatar : public engine::NetworkBehaviour {
 public:
  // The player's networked player object; empty while the player is offline.
  engine::NetworkIdentity* PlayerIdentity() const { return _playerIdentity.get(); }
  void SetPlayerIdentity(engine::NetworkIdentity* identity) { _playerIdentity = identity; }
  const std::string& ID() const { return _id; }
  void SetID(std::string id) { _id = std::move(id); }

  float DamageDoneToBoss() const { return _damageDoneToBoss; }
  int KillingCount() const { return _killingCount; }
  float RewardForKilling() const { return _rewardForKilling; }
  int ExpRewardForKilling() const { return _expRewardForKilling; }
  int SendedReward() const { return _sendedReward; }

  // Server: the kill of a unit, with its type's rewards.
  void FromKillInServer(Unit* unit);
  // Server: health and armour points a hit removed; only bosses count.
  void FromDammagerUnitFromServer(Unit* unit, int realDamage);
  // Server: grants the whole coins of `value` to the player, without waiting for the backend.
  void SendReward(float value);

  // Kill coins that must pile up, beyond those granted, before an interim grant.
  static constexpr float kMinSendRewardFromKilling = 100.f;

  // The records this server made, in creation order.
  static const std::vector<ClientAvatar*>& ServerAll();

 protected:
  void OnStartServer() override;  // joins ServerAll
  void OnDisable() override;

 private:
  engine::Ref<engine::NetworkIdentity> _playerIdentity;
  std::string _id;
  float _damageDoneToBoss = 0.f;
  int _killingCount = 0;
  float _rewardForKilling = 0.f;
  int _sendedReward = 0;
  int _expRewardForKilling = 0;
};
