#pragma once
// The content demo's controller: loads the weapons set's bundle list, shows one view per
// bundle, and when a bundle is stored loads it into the cache and places every template it
// holds in the scene.

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/DLCController.h"
#include "content/demo/DLCLoaderViewController.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"

class DLCControllerExample : public DLC::DLCController {
 public:
  // Settings made in the scene.
  engine::Ref<DLCLoaderViewController> donor;  // template of the views, hidden once they exist
  engine::Ref<engine::Transform> spawnRoot;    // parent of the views

  DLCControllerExample() = default;
  DLCControllerExample(const DLCControllerExample& other);

  void Start() override;
  void OnDestroy() override;
  virtual void OnListLoad();
  virtual void OnLoadComplete(const std::string& bundleName);
  virtual void OnLoadToCache(const std::string& bundleName);

  const std::vector<engine::Ref<DLCLoaderViewController>>& views() const { return _dlcViewControllersList; }

 private:
  engine::Routine StartUp();

  engine::Ref<DLC::DLCSystem> _dlcSystem;
  std::vector<engine::Ref<DLCLoaderViewController>> _dlcViewControllersList;
  std::vector<std::pair<engine::Ref<DLCLoaderViewController>, int>> _loadCompleteListeners;
  int _listLoadListener = 0;
  int _loadToCacheListener = 0;
  std::set<std::string> _awaitingCache;  // bundles asked into the cache, not arrived yet
  std::mt19937 _random{std::random_device{}()};
};
