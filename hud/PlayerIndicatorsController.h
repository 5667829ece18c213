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
#include "foundations/OwnedListener.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "rules/Arrangement.h"

class FirstPersonWeaponController;

class PlayerIndicatorsController : public engine::Component {
 public:
  template <class T>
  class ValueIndicator : public engine::Event<T> {
   public:
    using Callback = std::function<void(T)>;
    virtual ~ValueIndicator() = default;

    // The default of T until the first assignment.
    const T& Value() const { return _value; }
    // The value is stored before the listeners run; a listener's exception reaches the writer.
    void SetValue(T value) {
      if (_initialized && !NotEquals(_value, value)) return;
      _initialized = true;
      _value = std::move(value);
      this->Invoke(_value);
    }

    int AddListenerAndRun(Callback callback) {
      int id = this->Add(callback);
      callback(_value);
      return id;
    }
    // Forms that skip the listener once `owner` is destroyed.
    int AddListener(engine::Component* owner, Callback callback) {
      return AddOwnedListener(*this, owner, std::move(callback));
    }
    int AddListenerAndRun(engine::Component* owner, Callback callback) {
      int id = AddListener(owner, callback);
      callback(_value);
      return id;
    }

   protected:
    virtual bool NotEquals(const T& a, const T& b) const = 0;

   private:
    T _value{};
    bool _initialized = false;
  };

  // Kinds compared by value; a NaN float equals nothing, so assigning NaN always fires.
  template <class T>
  class ValueIndicatorByValue : public ValueIndicator<T> {
   protected:
    bool NotEquals(const T& a, const T& b) const override { return !(a == b); }
  };
  // Kinds compared by identity; a destroyed object counts as none.
  template <class Handle>
  class ValueIndicatorByIdentity : public ValueIndicator<Handle> {
   protected:
    bool NotEquals(const Handle& a, const Handle& b) const override { return a.get() != b.get(); }
  };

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
  // A new rules object with the same contents still counts as a change.
  class ValueIndicatorGameRulesConfig : public ValueIndicatorByIdentity<std::shared_ptr<Arrangement::GameRulesConfig>> {
  };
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
  ValueIndicatorGameRulesConfig GameRules;
};
