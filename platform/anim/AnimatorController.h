#pragma once
// Animator controllers: the state machines an Animator runs, as data assets. A controller file
// ("<name>.controller" under Resources) is JSON:
//
//   {
//     "parameters": [ {"name": "NeedInsert", "type": "int", "default": 0},
//                     {"name": "StopReload", "type": "bool"},
//                     {"name": "Shoot", "type": "trigger"},
//                     {"name": "velocity", "type": "float", "default": 0} ],
//     "clips": [ {"name": "reload", "length": 1.2, "loop": false,
//                 "events": [ {"time": 0.5, "function": "CompleteInsert", "int": 1} ]} ],
//     "layers": [ {
//       "name": "Base Layer", "weight": 1, "defaultState": "Idle",
//       "states": [
//         {"name": "Idle", "clip": "idle", "speed": 1, "behaviours": ["ReloadWatch"],
//          "transitions": [ {"to": "Reload", "conditions": [
//                              {"parameter": "NeedInsert", "mode": "greater", "value": 0}]} ]},
//         {"name": "Reload", "clip": "reload",
//          "transitions": [ {"to": "Idle", "exitTime": 1} ]} ],
//       "anyState": [ {"to": "Fire", "canTransitionToSelf": true,
//                      "conditions": [ {"parameter": "Shoot", "mode": "if"} ]} ]
//     } ]
//   }
//
// Parameter types: "float", "int", "bool", "trigger". Condition modes: "if" and "ifNot" (bool;
// a trigger takes "if"), "greater", "less", "equals" (int and float, against "value").
// A state without "clip" lasts 1 s and does not loop. "speed" (>= 0) scales its playback.
// A transition fires when all its conditions hold and, with "exitTime" (normalised: 1 is the end
// of the first pass), once the state reaches it: on a looping state an exit time below 1 comes
// round on every pass. A transition with neither exit time nor conditions is ignored. An
// any-state transition may lead to the state already playing (restarting it) unless it says
// "canTransitionToSelf": false.
// "behaviours" names StateMachineBehaviour classes registered under those names.
//
// Bad input never stops the load of what is sound: a parameter, clip, event, state, transition
// or layer that is malformed (or names what the document lacks) is left out with a warning
// naming the document; a document that is no JSON object, nests too deep, or keeps no layer with
// a state is no controller (an error line, and null).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/core/Object.h"

namespace engine {

// The animator's name hash ("Base Layer.Reload" and "Reload" each have their own).
int AnimatorStringToHash(std::string_view name);

enum class AnimatorControllerParameterType : std::uint8_t { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode : std::uint8_t { If, IfNot, Greater, Less, Equals };

struct AnimatorControllerParameter {
  std::string name;
  int nameHash = 0;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0.f;
  int defaultInt = 0;
  bool defaultBool = false;
};

namespace anim_detail {

struct Condition {
  int parameter = 0;  // index in ControllerDefinition::parameters
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.f;
};

struct Transition {
  int destination = 0;  // index in ControllerDefinition::states
  bool hasExitTime = false;
  double exitTime = 0.0;
  bool canTransitionToSelf = true;  // any-state transitions only
  std::vector<Condition> conditions;
};

struct State {
  std::string name;
  int nameHash = 0;
  int fullPathHash = 0;
  int layer = 0;
  int clip = -1;  // index in ControllerDefinition::clips, -1 for none
  float speed = 1.f;
  std::vector<std::string> behaviours;
  std::vector<Transition> transitions;
};

struct Layer {
  std::string name;
  float weight = 1.f;
  int firstState = 0;  // the layer's states are states[firstState, firstState + stateCount)
  int stateCount = 0;
  int defaultState = 0;  // index in ControllerDefinition::states
  std::vector<Transition> anyState;
};

// What a controller document says, checked; shared by every animator that runs it.
struct ControllerDefinition {
  std::vector<AnimatorControllerParameter> parameters;
  std::vector<std::shared_ptr<const AnimationClip>> clips;
  std::vector<State> states;
  std::vector<Layer> layers;

  int FindClip(std::string_view name) const;
};

}  // namespace anim_detail

// What an Animator can run: a controller, or a controller with some of its clips replaced.
class RuntimeAnimatorController : public Object {
 public:
  using Object::Object;
  virtual std::shared_ptr<const anim_detail::ControllerDefinition> definition() const = 0;
  // The clip played in place of each clip of the definition, in its order.
  virtual const std::vector<std::shared_ptr<const AnimationClip>>& animationClips() const = 0;
};

class AnimatorController final : public RuntimeAnimatorController {
 public:
  // Over a definition as FromJson makes it (every index in range); code that builds one
  // itself keeps to that.
  explicit AnimatorController(std::shared_ptr<const anim_detail::ControllerDefinition> definition,
                              std::string name = {});

  // The controller a document describes; null (with an error line naming `documentName`) when
  // it describes none. Parts left out are logged as warnings.
  static std::shared_ptr<AnimatorController> FromJson(std::string_view text, std::string_view documentName);
  // Lets Resources load ".controller" files.
  static void RegisterFileLoader();

  std::shared_ptr<const anim_detail::ControllerDefinition> definition() const override { return _definition; }
  const std::vector<std::shared_ptr<const AnimationClip>>& animationClips() const override {
    return _definition->clips;
  }
  const std::vector<AnimatorControllerParameter>& parameters() const { return _definition->parameters; }

 private:
  std::shared_ptr<const anim_detail::ControllerDefinition> _definition;
};

// A controller whose clips are replaced by name: every state that plays the original clip plays
// the replacement instead, with the replacement's length, looping and events. An animator takes
// the clips it plays when the controller is installed, so install after changing the overrides.
class AnimatorOverrideController final : public RuntimeAnimatorController {
 public:
  // Over `controller`'s clips (its overrides included, when it is itself an override); with null,
  // a controller of nothing that an animator can't run.
  explicit AnimatorOverrideController(const RuntimeAnimatorController* controller, std::string name = {});

  // Plays `clip` wherever the controller plays its clip named `originalClipName`; null puts the
  // original back. False, logged, when the controller has no clip of that name or `clip` can't
  // play (nothing changes then).
  bool Set(std::string_view originalClipName, std::shared_ptr<const AnimationClip> clip);
  // Set for each pair, in order.
  void ApplyOverrides(const std::vector<std::pair<std::string, std::shared_ptr<const AnimationClip>>>& overrides);
  // The clip played for the original clip of that name; null when the controller has none.
  const AnimationClip* Get(std::string_view originalClipName) const;

  std::shared_ptr<const anim_detail::ControllerDefinition> definition() const override { return _definition; }
  const std::vector<std::shared_ptr<const AnimationClip>>& animationClips() const override { return _clips; }

 private:
  std::shared_ptr<const anim_detail::ControllerDefinition> _definition;
  std::vector<std::shared_ptr<const AnimationClip>> _base;  // the controller's own clips
  std::vector<std::shared_ptr<const AnimationClip>> _clips;
};

}  // namespace engine
