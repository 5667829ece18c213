#pragma once
// Internal: how objects and components wake, enable, disable, change scene, are cloned and are
// destroyed, which objects, scenes and the frame loop share. Not for game code.

#include <string>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

namespace engine {
class Component;
class GameObject;
class ObjectRemap;
class Scene;
class Transform;
template <class T>
class Ref;
namespace detail {

struct Lifecycle {
  static bool IsLive(const GameObject& go);
  // Runs Awake and OnEnable for the subtree's objects that are now active in the hierarchy.
  static void Wake(GameObject& go);
  static void Enable(Component& c);
  static void Disable(Component& c);
  static void SetActive(GameObject& go, bool active);
  // Recomputes active-in-hierarchy below a change; objects that went inactive lose their
  // enabled callbacks and routines, those that went active wake.
  static void Refresh(GameObject& go);
  static void DestroyNow(GameObject& go);
  static void DestroyNow(Component& c);
  static void SetScene(GameObject& go, Scene* scene);
  static GameObject* NewTemplate(std::string name);
  // `wanted`, a component of the original tree, comes back as its copy in `copyOfWanted`.
  static GameObject* Instantiate(const GameObject* original, Transform* parent, const Vector3* position,
                                 const Quaternion* rotation, bool worldSpace, const Component* wanted = nullptr,
                                 Ref<Component>* copyOfWanted = nullptr);
  // Clones the component's object and returns the clone's copy of that component; null (logged,
  // nothing cloned) when the component itself can't be copied.
  static Component* Instantiate(const Component& original, Transform* parent, const Vector3* position,
                                const Quaternion* rotation);
  static GameObject* CloneTree(const GameObject& original, Scene* scene, bool asTemplate, ObjectRemap& remap,
                               std::vector<std::pair<const Component*, Component*>>& pairs);
};

}  // namespace detail
}  // namespace engine
