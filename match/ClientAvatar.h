#pragma once
// A player's record for the whole match, kept across reconnects: identity, display data and
// the scores (boss damage, kills, kill coins, samples held, supplies delivered). The server's
// damage step credits it; at the end the server computes places, rewards, experience and
// rating and sends the grants, and every client computes the same figures from the
// synchronised values for its result screen. The record outlives its player's connection, so
// the result shows offline players too.

#include <list>
#include <string>
#include <vector>

#include "foundations/PremiumStatus.h"
#include "foundations/ResultStatistics.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/SyncVars.h"

class RemotePersonConroller;
class Unit;

class ClientAvatar : public engine::NetworkBehaviour {
 public:
  // Server: the record of the player with backend id `id`, made when the player's connection
  // asks for it; a reconnecting player gets the record back with its scores. `premiumStatus`
  // must be the server's record of the player's status: the rewards follow it. Null (logged)
  // when no record can be made.
  static ClientAvatar* CreateInServer(const std::string& id, engine::NetworkIdentity* identity, const std::string& name,
                                      const std::string& skin, int premiumStatus);

  // The player's networked player object; empty while the player is offline.
  engine::NetworkIdentity* PlayerIdentity() const { return _sync.playerIdentity.get(); }
  void SetPlayerIdentity(engine::NetworkIdentity* identity) {
    SetSyncVar(_sync.playerIdentity, engine::NetworkIdentityRef(identity));
  }
  const std::string& ID() const { return _sync.id; }
  void SetID(std::string id) { SetSyncVar(_sync.id, std::move(id)); }
  const std::string& PlayerName() const { return _sync.playerName; }
  const std::string& PlayerSkin() const { return _sync.playerSkin; }
  ::PremiumStatus PremiumStatus() const { return static_cast<::PremiumStatus>(_sync.premiumStatus); }
  // On the server, the player's avatar.
  RemotePersonConroller* PersonInServer() const { return _personInServer.get(); }

  float DamageDoneToBoss() const { return _sync.damageDoneToBoss; }
  void SetDamageDoneToBoss(float value) { SetSyncVar(_sync.damageDoneToBoss, value); }
  int KillingCount() const { return _sync.killingCount; }
  void SetKillingCount(int value) { SetSyncVar(_sync.killingCount, value); }
  int Reward() const { return _sync.reward; }
  void SetReward(int value) { SetSyncVar(_sync.reward, value); }
  int Samples() const { return _sync.samples; }
  void SetSamples(int value) { SetSyncVar(_sync.samples, value); }
  int UnloadedItemsCount() const { return _sync.supplies; }
  void SetUnloadedItemsCount(int value) { SetSyncVar(_sync.supplies, value); }
  float OrderByValue() const { return _sync.orderByValue; }
  float RewardForKilling() const { return _sync.rewardForKilling; }
  int SendedReward() const { return _sync.sendedReward; }
  int ExpRewardForKilling() const { return _sync.expRewardForKilling; }
  int Rating() const { return _rating; }
  int Place() const { return _place; }
  int Experience() const { return _experience; }

  // Server: the kill of a unit, with its type's rewards.
  void FromKillInServer(Unit* unit);
  // Server: health and armour points a hit removed; only bosses count.
  void FromDammagerUnitFromServer(Unit* unit, int realDamage);
  // Server: grants the whole coins of `value` to the player, without waiting for the backend.
  void SendReward(float value);

  // Experience factor of a premium status: Gold 4, Silver 3, otherwise 1.
  static int GetExpModificator(::PremiumStatus status);

  // Places, rewards, experience and rating of every record by the current rules' goal: the
  // server's records on the server, a copy of ClientAll on a pure client.
  static void CalcPlaceAndReward(bool victory);
  // The result window's record: the figures above for every record of ClientAll.
  static ResultStatistics GetResult(bool victory);
  // Server, at the end of the match: the figures above, then each player's coins not granted
  // yet, experience and rating through the reward sender.
  static void AllSendReward(bool victory);

  // Kill coins that must pile up, beyond those granted, before an interim grant.
  static constexpr float kMinSendRewardFromKilling = 100.f;
  // Seconds between looks for the connection of a record without a player identity.
  static constexpr float kFindIdentityInterval = 5.f;

  // The records this server made, in creation order.
  static const std::vector<ClientAvatar*>& ServerAll();
  // The records this peer knows, the local player's first.
  static const std::list<ClientAvatar*>& ClientAll();

 private:
  // Takes a refused grant's coins off what was sent, while the record still exists.
  static engine::Task<void> UncountIfRefused(engine::Ref<ClientAvatar> self, engine::Task<void> granted, int amount);

 protected:
  struct SyncState {
    engine::NetworkIdentityRef playerIdentity;
    std::string id;
    std::string playerName;
    std::string playerSkin;
    int premiumStatus = 0;
    float damageDoneToBoss = 0.f;
    int killingCount = 0;
    int reward = 0;
    int samples = 0;
    int supplies = 0;
    float orderByValue = 0.f;
    float rewardForKilling = 0.f;
    int sendedReward = 0;
    int expRewardForKilling = 0;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::playerIdentity>(), engine::Sync<&SyncState::id>(),
      engine::Sync<&SyncState::playerName>(), engine::Sync<&SyncState::playerSkin>(),
      engine::Sync<&SyncState::premiumStatus>(), engine::Sync<&SyncState::damageDoneToBoss>(),
      engine::Sync<&SyncState::killingCount>(), engine::Sync<&SyncState::reward>(), engine::Sync<&SyncState::samples>(),
      engine::Sync<&SyncState::supplies>(), engine::Sync<&SyncState::orderByValue>(),
      engine::Sync<&SyncState::rewardForKilling>(), engine::Sync<&SyncState::sendedReward>(),
      engine::Sync<&SyncState::expRewardForKilling>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

  void OnStartServer() override;  // joins ServerAll
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  engine::Routine JoinClientAll();
  // The goal's scores of this record; false when the goal leaves the records as they were.
  static void Score(const std::vector<ClientAvatar*>& records, bool victory);

  SyncState _sync;
  engine::Ref<RemotePersonConroller> _personInServer;
  int _rating = 0;
  int _place = 0;
  int _experience = 0;
};
