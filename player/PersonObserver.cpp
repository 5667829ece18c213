/*
 * Turns the polled values of one person into change calls on the attached views. Initialize,
 * reached from Start or from the first AddPersonView, settles where the state comes from, starts
 * the timed routine, registers the observer's own weapon listener and then binds the listed views.
 * After that Update offers weapon, fire, health, armour and name each frame, while
 * TransformRoutine offers position, target and crouch at intervals. Both paths go through _events,
 * which store the last values, so resetting those makes values go out again.
 */
#include "player/PersonObserver.h"

#include <cmath>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Transform.h"

// _initialized, _bindings and _transformRoutine stay at their defaults: the listener ids and the
// routine belong to the source, and the clone has to run its own Initialize to bind the copied
// Views.
PersonObserver::PersonObserver(const PersonObserver& other)
    : engine::Component(other),
      Person(other.Person),
      Views(other.Views),
      UpdateTransfromInterval(other.UpdateTransfromInterval),
      _personState(other._personState),
      _personStateObject(other._personStateObject),
      _personStateIsObject(other._personStateIsObject) {}

IPersonState* PersonObserver::PersonState() const {
  // The raw interface pointer cannot show that its object is gone, but the reference beside it
  // can. A state that is not an engine object is returned unchecked, so it must outlive its use
  // here or be replaced through SetPersonState.
  if (_personStateIsObject && !_personStateObject) return nullptr;
  return _personState;
}

void PersonObserver::SetPersonState(IPersonState* state) {
  _personState = state;
  auto* object = dynamic_cast<engine::Object*>(state);
  // Kept as a flag because an empty reference alone could mean either a destroyed object or a
  // state that never was an engine object.
  _personStateIsObject = object != nullptr;
  _personStateObject = engine::Ref<engine::Object>(object);
}

void PersonObserver::Start() { Initialize(); }

// Does nothing before Initialize has run, since that starts the routine itself.
void PersonObserver::OnEnable() {
  // The push routine dies with a deactivation; coming back resumes the pushes.
  if (_initialized && !_transformRoutine) StartTransformRoutine();
}

void PersonObserver::OnDisable() {
  if (_transformRoutine) StopRoutine(_transformRoutine);
  // OnEnable starts a new routine only when this handle is empty.
  _transformRoutine = {};
}

void PersonObserver::Initialize() {
  if (_initialized) return;
  // Set before the work below, because AddPersonView calls Initialize again and would otherwise
  // recurse without end.
  _initialized = true;

  if (Person) {
    auto* state = dynamic_cast<IPersonState*>(Person.get());
    if (state == nullptr) {
      engine::Debug::LogError(engine::Format("Person observer {0}: {1} is not a person state", name(), Person->name()),
                              this);
    } else {
      SetPersonState(state);
    }
  } else if (auto* component = dynamic_cast<engine::Component*>(PersonState())) {
    // The reverse direction: a state set from code that is also a component fills the empty Person
    // field, which a clone then copies.
    Person = engine::Ref<engine::Component>(component);
  }

  // On an inactive observer the routine waits for OnEnable, which finds _initialized set by then.
  if (isActiveAndEnabled()) StartTransformRoutine();

  // Ahead of every view: a new weapon starts with fire and spin off and fresh counters, so the
  // views hear the weapon first and then what is on with it.
  _events.WeaponChanged.Add([this](int) {
    _events.AutoShooting.ResetValue();
    _events.Spin.ResetValue();
    _events.Atack.SetValue(0);
    _events.Reload.SetValue(0);
  });

  // Iterates over a copy because AddPersonView can append to Views, which would invalidate the
  // loop's iterators.
  std::vector<engine::Ref<engine::Component>> listed = Views;
  for (const auto& entry : listed) {
    auto* view = dynamic_cast<IPersonView*>(entry.get());
    if (view == nullptr) {
      engine::Debug::LogWarning(
          engine::Format("Person observer {0}: a listed view is missing or is not a person view", name()), this);
      continue;
    }
    AddPersonView(view);
  }
}

void PersonObserver::AddPersonView(IPersonView* view) {
  if (view == nullptr) {
    engine::Debug::LogError(engine::Format("Person observer {0}: no view to add", name()), this);
    return;
  }
  // Must come before the bindings below, so that the observer's own weapon listener stands ahead
  // of this view's.
  Initialize();

  // A view that is an engine object is skipped once it is destroyed, even if nobody removed it.
  auto* object = dynamic_cast<engine::Object*>(view);
  engine::Ref<engine::Object> alive(object);
  // Each listener keeps its own copy of this wrapper, so it stays valid after the method returns.
  // A view that is not an engine object has no liveness check and must be removed before it is
  // deleted.
  auto call = [view, alive, isObject = object != nullptr](auto&& member) {
    if (isObject && !alive) return;
    member(*view);
  };

  // The slot numbers are a contract with RemovePersonView, which hands ids[3] back to Atack,
  // ids[5] to Target and so on. A new event needs a larger array and a matching line in both
  // methods.
  Binding binding;
  binding.view = view;
  binding.ids[0] = _events.WeaponChanged.Add([call](int v) { call([&](IPersonView& w) { w.CmdWeaponChanged(v); }); });
  binding.ids[1] = _events.AutoShooting.Add([call](bool v) { call([&](IPersonView& w) { w.CmdAutoShooting(v); }); });
  binding.ids[2] = _events.Spin.Add([call](bool v) { call([&](IPersonView& w) { w.CmdSpin(v); }); });
  binding.ids[3] = _events.Atack.Add([call] { call([](IPersonView& w) { w.CmdAtack(); }); });
  binding.ids[4] = _events.Reload.Add([call] { call([](IPersonView& w) { w.CmdReload(); }); });
  binding.ids[5] = _events.Target.Add([call](engine::Vector3 v) { call([&](IPersonView& w) { w.CmdSetTarget(v); }); });
  binding.ids[6] =
      _events.Position.Add([call](engine::Vector3 v) { call([&](IPersonView& w) { w.CmdSetPosition(v); }); });
  binding.ids[7] = _events.Crouching.Add([call](bool v) { call([&](IPersonView& w) { w.CmdSetCrouching(v); }); });
  binding.ids[8] = _events.Health.Add([call](int v) { call([&](IPersonView& w) { w.CmdSetHealth(v); }); });
  binding.ids[9] = _events.Armor.Add([call](int v) { call([&](IPersonView& w) { w.CmdSetArmor(v); }); });
  binding.ids[10] = _events.DisplayName.Add(
      [call](std::optional<std::string> v) { call([&](IPersonView& w) { w.CmdDisplayName(v); }); });
  _bindings.push_back(binding);

  // Listing a component view lets a clone bind it too; a view that is no component is not carried
  // over. The search keeps a view from being listed twice.
  if (auto* component = dynamic_cast<engine::Component*>(view)) {
    bool listed = false;
    for (const auto& entry : Views) listed = listed || entry.get() == component;
    if (!listed) Views.emplace_back(component);
  }
  ResetValues();
}

void PersonObserver::RemovePersonView(IPersonView* view) {
  if (!_initialized) return;
  for (auto it = _bindings.begin(); it != _bindings.end(); ++it) {
    if (it->view != view) continue;
    // Points into the binding itself, so the erase has to stay after the last Remove.
    const int* ids = it->ids;
    _events.WeaponChanged.Remove(ids[0]);
    _events.AutoShooting.Remove(ids[1]);
    _events.Spin.Remove(ids[2]);
    _events.Atack.Remove(ids[3]);
    _events.Reload.Remove(ids[4]);
    _events.Target.Remove(ids[5]);
    _events.Position.Remove(ids[6]);
    _events.Crouching.Remove(ids[7]);
    _events.Health.Remove(ids[8]);
    _events.Armor.Remove(ids[9]);
    _events.DisplayName.Remove(ids[10]);
    _bindings.erase(it);
    return;
  }
}

void PersonObserver::PersonViewClear() {
  _events.WeaponChanged.Clear();
  _events.AutoShooting.Clear();
  _events.Spin.Clear();
  _events.Atack.Clear();
  _events.Reload.Clear();
  _events.Target.Clear();
  _events.Position.Clear();
  _events.Crouching.Clear();
  _events.Health.Clear();
  _events.Armor.Clear();
  _events.DisplayName.Clear();
  // The ids stored here name listeners that were just dropped.
  _bindings.clear();
}

void PersonObserver::ResetValues() {
  _events.WeaponChanged.ResetValue();
  _events.AutoShooting.ResetValue();
  _events.Spin.ResetValue();
  _events.Atack.SetValue(0);
  _events.Reload.SetValue(0);
  _events.Target.ResetValue();
  _events.Position.ResetValue();
  _events.Crouching.ResetValue();
  _events.Health.ResetValue();
  _events.Armor.ResetValue();
  _events.DisplayName.ResetValue();
}

void PersonObserver::Update() {
  // Without a state nothing is offered, and the events keep their last values.
  if (IPersonState* state = PersonState()) Poll(*state);
}

void PersonObserver::Poll(IPersonState& state) {
  const int weapon = state.WeaponID();
  // Goes first because a change resets fire, spin and both counters through the listener from
  // Initialize. If the weapon goes from 2 to 5 during automatic fire, views hear weapon 5, and
  // then the shooting flag differs from its reset value and is sent again.
  _events.WeaponChanged.TryChangeValue(weapon);
  // Id 0 counts as no weapon: fire, reload and spin are not offered, and PushTransform holds back
  // the target as well.
  if (weapon != 0) {
    const bool shooting = state.Shooting();
    _events.AutoShooting.TryChangeValue(shooting);
    // Under automatic fire single attacks are not reported.
    if (!shooting) {
      // The callback offers the target of the attack itself, so views need not wait for the next
      // timed push to learn it.
      _events.Atack.TryChangeValue(state.AtackIndex(),
                                   [this, &state] { _events.Target.TryChangeValue(state.LastTarget()); });
    }
    _events.Reload.TryChangeValue(state.ReloadIndex());
    _events.Spin.TryChangeValue(state.SpinUp());
  }
  _events.Health.TryChangeValue(state.Health());
  _events.Armor.TryChangeValue(state.Armor());
  _events.DisplayName.TryChangeValue(state.DisplayName());
}

void PersonObserver::PushTransform() {
  IPersonState* state = PersonState();
  if (state == nullptr) return;
  _events.Position.TryChangeValue(state->Position());
  if (state->WeaponID() != 0) _events.Target.TryChangeValue(state->Target());
  _events.Crouching.TryChangeValue(state->Crouching());
}

// Overwrites the handle without stopping anything, so no routine may be running: OnEnable tests
// the handle, and Initialize gets here once at most.
void PersonObserver::StartTransformRoutine() { _transformRoutine = StartRoutine(TransformRoutine()); }

engine::Routine PersonObserver::TransformRoutine() {
  while (true) {
    float interval = UpdateTransfromInterval;
    // Zero, negative, infinite and NaN intervals take this branch. The default 0.1 takes the other
    // and gives roughly ten pushes a second.
    if (!std::isfinite(interval) || interval <= 0.f) {
      // Pushing every frame instead keeps views current without spinning in one frame.
      if (!_warnedInterval) {
        engine::Debug::LogWarning(
            engine::Format("Person observer {0}: push interval {1} is not a time, pushing every frame", name(),
                           interval),
            this);
        _warnedInterval = true;
      }
      co_await engine::NextFrame{};
    } else {
      co_await engine::WaitForSeconds{interval};
    }
    // Runs after the wait, so the first push comes one interval after the routine starts.
    PushTransform();
  }
}

void PersonObserver::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Person);
  for (auto& view : Views) map.Remap(view);
  // The state is held as a raw interface pointer, so its object is remapped and then cast back,
  // which renews all three state fields together. If the object is gone the cast yields null and
  // PersonState() keeps returning null.
  if (_personStateIsObject) {
    engine::Object* object = _personStateObject.get();
    map.Remap(object);
    if (auto* state = dynamic_cast<IPersonState*>(object)) SetPersonState(state);
  }
}
