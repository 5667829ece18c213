#pragma once
// The bases of a tutorial step's parts: triggers (when it starts), actions (what it does),
// the event listener (when it ends), the selector (what it highlights) and the state checks of
// the scene's tutorial objects. The kinds are scene components that derive from them; a kind
// reports its condition with SetTriggered() and its event with SetEventCalled(), never by
// overriding them.
//
// Kinds are known by name, so that scene content can name them:
//   tutorial::StepPartKinds<tutorial::AbstractTrigger>::RegisterKind<WaveStartedTrigger>("WaveStartedTrigger");
//   AbstractTrigger* trigger = tutorial::StepPartKinds<tutorial::AbstractTrigger>::Add(*object, "WaveStartedTrigger");

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"

namespace engine {
class RectTransform;
}

namespace tutorial {

// Every part that looks a target up by its name id can tell the step that none is there, so
// that the step says so instead of waiting in silence.
class TargetedPart : public engine::Component {
 public:
  // The name id it looks for and cannot find now; empty when nothing is missing.
  virtual std::string MissingTarget() const { return {}; }
};

class AbstractTrigger : public TargetedPart {
 public:
  bool triggered = false;

  // Sets the flag only once the step has made the trigger active.
  virtual void SetTriggered() {
    if (_active) triggered = true;
  }
  virtual void ResetTrigger() { triggered = false; }
  // Nothing ever deactivates a trigger.
  void Activate() { _active = true; }
  bool active() const { return _active; }

 private:
  bool _active = false;
};

class AbstractAction : public engine::Component {
 public:
  // Acts only once its step has triggered and its window is on top.
  bool waitForTrigger = false;
  // Never run by a step (neither when current nor when replayed).
  bool skipIfPassed = false;

  // Acts at most once in the action's life.
  void DoAction() {
    if (_isActionCompleted) return;
    Action();
    _isActionCompleted = true;
  }
  bool isActionCompleted() const { return _isActionCompleted; }

 protected:
  virtual void Action() = 0;

 private:
  bool _isActionCompleted = false;
};

class AbstractEventListener : public TargetedPart {
 public:
  engine::Event<> onEventCalled;
  // The name of the object whose event the kind hears.
  std::string objectNameId;

  virtual void SetEventCalled() {
    if (_active) onEventCalled.Invoke();
  }
  void Activate() { _active = true; }
  void Deactivate() { _active = false; }
  bool active() const { return _active; }

 private:
  bool _active = false;
};

class AbstractSelector : public TargetedPart {
 public:
  // The name id of the element to find.
  std::string objectNameId;

  // The element to highlight, or null.
  virtual engine::RectTransform* GetObject() = 0;
};

enum class CheckType { StepCompleted = 0, StepEquals = 1 };

// A scene component's condition on the tutorial, checked twice a second of real time.
class AbstractState : public engine::Component {
 public:
  struct CheckItem {
    std::string checkingTutorialState;
    CheckType checkType = CheckType::StepCompleted;
    bool inverseCheck = false;
  };

  std::vector<CheckItem> checkStates;
  bool activateTargetIfTutorialComplete = true;

  void Update() override;
  // The state now, as the check finds it.
  bool CurrentState() const;

 protected:
  virtual void DoCheck(bool state) = 0;

 private:
  float _maxUpdateTime = 0.5f;
  float _updateTime = 0.f;
};

void ReportUnknownPartKind(std::string_view kind, const engine::GameObject& object);

// The kinds of one base, by name. Filled at start-up by the kinds' own registration; a scene
// asks for a kind by name.
template <class Base>
class StepPartKinds {
 public:
  using Maker = std::function<Base*(engine::GameObject& object)>;

  static void Register(std::string kind, Maker make) { Makers()[std::move(kind)] = std::move(make); }
  template <class Kind>
  static void RegisterKind(std::string kind) {
    Register(std::move(kind), [](engine::GameObject& object) -> Base* { return object.AddComponent<Kind>(); });
  }
  static bool Has(std::string_view kind) { return Makers().find(kind) != Makers().end(); }
  // Adds a part of that kind to `object`; null, with an error line, for a kind nobody registered.
  static Base* Add(engine::GameObject& object, std::string_view kind) {
    auto found = Makers().find(kind);
    if (found == Makers().end()) {
      ReportUnknownPartKind(kind, object);
      return nullptr;
    }
    return found->second(object);
  }
  static void Clear() { Makers().clear(); }

 private:
  static std::map<std::string, Maker, std::less<>>& Makers() {
    static std::map<std::string, Maker, std::less<>> makers;
    return makers;
  }
};

}  // namespace tutorial
