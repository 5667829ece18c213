/*
 * Runs a unit's sounds from its configuration: Init collects the UnitSound children, starts the
 * breathing loop, hooks the death event and has LoadConfig hand out packs and cool-downs. From
 * then on VitalLoop asks about once a second whether a vital sound may play, while callers start
 * and stop sounds by kind through the map that LoadConfig fills. Death ends the loop but keeps the
 * hook; DisableSound ends both, and a repeated Init goes through it first.
 */
#include "units/framework/UnitSoundController.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/net/NetworkIdentity.h"
#include "units/AbstractHitPoints.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitSound.h"
#include "units/framework/UnitSoundPack.h"
#include "units/framework/UnitViewRole.h"

namespace UniUnit {
namespace {

using Json = nlohmann::json;

bool Contains(const auto& kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

// Only the base is copied: a loop handle or subscription number taken from the original would let
// the clone stop a loop or remove a hook that is not its own.
UnitSoundController::UnitSoundController(const UnitSoundController& other) : engine::Component(other) {}

void UnitSoundController::Init(std::string_view unitName, const UnitSoundPackList* packs,
                               AbstractHitPoints* hitPoints) {
  // Called again at each activation: never two loops or two death hooks.
  if (_initialized) DisableSound();
  _soundsAll.clear();
  for (UnitSound* sound : GetComponentsInChildren<UnitSound>()) _soundsAll.emplace_back(sound);
  if (UnitViewRole::Of(GetComponentInParent<engine::NetworkIdentity>(true)).dedicatedServer()) {
    // The sounds must be collected before this, since GetAllSounds reads _soundsAll. Returning
    // with _initialized still false makes a later DisableSound do nothing.
    for (UnitSound* sound : GetAllSounds()) sound->SetEnabled(false);
    _soundsAll.clear();
    _vitalSounds.clear();
    _configSoundList.clear();
    return;
  }
  // LoadConfig dereferences the same lookup unchecked, so a missing section has to end Init here.
  const Json* config = ConfigLoader::GetSoundConfig(unitName);
  if (config == nullptr) {
    engine::Debug::LogErrorFormat("Unit sounds of \"{0}\": no \"sound\" section of a loaded document", unitName);
    return;
  }
  _vitalSounds.clear();
  for (UnitSound* sound : GetAllSounds()) {
    if (Contains(kVitalSoundTypes, sound->soundType)) _vitalSounds.emplace_back(sound);
  }
  _cor = StartRoutine(VitalLoop());
  _hitPoints = hitPoints;
  if (hitPoints != nullptr) {
    // The handler holds a bare this, so its number is kept for Unhook to remove it before the
    // controller goes.
    _dieSubscription = hitPoints->OnDead.Add([this](const DamageImpact& impact) { Die(impact); });
  }
  _initialized = true;
  LoadConfig(unitName, packs);
}

void UnitSoundController::LoadConfig(std::string_view unitName, const UnitSoundPackList* packs) {
  const Json& config = *ConfigLoader::GetSoundConfig(unitName);
  _configSoundList.clear();
  for (UnitSound* sound : GetAllSounds()) {
    for (const char* kind : kConfigSoundTypes) {
      if (sound->soundType != kind) continue;
      // Cleared first, so that a repeated Init with a missing entry or pack does not leave an
      // earlier pack in place.
      sound->unitSoundPack = nullptr;
      sound->SetCulldownTime(0.f, 0.f);
      auto entry = config.find(kind);
      if (entry == config.end()) {
        engine::Debug::LogWarningFormat("Unit sounds of \"{0}\": no \"{1}\" entry; that sound stays silent", unitName,
                                        kind);
      } else {
        auto packName = entry->find("pack_name");
        if (packName == entry->end() || !packName->is_string()) {
          engine::Debug::LogErrorFormat("Unit sounds of \"{0}\": \"{1}\" has no \"pack_name\" text; it stays silent",
                                        unitName, kind);
        } else if (UnitSoundPack* pack =
                       packs != nullptr ? packs->GetSoundPack(packName->get_ref<const std::string&>()) : nullptr) {
          sound->unitSoundPack = pack;
        } else {
          engine::Debug::LogWarningFormat("Unit sounds of \"{0}\": no sound pack \"{1}\" for \"{2}\"; it stays silent",
                                          unitName, packName->get_ref<const std::string&>(), kind);
        }
        // The document store has checked both: numbers, 0 or more, in order.
        sound->SetCulldownTime(entry->value("cd_min", 0.f), entry->value("cd_max", 0.f));
      }
      // The first sound of a kind wins: with two FOOTSTEPS sounds both get the pack, but PlaySound
      // reaches only the first.
      _configSoundList.try_emplace(kind, sound);
    }
  }
}

engine::Routine UnitSoundController::VitalLoop() {
  while (true) {
    if (CanPlayVitalSound()) PlayVitalSound();
    // A breath that becomes possible 0.3 s after one check waits about 0.7 s for the next.
    co_await engine::WaitForSeconds{kUpdateTime};
  }
}

bool UnitSoundController::CanPlayVitalSound() {
  if (IsSoundPlaying("PAIN") || IsSoundPlaying("ANGER")) {
    // This check also acts: PlayPain and PlayAnger leave the breathing alone, so it falls silent
    // here, up to about a second after they start.
    StopVitalSounds(false);
    return false;
  }
  return std::none_of(_vitalSounds.begin(), _vitalSounds.end(),
                      [](const engine::Ref<UnitSound>& sound) { return sound && sound->IsPlaying(); });
}

void UnitSoundController::PlayVitalSound() {
  if (_vitalSounds.empty()) return;
  const auto& sound =
      _vitalSounds[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(_vitalSounds.size())))];
  // Recorded even when Play then refuses because the cool-down is still running.
  _currentVitalSound = sound;
  if (sound) sound->Play();
}

UnitSound* UnitSoundController::Registered(std::string_view kind) const {
  auto it = _configSoundList.find(kind);
  return it == _configSoundList.end() ? nullptr : it->second.get();
}

void UnitSoundController::PlayPain() {
  // Anger stops even if the pain sound's own cool-down then keeps it from playing.
  StopSound("ANGER");
  PlaySound("PAIN");
}

void UnitSoundController::PlayAnger() {
  if (!IsSoundPlaying("PAIN")) PlaySound("ANGER");
}

void UnitSoundController::PlaySound(std::string_view kind) {
  if (UnitSound* sound = Registered(kind)) sound->Play();
}

void UnitSoundController::StopSound(std::string_view kind) {
  if (UnitSound* sound = Registered(kind)) sound->Stop();
}

bool UnitSoundController::IsSoundPlaying(std::string_view kind) const {
  UnitSound* sound = Registered(kind);
  return sound != nullptr && sound->IsPlaying();
}

void UnitSoundController::StopVitalSounds(bool forever) {
  if (forever && _cor) {
    StopRoutine(_cor);
    // Clearing the handle makes vitalLoopRunning false and lets a second call skip the stop.
    _cor = {};
  }
  for (const auto& sound : _vitalSounds) {
    if (sound) sound->Stop();
  }
}

std::vector<UnitSound*> UnitSoundController::GetAllSounds() const {
  std::vector<UnitSound*> found;
  for (const auto& sound : _soundsAll) {
    // A sound whose object is gone is skipped, so callers get no null; the raw pointers are for
    // use at once, not for keeping.
    if (sound) found.push_back(sound.get());
  }
  return found;
}

std::vector<UnitSound*> UnitSoundController::GetUnitSounds(const std::vector<std::string>& kinds) const {
  std::vector<UnitSound*> found;
  for (UnitSound* sound : GetAllSounds()) {
    if (Contains(kinds, sound->soundType)) found.push_back(sound);
  }
  return found;
}

// _initialized stays true, so that DisableSound, or the next Init, still removes the hook.
void UnitSoundController::Die(const DamageImpact& /*impact*/) { StopVitalSounds(true); }

void UnitSoundController::DisableSound() {
  if (!_initialized) return;
  StopVitalSounds(true);
  Unhook();
  _initialized = false;
}

// Dropping the handle makes a second call harmless, as when OnDestroy follows DisableSound.
void UnitSoundController::Unhook() {
  if (AbstractHitPoints* hitPoints = _hitPoints.get()) hitPoints->OnDead.Remove(_dieSubscription);
  _hitPoints = nullptr;
  _dieSubscription = 0;
}

// The hit points may outlive this controller: their death event must not call into it.
void UnitSoundController::OnDestroy() { Unhook(); }

}  // namespace UniUnit
