#pragma once
// An observable value that fires on its first assignment and then only when the value changes,
// by its own comparison: the indicators of the match HUD model and of the match rules. Main
// thread only.
//
//   ValueIndicatorByValue<int> ammo;
//   ammo.AddListenerAndRun(this, [this](int value) { Show(value); });
//   ammo.SetValue(30);

#include <functional>
#include <utility>

#include "foundations/OwnedListener.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"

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
