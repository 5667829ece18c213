#pragma once
// The model behind the match HUD: one per scene, its fields are indicators that match play and
// the local player write and the HUD, tasks and tutorial read. An indicator fires on its first
// assignment and then only when the value changes, by its own comparison. Main thread only.
//
//   PlayerIndicatorsController::Instance()->AmmoInMag.SetValue(ammo);
//   hud->AmmoInMag.AddListenerAndRun(this, [this](int ammo) { ShowAmmo(ammo); });
//
// A scene load destroys the model with its scene; the next Instance() makes a fresh one.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "foundations/EventValue.h"
#include "foundations/ValueIndicator.h"
#include "platform/core/Component.h"
#include "rules/Arrangement.h"
#include "rules/MatchRules.h"

class FirstPersonWeaponController;

class PlayerIndicatorsController : public engine::Component {
 public:
  // The indicator kinds (foundations/ValueIndicator.h) under the model's own names.
  template <class T>
  using ValueIndicator = ::ValueIndicator<T>;
  template <class T>
  using ValueIndicatorByValue = ::ValueIndicatorByValue<T>;
  template <class Handle>
  using ValueIndicatorByIdentity = ::ValueIndicatorByIdentity<Handle>;

  enum class LevelProgress { Preparing = 0, Playing = 1, Victory = 2, Loss = 3, PreparingToEndTheGame = 4 };
  // The place the player stands in is the largest value among the trigger volumes holding him,
  // so Base and every place from 100 up outrank the battlefield and its shops.
  enum class TriggerLocationType {
    Battlefield = 0,
    EquipmentShop = 1,
    AmmoShop = 2,
    Base = 100,
    WeaponShop = 101,
    SkinsShop = 102,
    ShootingGallery = 103,
    MapsShop = 104,
  };
  enum class ButtonPlayerAction { Null = 0, TakeObject = 1, DropObject = 2 };

  class ValueIndicatorInt : public ValueIndicatorByValue<int> {};
  class ValueIndicatorFloat : public ValueIndicatorByValue<float> {};
  class ValueIndicatorBool : public ValueIndicatorByValue<bool> {};
  class ValueIndicatorWeapon : public ValueIndicatorByIdentity<engine::Ref<FirstPersonWeaponController>> {};
  class ValueIndicatorLocationType : public ValueIndicatorByValue<TriggerLocationType> {};
  class ValueIndicatorLevelProgress : public ValueIndicatorByValue<LevelProgress> {};
  class ValueIndicatorButtonPlayerAction : public ValueIndicatorByValue<ButtonPlayerAction> {};
  // The match rules' own indicator (a new rules object with the same contents still counts as
  // a change).
  using ValueIndicatorGameRulesConfig = MatchRules::ValueIndicatorGameRulesConfig;
  // Holds a networked object's id, the number NetworkIdentity::netId() gives.
  class ValueIndicatorNetworkInstanceId : public ValueIndicatorByValue<std::uint32_t> {};

  // The local player's match statistics on a client.
  struct PlayerStatistics {
    ValueIndicatorFloat LevelStartTime;
    ValueIndicatorFloat WaveStartTime;
    ValueIndicatorFloat LevelPlayerDamage;
    ValueIndicatorFloat LastWaveTime;
    ValueIndicatorFloat LastWavePlayerDamage;
    ValueIndicatorInt PassedWavesCount;
    bool IsInitialized = false;
  };

  struct LevelState {
    ValueIndicatorInt RemainingTime;  // seconds left in a timed match
    ValueIndicatorLevelProgress LevelProgress;
  };

  struct PortableItemsEvents {
    ValueIndicatorInt CountTakenItems;
  };

  PlayerIndicatorsController();

  // The model of the current scene, made on "[PlayerIndicatorsController]" when there is none.
  static PlayerIndicatorsController* Instance();

  ValueIndicatorInt AmmoInMag;
  ValueIndicatorInt AmmoInPack;
  ValueIndicatorInt CurrentWave;
  ValueIndicatorInt RemainedEnemies;
  ValueIndicatorInt EnemiesCount;
  ValueIndicatorInt StartTimer;
  PlayerStatistics LocalPlayerStatistics;
  ValueIndicatorInt StartWaveTryIndex;
  ValueIndicatorInt PlayerDeadCount;
  ValueIndicatorInt DeathTimer;
  // Notifies on every assignment, like every EventValue.
  EventValue<engine::Ref<FirstPersonWeaponController>> WeaponAutoShootChanged;
  ValueIndicatorWeapon SelectedWeapon;
  ValueIndicatorLocationType CurrentTriggerLocation;
  ValueIndicatorButtonPlayerAction ActionButtonVisible;
  ValueIndicatorInt MedkitsCountChanged;
  int ActiveWaves = 0;
  LevelState LocalLevelState;
  PortableItemsEvents PortableItems;

 private:
  std::shared_ptr<ValueIndicatorGameRulesConfig> _gameRules;  // shared with the scene's MatchRules

 public:
  // The scene's match rules (MatchRules::GameRules) themselves: the model shows them, it holds
  // no copy.
  ValueIndicatorGameRulesConfig& GameRules;
};
