/*
 * Takes game objects and their components through cloning, waking, enabling, disabling and
 * destruction. Instantiate builds a complete copy with CloneTree, remaps its references, attaches
 * and places it, and only then calls Refresh. Refresh recomputes _activeInHierarchy for a subtree,
 * disables components of objects that went inactive and calls Wake when something became active.
 * Wake, Enable, Disable and DestroyNow share the _awoken, _enabledCalled and _destroyed flags,
 * which change before the matching callback runs, so that a callback that calls back in here finds
 * them up to date.
 */
#include "platform/core/detail/Lifecycle.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/detail/World.h"

namespace engine::detail {

namespace {

// Templates belong to no engine: they are data that lives for the process.
std::vector<std::unique_ptr<GameObject>>& TemplateStore() {
  static std::vector<std::unique_ptr<GameObject>> store;
  return store;
}

// Visits a parent before its children. The child list is read after the visit, so children that
// the visit adds to go are walked too, while a child destroyed by an earlier sibling's callbacks
// reads as null and is skipped.
template <class Visit>
void PreOrder(GameObject& go, Visit&& visit) {
  visit(go);
  // Children may be added or removed by callbacks; walk a snapshot by handle.
  std::vector<Ref<GameObject>> children;
  for (Transform* child : go.transform()->children()) children.emplace_back(child->gameObject());
  for (auto& child : children) {
    if (GameObject* c = child.get()) PreOrder(*c, visit);
  }
}

}  // namespace

// The gate for Awake and OnEnable. Templates never pass it, and objects of a scene with _building
// set don't pass either, so Wake does nothing for them until that flag is clear.
bool Lifecycle::IsLive(const GameObject& go) {
  return !go._isTemplate && go._scene != nullptr && !go._scene->_building && go._activeInHierarchy && !go._destroyed;
}

// The flag goes up before OnEnable so that a Disable made inside the callback gets past its own
// guard and clears it again; the check after the callback relies on that.
void Lifecycle::Enable(Component& c) {
  c._enabledCalled = true;
  c.OnEnable();
  if (!c._enabledCalled || c._destroyed) return;  // OnEnable disabled or destroyed it
  World& world = World::Current();
  // A component that has not started yet goes to the start queue instead of the lists; one that
  // has started rejoins the lists directly.
  if (c._started) {
    world.AddToLists(c);
  } else if (!c._inStartQueue) {
    // Keeps a component that is disabled and enabled again before it starts from being queued
    // twice.
    c._inStartQueue = true;
    world.startQueue.push_back(&c);
  }
}

void Lifecycle::Disable(Component& c) {
  if (!c._enabledCalled) return;
  // Cleared before OnDisable, so a nested Disable of the same component returns at the guard and
  // the callback runs once.
  c._enabledCalled = false;
  World::Current().RemoveFromLists(c);
  c.OnDisable();
}

// Each component gets its Awake and OnEnable before the next one in the list gets its Awake. The
// flags make a second Wake over the same subtree harmless: components already awake and enabled
// are passed over.
void Lifecycle::Wake(GameObject& root) {
  PreOrder(root, [](GameObject& go) {
    if (!IsLive(go)) return;
    // A callback may destroy the object, so the handle is tested before IsLive reads go.
    Ref<GameObject> alive(&go);
    // Components may be added by Awake; index so that those are woken too.
    for (std::size_t i = 0; i < go._components.size(); ++i) {
      Component* c = go._components[i].get();
      if (c->_destroyed) continue;
      if (!c->_awoken) {
        c->_awoken = true;
        c->Awake();
        // Awake may also have deactivated the object. Its remaining components then stay asleep
        // until a later Wake finds the object live.
        if (!alive || !IsLive(go)) return;
      }
      if (c->_enabled && !c->_enabledCalled && !c->_destroyed) {
        Enable(*c);
        if (!alive || !IsLive(go)) return;
      }
    }
  });
}

// Callbacks run only for changes: an object that was inactive and stays so gets none, even if its
// own _activeSelf differs.
void Lifecycle::Refresh(GameObject& root) {
  // First recompute the flags of the whole subtree, then run callbacks, so callbacks see a
  // consistent hierarchy.
  std::vector<Ref<GameObject>> wentInactive;
  bool anyActivated = false;
  auto recompute = [&](auto&& self, GameObject& go, bool parentActive) -> void {
    bool active = parentActive && go._activeSelf && !go._isTemplate && go._scene != nullptr && !go._destroyed;
    if (go._activeInHierarchy && !active) wentInactive.emplace_back(&go);
    if (!go._activeInHierarchy && active) anyActivated = true;
    go._activeInHierarchy = active;
    for (Transform* child : go._transform->children()) self(self, *child->gameObject(), active);
  };
  Transform* parent = root._transform->parent();
  // An object without a parent counts as having an active one, so only its own state decides.
  bool parentActive = parent == nullptr ? true : parent->gameObject()->_activeInHierarchy;
  recompute(recompute, root, parentActive);

  for (auto& ref : wentInactive) {
    // A callback of an earlier entry may have destroyed this object.
    GameObject* go = ref.get();
    if (go == nullptr) continue;
    for (std::size_t i = 0; i < go->_components.size(); ++i) {
      Component* c = go->_components[i].get();
      // Routines stop on every component of the object, including those that were not enabled.
      c->StopAllRoutines();
      if (c->_enabledCalled) Disable(*c);
    }
  }
  if (anyActivated) Wake(root);
}

// Only the object's own wish changes here. Under an inactive parent, SetActive(true) sets
// _activeSelf but Refresh still computes false, and the object wakes when the parent is activated.
void Lifecycle::SetActive(GameObject& go, bool active) {
  if (go._activeSelf == active) return;
  go._activeSelf = active;
  Refresh(go);
}

// Changes only the _scene pointers of the subtree. The scenes' root lists and the active flags are
// left to the caller.
void Lifecycle::SetScene(GameObject& go, Scene* scene) {
  go._scene = scene;
  for (Transform* child : go._transform->children()) SetScene(*child->gameObject(), scene);
}

void Lifecycle::DestroyNow(Component& c) {
  if (c._destroyed) return;
  if (dynamic_cast<Transform*>(&c) != nullptr) {
    Debug::LogError("Can't destroy Transform component; destroy the game object instead", c.gameObject());
    return;
  }
  GameObject* go = c._gameObject;
  c.StopAllRoutines();
  if (c._enabledCalled) Disable(c);
  if (c._destroyed) return;
  // Set before OnDestroy so that destroying the component again from its own callback returns at
  // the top.
  c._destroyed = true;
  go->ComponentsChanged();
  // A component that never had Awake gets no OnDestroy.
  if (c._awoken) c.OnDestroy();
  World::Current().RemoveFromLists(c);
  // The queue entry is nulled, not erased, which keeps the positions of the others; whoever reads
  // the queue has to skip nulls.
  if (c._inStartQueue)
    std::replace(World::Current().startQueue.begin(), World::Current().startQueue.end(), &c,
                 static_cast<Component*>(nullptr));
  c._inStartQueue = false;
  // Refs to the component still resolve during OnDestroy and read as null from here on.
  c.MarkDestroyed();
  auto it = std::find_if(go->_components.begin(), go->_components.end(), [&](auto& p) { return p.get() == &c; });
  // The list holds the owning pointer, so this comes last and c must not be used after it.
  if (it != go->_components.end()) go->_components.erase(it);
}

void Lifecycle::DestroyNow(GameObject& root) {
  if (root._destroyed) return;
  // Templates were never awake, so they get no callbacks and the World is left out.
  bool world = !root._isTemplate;
  // OnDisable for the whole subtree first, then OnDestroy, as the engine does.
  std::vector<GameObject*> all;
  PreOrder(root, [&](GameObject& go) { all.push_back(&go); });
  // The whole subtree is marked before the first callback, so a callback that destroys one of
  // these objects again returns at once, and IsLive refuses to wake them.
  for (GameObject* go : all) {
    go->_destroyed = true;
    go->ComponentsChanged();
  }
  if (world) {
    for (GameObject* go : all) {
      for (auto& c : go->_components) {
        c->StopAllRoutines();
        if (c->_enabledCalled) Disable(*c);
      }
    }
    for (GameObject* go : all) {
      for (auto& c : go->_components) {
        if (c->_awoken && !c->_destroyed) {
          c->_destroyed = true;
          c->OnDestroy();
        }
        c->_destroyed = true;
      }
    }
  }
  // Children may have been added by the callbacks above: collect again.
  all.clear();
  PreOrder(root, [&](GameObject& go) { all.push_back(&go); });
  for (GameObject* go : all) {
    go->_destroyed = true;
    go->_activeInHierarchy = false;
    for (auto& c : go->_components) {
      c->StopAllRoutines();
      if (world) {
        World::Current().RemoveFromLists(*c);
        if (c->_inStartQueue) {
          auto& q = World::Current().startQueue;
          std::replace(q.begin(), q.end(), c.get(), static_cast<Component*>(nullptr));
          c->_inStartQueue = false;
        }
      }
      // Handles are cut only after the callbacks above, so objects in the subtree can still reach
      // each other through Refs in OnDisable and OnDestroy.
      c->MarkDestroyed();
    }
    go->MarkDestroyed();
  }
  // Detach the root from its parent or its scene.
  Transform* t = root._transform;
  if (t->_parent != nullptr) {
    t->LeaveParent();
  } else if (root._scene != nullptr) {
    std::erase(root._scene->_roots, &root);
  }
  // Free children before parents so no pointer into freed memory is followed.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    GameObject* go = *it;
    go->_transform->ForgetChildren();
    if (go->_isTemplate) {
      auto& store = TemplateStore();
      auto found = std::find_if(store.begin(), store.end(), [&](auto& p) { return p.get() == go; });
      if (found != store.end()) store.erase(found);
    } else {
      World::Current().Free(go);
    }
  }
}

// The store owns the template until DestroyNow erases it. Growth of the vector moves only the
// owning pointers, so the returned address stays good.
GameObject* Lifecycle::NewTemplate(std::string name) {
  auto made = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* go = made.get();
  go->_isTemplate = true;
  TemplateStore().push_back(std::move(made));
  return go;
}

// Copies data only: no callbacks run, and the copied root is attached to nothing, which is the
// caller's job. remap records each original with its copy, and pairs lists the copied components
// whose references still need remapping.
GameObject* Lifecycle::CloneTree(const GameObject& original, Scene* scene, bool asTemplate, ObjectRemap& remap,
                                 std::vector<std::pair<const Component*, Component*>>& pairs) {
  GameObject* copy;
  if (asTemplate) {
    copy = NewTemplate(original.name());
  } else {
    copy = detail::World::Current().NewObject(original.name(), scene);
  }
  remap.Add(&original, copy);
  copy->SetTag(original.tag());
  copy->SetLayer(original.layer());
  copy->_activeSelf = original.activeSelf();
  Transform* t = copy->transform();
  const Transform* ot = original.transform();
  t->_localPosition = ot->_localPosition;
  t->_localRotation = ot->_localRotation;
  t->_localScale = ot->_localScale;
  remap.Add(ot, t);
  for (const auto& c : original.components()) {
    // The new object already has its own Transform, filled and mapped above.
    if (c.get() == ot || c->_destroyed) continue;
    if (c->_cloner == nullptr) {
      Debug::LogError(Format("Component {0} of {1} can't be copied and is left out of the clone",
                             DemangledName(typeid(*c)), original.name()),
                      &original);
      continue;
    }
    auto clone = c->_cloner(*c);
    Component* raw = clone.get();
    raw->_gameObject = copy;
    raw->_transform = copy->_transform;
    raw->_phaseMask = c->_phaseMask;
    raw->_cloner = c->_cloner;
    raw->SetName(copy->name());
    copy->_components.push_back(std::move(clone));
    copy->ComponentsChanged();
    remap.Add(c.get(), raw);
    pairs.emplace_back(c.get(), raw);
  }
  for (Transform* child : ot->children()) {
    GameObject* childCopy = CloneTree(*child->gameObject(), scene, asTemplate, remap, pairs);
    // Both directions of the link are set by hand, and the children keep the original's order.
    childCopy->_transform->_parent = t;
    t->_children.push_back(childCopy->_transform);
  }
  return copy;
}

GameObject* Lifecycle::Instantiate(const GameObject* original, Transform* parent, const Vector3* position,
                                   const Quaternion* rotation, bool worldSpace, const Component* wanted,
                                   Ref<Component>* copyOfWanted) {
  if (original == nullptr) {
    Debug::LogError("The object you want to instantiate is null.");
    return nullptr;
  }
  // A clone placed under a template becomes a template itself, with no scene and no callbacks.
  bool asTemplate = parent != nullptr && parent->gameObject()->isTemplate();
  detail::World* world = asTemplate ? nullptr : &detail::World::Current();
  Scene* scene =
      asTemplate ? nullptr : (parent != nullptr ? parent->gameObject()->scene() : world->SceneForNewObjects());
  ObjectRemap remap;
  std::vector<std::pair<const Component*, Component*>> pairs;
  GameObject* copy = detail::Lifecycle::CloneTree(*original, scene, asTemplate, remap, pairs);
  copy->SetName(original->name() + "(Clone)");
  for (auto& c : copy->components()) c->SetName(copy->name());
  // Remapping waits for the whole tree, since a component may refer to one that is cloned after
  // it.
  for (auto& [from, to] : pairs) {
    to->RemapReferences(remap);
    // Taken before the clone wakes, whose callbacks may add or remove components.
    if (from == wanted) *copyOfWanted = Ref<Component>(to);
  }
  // Transforms are not in pairs, so a wanted Transform is matched here.
  if (wanted != nullptr && wanted == original->transform()) *copyOfWanted = Ref<Component>(copy->transform());

  Transform* t = copy->transform();
  if (parent != nullptr) {
    t->_parent = parent;
    parent->_children.push_back(t);
  } else if (!asTemplate) {
    scene->_roots.push_back(copy);
  }
  // The pose is set after the parent link because it is a world pose. rotation is read whenever
  // position is given, so both must be passed together. With neither position nor worldSpace, the
  // local values copied from the original stand.
  if (position != nullptr) {
    t->SetPosition(*position);
    t->SetRotation(*rotation);
  } else if (parent != nullptr && worldSpace) {
    // Keep the original's world pose under the new parent.
    t->SetPosition(original->transform()->position());
    t->SetRotation(original->transform()->rotation());
  }
  // The first callbacks of the clone run here, when its references, parent and pose are in place.
  if (!asTemplate) detail::Lifecycle::Refresh(*copy);
  return copy;
}

// Clones the whole game object that owns the component and returns the counterpart of that one
// component. It passes worldSpace as false, so without a position the copy keeps the original's
// local pose.
Component* Lifecycle::Instantiate(const Component& original, Transform* parent, const Vector3* position,
                                  const Quaternion* rotation) {
  // Refused before cloning: a clone without the asked-for component would be half made. A
  // Transform has no cloner because every clone gets one of its own.
  if (original._cloner == nullptr && &original != original.gameObject()->transform()) {
    Debug::LogError(Format("Component {0} of {1} can't be copied, so it can't be instantiated",
                           DemangledName(typeid(original)), original.gameObject()->name()),
                    original.gameObject());
    return nullptr;
  }
  Ref<Component> copy;
  Instantiate(original.gameObject(), parent, position, rotation, false, &original, &copy);
  // Null also when the clone's own Awake or OnEnable destroyed it.
  return copy.get();
}

}  // namespace engine::detail
