#pragma once
// The accessor of a service known by its abstract base (the player data store, the window
// manager): the live instance, else one in the loaded scenes, else one made from the object
// template at a resource path, else the fallback implementation on a new object, with a
// warning. The engine's Singleton can't serve these: it makes the class it is asked for.
//
//   return AbstractSingleton<PlayerDataController>::Get<EmptyPlayerDataConroller>("Managers/PlayerDataController");

#include <string>
#include <string_view>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/TypeName.h"

template <class Base>
class AbstractSingleton {
 public:
  struct Options {
    bool persistentFallback = false;       // keep a fallback instance across scene loads
    void (*onAcquired)(Base&) = nullptr;   // after an instance was found or made
  };

  template <class Fallback>
  static Base* Get(std::string_view templatePath, const Options& options = {}) {
    if (Base* live = Cached().get()) return live;
    Base* instance = engine::FindObjectOfType<Base>();
    if (instance == nullptr) instance = FromTemplate(templatePath);
    if (instance == nullptr) {
      std::string name = engine::TypeName<Fallback>();
      engine::Debug::LogWarning(engine::Format("No template {0} for {1}: {2} stands in", templatePath,
                                               engine::TypeName<Base>(), name));
      instance = engine::GameObject::Create("[" + name + "]")->template AddComponent<Fallback>();
      if (options.persistentFallback) engine::DontDestroyOnLoad(instance->gameObject());
    }
    Cached() = engine::Ref<Base>(instance);
    if (options.onAcquired != nullptr) options.onAcquired(*instance);
    return instance;
  }

 private:
  static engine::Ref<Base>& Cached() {
    static engine::Ref<Base> instance;
    return instance;
  }

  static Base* FromTemplate(std::string_view path) {
    auto* tmpl = engine::Resources::Load<engine::GameObject>(path);
    if (tmpl == nullptr) return nullptr;
    engine::GameObject* made = engine::Instantiate(tmpl);
    if (Base* found = made->GetComponentInChildren<Base>(true)) return found;
    engine::Debug::LogError(engine::Format("Template {0} has no {1} component", path, engine::TypeName<Base>()), made);
    engine::DestroyImmediate(made);
    return nullptr;
  }
};
