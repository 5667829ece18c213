/*
 * Keeps the objects, scenes, component lists and queues of the running engine, and holds the frame
 * steps that work through them. A component waits in startQueue, joins the lists of its phases
 * after RunStarts has called Start, and is then called by RunPhase. Removal nulls a list entry,
 * and the gaps are closed after the walk, so callbacks may add and remove components. A component
 * on a countdown can leave a tagged index in its Update slot, and RunPhase then counts for it.
 * Loads and unloads are queued until ProcessSceneLoads carries them out and raises the scene
 * events.
 */
#include "platform/core/detail/World.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/FrameProbe.h"
#include "platform/core/FrameSleep.h"
#include "platform/core/GameObject.h"
#include "platform/core/detail/Lifecycle.h"

namespace engine::detail {

namespace {
// The world constructed last; a world clears this on destruction only if it is still the one named
// here.
World* g_world = nullptr;

// An Update list entry with the low bit set is no component (they are aligned) but a sleeper's
// index shifted up by one.
bool IsSleeper(const Component* entry) { return (reinterpret_cast<std::uintptr_t>(entry) & 1u) != 0; }
std::size_t SleeperOf(const Component* entry) { return reinterpret_cast<std::uintptr_t>(entry) >> 1; }
// Index 3 becomes (3 << 1) | 1 = 7, and SleeperOf(7) gives 3 back. A null entry has its low bit
// clear, so it doesn't read as a sleeper.
Component* SleeperEntry(std::size_t index) { return reinterpret_cast<Component*>((index << 1) | 1u); }
}  // namespace

World::World() {
  g_world = this;
  persistentScene = std::make_unique<Scene>();
  persistentScene->_name = "DontDestroyOnLoad";
  // The handle here is 1 and "Untitled" gets 2. This scene is not put in `scenes`, so
  // UnloadSceneNow doesn't find it and a Single load leaves it alone.
  persistentScene->_handle = nextSceneHandle++;
  persistentScene->_loaded = true;
  // There is always an active scene, so objects can be made before anything is loaded.
  activeScene = CreateScene("Untitled", -1);
}

World::~World() {
  // Runs while g_world is still set, so callbacks during the teardown can reach the world through
  // Current().
  DestroyEverything();
  if (g_world == this) g_world = nullptr;
}

World& World::Current() {
  if (g_world == nullptr) throw std::logic_error("no engine is running: scene objects need an engine::Engine");
  return *g_world;
}

World* World::TryCurrent() { return g_world; }

GameObject* World::NewObject(std::string name, Scene* scene) {
  auto made = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* go = made.get();
  go->_scene = scene;
  go->_storeIndex = objects.size();
  objects.push_back(std::move(made));
  return go;
}

// Removes in constant time by moving the last object into the gap: with five objects, freeing
// index 1 moves object 4 there and sets its _storeIndex to 1. An object whose index doesn't lead
// back to it is left alone.
void World::Free(GameObject* go) {
  std::size_t index = go->_storeIndex;
  if (index >= objects.size() || objects[index].get() != go) return;
  // Held in a local so that the object's destructor runs on return, when the store and its indexes
  // agree again.
  std::unique_ptr<GameObject> owned = std::move(objects[index]);
  if (index + 1 != objects.size()) {
    objects[index] = std::move(objects.back());
    objects[index]->_storeIndex = index;
  }
  objects.pop_back();
}

void World::AddToLists(Component& c) {
  for (int p = 0; p < kPhaseCount; ++p) {
    // A slot of 0 or more means already listed, so a repeated call adds no second entry.
    if ((c._phaseMask & (1u << p)) == 0 || c._slot[p] >= 0) continue;
    c._slot[p] = static_cast<int>(lists[p].size());
    lists[p].push_back(&c);
  }
}

void World::RemoveFromLists(Component& c) {
  for (int p = 0; p < kPhaseCount; ++p) {
    int slot = c._slot[p];
    if (slot < 0) continue;
    // Must come before the entry is nulled: the tag is the one way to the sleeper's index, and
    // Wake writes the remaining time back to the component's field.
    if (p == kUpdate) Wake(c);
    // Nulled and not erased, because RunPhase may be walking this list by index and the other
    // components' slots must stay right.
    lists[p][static_cast<std::size_t>(slot)] = nullptr;
    c._slot[p] = -1;
    listsDirty[p] = true;
  }
}

void World::RunPhase(Phase phase) {
  auto& list = lists[phase];
  // Components enabled during the walk join at the end and are called from the next frame.
  std::size_t n = list.size();
  bool haveDelta = false;
  float delta = 0.f;
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c == nullptr) continue;
    if (IsSleeper(c)) {
      // Asleep: the component's own subtraction, made here; it wakes when it would go below zero.
      const std::size_t index = SleeperOf(c);
      if (!haveDelta) {
        delta = Time::deltaTime();
        haveDelta = true;
      }
      // With 0.05 left and frames of 0.02, two frames leave about 0.01; the third would go below
      // zero, so the component wakes with 0.01 in its field and its Update runs in that same
      // frame.
      const float next = sleeperLeft[index] - delta;
      if (next >= 0.f) {
        sleeperLeft[index] = next;
        continue;
      }
      c = sleepers[index].component;
      *sleepers[index].field = sleeperLeft[index];
      // The real pointer goes back before Update runs, so Update can put the component to sleep
      // again or remove it.
      list[i] = c;
      ReleaseSleeper(index);
    }
    try {
      ProbeScope probe(*c);
      switch (phase) {
        case kFixedUpdate:
          c->FixedUpdate();
          break;
        case kUpdate:
          c->Update();
          break;
        case kLateUpdate:
          c->LateUpdate();
          break;
        default:
          break;
      }
    } catch (...) {
      // One failing component must not stop the frame for the others.
      // A component that fell asleep stands as a tag now; one destroyed, as null.
      Debug::LogException(std::current_exception(), list[i] != nullptr ? c : nullptr);
    }
  }
  // Closes the gaps now that the walk is over: [A, null, B] becomes [A, B] and B's slot goes from
  // 2 to 1. A sleeper's tag is resolved first, since the slot lives in the component.
  if (listsDirty[phase]) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (Component* c = list[i]) {
        (IsSleeper(c) ? sleepers[SleeperOf(c)].component : c)->_slot[phase] = static_cast<int>(out);
        list[out++] = c;
      }
    }
    list.resize(out);
    listsDirty[phase] = false;
  }
}

// Returns false, changing nothing, for a component that is not on the Update list, is destroyed or
// is not enabled. The address of `countdown` is kept until waking, so the float must stay in
// place; meanwhile it holds its old value.
bool World::Sleep(Component& c, float& countdown) {
  const int slot = c._slot[kUpdate];
  if (slot < 0 || c._destroyed || !c._enabledCalled) return false;
  Component*& entry = lists[kUpdate][static_cast<std::size_t>(slot)];
  std::size_t index = 0;
  // Already asleep: the same index is used again with the new countdown, so no second sleeper is
  // made for the component.
  if (IsSleeper(entry)) {
    index = SleeperOf(entry);
  } else if (!freeSleepers.empty()) {
    index = freeSleepers.back();
    freeSleepers.pop_back();
  } else {
    index = sleepers.size();
    sleepers.emplace_back();
    sleeperLeft.push_back(0.f);
  }
  sleepers[index] = Sleeper{&c, &countdown};
  sleeperLeft[index] = countdown;
  entry = SleeperEntry(index);
  return true;
}

// Does nothing for a component that is unlisted or awake. Otherwise the time left returns to its
// field and the plain pointer to its slot.
void World::Wake(Component& c) {
  const int slot = c._slot[kUpdate];
  if (slot < 0) return;
  Component*& entry = lists[kUpdate][static_cast<std::size_t>(slot)];
  if (!IsSleeper(entry)) return;
  const std::size_t index = SleeperOf(entry);
  *sleepers[index].field = sleeperLeft[index];
  entry = &c;
  ReleaseSleeper(index);
}

// The arrays don't shrink, as other tags on the Update list hold indexes into them; the freed
// index is handed out by a later Sleep.
void World::ReleaseSleeper(std::size_t index) {
  sleepers[index] = Sleeper{};
  freeSleepers.push_back(index);
}

bool World::Asleep(const Component& c) const {
  const int slot = c._slot[kUpdate];
  return slot >= 0 && IsSleeper(lists[kUpdate][static_cast<std::size_t>(slot)]);
}

void World::RunStarts() {
  // Start may enable further components; they start in this same pass.
  for (std::size_t i = 0; i < startQueue.size(); ++i) {
    Component* c = startQueue[i];
    if (c == nullptr) continue;
    // Cleared before the checks below, so a component skipped here because it is disabled can be
    // queued again later.
    c->_inStartQueue = false;
    startQueue[i] = nullptr;
    if (!c->_enabledCalled || c->_started || c->_destroyed) continue;
    // Set before the call, so a Start that throws is not tried again; the component still joins
    // its lists if it is alive and enabled.
    c->_started = true;
    Ref<Component> alive(c);
    try {
      c->Start();
    } catch (...) {
      Debug::LogException(std::current_exception(), c);
    }
    // Start may have destroyed or disabled the component, so both are checked before it is listed.
    if (alive && c->_enabledCalled) AddToLists(*c);
  }
  startQueue.clear();
}

void World::QueueDestroy(Object* object, double atGameTime) {
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    if (go->_destroyed) return;
  }
  // Duplicates are allowed here; RunDestroys skips an entry whose reference gives null by then.
  destroyQueue.push_back(PendingDestroy{Ref<Object>(object), atGameTime});
}

void World::RunDestroys(double gameTime) {
  if (destroyQueue.empty()) return;
  std::vector<PendingDestroy> due;
  std::vector<PendingDestroy> later;
  for (auto& pending : destroyQueue) (pending.atGameTime <= gameTime ? due : later).push_back(std::move(pending));
  // The queue is replaced before anything is destroyed, so a destroy queued by a callback waits
  // for the next call. At game time 10, entries for 9.5 and 10 run now and one for 10.2 stays.
  destroyQueue = std::move(later);
  for (auto& pending : due) {
    if (Object* object = pending.object.get()) DestroyImmediate(object);
  }
}

// Visits parents before their children and the persistent scene last. A destroyed object is
// skipped with its subtree, as is a scene still being built; a visit returning false ends the
// whole walk.
void World::ForEachLiveObject(const std::function<bool(GameObject&)>& visit) {
  bool go = true;
  auto walk = [&](auto&& self, GameObject& object) -> void {
    if (!go || object._destroyed) return;
    if (!visit(object)) {
      go = false;
      return;
    }
    for (Transform* child : object.transform()->children()) {
      self(self, *child->gameObject());
      if (!go) return;
    }
  };
  auto walkScene = [&](Scene& scene) {
    // A copy, so the visit may change the scene's list of roots.
    auto roots = scene._roots;
    for (GameObject* root : roots) {
      walk(walk, *root);
      if (!go) return;
    }
  };
  for (auto& scene : scenes) {
    if (!scene->_building) walkScene(*scene);
    if (!go) return;
  }
  walkScene(*persistentScene);
}

// Pending loads are dropped without raising `completed`. Roots go through Lifecycle first, while
// the store still owns the objects; the store and the scenes are emptied after that.
void World::DestroyEverything() {
  loads.clear();
  destroyQueue.clear();
  auto destroyScene = [](Scene& scene) {
    while (!scene._roots.empty()) {
      GameObject* root = scene._roots.back();
      Lifecycle::DestroyNow(*root);
      // DestroyNow may already have taken the root off the list; if not, it is removed here so
      // that the loop ends.
      if (!scene._roots.empty() && scene._roots.back() == root) scene._roots.pop_back();
    }
  };
  for (auto& scene : scenes) destroyScene(*scene);
  destroyScene(*persistentScene);
  objects.clear();
  scenes.clear();
  activeScene = nullptr;
  for (auto& list : lists) list.clear();
  sleepers.clear();
  sleeperLeft.clear();
  freeSleepers.clear();
  startQueue.clear();
}

// --- Scenes ---------------------------------------------------------------------------------

Scene* World::CreateScene(std::string name, int buildIndex) {
  auto scene = std::make_unique<Scene>();
  scene->_name = std::move(name);
  scene->_buildIndex = buildIndex;
  scene->_handle = nextSceneHandle++;
  scene->_loaded = true;
  Scene* raw = scene.get();
  scenes.push_back(std::move(scene));
  return raw;
}

// While a builder runs, its new objects go to the scene being built, even though another one may
// be active.
Scene* World::SceneForNewObjects() { return buildingScene != nullptr ? buildingScene : activeScene; }

// Gives null for a scene not in `scenes`. Handlers of sceneUnloaded see the scene emptied and
// marked unloaded, but still listed.
std::unique_ptr<Scene> World::UnloadSceneNow(Scene* scene, bool announceActiveChange) {
  auto it = std::find_if(scenes.begin(), scenes.end(), [&](auto& s) { return s.get() == scene; });
  if (it == scenes.end()) return nullptr;
  while (!scene->_roots.empty()) {
    GameObject* root = scene->_roots.back();
    Lifecycle::DestroyNow(*root);
    if (!scene->_roots.empty() && scene->_roots.back() == root) scene->_roots.pop_back();
  }
  scene->_loaded = false;
  sceneUnloaded.Invoke(*scene);
  // Find again: handlers may have loaded or unloaded scenes.
  it = std::find_if(scenes.begin(), scenes.end(), [&](auto& s) { return s.get() == scene; });
  std::unique_ptr<Scene> owned;
  if (it != scenes.end()) {
    owned = std::move(*it);
    scenes.erase(it);
  }
  if (activeScene == scene) {
    // The earliest loaded of the remaining scenes takes over, or null when none is left.
    Scene* next = scenes.empty() ? nullptr : scenes.front().get();
    activeScene = next;
    if (announceActiveChange) activeSceneChanged.Invoke(scene, next);
  }
  return owned;
}

// An unregistered name fails before anything is unloaded. Otherwise the order is: unload the old
// scenes for a Single load, build, change the active scene, wake the roots, raise sceneLoaded.
bool World::PerformLoad(AsyncOperation& op) {
  int index = -1;
  const RegisteredScene* registered = FindRegistered(op._sceneName, &index);
  if (registered == nullptr) {
    Debug::LogError(Format("Scene '{0}' couldn't be loaded because it has not been registered", op._sceneName));
    return false;
  }
  SceneBuilder builder = registered->builder;
  std::string name = registered->name;
  // Unloaded scenes are kept until the active-scene change naming the old one is announced.
  std::vector<std::unique_ptr<Scene>> retired;
  Scene* previousActive = activeScene;
  if (op._mode == LoadSceneMode::Single) {
    std::vector<Scene*> old;
    for (auto& s : scenes) old.push_back(s.get());
    // Passing false hides the steps in between: with A active and B loaded, a Single load of C
    // announces A to C, and not A to B first.
    for (Scene* s : old) retired.push_back(UnloadSceneNow(s, false));
  }
  Scene* scene = CreateScene(name, index);
  scene->_building = true;
  Scene* previousBuilding = buildingScene;
  buildingScene = scene;
  try {
    if (builder) builder(*scene);
  } catch (...) {
    // A builder that throws doesn't fail the load: the scene goes on with what was built so far.
    Debug::LogException(std::current_exception());
  }
  buildingScene = previousBuilding;
  scene->_building = false;
  if (op._mode == LoadSceneMode::Single || activeScene == nullptr) {
    activeScene = scene;
    activeSceneChanged.Invoke(previousActive, scene);
  }
  auto roots = scene->_roots;
  for (GameObject* root : roots) {
    Ref<GameObject> alive(root);
    if (alive) Lifecycle::Wake(*root);
  }
  sceneLoaded.Invoke(*scene, op._mode);
  return true;
}

// The fields are set before the event, so handlers see a finished operation. Progress reaches 1 on
// failure too.
void World::Finish(AsyncOperation& op, bool failed) {
  op._failed = failed;
  op._progress = 1.f;
  op._done = true;
  op.completed.Invoke(op);
}

std::shared_ptr<AsyncOperation> World::QueueLoad(std::string name, LoadSceneMode mode, int framesNeeded,
                                                 bool synchronous) {
  auto op = std::make_shared<AsyncOperation>();
  op->_sceneName = std::move(name);
  op->_mode = mode;
  op->_framesNeeded = framesNeeded;
  loads.push_back(PendingLoad{op, synchronous});
  return op;
}

// Not synchronous, so an unload waits behind the asynchronous operations queued before it.
std::shared_ptr<AsyncOperation> World::QueueUnload(std::string name) {
  auto op = std::make_shared<AsyncOperation>();
  op->_sceneName = std::move(name);
  op->_unload = true;
  loads.push_back(PendingLoad{op, false});
  return op;
}

void World::ProcessSceneLoads() {
  // Synchronous loads first, each completely; then the head of the asynchronous queue moves on.
  for (std::size_t i = 0; i < loads.size();) {
    if (!loads[i].synchronous) {
      ++i;
      continue;
    }
    auto op = loads[i].operation;
    // Erased before the load runs, because handlers may change the queue. The index stays, since
    // the next entry has moved into its place.
    loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
    Finish(*op, !PerformLoad(*op));
  }
  while (!loads.empty()) {
    auto op = loads.front().operation;
    if (op->_unload) {
      loads.erase(loads.begin());
      Scene* scene = nullptr;
      // With several scenes of this name, the one loaded last is chosen.
      for (auto& s : scenes) {
        if (s->_name == op->_sceneName) scene = s.get();
      }
      if (scene != nullptr) UnloadSceneNow(scene);
      Finish(*op, scene == nullptr);
      continue;
    }
    if (op->_framesLoaded < op->_framesNeeded) {
      ++op->_framesLoaded;
      // Over three frames this reads 0.3, 0.6, 0.9. It stays at 0.9 until activation is allowed,
      // and the operations queued behind wait as well.
      op->_progress = 0.9f * static_cast<float>(op->_framesLoaded) / static_cast<float>(op->_framesNeeded);
    }
    if (op->_framesLoaded < op->_framesNeeded || !op->_allowActivation) return;  // later frames
    loads.erase(loads.begin());
    Finish(*op, !PerformLoad(*op));
    return;  // one activation per frame
  }
}

}  // namespace engine::detail

namespace engine {

// False, also when no engine runs, means the component was not put to sleep and its Update is
// still called.
bool SleepOnCountdown(Component& component, float& countdown) {
  detail::World* world = detail::World::TryCurrent();
  return world != nullptr && world->Sleep(component, countdown);
}

void WakeUp(Component& component) {
  if (detail::World* world = detail::World::TryCurrent()) world->Wake(component);
}

bool IsAsleep(const Component& component) {
  const detail::World* world = detail::World::TryCurrent();
  return world != nullptr && world->Asleep(component);
}

}  // namespace engine
