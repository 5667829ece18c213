#pragma once
// Internal: the state of one running engine that objects, scenes and the frame loop share.
// Not for game code.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Scene.h"

namespace engine {
class GameObject;
namespace detail {

// A scene registered by name; its place in the registry is its build index.
struct RegisteredScene {
  std::string name;
  SceneBuilder builder;
  int loadFrames = 1;
};

// The registered scenes, for every engine of the process.
std::vector<RegisteredScene>& Registry();
// The scene registered under `name` (its build index in `index`, when given), or null.
const RegisteredScene* FindRegistered(std::string_view name, int* index);

class World {
 public:
  World();
  ~World();
  static World& Current();
  static World* TryCurrent();

  GameObject* NewObject(std::string name, Scene* scene);
  void Free(GameObject* go);

  // Per-frame lists of components that define the callback and are enabled, started and live.
  void AddToLists(Component& c);
  void RemoveFromLists(Component& c);
  void RunPhase(Phase phase);
  void RunStarts();
  // A listed component's Update sits out the frames its countdown lasts (FrameSleep.h).
  bool Sleep(Component& c, float& countdown);
  void Wake(Component& c);
  bool Asleep(const Component& c) const;

  void QueueDestroy(Object* object, double atGameTime);
  void RunDestroys(double gameTime);

  void ForEachLiveObject(const std::function<bool(GameObject&)>& visit);
  void DestroyEverything();

  Scene* CreateScene(std::string name, int buildIndex);
  // Returns the unloaded scene so callers may keep it until they have announced the change.
  std::unique_ptr<Scene> UnloadSceneNow(Scene* scene, bool announceActiveChange = true);
  Scene* SceneForNewObjects();
  void ProcessSceneLoads();
  std::shared_ptr<AsyncOperation> QueueLoad(std::string name, LoadSceneMode mode, int framesNeeded, bool synchronous);
  std::shared_ptr<AsyncOperation> QueueUnload(std::string name);

  std::vector<std::unique_ptr<GameObject>> objects;
  std::vector<std::unique_ptr<Scene>> scenes;  // loaded scenes, in load order
  std::unique_ptr<Scene> persistentScene;      // objects kept across loads
  Scene* activeScene = nullptr;
  Scene* buildingScene = nullptr;
  int nextSceneHandle = 1;

  std::vector<Component*> lists[kPhaseCount];
  bool listsDirty[kPhaseCount] = {false, false, false};
  // A component asleep on its countdown (FrameSleep.h) stands on the Update list as a tagged
  // index into these, so the walk reads a small dense array of countdowns and not the component.
  struct Sleeper {
    Component* component = nullptr;
    float* field = nullptr;
  };
  std::vector<float> sleeperLeft;
  std::vector<Sleeper> sleepers;
  std::vector<std::size_t> freeSleepers;
  std::vector<Component*> startQueue;

  struct PendingDestroy {
    Ref<Object> object;
    double atGameTime;
  };
  std::vector<PendingDestroy> destroyQueue;

  struct PendingLoad {
    std::shared_ptr<AsyncOperation> operation;
    bool synchronous;
  };
  std::vector<PendingLoad> loads;

  Event<Scene&, LoadSceneMode> sceneLoaded;
  Event<Scene&> sceneUnloaded;
  Event<Scene*, Scene*> activeSceneChanged;

 private:
  void ReleaseSleeper(std::size_t index);
  bool PerformLoad(AsyncOperation& op);
  void Finish(AsyncOperation& op, bool failed);
};

}  // namespace detail
}  // namespace engine
