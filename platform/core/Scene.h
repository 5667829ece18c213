#pragma once
// Scenes and scene loading. A scene is made by a builder registered under its name; the order
// of registration is the build index. Loads happen at the start of a frame: a synchronous load
// at the start of the next frame, an asynchronous one over the frames its scene asks for, and
// it waits at progress 0.9 while its activation is held back.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Event.h"

namespace engine {

class GameObject;
namespace detail {
class World;
struct Lifecycle;
}  // namespace detail

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  const std::string& name() const { return _name; }
  int buildIndex() const { return _buildIndex; }
  int handle() const { return _handle; }
  bool isLoaded() const { return _loaded; }
  int rootCount() const { return static_cast<int>(_roots.size()); }
  const std::vector<GameObject*>& GetRootGameObjects() const { return _roots; }

 private:
  friend class SceneManager;
  friend class detail::World;
  friend struct detail::Lifecycle;
  friend class GameObject;
  friend class Transform;
  std::string _name;
  int _buildIndex = -1;
  int _handle = 0;
  bool _loaded = false;
  bool _building = false;  // objects made while the builder runs wake up when it returns
  std::vector<GameObject*> _roots;
};

using SceneBuilder = std::function<void(Scene&)>;

// One asynchronous load or unload.
class AsyncOperation {
 public:
  float progress() const { return _progress; }
  bool isDone() const { return _done; }
  bool allowSceneActivation() const { return _allowActivation; }
  void SetAllowSceneActivation(bool allow) { _allowActivation = allow; }
  // Raised once when done (also when it failed: then `failed()` is true).
  Event<AsyncOperation&> completed;
  bool failed() const { return _failed; }

 private:
  friend class SceneManager;
  friend class detail::World;
  float _progress = 0.f;
  bool _done = false;
  bool _failed = false;
  bool _allowActivation = true;
  bool _unload = false;
  int _framesLoaded = 0;
  int _framesNeeded = 1;
  std::string _sceneName;
  int _buildIndex = -1;
  LoadSceneMode _mode = LoadSceneMode::Single;
};

class SceneManager {
 public:
  // Registers (or replaces) the builder of a scene. `loadFrames` is how many frames an
  // asynchronous load of it takes before it can activate (at least 1).
  static void RegisterScene(std::string name, SceneBuilder builder, int loadFrames = 1);
  static bool IsSceneRegistered(std::string_view name);
  static int sceneCountInBuildSettings();
  static void ClearRegisteredScenes();

  static void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  // Null (with an error line) for a scene that is not registered.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                        LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);

  static Scene* GetActiveScene();
  static bool SetActiveScene(Scene* scene);
  static Scene* GetSceneByName(std::string_view name);
  static int sceneCount();
  static Scene* GetSceneAt(int index);
  // Moves a root object (with its children) into another loaded scene.
  static void MoveGameObjectToScene(GameObject* object, Scene* scene);

  static Event<Scene&, LoadSceneMode>& sceneLoaded();
  static Event<Scene&>& sceneUnloaded();
  static Event<Scene*, Scene*>& activeSceneChanged();
};

}  // namespace engine
