#pragma once
// The one way a service class reaches its instance: the live one if known, else the one in the
// loaded scenes, else a new one made from its template (when asked for) or on a new object named
// "[ClassName]".
//
//   static UnitsPool* Instanse() { return engine::Singleton<UnitsPool>::Get(); }
//
// A component that only a scene places (never made by code) is found or null:
//   return engine::Singleton<MapsConfig>::Get({.findOnly = true});
//
// A service known by its abstract base names the implementation that stands in when neither a
// scene instance nor a template exists:
//   return engine::Singleton<PlayerDataController>::Get<EmptyPlayerDataConroller>(
//       {.fromTemplate = true, .persistent = true, .reportWhenMade = true});
//
// A service that lives for the run however it was obtained, placed by a scene or made:
//   return engine::Singleton<Localization>::Get({.persistent = true, .persistentWhenFound = true});

#include <string>
#include <type_traits>

#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"

namespace engine {

template <class T>
struct SingletonOptions {
  std::string objectName;            // defaults to "[ClassName]" of the class made
  bool fromTemplate = false;         // make it from its template when there is one
  std::string templatePath;          // defaults to "Managers/<ClassName>"
  bool persistent = false;           // keep an instance it makes across scene loads (a placed one stays its scene's)
  bool persistentWhenFound = false;  // keep an instance it finds (placed) across scene loads, with its root
  // A made instance stands in for a missing template: say so (an information line: a build
  // without that subsystem runs on its stand-in as a matter of course).
  bool reportWhenMade = false;
  bool findOnly = false;             // never make one: null while the loaded scenes hold none
  void (*onCreated)(T&) = nullptr;   // after a new instance was made
  void (*onAcquired)(T&) = nullptr;  // after an instance was found or made
};

template <class T>
class Singleton {
 public:
  template <class Made = T>
  requires std::is_base_of_v<T, Made>
  static T* Get(const SingletonOptions<T>& options = {}) {
    if (T* live = Cached().get()) return live;
    T* instance = FindObjectOfType<T>();
    bool created = false;
    if constexpr (!std::is_abstract_v<Made>) {  // an abstract service is only ever found
      if (instance == nullptr && !options.findOnly) {
        instance = Create<Made>(options);
        created = instance != nullptr;
      }
    }
    if (instance == nullptr) return nullptr;
    Cached() = Ref<T>(instance);
    if (created ? options.persistent : options.persistentWhenFound) {
      DontDestroyOnLoad(instance->transform()->root()->gameObject());
    }
    if (created && options.onCreated != nullptr) options.onCreated(*instance);
    if (options.onAcquired != nullptr) options.onAcquired(*instance);
    return instance;
  }

  // The instance if one is known and alive, without looking for or making one.
  static T* Peek() { return Cached().get(); }

 private:
  static Ref<T>& Cached() {
    // Never destroyed: object templates live in static storage and may still ask for their
    // service when they go at the process's exit, after this function's statics would be gone.
    static Ref<T>* instance = new Ref<T>();
    return *instance;
  }

  template <class Made>
  static T* Create(const SingletonOptions<T>& options) {
    std::string path = options.templatePath.empty() ? "Managers/" + TypeName<T>() : options.templatePath;
    if (options.fromTemplate) {
      if (auto* tmpl = Resources::Load<GameObject>(path)) {
        GameObject* made = Instantiate(tmpl);
        if (T* found = made->GetComponentInChildren<T>(true)) return found;
        Debug::LogError(Format("Template {0} has no {1} component", path, TypeName<T>()), made);
        DestroyImmediate(made);
      }
    }
    std::string name = TypeName<Made>();
    if (options.reportWhenMade) Debug::Log(Format("No template {0} for {1}: {2} stands in", path, TypeName<T>(), name));
    GameObject* go = GameObject::Create(options.objectName.empty() ? "[" + name + "]" : options.objectName);
    return go->template AddComponent<Made>();
  }
};

// For a component that scenes place and that lives for the run: the first one to call becomes
// `instance` and is kept across scene loads; a later one destroys its own object. True for the
// instance.
//   void MediaManager::Awake() { if (!engine::ClaimForTheRun(_instance, *this)) return; ... }
template <class T>
bool ClaimForTheRun(Ref<T>& instance, T& self) {
  if (instance && instance.get() != &self) {
    Destroy(self.gameObject());
    return false;
  }
  instance = Ref<T>(&self);
  DontDestroyOnLoad(self.gameObject());
  return true;
}

}  // namespace engine
