/*
 * Carries a player's hits and lobby readiness to the server and applies them there.
 * ServerSetDamage checks the sender, the numbers and the target, then CalcDamageInServer either
 * lowers a unit's hit points and credits the attacker, or passes the hit on to the struck player's
 * client. Readiness goes straight into the synced state, or waits in a routine until the sender is
 * verified. OnEnable has to run first, because the attacker's record is found by the identity it
 * caches.
 */
#include "net/NetworkCommands.h"

#include <algorithm>
#include <cmath>

#include "foundations/MatchSelection.h"
#include "foundations/Role.h"
#include "match/ClientAvatar.h"
#include "match/NetworkTrigger.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/net/NetworkConnection.h"
#include "rules/LevelOptions.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/Unit.h"

namespace {

engine::Ref<NetworkCommands>& LocalCache() {
  static engine::Ref<NetworkCommands> local;
  return local;
}

// Walks the server's records and compares identity pointers. Null means the player has no record;
// callers then leave the attacker id empty or give no credit.
ClientAvatar* RecordOf(const engine::NetworkIdentity* player) {
  if (player == nullptr) return nullptr;
  for (ClientAvatar* record : ClientAvatar::ServerAll()) {
    if (record->PlayerIdentity() == player) return record;
  }
  return nullptr;
}

}  // namespace

void NetworkCommands::OnEnable() {
  _identity = GetComponent<engine::NetworkIdentity>();
  engine::LiveRegistry<NetworkCommands>::Join(this);
  JoinSenders();
}

void NetworkCommands::OnDisable() {
  engine::LiveRegistry<NetworkCommands>::Leave(this);
  _readyWaits = false;  // its routines stop with it
  LeaveSenders();
}

const std::vector<NetworkCommands*>& NetworkCommands::All() { return engine::LiveRegistry<NetworkCommands>::All(); }

NetworkCommands* NetworkCommands::LocalPlayer() {
  engine::Ref<NetworkCommands>& cache = LocalCache();
  if (cache) return cache.get();
  for (NetworkCommands* commands : All()) {
    if (commands->isLocalPlayer()) {
      cache = commands;
      return commands;
    }
  }
  engine::Debug::LogError("LocalPlayer not found in NetworkCommands");
  return nullptr;
}

void NetworkCommands::OnNetworkDestroy() {
  // The player left the match: it leaves every volume it stood in.
  if (isServer() && _identity) NetworkTrigger::ServerPlayerLeft(*_identity);
}

void NetworkCommands::OnStartClient() {
  // The flag is the reverse of the lobby window: while the window is open, false is sent.
  if (isLocalPlayer() || Role::IsHost(netIdentity())) SetLobbyReady(!MatchSelection::LobbyIsActive);
}

void NetworkCommands::SendImpactMessageFromClientToServer(engine::NetworkIdentity* id, const DamageImpact& impact) {
  SendCommand(kCmdSetDamage, id, impact);
}

const char* NetworkCommands::ImpactProblem(const DamageImpact& impact) {
  // Comes first because NaN compares false with everything and would slip past the two damage
  // tests below.
  if (!std::isfinite(impact.DamageValue) || !std::isfinite(impact.DamageArmorK) ||
      !engine::math::Finite(impact.DamageForce) || !engine::math::Finite(impact.HitPointPosition)) {
    return "a value is not finite";
  }
  if (impact.DamageValue < 0.f) return "negative damage";
  if (impact.DamageValue > MaxDamagePerHit) return "damage above the cap per hit";
  // The lower bound is open and the upper one closed: with the default cap a factor of 0 is
  // refused and 100 is taken.
  if (!(impact.DamageArmorK > 0.f && impact.DamageArmorK <= MaxDamageArmorK)) return "armour factor out of range";
  return nullptr;
}

bool NetworkCommands::SenderMayPlay() const {
  // Verification counts only on a dedicated server; in any other role every sender passes.
  if (!Role::IsDedicatedServer()) return true;
  engine::NetworkConnection* connection = connectionToClient();
  if (connection != nullptr && connection->verified) return true;
  RefuseCommand("the sender is not a verified player");
  return false;
}

void NetworkCommands::ServerLobbyReady(bool ready) {
  engine::NetworkConnection* connection = connectionToClient();
  if (Role::IsDedicatedServer() && connection != nullptr && !connection->verified) {
    // A client says it once, when its level has loaded, which may be before the launcher has
    // answered: kept until the player is verified, or the level would wait for it for ever.
    _readyAsked = ready;
    // One routine is enough: a later message only overwrites _readyAsked, so false followed by
    // true while waiting ends as true.
    if (!_readyWaits) StartRoutine(ApplyReadyOnceVerified());
    return;
  }
  SetSyncVar(_sync.ready, ready);
}

engine::Routine NetworkCommands::ApplyReadyOnceVerified() {
  _readyWaits = true;
  co_await engine::WaitUntil{[this] {
    engine::NetworkConnection* connection = connectionToClient();
    // A lost connection ends the wait too, or the routine would never finish; nothing is applied
    // then.
    return connection == nullptr || connection->verified;
  }};
  _readyWaits = false;
  engine::NetworkConnection* connection = connectionToClient();
  if (connection != nullptr) SetSyncVar(_sync.ready, _readyAsked);
}

void NetworkCommands::ServerSetDamage(engine::NetworkIdentity* id, DamageImpact impact) {
  if (!SenderMayPlay()) return;
  if (const char* problem = ImpactProblem(impact)) return RefuseCommand(problem);
  // A null target skips these checks and ends in CalcDamageInServer, which logs it and does
  // nothing.
  if (id != nullptr) {
    bool player = id->playerControllerId() != engine::kNoPlayerController;
    auto* body = id->GetComponent<Damageable>();
    // A player target needs this component; any other needs a registered Damageable and hit
    // points.
    bool live = id->gameObject()->activeInHierarchy() &&
                (player ? id->GetComponent<NetworkCommands>() != nullptr
                        : body != nullptr && engine::LiveRegistry<Damageable>::Contains(body) &&
                              id->GetComponent<AbstractHitPoints>() != nullptr);
    // Past this line a target that is not a player has a non-null body, which the side check below
    // relies on.
    if (!live) return RefuseCommand("the target is not a live damageable object");
    // Players fight on the people's side; their own side's units are hit only with friendly fire.
    if (!player && body->Side == kPlayersSide && !LevelOptions::Instance()->FriendlyFireDamage) {
      return RefuseCommand("the target is on the sender's side");
    }
  }
  // The hit is this player's, whatever id the client wrote.
  ClientAvatar* record = RecordOf(_identity.get());
  impact.AttackerID = record != nullptr ? record->ID() : std::string();
  CalcDamageInServer(id, impact);
}

void NetworkCommands::CalcDamageInServer(engine::NetworkIdentity* id, const DamageImpact& impact) {
  if (id == nullptr) {
    LogSenderWarning("CmdSetDamage id is null");
    return;
  }
  if (id->playerControllerId() == engine::kNoPlayerController) {
    auto* hitPoints = id->GetComponent<AbstractHitPoints>();
    // Hits on a unit that is already dead stop here, so they earn neither damage nor a second
    // kill.
    if (hitPoints == nullptr || !hitPoints->IsAlive()) return;
    // Credit is the drop in armour plus health, not the damage asked for: 30 armour and 50 health
    // make 80, and if 60 is left the player is credited with 20.
    int before = hitPoints->HP.Armor + hitPoints->HP.Health;
    hitPoints->SetDamage(impact);
    int after = hitPoints->HP.Armor + hitPoints->HP.Health;
    if (auto* unit = id->GetComponent<Unit>()) {
      if (ClientAvatar* record = RecordOf(_identity.get())) {
        if (!hitPoints->IsAlive()) record->FromKillInServer(unit);
        record->FromDammagerUnitFromServer(unit, std::max(0, before - after));  // a hit never takes credit away
      }
    }
    return;
  }
  // Player targets lose nothing here: the hit goes to their own client, which raises
  // OnTargetDamage. With the option off, the hit is dropped without a refusal line.
  if (!LevelOptions::Instance()->PlayerVsPlayerDamage) return;
  if (auto* target = id->GetComponent<NetworkCommands>()) target->TargetSetDamage(id->connectionToClient(), impact);
}
