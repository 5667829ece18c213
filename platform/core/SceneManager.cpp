/*
 * Resolves scene requests, by name or by build index, against a registry of builders and passes
 * them to the current World as queued loads and unloads. The registry is one static list for the
 * whole program, while the loaded scenes, the active scene and the three events belong to the
 * World. An index is first turned into a name, so both kinds of load meet in Queue. Failed lookups
 * are logged and give null instead of throwing.
 */
#include "platform/core/Scene.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/detail/Lifecycle.h"
#include "platform/core/detail/World.h"

namespace engine::detail {

// The list is a function-local static, built on the first call, so scenes can be registered even
// during static initialisation of other files.
std::vector<RegisteredScene>& Registry() {
  static std::vector<RegisteredScene> registry;
  return registry;
}

// The result points into the registry's vector, so a later RegisterScene or ClearRegisteredScenes
// can leave it dangling: use it at once. On a miss `index` is left untouched.
const RegisteredScene* FindRegistered(std::string_view name, int* index) {
  auto& registry = Registry();
  for (std::size_t i = 0; i < registry.size(); ++i) {
    if (registry[i].name == name) {
      if (index != nullptr) *index = static_cast<int>(i);
      return &registry[i];
    }
  }
  return nullptr;
}

}  // namespace engine::detail

namespace engine {

using detail::World;

void SceneManager::RegisterScene(std::string name, SceneBuilder builder, int loadFrames) {
  int index = -1;
  auto& registry = detail::Registry();
  // A known name is overwritten in place, which keeps names unique and build indices stable: with
  // "A" and "B" registered, registering "A" again leaves it at 0. A loadFrames of 0 or -3 is
  // stored as 1.
  if (detail::FindRegistered(name, &index) != nullptr) {
    registry[static_cast<std::size_t>(index)].builder = std::move(builder);
    registry[static_cast<std::size_t>(index)].loadFrames = std::max(1, loadFrames);
    return;
  }
  registry.push_back(detail::RegisteredScene{std::move(name), std::move(builder), std::max(1, loadFrames)});
}

bool SceneManager::IsSceneRegistered(std::string_view name) { return detail::FindRegistered(name, nullptr) != nullptr; }
int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(detail::Registry().size()); }
void SceneManager::ClearRegisteredScenes() { detail::Registry().clear(); }

namespace {
std::shared_ptr<AsyncOperation> Queue(std::string_view name, LoadSceneMode mode, bool synchronous) {
  const detail::RegisteredScene* registered = detail::FindRegistered(name, nullptr);
  if (registered == nullptr) {
    Debug::LogError(Format("Scene '{0}' couldn't be loaded because it has not been registered", name));
    return nullptr;
  }
  // A synchronous load passes 0 frames, a value registration can't produce because it clamps to at
  // least 1.
  return World::Current().QueueLoad(registered->name, mode, synchronous ? 0 : registered->loadFrames, synchronous);
}

// Returns a copy, or an empty string for an index out of range, which callers take as the failure
// signal. With three scenes, 0 to 2 give names; -1 and 3 give the empty string.
std::string NameAt(int buildIndex) {
  auto& registry = detail::Registry();
  if (buildIndex < 0 || buildIndex >= static_cast<int>(registry.size())) return {};
  return registry[static_cast<std::size_t>(buildIndex)].name;
}

void LogBadIndex(int buildIndex) {
  Debug::LogError(Format("Scene with build index {0} couldn't be loaded: there are {1} registered scenes", buildIndex,
                         detail::Registry().size()));
}
}  // namespace

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) { Queue(name, mode, true); }

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
  std::string name = NameAt(buildIndex);
  if (name.empty()) return LogBadIndex(buildIndex);
  Queue(name, mode, true);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  return Queue(name, mode, false);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
  std::string name = NameAt(buildIndex);
  if (name.empty()) {
    LogBadIndex(buildIndex);
    return nullptr;
  }
  return Queue(name, mode, false);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
  if (GetSceneByName(name) == nullptr) {
    Debug::LogError(Format("Scene '{0}' can't be unloaded because it is not loaded", name));
    return nullptr;
  }
  return World::Current().QueueUnload(std::string(name));
}

Scene* SceneManager::GetActiveScene() { return World::Current().activeScene; }

bool SceneManager::SetActiveScene(Scene* scene) {
  World& world = World::Current();
  // The persistent scene is refused even when loaded, so it can't become active through here.
  if (scene == nullptr || !scene->isLoaded() || scene == world.persistentScene.get()) return false;
  // Choosing the scene that is already active succeeds without raising the event.
  if (scene == world.activeScene) return true;
  Scene* previous = world.activeScene;
  // Assigned before the event is raised, so handlers that call GetActiveScene already get the new
  // scene.
  world.activeScene = scene;
  world.activeSceneChanged.Invoke(previous, scene);
  return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
  for (auto& s : World::Current().scenes) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

int SceneManager::sceneCount() { return static_cast<int>(World::Current().scenes.size()); }

// `index` is a position among the World's current scenes, not a build index.
Scene* SceneManager::GetSceneAt(int index) {
  auto& scenes = World::Current().scenes;
  if (index < 0 || index >= static_cast<int>(scenes.size())) return nullptr;
  return scenes[static_cast<std::size_t>(index)].get();
}

void SceneManager::MoveGameObjectToScene(GameObject* object, Scene* scene) {
  if (object == nullptr || scene == nullptr || object->isTemplate() || !scene->isLoaded()) return;
  // Only roots appear in a scene's `_roots`, so moving a child alone would list it as a root while
  // it still hangs under its parent.
  if (object->transform()->parent() != nullptr) {
    Debug::LogError("Only root objects can be moved to another scene", object);
    return;
  }
  Scene* from = object->scene();
  if (from == scene) return;
  // The object must leave the old list before joining the new one, or two scenes would claim it as
  // a root. It goes to the end of the target's root order.
  if (from != nullptr) std::erase(from->_roots, object);
  scene->_roots.push_back(object);
  detail::Lifecycle::SetScene(*object, scene);
}

Event<Scene&, LoadSceneMode>& SceneManager::sceneLoaded() { return World::Current().sceneLoaded; }
Event<Scene&>& SceneManager::sceneUnloaded() { return World::Current().sceneUnloaded; }
Event<Scene*, Scene*>& SceneManager::activeSceneChanged() { return World::Current().activeSceneChanged; }

}  // namespace engine
