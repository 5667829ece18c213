#pragma once
// The one way a service class reaches its instance: the live one if known, else the one in the
// loaded scenes, else a new one made from the template "Managers/<name>" (when asked for) or on a
// new object named "[ClassName]".
//
//   static UnitsPool* Instanse() { return engine::Singleton<UnitsPool>::Get(); }

#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"

namespace engine {

template <class T>
struct SingletonOptions {
  std::string objectName;      // defaults to "[ClassName]"
  bool fromTemplate = false;   // make it from the template "Managers/<ClassName>" when there is one
  bool persistent = false;     // keep it across scene loads
  void (*onCreated)(T&) = nullptr;   // after a new instance was made
  void (*onAcquired)(T&) = nullptr;  // after an instance was found or made
};

template <class T>
class Singleton {
 public:
  static T* Get(const SingletonOptions<T>& options = {}) {
    if (T* live = Cached().get()) return live;
    T* instance = FindObjectOfType<T>();
    bool created = false;
    if (instance == nullptr) {
      instance = Create(options);
      created = instance != nullptr;
    }
    if (instance == nullptr) return nullptr;
    Cached() = Ref<T>(instance);
    if (options.persistent) DontDestroyOnLoad(instance->transform()->root()->gameObject());
    if (created && options.onCreated != nullptr) options.onCreated(*instance);
    if (options.onAcquired != nullptr) options.onAcquired(*instance);
    return instance;
  }

  // The instance if one is known and alive, without looking for or making one.
  static T* Peek() { return Cached().get(); }

 private:
  static Ref<T>& Cached() {
    static Ref<T> instance;
    return instance;
  }

  static T* Create(const SingletonOptions<T>& options) {
    std::string name = TypeName<T>();
    if (options.fromTemplate) {
      if (auto* tmpl = Resources::Load<GameObject>("Managers/" + name)) {
        GameObject* made = Instantiate(tmpl);
        if (T* found = made->GetComponentInChildren<T>(true)) return found;
        Debug::LogError(Format("Template Managers/{0} has no {0} component", name), made);
        DestroyImmediate(made);
      }
    }
    GameObject* go = GameObject::Create(options.objectName.empty() ? "[" + name + "]" : options.objectName);
    return go->AddComponent<T>();
  }
};

}  // namespace engine
