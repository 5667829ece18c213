#pragma once
// The observer of one person: each frame it offers the person's values to its change events,
// which fire only on a real change, and every attached view gets each change as a call. The
// HUD and the tutorial listen to the same events. Position, aim and crouch go out on a timer.
//
//   auto* observer = gameObject()->AddComponent<PersonObserver>();
//   observer->SetPersonState(state);
//   observer->AddPersonView(view);  // the view hears every value again that is not the default

#include <vector>

#include "foundations/ObserverEvents.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "player/IPersonObserver.h"
#include "player/IPersonState.h"
#include "player/IPersonView.h"

class PersonObserver : public engine::Component, public IPersonObserver {
 public:
  PersonObserver() = default;
  // A clone observes the same person and lists the same views, with events of its own.
  PersonObserver(const PersonObserver& other);
  PersonObserver& operator=(const PersonObserver&) = delete;

  // The state to observe as a component (placed in a scene); it wins over SetPersonState.
  engine::Ref<engine::Component> Person;
  // Views that are components, bound when the observer initialises.
  std::vector<engine::Ref<engine::Component>> Views;
  // Seconds between the position, aim and crouch pushes, read anew for each wait; > 0.
  float UpdateTransfromInterval = 0.1f;

  // Null also once the state's object has been destroyed.
  IPersonState* PersonState() const;
  void SetPersonState(IPersonState* state);

  ObserverEvents& Events() override { return _events; }
  // Binds the view's members to the events and resets every stored value, so that each value
  // that differs from its default reaches all views again on the next poll or push.
  void AddPersonView(IPersonView* view) override;
  // Unbinds the view (once per time it was added); it stays in Views.
  void RemovePersonView(IPersonView* view) override;
  // Drops every listener of every event, the observer's own and other subscribers' included.
  void PersonViewClear();
  // Stores the defaults without firing.
  void ResetValues();

  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  struct Binding {
    IPersonView* view = nullptr;
    int ids[11] = {};
  };

  void Initialize();
  void Poll(IPersonState& state);
  void PushTransform();
  engine::Routine TransformRoutine();
  void StartTransformRoutine();

  ObserverEvents _events;
  bool _initialized = false;
  IPersonState* _personState = nullptr;
  engine::Ref<engine::Object> _personStateObject;  // set when the state is an engine object
  bool _personStateIsObject = false;
  std::vector<Binding> _bindings;
  engine::RoutineHandle _transformRoutine;
  bool _warnedInterval = false;
};
