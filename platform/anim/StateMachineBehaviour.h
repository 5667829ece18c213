#pragma once
// Code attached to animator states. A controller document names behaviour classes in a state's
// "behaviours" list; each animator that runs the controller makes its own instance of each when
// the controller is installed (Animator::GetBehaviours finds them).
//
//   class JumpSMB : public engine::StateMachineBehaviour { ... };
//   engine::StateMachineBehaviour::Register<JumpSMB>("JumpSMB");  // once, before loading
//
// On a transition the state left hears OnStateExit before the state entered hears OnStateEnter.
// OnStateUpdate follows each step the animator takes while in the state. A behaviour that plays
// another state from one of these cuts the notice short: the state's later behaviours don't
// hear of a state already left.
// Behaviours never swap the animator's controller (refused, logged).

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Animator;
struct AnimatorStateInfo;

class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;

  virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}
  virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}
  virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}

  using Factory = std::unique_ptr<StateMachineBehaviour> (*)();

  // Makes `name` in a controller document stand for T. A later registration replaces it.
  template <class T>
  requires std::is_base_of_v<StateMachineBehaviour, T> && std::is_default_constructible_v<T>
  static void Register(std::string name) {
    RegisterFactory(std::move(name), [] { return std::unique_ptr<StateMachineBehaviour>(std::make_unique<T>()); });
  }
  static void RegisterFactory(std::string name, Factory factory);
  // A new behaviour of the class registered as `name`; null when none is.
  static std::unique_ptr<StateMachineBehaviour> Create(std::string_view name);
};

}  // namespace engine
