#pragma once
// The change events of one observed person (a player avatar or an allied soldier). The person
// observer pushes the person's values in every frame or on its timer; an event fires only when
// its value really changed. Main thread only.
//
//   events.Health.TryChangeValue(hp);                        // fires only when hp differs
//   events.Atack.TryChangeValue(index, [&] { events.Target.TryChangeValue(lastTarget); });

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/Event.h"
#include "platform/core/Math.h"

class ObserverEvents {
 public:
  // An event that also keeps the last value it fired with (or was given without firing).
  template <class T>
  class ObserverEvent : public engine::Event<T> {
   public:
    virtual ~ObserverEvent() = default;

    const T& Value() const { return _value; }
    // Stores without firing.
    void SetValue(T value) { _value = std::move(value); }

    void TryChangeValue(T newValue) {
      if (Equals(newValue, _value)) return;
      _value = std::move(newValue);
      this->Invoke(_value);
    }
    // Back to the default (false, 0, none, the zero vector) without firing.
    void ResetValue() { _value = T{}; }

   protected:
    virtual bool Equals(const T& a, const T& b) const { return a == b; }

   private:
    T _value{};
  };

  class ObserverEventBool : public ObserverEvent<bool> {};
  class ObserverEventInt32 : public ObserverEvent<int> {};
  // None and the empty text are different values.
  class ObserverEventString : public ObserverEvent<std::optional<std::string>> {};

  // Points count as equal closer than √0.1, so a moving person is reported again only after it
  // has moved that far from the last reported point.
  class ObserverEventVector3 : public ObserverEvent<engine::Vector3> {
   protected:
    bool Equals(const engine::Vector3& a, const engine::Vector3& b) const override {
      engine::Vector3 d = a - b;
      return d.x * d.x + d.y * d.y + d.z * d.z < 0.1f;
    }
  };

  // A repeated action (an attack, a reload) whose state carries a running index.
  class ObserverEventIndex : public engine::Event<> {
   public:
    int Value() const { return _value; }
    // Stores without firing.
    void SetValue(int value) { _value = value; }

    // The first index after a reset only sets the baseline; later a different index fires.
    void TryChangeValue(int newValue) { TryChangeValue(newValue, nullptr); }
    // `onChanged` runs first when the event is about to fire.
    void TryChangeValue(int newValue, const std::function<void()>& onChanged) {
      if (_value == 0) {
        _value = newValue;
        return;
      }
      if (newValue == _value) return;
      if (onChanged) onChanged();
      _value = newValue;
      Invoke();
    }
    void ResetValue() { _value = 0; }

   private:
    int _value = 0;
  };

  ObserverEventInt32 WeaponChanged;  // id of the weapon in hand, 0 for none
  ObserverEventBool AutoShooting;
  ObserverEventBool Spin;
  ObserverEventIndex Atack;
  ObserverEventIndex Reload;
  ObserverEventVector3 Target;
  ObserverEventVector3 Position;
  ObserverEventBool Crouching;
  ObserverEventInt32 Health;
  ObserverEventInt32 Armor;
  ObserverEventString DisplayName;
};
