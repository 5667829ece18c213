/*
 * Keeps a tally of unsent kill experience per connected player and refreshes the inventory after
 * login. Update runs a timed tick that matches the list to the connected avatars; the unit hook
 * feeds AddXP, which adds to entries that tick has made. SendAllPlayersXPDataToPlayfab hands the
 * tallies to the reward sender. Ticks wait for _isInitialized, set at once on a server and on the
 * configuration's load event elsewhere.
 */
#include "economy/ExperienceController.h"

#include <algorithm>

#include "content/PlayerConfig.h"
#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "player/RemotePersonConroller.h"
#include "seams/PlayerDataController.h"
#include "seams/RewardController.h"
#include "server/MatchmakingPlayerConroller.h"
#include "units/framework/Unit.h"

void ExperienceController::PlayerDataItem::AddXP(int value) {
  // The sum stops at the int limit instead of wrapping round to a negative amount.
  _pendingXP = engine::math::SaturatingAdd(_pendingXP, value);
}

void ExperienceController::PlayerDataItem::SendDataToPlayfab() {
  if (_pendingXP == 0) return;
  RewardController* sender = RewardController::Instanse();
  if (sender == nullptr) return;  // kept for a sender that comes later
  sender->AddPlayerExperience(playerID, _pendingXP);
  _pendingXP = 0;
}

ExperienceController* ExperienceController::Current() { return dynamic_cast<ExperienceController*>(instance()); }

void ExperienceController::RegisterExperienceCredit() {
  // The hook looks the controller up per kill rather than capturing one, so it stays valid when
  // the controller is replaced.
  UniUnit::Unit::SetExperienceCredit([](const std::string& attackerId, int xp) {
    if (ExperienceController* controller = Current()) controller->AddXP(attackerId, xp);
  });
}

// The dedicated server counts from the start, though its sender comes with the level's scene.
bool ExperienceController::isServer() {
  return Role::StartedAsDedicatedServer() || Role::IsDedicatedServer() || RewardController::Instanse() != nullptr;
}

void ExperienceController::Awake() {
  // Read before the base Awake, so that it tells whether another controller was there already.
  const bool first = instance() == nullptr;
  RPGController::Awake();
  if (!first) return;  // the base removed this one
  _isInstance = true;
  PlayerDataController::Instanse()->ExperienceData.SetValue(ExperienceData{});
  if (isServer()) {
    _isInitialized = true;
    return;
  }
  PlayerConfig* config = PlayerConfig::instanse();
  if (config == nullptr) {
    engine::Debug::LogError("The experience controller found no progression configuration; it stays idle", this);
    return;
  }
  engine::Ref<ExperienceController> self(this);
  config->onConfigLoaded.Add([self] {
    if (self) self->_isInitialized = true;
  });
}

void ExperienceController::Start() {
  if (_isInstance) RefreshWhenAuthenticated();
}

engine::Task<void> ExperienceController::RefreshWhenAuthenticated() {
  // The controller may be destroyed during the wait; the reference, taken before it, shows that
  // afterwards, where a bare this would not.
  engine::Ref<ExperienceController> self(this);
  engine::Task<void> authenticated = PlayerDataController::Instanse()->AuthenticatedTask();
  co_await authenticated;
  if (self) self->UpdatePlayerData();
}

void ExperienceController::Update() {
  if (!_isInitialized) return;
  // The timer starts at 0, so the first frame of nonzero length ticks. The overshoot is dropped:
  // with frames of 0.3 s a 1 s wait ends after 1.2 s.
  _time -= engine::Time::deltaTime();
  if (_time >= 0.f) return;
  if (isServer()) {
    UpdatePlayersDataOnServer();
    _time = _updateTime;
  } else {
    _time = 2.f * _updateTime;
  }
}

void ExperienceController::UpdatePlayerData() {
  if (PlayerDataController* store = PlayerDataController::Instanse()) store->RefreshInventory();
}

void ExperienceController::UpdatePlayersDataOnServer() {
  std::vector<std::string> connected;
  for (RemotePersonConroller* avatar : RemotePersonConroller::All()) {
    if (avatar == nullptr) continue;
    auto* player = avatar->gameObject()->GetComponent<MatchmakingPlayerConroller>();
    // Only a verified connection has an id; one the client named is no key.
    if (player != nullptr && !player->ClientID().empty()) connected.push_back(player->ClientID());
  }
  // Walking from the back suits erase, which returns the following element: with A, B, C and B
  // gone, erasing B yields C and the next step reaches A. Unsent experience goes with the entry.
  for (auto item = _playersData.end(); item != _playersData.begin();) {
    --item;
    if (std::find(connected.begin(), connected.end(), item->playerID) == connected.end())
      item = _playersData.erase(item);
  }
  for (const std::string& id : connected) {
    auto known = std::find_if(_playersData.begin(), _playersData.end(),
                              [&](const PlayerDataItem& item) { return item.playerID == id; });
    if (known == _playersData.end()) _playersData.emplace_back(id);
  }
}

void ExperienceController::AddXP(const std::string& playerID, int count) {
  if (!isServer()) return;
  for (PlayerDataItem& item : _playersData) {
    if (item.playerID == playerID) item.AddXP(count);
  }
}

void ExperienceController::SendAllPlayersXPDataToPlayfab() {
  if (!isServer()) return;
  for (PlayerDataItem& item : _playersData) item.SendDataToPlayfab();
}
