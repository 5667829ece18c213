/*
 * Runs a controller's state machines, one current state per layer, and calls behaviours and event
 * receivers as time passes. Install builds the run-time data from the controller's definition,
 * Rebind puts it at its defaults, and Advance then moves the layers one after another through
 * StepLayer. Callbacks may call Play or set parameters in the middle of a step: a layer's
 * generation number tells the running loops that its state was replaced, and _callbackDepth
 * refuses what would pull the data from under them. A step with no parameter change and no event
 * or exit time ahead takes a short path that just adds time.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/anim/AnimationEvents.h"
#include "platform/anim/AnimatorWorld.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

namespace engine {

namespace {

// Bounds a chain of transitions that are due at once, such as two states that lead to each other
// without conditions. Time left after the eighth hop is dropped.
constexpr int kMaxTransitionsPerStep = 8;
constexpr double kMaxPassesPerStep = 1000.0;
// Behaviours and events that play states which play states...: deeper than this is a loop.
constexpr int kMaxCallbackDepth = 8;

using anim_detail::Transition;
using Type = AnimatorControllerParameterType;

const char* TypeName(Type type) {
  switch (type) {
    case Type::Float:
      return "float";
    case Type::Int:
      return "int";
    case Type::Bool:
      return "bool";
    case Type::Trigger:
      return "trigger";
  }
  return "?";
}

// Where in (t0, t1] (or at t0, when it may fire at once) a transition's exit time lets it fire.
bool ExitPoint(double exitTime, bool loop, double t0, double t1, bool atEntry, double* point) {
  // Example: exit time 0.75 and t0 = 2.1 give last = 0.75 + floor(1.35) = 1.75, so the next chance
  // is 2.75, and a step up to t1 = 2.8 fires there.
  if (loop && exitTime < 1.0) {
    // Comes round on every pass.
    double last = exitTime + std::floor(t0 - exitTime);  // the last pass point at or before t0
    // On entry the start point itself counts; later it belongs to the step that ended on it, and
    // taking it again would fire twice.
    if (atEntry && last == t0) {
      *point = t0;
      return true;
    }
    if (last + 1.0 <= t1) {
      *point = last + 1.0;
      return true;
    }
    return false;
  }
  // Once reached, it stays able to fire until its conditions hold.
  if (t0 >= exitTime) {
    *point = t0;
    return true;
  }
  if (t1 >= exitTime) {
    *point = exitTime;
    return true;
  }
  return false;
}

// The first event point of `clip` after `time` (at it, when `closed`); infinity when none comes.
double NextEventPoint(const AnimationClip* clip, bool loop, double time, bool closed) {
  if (clip == nullptr || clip->events().empty()) return std::numeric_limits<double>::infinity();
  auto after = [&](double point) { return closed ? point >= time : point > time; };
  // Starts a pass early because an event at 1 of the pass before shares its point with this pass's
  // 0. Three passes are enough: with one event at 0.2 and time 2.3, the points 1.2 and 2.2 are
  // behind and 3.2 is the answer. A clip that doesn't loop has pass 0 alone.
  double first = loop ? std::max(0.0, std::floor(time) - 1.0) : 0.0;
  double last = loop ? first + 2.0 : 0.0;
  for (double pass = first; pass <= last; pass += 1.0) {
    for (const AnimationEvent& event : clip->events()) {
      if (after(pass + event.time)) return pass + event.time;
    }
  }
  return std::numeric_limits<double>::infinity();
}

const AnimationClip* ClipOf(const anim_detail::State& state,
                            const std::vector<std::shared_ptr<const AnimationClip>>& clips) {
  // A negative clip index marks a state without a clip.
  return state.clip >= 0 ? clips[state.clip].get() : nullptr;
}

// Counts a callback for as long as the scope lasts, and counts it off again even when the callback
// throws.
struct Depth {
  int& depth;
  explicit Depth(int& d) : depth(d) { ++depth; }
  ~Depth() { --depth; }
};

}  // namespace

namespace {
// One counter for every animator, so that no two animators' epochs ever meet.
std::uint64_t NextParameterEpoch() {
  static std::uint64_t epochs = 0;
  return ++epochs;
}
}  // namespace

Animator::Animator() : _parameterEpoch(NextParameterEpoch()) {}

// A copy takes over the controller and settings but not the running states, parameter values or
// layer weights. It installs the controller for itself in Awake or OnEnable, whichever comes
// first.
Animator::Animator(const Animator& other)
    : Component(other),
      _parameterEpoch(NextParameterEpoch()),
      _speed(other._speed),
      _applyRootMotion(other._applyRootMotion),
      _installPending(other._controller.get() != nullptr),
      _controller(other._controller) {}

Animator::~Animator() {
  if (AnimatorWorld* world = AnimatorWorld::Peek()) world->Remove(this);
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller) {
  // Installing clears the layers and behaviours that Notify and FireEvents are still walking
  // through.
  if (_callbackDepth > 0) {
    Debug::LogError("Animator: the controller can't change from inside the animator's own events and behaviours",
                    gameObject());
    return;
  }
  _controller = Ref<RuntimeAnimatorController>(controller);
  _installPending = false;
  Install(controller);
}

// Drops all run-time data, then builds it anew from the controller. A null or unusable controller
// leaves _definition null, which Advance and the state queries take as nothing to run. The layout
// number changes in that case too, so indices from the old layout can be told apart.
void Animator::Install(RuntimeAnimatorController* controller) {
  // One counter for every animator, so that no two layouts anywhere share a number.
  static std::uint64_t layouts = 0;
  _layout = ++layouts;
  _parameterEpoch = NextParameterEpoch();
  _definition.reset();
  _clips.clear();
  _layers.clear();
  _values.clear();
  _behaviours.clear();
  _reported.clear();
  if (controller == nullptr) return;
  // States refer to clips by index, so a clip list of another length than the definition's would
  // be read out of place.
  std::shared_ptr<const anim_detail::ControllerDefinition> definition = controller->definition();
  if (definition == nullptr || definition->layers.empty() ||
      controller->animationClips().size() != definition->clips.size()) {
    Debug::LogError(Format("Animator: the controller \"{0}\" has nothing to run", controller->name()), gameObject());
    return;
  }
  _definition = std::move(definition);
  _clips = controller->animationClips();
  _values.resize(_definition->parameters.size());
  _layers.resize(_definition->layers.size());
  _behaviours.resize(_definition->states.size());
  for (std::size_t s = 0; s < _definition->states.size(); ++s) {
    for (const std::string& name : _definition->states[s].behaviours) {
      if (auto behaviour = StateMachineBehaviour::Create(name)) {
        _behaviours[s].push_back(std::move(behaviour));
      } else {
        Debug::LogWarning(Format("Animator: the state \"{0}\" of \"{1}\" names the behaviour \"{2}\", which no class "
                                 "is registered as; it runs without it",
                                 _definition->states[s].name, controller->name(), name),
                          gameObject());
      }
    }
  }
  _rebindOnEnable = false;  // fresh already
  Rebind();
}

// Puts parameters, weights and states back to the definition's defaults. The states left behind
// get no Exit call.
void Animator::Rebind() {
  if (_definition == nullptr) return;
  if (_callbackDepth > 0) {
    Debug::LogError("Animator: can't start afresh from inside the animator's own events and behaviours", gameObject());
    return;
  }
  for (std::size_t p = 0; p < _values.size(); ++p) {
    const AnimatorControllerParameter& parameter = _definition->parameters[p];
    _values[p] = Value{parameter.defaultFloat, parameter.defaultInt, parameter.defaultBool, 0.f};
  }
  _parameterEpoch = NextParameterEpoch();
  for (std::size_t l = 0; l < _layers.size(); ++l) {
    const anim_detail::Layer& layer = _definition->layers[l];
    LayerState& state = _layers[l];
    state.weight = layer.weight;
    Enter(state, layer.defaultState, 0.0);
  }
  _changed = true;
  // Called after all layers have been entered, so a behaviour that looks at another layer finds it
  // in place.
  for (std::size_t l = 0; l < _layers.size(); ++l) Notify(static_cast<int>(l), Callback::Enter);
}

void Animator::Awake() {
  // A copy that starts disabled still shows its controller's states.
  if (_installPending) {
    _installPending = false;
    Install(_controller.get());
  }
}

void Animator::OnEnable() {
  if (_installPending) {
    _installPending = false;
    Install(_controller.get());
  } else if (_rebindOnEnable) {
    Rebind();
  }
  _rebindOnEnable = false;
  if (AnimatorWorld* world = AnimatorWorld::Instance()) world->Add(this);
}

// States and values stay readable while disabled; they are reset at the next enable.
void Animator::OnDisable() {
  if (AnimatorWorld* world = AnimatorWorld::Peek()) world->Remove(this);
  _rebindOnEnable = true;
}

// --- stepping ----------------------------------------------------------------------------------

void Animator::Advance(float deltaTime) {
  if (_definition == nullptr || _callbackDepth > 0) return;
  double seconds = static_cast<double>(deltaTime) * _speed;
  // Zero, negative and NaN steps are dropped, so a negative speed holds the animator still instead
  // of playing backwards. This comes before _changed is cleared, so a change made while paused
  // waits for the next real step.
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
  // What the step's own callbacks change is looked at in the next step.
  bool changed = _changed;
  _changed = false;
  for (std::size_t l = 0; l < _layers.size() && _definition != nullptr; ++l) {
    // A later layer also sees what an earlier one changed in this same step, for instance a
    // trigger it used up.
    StepLayer(static_cast<int>(l), seconds, changed || _changed);
  }
}

// Puts a layer into a state without calling anyone; callers send the Enter notification
// themselves.
void Animator::Enter(LayerState& layer, int state, double time) {
  const anim_detail::State& definition = _definition->states[state];
  layer.state = state;
  layer.time = time;
  layer.atEntry = true;
  layer.clip = ClipOf(definition, _clips);
  layer.loop = layer.clip != nullptr && layer.clip->isLooping();
  // Passes per second: a 2 second clip at speed 1.5 runs at 0.75. A state without a clip counts as
  // 1 second long.
  layer.rate = definition.speed / (layer.clip != nullptr ? layer.clip->length() : 1.0);
  layer.updates = !_behaviours[state].empty();
  // Closed at the start, so that an event exactly at the entry time is still raised.
  layer.nextEvent = NextEventPoint(layer.clip, layer.loop, time, true);
  // Makes the first step in the state take the long path, which works out the real point.
  layer.nextPoint = -std::numeric_limits<double>::infinity();
  // Tells loops still busy with the previous state that it is gone.
  ++layer.generation;
}

// The earliest time at which a step has something to look at besides parameters. It ignores
// conditions, so it may wake the layer for nothing but doesn't let it sleep past a chance. Looping
// at 1.6 with exit time 0.5, it gives 2.5.
double Animator::NextPoint(int layerIndex) const {
  const LayerState& current = _layers[layerIndex];
  double next = current.nextEvent;
  auto exitPoint = [&](const Transition& transition) {
    // A transition without exit time waits for its conditions, which only parameters change.
    if (!transition.hasExitTime) return;
    double exitTime = transition.exitTime;
    double time = current.time;
    if (current.loop && exitTime < 1.0) {
      double last = exitTime + std::floor(time - exitTime);
      next = std::min(next, current.atEntry && last == time ? time : last + 1.0);
    } else if (time < exitTime) {
      // An exit time already passed adds no point: from there the transition waits on its
      // conditions, and a parameter change brings the long path back.
      next = std::min(next, exitTime);
    }
  };
  for (const Transition& transition : _definition->layers[layerIndex].anyState) exitPoint(transition);
  for (const Transition& transition : _definition->states[current.state].transitions) exitPoint(transition);
  return next;
}

void Animator::StepLayer(int layerIndex, double seconds, bool changed) {
  {
    // The common case: nothing to look at before the step's end.
    LayerState& current = _layers[layerIndex];
    double t1 = current.time + seconds * current.rate;
    // Strictly below: a point reached exactly at t1 has to be handled in this step.
    if (!changed && t1 < current.nextPoint) {
      if (t1 > current.time) current.atEntry = false;
      current.time = t1;
      if (current.updates) Notify(layerIndex, Callback::Update);
      return;
    }
  }
  const anim_detail::ControllerDefinition& definition = *_definition;
  const anim_detail::Layer& layer = definition.layers[layerIndex];
  int hop = 0;
  // Each round plays the current state up to its earliest due transition, switches, and spends the
  // remaining time in the new state.
  for (; hop < kMaxTransitionsPerStep; ++hop) {
    LayerState& current = _layers[layerIndex];
    const anim_detail::State& state = definition.states[current.state];
    const AnimationClip* clip = current.clip;
    bool loop = current.loop;
    double rate = current.rate;
    double t0 = current.time;
    double t1 = t0 + seconds * rate;

    const Transition* chosen = nullptr;
    double at = t1;
    auto consider = [&](const Transition& transition, bool anyState) {
      if (anyState && !transition.canTransitionToSelf && transition.destination == current.state) return;
      if (!ConditionsHold(transition)) return;
      // Without an exit time the transition is due at once, at the start of this round.
      double point = t0;
      if (transition.hasExitTime && !ExitPoint(transition.exitTime, loop, t0, t1, current.atEntry, &point)) return;
      // The earliest point wins. On a tie the one considered first stays, so any-state transitions
      // come before the state's own, and within a list the order decides.
      if (chosen == nullptr || point < at) {
        chosen = &transition;
        at = point;
      }
    };
    for (const Transition& transition : layer.anyState) consider(transition, true);
    for (const Transition& transition : state.transitions) consider(transition, false);

    double end = chosen != nullptr ? at : t1;
    bool events = end >= current.nextEvent;
    // Events up to and including the switching point belong to the old state and are raised before
    // it is left. On false a receiver has played another state, and writing `end` below would
    // overwrite the new state's time.
    if (events && !FireEvents(layerIndex, clip, loop, t0, end, current.atEntry)) return;
    current.time = end;
    if (end > t0) current.atEntry = false;
    // Once time has moved the search is open at `end`, so an event just raised there isn't found
    // again.
    if (events) current.nextEvent = NextEventPoint(clip, loop, end, current.atEntry);
    if (chosen == nullptr) break;

    // The chosen transition uses up its own triggers and leaves others set. Doing so before the
    // switch lets an Exit or Enter behaviour set the same trigger again without losing it.
    for (const anim_detail::Condition& condition : chosen->conditions) {
      if (definition.parameters[condition.parameter].type == Type::Trigger) _values[condition.parameter].b = false;
    }
    // Turns passes back into seconds. With 0.5 s to play at rate 2, going from 0.5 to an exit at
    // 0.9 costs 0.4 / 2 = 0.2 s and leaves 0.3 s for the next state.
    seconds -= rate > 0.0 ? (end - t0) / rate : 0.0;
    // On false a behaviour has already moved the layer elsewhere, and the rest of this layer's
    // step is given up.
    if (!SwitchState(layerIndex, chosen->destination, 0.0)) return;
    if (!(seconds > 0.0)) break;
  }
  LayerState& current = _layers[layerIndex];
  // Out of hops, a transition may still be due: look again next step.
  current.nextPoint = hop == kMaxTransitionsPerStep ? -std::numeric_limits<double>::infinity() : NextPoint(layerIndex);
  if (current.updates) Notify(layerIndex, Callback::Update);
}

// All conditions must hold; an empty list holds at once.
bool Animator::ConditionsHold(const Transition& transition) const {
  for (const anim_detail::Condition& condition : transition.conditions) {
    const Value& value = _values[condition.parameter];
    bool isInt = _definition->parameters[condition.parameter].type == Type::Int;
    // A double holds any 32-bit int exactly, so large integer values compare without rounding.
    double number = isInt ? static_cast<double>(value.i) : static_cast<double>(value.f);
    bool holds = false;
    switch (condition.mode) {
      case AnimatorConditionMode::If:
        holds = value.b;
        break;
      case AnimatorConditionMode::IfNot:
        holds = !value.b;
        break;
      case AnimatorConditionMode::Greater:
        holds = number > condition.threshold;
        break;
      case AnimatorConditionMode::Less:
        holds = number < condition.threshold;
        break;
      case AnimatorConditionMode::Equals:
        holds = number == static_cast<double>(condition.threshold);
        break;
    }
    if (!holds) return false;
  }
  return true;
}

// Raises the events in (from, to], or [from, to] right after entry, in order of time. Looping from
// 0.8 to 2.1 with events at 0 and 0.5, it raises the points 1, 1.5 and 2. Returns false as soon as
// a receiver has put the layer into another state, and the caller must then leave the layer alone.
bool Animator::FireEvents(int layerIndex, const AnimationClip* clip, bool loop, double from, double to,
                          bool closedStart) {
  if (clip == nullptr || clip->events().empty()) return true;
  unsigned generation = _layers[layerIndex].generation;
  auto reached = [&](double point) { return (closedStart ? point >= from : point > from) && point <= to; };
  double firstPass = 0.0;
  double lastPass = 0.0;
  if (loop) {
    // Pass k raises its event at e at k + e; an event at 1 of pass k - 1 shares that point.
    firstPass = std::max(0.0, std::floor(from) - 1.0);
    lastPass = std::floor(to);
    if (lastPass - firstPass > kMaxPassesPerStep) {
      ReportOnce('p', "", "Animator: one step spans more than 1000 passes of a clip; the earlier ones raise no events");
      // A jump from 0 to 5000 thus raises the events of passes 4000 to 5000.
      firstPass = lastPass - kMaxPassesPerStep;
    }
  }
  for (double pass = firstPass; pass <= lastPass; pass += 1.0) {
    for (const AnimationEvent& event : clip->events()) {
      double point = pass + event.time;
      if (!reached(point)) continue;
      // A receiver that reads the state's time sees where the clip is.
      _layers[layerIndex].time = point;
      Fire(event);
      // Checked after each event, because the remaining events belong to a state that may just
      // have been left.
      if (_definition == nullptr || _layers[layerIndex].generation != generation) return false;
    }
  }
  return true;
}

void Animator::Fire(const AnimationEvent& event) {
  GameObject* go = gameObject();
  if (go == nullptr) return;
  bool answered = false;
  {
    Depth depth(_callbackDepth);
    // By index: a receiver may add components.
    for (std::size_t i = 0; i < go->components().size(); ++i) {
      Component* component = go->components()[i].get();
      // A component whose object is gone can still stand in the list; it is passed over.
      if (component->handle()->object == nullptr) continue;
      // A cast across to a sibling base: receivers implement the interface beside Component, so a
      // static cast can't find it.
      if (auto* receiver = dynamic_cast<AnimationEventReceiver*>(component)) {
        // The |= doesn't short-circuit, so the receivers after the first one to answer are called
        // too.
        answered |= receiver->animationEvents().Invoke(*receiver, event);
      }
    }
  }
  if (!answered) {
    ReportOnce(
        'e', event.functionName,
        Format("Animator: the animation event \"{0}\" has no receiver on \"{1}\"", event.functionName, go->name()));
  }
}

// Leaves the current state and enters another, or restarts the same one. Returns whether the layer
// is still in the state entered here: a behaviour may call Play from Exit or Enter, and the
// innermost call wins.
bool Animator::SwitchState(int layerIndex, int state, double time) {
  // Raised before Exit is sent, so that loops running for the old state stop and a Play made
  // during Exit shows up in the check below.
  unsigned generation = ++_layers[layerIndex].generation;
  Notify(layerIndex, Callback::Exit);
  if (_definition == nullptr || _layers[layerIndex].generation != generation) return false;
  LayerState& current = _layers[layerIndex];
  Enter(current, state, time);
  _changed = true;
  generation = current.generation;
  Notify(layerIndex, Callback::Enter);
  return _definition != nullptr && _layers[layerIndex].generation == generation;
}

// Calls the behaviours of the layer's current state. They share one snapshot of the state's info,
// taken before the first call.
void Animator::Notify(int layerIndex, Callback callback) {
  auto& behaviours = _behaviours[_layers[layerIndex].state];
  if (behaviours.empty()) return;
  Depth depth(_callbackDepth);
  AnimatorStateInfo info = InfoOf(layerIndex);
  unsigned generation = _layers[layerIndex].generation;
  for (const auto& behaviour : behaviours) {
    // One of them played another state: the rest would hear of a state already left.
    if (_layers[layerIndex].generation != generation) return;
    switch (callback) {
      case Callback::Enter:
        behaviour->OnStateEnter(*this, info, layerIndex);
        break;
      case Callback::Update:
        behaviour->OnStateUpdate(*this, info, layerIndex);
        break;
      case Callback::Exit:
        behaviour->OnStateExit(*this, info, layerIndex);
        break;
    }
  }
}

// --- states and layers -------------------------------------------------------------------------

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  if (_definition == nullptr) {
    ReportOnce('c', "", "Animator: Play without a controller");
    return;
  }
  // The depth grows by one with each nested callback, so a behaviour that keeps playing states
  // from OnStateEnter ends here with an error instead of overflowing the stack.
  if (_callbackDepth > kMaxCallbackDepth) {
    Debug::LogError(Format("Animator: Play(\"{0}\") from behaviours and events nested too deep; refused", stateName),
                    gameObject());
    return;
  }
  if (layer < -1 || layer >= layerCount()) {
    Debug::LogWarning(Format("Animator: Play(\"{0}\") on layer {1}, which does not exist", stateName, layer),
                      gameObject());
    return;
  }
  int hash = AnimatorStringToHash(stateName);
  int found = -1;
  int foundLayer = -1;
  // Layer -1 searches from layer 0 upwards and takes the first match; any other value searches
  // that layer alone.
  for (int l = layer < 0 ? 0 : layer; l < (layer < 0 ? layerCount() : layer + 1) && found < 0; ++l) {
    const anim_detail::Layer& candidate = _definition->layers[l];
    for (int s = candidate.firstState; s < candidate.firstState + candidate.stateCount; ++s) {
      const anim_detail::State& state = _definition->states[s];
      // A short name is compared after its hash, which rules out collisions; a full path is
      // matched by hash alone.
      if ((state.nameHash == hash && state.name == stateName) || state.fullPathHash == hash) {
        found = s;
        foundLayer = l;
        break;
      }
    }
  }
  if (found < 0) {
    Debug::LogWarning(Format("Animator: Play(\"{0}\"): no such state", stateName), gameObject());
    return;
  }
  bool keep = normalizedTime == kKeepTime;
  // Without an explicit time, playing the state that is already current changes nothing. With one,
  // even the current state restarts at that time.
  if (keep && _layers[foundLayer].state == found) return;
  // Negative and non-finite times start the state at 0.
  double time = keep || !std::isfinite(normalizedTime) ? 0.0 : std::max(0.0, static_cast<double>(normalizedTime));
  SwitchState(foundLayer, found, time);
}

// Callers must have checked the layer and the definition.
AnimatorStateInfo Animator::InfoOf(int layerIndex) const {
  AnimatorStateInfo info;
  const LayerState& current = _layers[layerIndex];
  const anim_detail::State& state = _definition->states[current.state];
  const AnimationClip* clip = state.clip >= 0 ? _clips[state.clip].get() : nullptr;
  info.valid = true;
  info.shortNameHash = state.nameHash;
  info.fullPathHash = state.fullPathHash;
  // Not wrapped to one pass: 2.25 in a looping state is a quarter into its third pass.
  info.normalizedTime = static_cast<float>(current.time);
  info.length = clip != nullptr ? clip->length() : 1.f;
  // The state's own speed, without the animator's.
  info.speed = state.speed;
  info.loop = clip != nullptr && clip->isLooping();
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (_definition == nullptr || layer < 0 || layer >= layerCount()) return {};
  return InfoOf(layer);
}

std::string_view Animator::GetCurrentStateName(int layer) const {
  if (_definition == nullptr || layer < 0 || layer >= layerCount()) return {};
  // The view points into the definition's text; a caller that keeps the name past a controller
  // change needs its own copy.
  return _definition->states[_layers[layer].state].name;
}

int Animator::GetLayerIndex(std::string_view layerName) const {
  // Relies on layerCount() being 0 without a controller, since _definition isn't tested here.
  for (int l = 0; l < layerCount(); ++l) {
    if (_definition->layers[l].name == layerName) return l;
  }
  return -1;
}

std::string_view Animator::GetLayerName(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  return _definition->layers[layer].name;
}

float Animator::GetLayerWeight(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0.f;
  return _layers[layer].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  // std::clamp would let a NaN through, so it is turned away first.
  if (layer < 0 || layer >= layerCount() || std::isnan(weight)) return;
  // Stepping doesn't look at the weight: a layer at 0 still changes state and raises events.
  _layers[layer].weight = std::clamp(weight, 0.f, 1.f);
}

// --- parameters --------------------------------------------------------------------------------

const Animator::Value* Animator::FindValue(std::string_view name, Type type, bool orTrigger) const {
  if (_definition != nullptr) {
    // The hash is a quick filter; the name comparison decides.
    int hash = AnimatorStringToHash(name);
    const auto& parameters = _definition->parameters;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
      if (parameters[p].nameHash != hash || parameters[p].name != name) continue;
      // Triggers share the bool slot, so orTrigger lets GetBool read one. Any other mismatch of
      // type is reported and gives null.
      if (parameters[p].type == type || (orTrigger && parameters[p].type == Type::Trigger)) return &_values[p];
      ReportOnce('t', name,
                 Format("Animator: the parameter \"{0}\" is a {1}, not a {2}", name, TypeName(parameters[p].type),
                        TypeName(type)));
      return nullptr;
    }
  }
  ReportOnce('n', name, Format("Animator: no parameter \"{0}\"", name));
  return nullptr;
}

Animator::Value* Animator::FindValue(std::string_view name, Type type, bool orTrigger) {
  return const_cast<Value*>(std::as_const(*this).FindValue(name, type, orTrigger));
}

// Conditions read only parameters: a step looks at its transitions again after a change. A value
// set to what it holds changes no condition (units set their gait every frame).
template <class T>
void Animator::Assign(T& slot, T value) {
  if (slot == value) return;
  slot = value;
  _changed = true;
}

// Warns once per kind and name, since callers may ask every frame. Install empties the list, so a
// new controller gets its own warnings.
void Animator::ReportOnce(char kind, std::string_view name, std::string_view message) const {
  for (const auto& [k, n] : _reported) {
    if (k == kind && n == name) return;
  }
  _reported.emplace_back(kind, std::string(name));
  Debug::LogWarning(message, gameObject());
}

void Animator::SetFloat(std::string_view name, float value) { SetFloatOf(FindValue(name, Type::Float), value); }

void Animator::SetFloat(std::string_view name, float target, float dampTime, float deltaTime) {
  SetFloatOf(FindValue(name, Type::Float), target, dampTime, deltaTime);
}

void Animator::SetFloatOf(Value* v, float value) {
  if (v == nullptr) return;
  Assign(v->f, value);
  // A direct set also stops the spring, or the next damped call would carry on with the old
  // velocity.
  v->velocity = 0.f;
}

void Animator::SetFloatOf(Value* v, float target, float dampTime, float deltaTime) {
  // No time passed, or a NaN, leaves the value as it is.
  if (v == nullptr || !(deltaTime > 0.f)) return;
  if (!(dampTime > 0.f)) {
    Assign(v->f, target);
    v->velocity = 0.f;
    return;
  }
  // Critically damped spring, in the closed form games use for smoothing (SmoothDamp).
  float omega = 2.f / std::max(dampTime, 1e-4f);
  // Worked example: from 0 at rest to target 1 with dampTime 0.2 and deltaTime 0.1, omega is 10, x
  // is 1 and decay is 1 / 2.715 = 0.368. change and temp are both -1, so the result is 1 - 2 *
  // 0.368 = 0.263.
  float x = omega * deltaTime;
  // Approximates exp(-x): 0.368 at x = 1.
  float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = v->f - target;
  float temp = (v->velocity + omega * change) * deltaTime;
  v->velocity = (v->velocity - omega * temp) * decay;
  float result = target + (change + temp) * decay;
  // Never past the target.
  if ((target - v->f > 0.f) == (result > target)) {
    // Falling from 5 to 3, a result of 2.9 makes both sides of the test false, hence equal, and
    // the value stops at 3.
    result = target;
    v->velocity = 0.f;
  }
  if (!std::isfinite(result)) {
    // An overflow or NaN would otherwise stay in the velocity and spoil later calls.
    result = target;
    v->velocity = 0.f;
  }
  Assign(v->f, result);
}

float Animator::GetFloat(std::string_view name) const {
  const Value* v = FindValue(name, Type::Float);
  return v != nullptr ? v->f : 0.f;
}

void Animator::SetInteger(std::string_view name, int value) {
  if (Value* v = FindValue(name, Type::Int)) Assign(v->i, value);
}

int Animator::GetInteger(std::string_view name) const {
  const Value* v = FindValue(name, Type::Int);
  return v != nullptr ? v->i : 0;
}

void Animator::SetBool(std::string_view name, bool value) {
  if (Value* v = FindValue(name, Type::Bool)) Assign(v->b, value);
}

bool Animator::GetBool(std::string_view name) const {
  const Value* v = FindValue(name, Type::Bool, true);
  return v != nullptr && v->b;
}

void Animator::SetTrigger(std::string_view name) {
  // Stays set until a transition that tests it is taken or ResetTrigger clears it; setting it
  // twice before that counts once.
  if (Value* v = FindValue(name, Type::Trigger)) Assign(v->b, true);
}

void Animator::ResetTrigger(std::string_view name) {
  if (Value* v = FindValue(name, Type::Trigger)) Assign(v->b, false);
}

// Turns a name into a position in _values for the indexed accessors, or -1 when the name or type
// doesn't match. The position holds until another controller is installed.
int Animator::ParameterIndex(std::string_view name, Type type) const {
  const Value* v = FindValue(name, type);
  return v != nullptr ? static_cast<int>(v - _values.data()) : -1;
}

// ValueAt receives no type, so the index must come from a lookup of the same type; null from it
// means nothing is written.
void Animator::SetFloatAt(int index, float value) { SetFloatOf(ValueAt(index), value); }

void Animator::SetFloatAt(int index, float value, float dampTime, float deltaTime) {
  SetFloatOf(ValueAt(index), value, dampTime, deltaTime);
}

void Animator::SetIntegerAt(int index, int value) {
  if (Value* v = ValueAt(index)) Assign(v->i, value);
}

void Animator::SetBoolAt(int index, bool value) {
  // Works for a trigger's index as well, because triggers live in b.
  if (Value* v = ValueAt(index)) Assign(v->b, value);
}

float Animator::GetFloatAt(int index) const {
  const Value* v = ValueAt(index);
  return v != nullptr ? v->f : 0.f;
}

int Animator::GetIntegerAt(int index) const {
  const Value* v = ValueAt(index);
  return v != nullptr ? v->i : 0;
}

bool Animator::GetBoolAt(int index) const {
  const Value* v = ValueAt(index);
  return v != nullptr && v->b;
}

}  // namespace engine
