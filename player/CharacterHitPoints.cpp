/*
 * Runs the local player's cycle of damage, death and respawn. Awake routes the receiver's damage
 * requests to SetDamage, which lowers health and calls Kill once none is left. An OnDead listener
 * starts DeathCountdown, which may end in Respawn. Update spends the push that SetDamage gathers.
 * HUD values, statistics and analytics are updated along the way.
 */
#include "player/CharacterHitPoints.h"

#include <cmath>
#include <limits>
#include <string>

#include "analytics/Metrica.h"
#include "analytics/MissionsStatistics.h"
#include "analytics/PlayerStatistics.h"
#include "foundations/MainSoundManager.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCode.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"

namespace {

constexpr int kFullHealth = 100;
constexpr float kDeveloperKeyDamage = 10000.f;

// The damage in whole points, the fraction dropped; clamped so that odd values cannot overflow.
int WholePoints(float value) {
  if (std::isnan(value)) return 0;
  // As a float the int maximum rounds up to 2147483648, so >= also stops the first value that
  // would not fit. Below it, 12.9 becomes 12.
  if (value >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

std::string PlayerId() {
  PlayerDataController* store = PlayerDataController::Instanse();
  return store != nullptr ? store->ID() : std::string();
}

void PlayUISound(std::string_view key) {
  if (MainSoundManager* sounds = MainSoundManager::Instance()) sounds->PlayUISound(key);
}

void AddTo(PlayerIndicatorsController::ValueIndicatorFloat& indicator, float value) {
  indicator.SetValue(indicator.Value() + value);
}

}  // namespace

PremiumStatus CharacterHitPoints::PlayerStatus() {
  PlayerDataController* player = PlayerDataController::Instanse();
  return player != nullptr ? player->Status() : PremiumStatus::NoStatus;
}

int CharacterHitPoints::MaxMedkits(PremiumStatus status) {
  switch (status) {
    case PremiumStatus::Gold:
      return 3;
    case PremiumStatus::Silver:
      return 2;
    case PremiumStatus::NoStatus:
      break;
  }
  return 1;
}

void CharacterHitPoints::Awake() {
  _damageable = GetComponent<Damageable>();
  if (Damageable* damageable = _damageable.get()) {
    // The listener captures a bare this, so OnDestroy must remove it by the id kept here.
    _damageSubscription = damageable->OnDamageRequest.Add([this](const DamageImpact& impact) { SetDamage(impact); });
  } else {
    engine::Debug::LogError("CharacterHitPoints needs a Damageable on its object", this);
  }
  _characterController = GetComponent<engine::CharacterController>();
  _deadSubscription =
      OnDead.Add([this](const DamageImpact&) { DeathCountdown(engine::Ref<CharacterHitPoints>(this)); });
}

// Until the login completes, the player keeps the medkits the component started with.
void CharacterHitPoints::Start() { RestoreMedkitsAfterLogin(engine::Ref<CharacterHitPoints>(this)); }

void CharacterHitPoints::OnDestroy() {
  if (Damageable* damageable = _damageable.get()) damageable->OnDamageRequest.Remove(_damageSubscription);
  OnDead.Remove(_deadSubscription);
}

void CharacterHitPoints::Update() {
  // Developer only: the held pair kills the player, for testing death and respawn.
  if (Performance::DeveloperGUI && engine::Input::GetKey(engine::KeyCode::F1) &&
      engine::Input::GetKey(engine::KeyCode::F4)) {
    DamageImpact impact;
    impact.DamageValue = kDeveloperKeyDamage;
    // Goes through SetDamage so that the whole death path runs; further frames with the keys held
    // are ignored while the player is dead.
    SetDamage(impact);
  }

  // The push fades by half each frame, whatever the frame's length.
  if (engine::CharacterController* controller = _characterController.get()) {
    // Halved before the move, so a push of 8 moves the player 4, then 2, then 1, nearing 8 in all.
    // It fades even while the controller is disabled.
    _force = _force * 0.5f;
    if (controller->enabled()) controller->Move(_force);
  }
}

void CharacterHitPoints::SetDamage(const DamageImpact& impact) {
  // Both this component and the receiver must be alive; a missing receiver does not block the hit.
  if (!IsAlive() || (_damageable && !_damageable->IsAlive())) return;

  HP.Health -= WholePoints(impact.DamageValue);

  auto& statistics = PlayerIndicatorsController::Instance()->LocalPlayerStatistics;
  // The indicators take the raw damage: a hit of 12.9 lowers health by 12 but adds 12.9 here, and
  // a fatal hit counts in full, beyond the health that was left.
  AddTo(statistics.LevelPlayerDamage, impact.DamageValue);
  AddTo(statistics.LastWavePlayerDamage, impact.DamageValue);

  // Added before the death check, so a fatal hit pushes too.
  _force = _force + impact.DamageForce;

  if (HP.Health > 0) {
    OnHPChanged.Invoke(HP);
    return;
  }

  Kill(impact);
  auto& deaths = PlayerIndicatorsController::Instance()->PlayerDeadCount;
  // One number is shared by the HUD, the mission statistics and the analytics event, so the three
  // agree.
  const int deadCount = deaths.Value() + 1;
  deaths.SetValue(deadCount);
  MissionsStatistics::PlayerDeathCount(deadCount);
  Metrica::ReportEvent("PlayerActions.Die", {{"satus", std::string(PremiumStatusName(PlayerStatus()))},
                                             {"playerID", PlayerId()},
                                             {"medkits", static_cast<long long>(Medkits)},
                                             {"deadCount", static_cast<long long>(deadCount)}});
  PlayerStatistics::Die();
}

void CharacterHitPoints::Respawn() {
  if (IsMarkedDestroyed()) return;
  // Set before the base call, so respawn listeners already see full health.
  HP.Health = kFullHealth;
  AbstractHitPoints::Respawn();
}

void CharacterHitPoints::TryUseMedkits() {
  if (Medkits <= 0 || HP.Health >= kFullHealth) {
    PlayUISound("Medkit_NotEnough");
    return;
  }
  PlayerStatistics::UseMedkit();
  PlayUISound("Medkit_Use");
  // Reported before the change, so the event carries the old values: with health 35 and 2 medkits
  // it sends those, not 100 and 1.
  Metrica::ReportEvent("PlayerActions.UseMedkit", {{"satus", std::string(PremiumStatusName(PlayerStatus()))},
                                                   {"playerID", PlayerId()},
                                                   {"health", static_cast<long long>(HP.Health)},
                                                   {"medkits", static_cast<long long>(Medkits)}});
  HP.Health = kFullHealth;
  Medkits -= 1;
  PlayerIndicatorsController::Instance()->MedkitsCountChanged.SetValue(Medkits);
  OnHPChanged.Invoke(HP);
}

void CharacterHitPoints::RestoreMedkits() {
  Medkits = MaxMedkits();
  PlayerIndicatorsController::Instance()->MedkitsCountChanged.SetValue(Medkits);
}

engine::Task<void> CharacterHitPoints::RestoreMedkitsAfterLogin(engine::Ref<CharacterHitPoints> self) {
  // The premium status decides the number, so the login is awaited first. Without a store there is
  // no wait and no status, which gives one medkit.
  if (PlayerDataController* store = PlayerDataController::Instanse()) co_await store->AuthenticatedTask();
  // The component may be destroyed during the wait, so the handle is read only now.
  if (CharacterHitPoints* hitPoints = self.get()) hitPoints->RestoreMedkits();
}

engine::Task<void> CharacterHitPoints::DeathCountdown(engine::Ref<CharacterHitPoints> self) {
  CharacterHitPoints* hitPoints = self.get();
  if (hitPoints == nullptr || hitPoints->HP.Health > 0) co_return;
  // Numbered before the rules are read, so a death counts even in a match without respawn.
  const int death = ++hitPoints->_deathIndex;

  const auto rules = PlayerIndicatorsController::Instance()->GameRules.Value();
  if (!rules || !rules->PlayerCanRespawn) co_return;

  int seconds = rules->PlayerRespawnTime;
  switch (PlayerStatus()) {
    case PremiumStatus::Gold:
      seconds = rules->PlayerRespawnTimeGold;
      break;
    case PremiumStatus::Silver:
      seconds = rules->PlayerRespawnTimeSilver;
      break;
    case PremiumStatus::NoStatus:
      break;
  }

  // A time of 3 publishes 3, 2 and 1, a second apart, and then respawns; 0 is not published. A
  // time of zero or less respawns at once.
  while (seconds > 0) {
    PlayerIndicatorsController::Instance()->DeathTimer.SetValue(seconds);
    co_await engine::Delay(1000);
    // Health alone cannot tell a new death from the old one: a player revived and killed again
    // within one second is back at zero, but _deathIndex has moved from 1 to 2, so the older
    // countdown stops.
    hitPoints = self.get();
    // Respawned meanwhile, or a later death owns the countdown.
    if (hitPoints == nullptr || hitPoints->HP.Health > 0 || hitPoints->_deathIndex != death) co_return;
    seconds -= 1;
  }
  // The handle is still live here: it was checked after the last wait, or at the top if there was
  // none.
  self->Respawn();
}
