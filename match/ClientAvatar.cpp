/*
 * Keeps one record per player for a match and turns its running sums into place, coins, experience
 * and rating. The server finds or makes the record by player id, then kills, boss damage and
 * carried items feed it during play. Scoring has a fixed order: Score writes the order values,
 * places are grouped from them, and some ratings need the places. Coins may go out early during
 * play, so all grants share one running total of what was sent and the final grant pays just the
 * difference. Server code walks the live registry, while the result table walks a separate list
 * with the local player in front.
 */
#include "match/ClientAvatar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "match/MatchServices.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Math.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "rules/MatchRules.h"
#include "seams/PlayerDataController.h"
#include "seams/RewardController.h"
#include "units/Unit.h"
#include "units/UnitType.h"

namespace {

// Built on the first call, so it is ready whoever asks first. It holds plain pointers, which is
// why OnDisable has to take a record out.
std::list<ClientAvatar*>& ClientList() {
  static std::list<ClientAvatar*> records;
  return records;
}

// A whole match's sums are held at the int range rather than overflowing.
int ClampToInt(double value) {
  // NaN would fail both comparisons below and reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// To the nearest whole number, halves to even.
double Nearest(double value) { return std::nearbyint(value); }

// The network template of the record: the first registered spawn template with a record,
// looked up once while it exists.
engine::GameObject* RecordTemplate(engine::NetworkManager* manager) {
  // A failed lookup is not remembered: the reference stays empty and the next call searches again.
  static engine::Ref<engine::GameObject> cached;
  if (!cached && manager != nullptr) cached = manager->FindSpawnTemplate<ClientAvatar>();
  return cached.get();
}

}  // namespace

// Looks the player up by id and makes a record only when none is found. For a known id the name,
// skin and status arguments are ignored. Returns null when there is no template or no running
// server, so callers must check.
ClientAvatar* ClientAvatar::CreateInServer(const std::string& id, engine::NetworkIdentity* identity,
                                           const std::string& name, const std::string& skin, int premiumStatus) {
  ClientAvatar* record = nullptr;
  for (ClientAvatar* known : ServerAll()) {
    if (known != nullptr && known->ID() == id) {
      record = known;
      break;
    }
  }
  if (record != nullptr) {
    // A reconnect keeps every score and the status the server first recorded.
    record->SetPlayerIdentity(identity);
  } else {
    auto* manager = engine::FindObjectOfType<engine::NetworkManager>();
    engine::GameObject* made = RecordTemplate(manager);
    if (made == nullptr || manager->server() == nullptr) {
      engine::Debug::LogError(
          engine::Format("No match record template on a running server: player {0} has no match record", id));
      return nullptr;
    }
    if (premiumStatus < static_cast<int>(::PremiumStatus::NoStatus) ||
        premiumStatus > static_cast<int>(::PremiumStatus::Gold)) {
      engine::Debug::LogWarning(
          engine::Format("Unknown premium status {0} of player {1}: counted as none", premiumStatus, id));
      premiumStatus = static_cast<int>(::PremiumStatus::NoStatus);
    }
    // Id, name, skin and status are all set before Spawn, so the object does not go onto the
    // network half filled.
    record = engine::Instantiate(made)->GetComponent<ClientAvatar>();
    record->SetID(id);
    record->SetPlayerIdentity(identity);
    record->SetSyncVar(record->_sync.playerName, name);
    record->SetSyncVar(record->_sync.playerSkin, skin);
    record->SetSyncVar(record->_sync.premiumStatus, premiumStatus);
    // Joined before Spawn, so a lookup by id finds the record without relying on OnStartServer.
    engine::LiveRegistry<ClientAvatar>::Join(record);
    manager->server()->Spawn(record->gameObject());
  }
  // Done for new and returning records alike, since a reconnect may bring another player object. A
  // null identity clears it, and Update then leaves the item counts at their last values.
  record->_personInServer = identity != nullptr ? identity->GetComponent<RemotePersonConroller>() : nullptr;
  return record;
}

void ClientAvatar::OnStartServer() { engine::LiveRegistry<ClientAvatar>::Join(this); }

// Both lists hold plain pointers, so the record must leave them here; removing one that was not
// listed does nothing.
void ClientAvatar::OnDisable() {
  engine::LiveRegistry<ClientAvatar>::Leave(this);
  ClientList().remove(this);
}

const std::vector<ClientAvatar*>& ClientAvatar::ServerAll() { return engine::LiveRegistry<ClientAvatar>::All(); }
const std::list<ClientAvatar*>& ClientAvatar::ClientAll() { return ClientList(); }

void ClientAvatar::Start() { StartRoutine(JoinClientAll()); }

engine::Routine ClientAvatar::JoinClientAll() {
  // Either an identity or an id is enough to go on; the wait lasts only while both are missing.
  co_await engine::WaitWhile{[this] { return PlayerIdentity() == nullptr && ID().empty(); }};
  engine::NetworkIdentity* identity = PlayerIdentity();
  PlayerDataController* store = PlayerDataController::Instanse();
  // The comparison with the stored id recognises the local player's record even while it has no
  // identity.
  bool local = (identity != nullptr && identity->isLocalPlayer()) ||
               (isClient() && store != nullptr && !ID().empty() && ID() == store->ID());
  // Taken out first, so a record that is already listed does not appear twice.
  ClientList().remove(this);
  if (local) {
    ClientList().push_front(this);
    co_return;
  }
  ClientList().push_back(this);
  // An offline player's record finds its player again when the connection is back.
  while (PlayerIdentity() == nullptr) {
    // The identity is tested again after the pause because CreateInServer may have set it
    // meanwhile, and a lookup result must not overwrite that.
    co_await engine::WaitForSeconds{kFindIdentityInterval};
    if (PlayerIdentity() != nullptr) break;
    engine::NetworkIdentity* found =
        MatchServices::FindPlayerIdentity ? MatchServices::FindPlayerIdentity(ID()) : nullptr;
    SetPlayerIdentity(found);
  }
}

void ClientAvatar::Update() {
  if (!isServer()) return;
  RemotePersonConroller* person = _personInServer.get();
  if (person == nullptr) return;
  if (MatchServices::PersonTakenItems) SetSamples(MatchServices::PersonTakenItems(person));
  if (MatchServices::PersonUnloadedItems) SetUnloadedItemsCount(MatchServices::PersonUnloadedItems(person));
}

// A unit without a type still counts as a kill but brings no coins or experience. With 12.5 coins
// earned and 4 sent, 8.5 are pending; once that exceeds the threshold, SendReward grants 8 and the
// half coin stays pending.
void ClientAvatar::FromKillInServer(Unit* unit) {
  if (unit == nullptr) return;
  if (UnitType* type = unit->GetUnitType()) {
    SetSyncVar(_sync.rewardForKilling, _sync.rewardForKilling + type->Reward);
    SetSyncVar(_sync.expRewardForKilling, engine::math::SaturatingAdd(_sync.expRewardForKilling, type->RewardExp));
  }
  SetSyncVar(_sync.killingCount, engine::math::SaturatingAdd(_sync.killingCount, 1));
  float pending = _sync.rewardForKilling - static_cast<float>(_sync.sendedReward);
  if (pending > kMinSendRewardFromKilling) SendReward(pending);
}

void ClientAvatar::SendReward(float value) {
  int amount = ClampToInt(std::floor(static_cast<double>(value)));
  // Nothing to grant: a result below what was granted already is never taken back as a grant.
  if (amount <= 0) return;
  RewardController* sender = RewardController::Instanse();
  if (sender == nullptr) {
    // Left unsent, so the match's final grant still carries these coins.
    engine::Debug::LogWarning(
        engine::Format("No reward sender: {0} coins of player {1} wait for the next grant", amount, ID()), this);
    return;
  }
  // Counted at once, so a kill while the grant is on its way does not send the same coins
  // again; handed back to pending when the sender refuses it.
  SetSyncVar(_sync.sendedReward, engine::math::SaturatingAdd(_sync.sendedReward, amount));
  // The record is handed over as a reference that can turn null, because it may be gone by the
  // time the grant finishes.
  UncountIfRefused(engine::Ref<ClientAvatar>(this), sender->PendingWaveAward(ID(), amount), amount);
}

// Waits for the grant and does nothing more if it succeeds. On any exception the amount is taken
// off the sent total, which makes the coins part of the next difference to be paid.
engine::Task<void> ClientAvatar::UncountIfRefused(engine::Ref<ClientAvatar> self, engine::Task<void> granted,
                                                  int amount) {
  std::string why;
  try {
    co_await granted;
    co_return;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "unknown error";
  }
  ClientAvatar* record = self.get();
  if (record == nullptr) co_return;
  engine::Debug::LogWarning(
      engine::Format("The grant of {0} coins to player {1} failed ({2}); they wait for the next grant", amount,
                     record->ID(), why),
      record);
  // Subtracts the amount instead of restoring an earlier total, so other grants counted meanwhile
  // stay counted: 30 sent with 8 refused leaves 22.
  record->SetSyncVar(record->_sync.sendedReward, std::max(0, record->_sync.sendedReward - amount));
}

void ClientAvatar::FromDammagerUnitFromServer(Unit* unit, int realDamage) {
  if (unit == nullptr) return;
  UnitType* type = unit->GetUnitType();
  if (type != nullptr && type->IsBoss()) SetDamageDoneToBoss(_sync.damageDoneToBoss + static_cast<float>(realDamage));
}

// The factor applies to the match experience in Score, not to coins or to experience from kills.
int ClientAvatar::GetExpModificator(::PremiumStatus status) {
  switch (status) {
    case ::PremiumStatus::Gold:
      return 4;
    case ::PremiumStatus::Silver:
      return 3;
    default:
      return 1;
  }
}

// Computes results afresh from the sums instead of adding to earlier results, so AllSendReward and
// GetResult can both trigger it. Order values are zero or negative for normal sums: the lower the
// value, the better the place.
void ClientAvatar::Score(const std::vector<ClientAvatar*>& records, bool victory) {
  const Arrangement::GameRulesConfig& rules = MatchRules::Current();
  const double victoryCoins = victory ? rules.RewardCoins : 0;
  if (rules.Goal == Arrangement::Goal::KillBoss) {
    // The total only decides whether to score at all; it does not divide the coins below. The
    // negated test also stops on NaN.
    double damage = 0;
    for (const ClientAvatar* record : records) damage += record->_sync.damageDoneToBoss;
    if (!(damage > 0)) return;  // nobody hurt the boss: the records keep what they had
  }
  for (ClientAvatar* record : records) {
    const SyncState& s = record->_sync;
    const double killCoins = Nearest(s.rewardForKilling);
    const int factor = GetExpModificator(record->PremiumStatus());
    double order = 0;
    double reward = victoryCoins + killCoins;
    double experience = static_cast<double>(rules.RewardExperience) * factor;
    switch (rules.Goal) {
      case Arrangement::Goal::KillAll:
        order = -static_cast<double>(s.killingCount);
        break;
      case Arrangement::Goal::KillBoss:
        order = -static_cast<double>(s.damageDoneToBoss);
        // Paid on defeat too: 40 damage with RewardCoins at 200 gives 40 * 200 * 0.5 * 0.01 = 40
        // coins.
        reward += Nearest(static_cast<double>(s.damageDoneToBoss) * rules.RewardCoins * 0.5 * 0.01);
        break;
      case Arrangement::Goal::Samples:
        // One sample outweighs 100000 kills, so kills merely break ties: 2 samples and 30 kills
        // give -200030, ahead of 1 sample and 500 kills at -100500.
        order = -100000.0 * s.samples - s.killingCount;
        reward += static_cast<double>(s.samples) * rules.OneSamplesRewardCoins;
        // Replaces the flat match experience: 3 samples at 10 each with factor 3 give 90, and no
        // samples give 0.
        experience = static_cast<double>(rules.OneSamplesRewardExperience) * factor * s.samples;
        break;
      case Arrangement::Goal::DeliveredObjects:
        // Everybody gets the same value, so CalcPlaceAndReward finds one group and ranks nobody.
        order = 0;
        break;
    }
    record->SetSyncVar(record->_sync.orderByValue, static_cast<float>(order));
    record->SetReward(ClampToInt(reward));
    // On defeat the field keeps its earlier value, while coins are set either way.
    if (victory) record->_experience = ClampToInt(experience);
  }
}

void ClientAvatar::CalcPlaceAndReward(bool victory) {
  std::vector<ClientAvatar*> records = ServerAll();
  // With no server records, as on a pure client, the client list is scored instead.
  if (records.empty()) records.assign(ClientAll().begin(), ClientAll().end());
  // Score and the loops below use each pointer without a test, so nulls must go first.
  std::erase(records, nullptr);
  Score(records, victory);

  // Equal values share a place; a single group ranks nobody.
  std::map<float, int> groups;
  // The map sorts ascending, so the lowest value gets place 1. Kills of 30, 30 and 12 become -30,
  // -30 and -12: two groups, with places 1, 1 and 2.
  for (const ClientAvatar* record : records) groups.emplace(record->_sync.orderByValue, 0);
  int next = 1;
  for (auto& [value, place] : groups) place = next++;
  const int n = static_cast<int>(groups.size());
  for (ClientAvatar* record : records) record->_place = n == 1 ? 0 : groups[record->_sync.orderByValue];

  if (!victory) return;
  const Arrangement::Goal goal = MatchRules::Current().Goal;
  for (ClientAvatar* record : records) {
    // Whole division: 44 kills count as 2, and fewer than 15 as 0.
    const int kills15 = record->_sync.killingCount / 15;
    // Unranked records are treated as first, so a single group gives n - p = 0 instead of an extra
    // point.
    const int p = record->_place == 0 ? 1 : record->_place;
    long long rating = 0;
    switch (goal) {
      case Arrangement::Goal::KillAll:
        // Uses the number of groups, not the place: 3 groups and 44 kills give 3 * 2 + 1 = 7.
        rating = static_cast<long long>(n) * kills15 + 1;
        break;
      case Arrangement::Goal::KillBoss:
        // With 4 groups the first place gets 6 and the last 3.
        rating = n - p + 3;
        break;
      case Arrangement::Goal::Samples:
        rating = n - p + 1;
        break;
      case Arrangement::Goal::DeliveredObjects:
        rating = static_cast<long long>(kills15) * 2 + 3;
        break;
    }
    record->_rating = ClampToInt(static_cast<double>(rating));
  }
}

// Meant for the end of a match: a repeated call sends only coins still owed, but passes experience
// and rating on again.
void ClientAvatar::AllSendReward(bool victory) {
  CalcPlaceAndReward(victory);
  RewardController* sender = RewardController::Instanse();
  for (ClientAvatar* record : engine::LiveRegistry<ClientAvatar>::Snapshot()) {
    if (record == nullptr) continue;
    // With a reward of 120 and 45 already sent, 75 go out; a zero or negative difference is
    // dropped by SendReward.
    record->SendReward(static_cast<float>(static_cast<double>(record->Reward()) - record->SendedReward()));
    if (sender == nullptr) {
      engine::Debug::LogWarning(
          engine::Format("No reward sender: the experience and rating of player {0} are not granted", record->ID()),
          record);
      continue;
    }
    sender->AddPlayerExperience(record->ID(),
                                engine::math::SaturatingAdd(record->_experience, record->ExpRewardForKilling()));
    sender->AddRating(record->ID(), record->_rating);
  }
}

// Rescores first, so the lines show current places and rewards, then lists players in client order
// with the local one on top.
ResultStatistics ClientAvatar::GetResult(bool victory) {
  CalcPlaceAndReward(victory);
  ResultStatistics result;
  result.Victory = victory;
  result.Options = MatchRules::Current().StatisticsOptions;
  for (const ClientAvatar* record : ClientAll()) {
    if (record == nullptr) continue;
    ResultStatistics::Player line;
    line.Name = record->PlayerName();
    line.Skin = record->PlayerSkin();
    line.PremiumStatus = record->PremiumStatus();
    line.DamageShare = record->DamageDoneToBoss() * 0.01f;
    line.DamageDoneToBoss = record->DamageDoneToBoss();
    line.KillingCount = record->KillingCount();
    line.Place = record->Place();
    line.Reward = record->Reward();
    line.Samples = record->Samples();
    line.Supplies = record->UnloadedItemsCount();
    line.Online = record->PlayerIdentity() != nullptr;
    // Kept as two parts, match experience then kill experience, for example "(90+12)"; the premium
    // factor is only in the first.
    line.Experience = engine::Format("({0}+{1})", record->Experience(), record->ExpRewardForKilling());
    line.Rating = record->Rating();
    result.Players.push_back(std::move(line));
  }
  return result;
}
