#pragma once
// The animator component: runs an animator controller's state machines on its object. Nothing is
// drawn; it keeps what the game reads and writes (states, normalised times, parameters, layer
// weights), raises the clips' events and runs the states' behaviours.
//
// Frame hook: enabled animators step in the routine of the world component "[AnimatorWorld]"
// (AnimatorWorld.h), after Update, by Time::deltaTime() times their speed. Parameters set in
// Update are seen in the same frame; LateUpdate sees the new states. Speed 0 or time scale 0
// freezes an animator: no time passes, no transition fires, no event is raised.
//
// One step of a layer: the first transition able to fire (any-state transitions first, then the
// state's own, in document order; the earliest exit time wins) takes the state there, at once (no
// cross-fade, as nothing is drawn); the triggers its conditions use are reset; the new state
// starts at normalised time 0 with what is left of the step. At most 8 transitions per layer and
// step. Normalised time keeps counting past 1 (2.5 is half-way through the third pass).
//
// Events: an event at normalised time e of a looping clip fires once for each pass whose point
// k + e a step reaches, also when one long step crosses several passes: a step from 0 over 3.5
// passes fires an event at 0.25 four times, in order with the clip's other events. A clip that
// does not loop raises its events on its first pass only. An event at the time a state is
// entered at (0, unless played at another time) fires. Past 1000 passes in one step the earlier
// passes' events are dropped, with a warning. An event that plays another state ends the step
// of the state it left.
//
// Re-enabling an animator (the component, or its object after deactivation) starts it afresh:
// parameters at their defaults, each layer in its default state. Root motion is never applied:
// the animator moves no transform.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/StateMachineBehaviour.h"
#include "platform/core/Component.h"

namespace engine {

struct AnimatorStateInfo {
  bool valid = false;  // false without a controller or for a layer that does not exist
  int shortNameHash = 0;
  int fullPathHash = 0;
  float normalizedTime = 0.f;
  float length = 0.f;  // seconds of one pass of the state's clip
  float speed = 0.f;   // the state's own speed
  bool loop = false;

  // True for the state's name ("Reload") or its path in the layer ("Base Layer.Reload").
  bool IsName(std::string_view name) const {
    if (!valid) return false;
    int hash = AnimatorStringToHash(name);
    return hash == shortNameHash || hash == fullPathHash;
  }
};

class Animator final : public Component {
 public:
  // Play's default time: keep playing a state that already plays, else start it from 0.
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

  Animator();
  // Copies the controller and settings; the copy starts its controller afresh when it wakes.
  Animator(const Animator& other);
  ~Animator() override;

  static int StringToHash(std::string_view name) { return AnimatorStringToHash(name); }

  // The installed controller; null when none is (or it has been destroyed since, while the
  // animator keeps running what it took from it).
  RuntimeAnimatorController* runtimeAnimatorController() const { return _controller.get(); }
  // Installs `controller` (null removes it): parameters at their defaults, each layer entering its
  // default state. Refused, logged, from inside the animator's own events and behaviours.
  void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);

  float speed() const { return _speed; }
  // Playback speed; 0 freezes the animator, and so does a negative one (no reverse playback).
  void SetSpeed(float speed) { _speed = speed; }
  bool applyRootMotion() const { return _applyRootMotion; }
  void SetApplyRootMotion(bool apply) { _applyRootMotion = apply; }

  // Goes to the state now: the state left hears OnStateExit, the state entered OnStateEnter.
  // `layer` -1 finds the first layer with a state of that name (or path). `normalizedTime`
  // kKeepTime keeps a state that already plays; any other time (re)starts the state there.
  // An unknown state or layer changes nothing and is logged.
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // The current state's name; empty without one. Valid until another controller is installed.
  std::string_view GetCurrentStateName(int layer) const;

  int layerCount() const { return static_cast<int>(_layers.size()); }
  // -1 when there is no layer of that name.
  int GetLayerIndex(std::string_view layerName) const;
  std::string_view GetLayerName(int layer) const;
  float GetLayerWeight(int layer) const;
  // Kept for readers, clamped to 0..1; a layer of any weight runs its states and events.
  void SetLayerWeight(int layer, float weight);

  // Parameters by name. A name the controller lacks, or of another type, changes nothing and
  // reads as 0/false; it is logged once per animator and name. GetBool also reads a trigger.
  void SetFloat(std::string_view name, float value);
  // Moves the float towards `value`, smoothed over `dampTime` seconds, by one step of
  // `deltaTime` seconds (critically damped: it settles on the value without overshooting).
  void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  // Stays set until a transition that uses it fires, or ResetTrigger.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);

  // Parameters by index, for code that sets the same ones every frame without a name search.
  // ParameterIndex finds a parameter of that name and type once (-1, logged as above, when the
  // controller has none); the index holds while parameterLayout() stays the same, and that
  // changes with every controller installed (never to a value it had before, on any animator),
  // so a caller keeps the layout beside its indices and looks the names up again when it moved.
  // An index of -1 or out of range changes nothing and reads as 0/false.
  int ParameterIndex(std::string_view name, AnimatorControllerParameterType type) const;
  std::uint64_t parameterLayout() const { return _layout; }
  // Changes whenever the parameters go back to their defaults (a controller installed, Rebind,
  // re-enabling), never to a value it had before on any animator: a caller that writes a
  // parameter only when its value changes keeps this beside the value and writes again when it
  // moved, as its last write was lost.
  std::uint64_t parameterEpoch() const { return _parameterEpoch; }
  void SetFloatAt(int index, float value);
  void SetFloatAt(int index, float value, float dampTime, float deltaTime);
  void SetIntegerAt(int index, int value);
  void SetBoolAt(int index, bool value);
  float GetFloatAt(int index) const;
  int GetIntegerAt(int index) const;
  bool GetBoolAt(int index) const;

  // The behaviours of the installed controller's states that are T.
  template <class T>
  std::vector<T*> GetBehaviours() const {
    std::vector<T*> found;
    for (const auto& state : _behaviours) {
      for (const auto& behaviour : state) {
        if (auto* typed = dynamic_cast<T*>(behaviour.get())) found.push_back(typed);
      }
    }
    return found;
  }

  // Parameters to their defaults and each layer into its default state (OnStateEnter).
  void Rebind();
  // One step of `deltaTime` game seconds (the world calls it every frame).
  void Advance(float deltaTime);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct LayerState {
    int state = 0;        // index in the definition's states
    double time = 0.0;    // normalised
    bool atEntry = true;  // nothing of the state has played yet: events at `time` still fire
    float weight = 1.f;
    unsigned generation = 0;  // counts state changes, so a step notices one made by its callbacks
    // Of the current state, taken when it is entered:
    const AnimationClip* clip = nullptr;
    double rate = 1.0;  // passes per second at speed 1
    bool loop = false;
    bool updates = false;    // it has behaviours to tell of each step
    double nextEvent = 0.0;  // the next event point; a step short of it fires nothing
    // Until parameters change, nothing happens before this point but time passing.
    double nextPoint = -std::numeric_limits<double>::infinity();
  };
  struct Value {
    float f = 0.f;
    int i = 0;
    bool b = false;
    float velocity = 0.f;  // of the damped float
  };
  enum class Callback { Enter, Update, Exit };

  void Install(RuntimeAnimatorController* controller);
  void StepLayer(int layer, double seconds, bool changed);
  bool ConditionsHold(const anim_detail::Transition& transition) const;
  // False when a callback changed the layer's state meanwhile.
  bool FireEvents(int layer, const AnimationClip* clip, bool loop, double from, double to, bool closedStart);
  void Fire(const AnimationEvent& event);
  // False when a behaviour's Play took the layer elsewhere meanwhile.
  bool SwitchState(int layer, int state, double time);
  void Enter(LayerState& layer, int state, double time);
  // Where the layer must next be looked at closely, were no parameter to change.
  double NextPoint(int layer) const;
  void Notify(int layer, Callback callback);
  AnimatorStateInfo InfoOf(int layer) const;
  Value* ValueAt(int index) {
    return index >= 0 && index < static_cast<int>(_values.size()) ? &_values[index] : nullptr;
  }
  const Value* ValueAt(int index) const {
    return index >= 0 && index < static_cast<int>(_values.size()) ? &_values[index] : nullptr;
  }
  void SetFloatOf(Value* v, float value);
  void SetFloatOf(Value* v, float target, float dampTime, float deltaTime);
  Value* FindValue(std::string_view name, AnimatorControllerParameterType type, bool orTrigger = false);
  const Value* FindValue(std::string_view name, AnimatorControllerParameterType type, bool orTrigger = false) const;
  template <class T>
  void Assign(T& slot, T value);
  void ReportOnce(char kind, std::string_view name, std::string_view message) const;

  // What every frame reads first (the step, the writers' checks), together after the
  // component's own fields; what installs and logs use after them.
  std::uint64_t _parameterEpoch;
  std::shared_ptr<const anim_detail::ControllerDefinition> _definition;
  std::vector<LayerState> _layers;
  float _speed = 1.f;
  int _callbackDepth = 0;  // inside our own events and behaviours
  bool _changed = true;    // a parameter or state changed since the last step
  bool _applyRootMotion = false;
  bool _installPending = false;  // a copy installs its controller when it wakes
  bool _rebindOnEnable = false;  // it was disabled: start afresh when enabled
  std::uint64_t _layout = 0;     // of _values: a new one with every install
  std::vector<Value> _values;
  Ref<RuntimeAnimatorController> _controller;
  std::vector<std::shared_ptr<const AnimationClip>> _clips;  // played for each clip of the definition
  std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> _behaviours;  // per state
  mutable std::vector<std::pair<char, std::string>> _reported;                   // lines logged once
};

}  // namespace engine
