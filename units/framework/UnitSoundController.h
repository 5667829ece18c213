#pragma once
// A component unit's sounds, by kind, from the packs its document names. Once a second it lets
// the unit breathe, unless pain or anger sounds; the AI plays pain when the unit is hit and
// anger while it chases, pain before anger, both silencing the breathing.
//
// Sounds are presentation: on a dedicated server (the unit's own network role once spawned, else
// the units' shared role flags) Init switches the unit's sounds off and sets up nothing, so such
// a peer plays nothing and pays nothing per frame for them.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "units/DamageImpact.h"

class AbstractHitPoints;

namespace engine {
class Routine;
}

namespace UniUnit {

class Unit;
class UnitSound;
class UnitSoundPackList;

class UnitSoundController : public engine::Component {
 public:
  static constexpr std::array<const char*, 4> kConfigSoundTypes{"FOOTSTEPS", "BREATH", "PAIN", "ANGER"};
  static constexpr std::array<const char*, 1> kVitalSoundTypes{"BREATH"};
  static constexpr float kUpdateTime = 1.f;  // period of the breathing loop

  UnitSoundController() = default;
  // A clone starts uninitialised.
  UnitSoundController(const UnitSoundController& other);

  // At assembly and at each activation: collects the sounds under this object, applies the
  // unit's "sound" section and starts the breathing loop.
  void Init(Unit* unit);
  // The same for a unit of that name, with those packs and hit points (null: no death hook).
  void Init(std::string_view unitName, const UnitSoundPackList* packs, AbstractHitPoints* hitPoints);
  // At deactivation: the loop stops and the death hook goes.
  void DisableSound();

  void PlayPain();
  void PlayAnger();
  void PlaySound(std::string_view kind);
  void StopSound(std::string_view kind);
  bool IsSoundPlaying(std::string_view kind) const;
  void StopVitalSounds(bool forever);
  std::vector<UnitSound*> GetAllSounds() const;
  std::vector<UnitSound*> GetUnitSounds(const std::vector<std::string>& kinds) const;
  void Die(const DamageImpact& impact);

  bool initialized() const { return _initialized; }
  bool vitalLoopRunning() const { return static_cast<bool>(_cor); }
  // The breathing sound last asked to play.
  UnitSound* currentVitalSound() const { return _currentVitalSound.get(); }

  void OnDestroy() override;

 private:
  engine::Routine VitalLoop();
  bool CanPlayVitalSound();
  void PlayVitalSound();
  void LoadConfig(std::string_view unitName, const UnitSoundPackList* packs);
  UnitSound* Registered(std::string_view kind) const;
  void Unhook();

  // Handles: a sound's object may go (with a skin) while the unit lives.
  std::map<std::string, engine::Ref<UnitSound>, std::less<>> _configSoundList;
  std::vector<engine::Ref<UnitSound>> _soundsAll;
  std::vector<engine::Ref<UnitSound>> _vitalSounds;
  engine::Ref<UnitSound> _currentVitalSound;
  engine::RoutineHandle _cor;
  bool _initialized = false;
  Unit* _unit = nullptr;
  engine::Ref<AbstractHitPoints> _hitPoints;
  int _dieSubscription = 0;
};

}  // namespace UniUnit
