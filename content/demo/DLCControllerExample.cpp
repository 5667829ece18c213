/*
 * Takes the demo from a bundle list to weapons in the scene through a chain of events. The
 * finished list creates one view per loader, a view's finished load requests its bundle into the
 * cache, and the cached bundle's objects are instantiated. Listeners are dropped once they have
 * served, and OnDestroy removes those still attached.
 */
#include "content/demo/DLCControllerExample.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

// Only the configured references are copied; listeners, views and awaited names are left out, so a
// copy does not share the original's subscriptions.
DLCControllerExample::DLCControllerExample(const DLCControllerExample& other)
    : DLCController(other), donor(other.donor), spawnRoot(other.spawnRoot) {}

void DLCControllerExample::Start() { StartRoutine(StartUp()); }

void DLCControllerExample::OnDestroy() {
  // The set and the views may outlive this controller: none may call it afterwards.
  if (DLC::DLCSystem* set = _dlcSystem.get()) {
    set->assetBundlesListLoadComplete.Remove(_listLoadListener);
    set->assetBundleLoadToCacheComplete.Remove(_loadToCacheListener);
  }
  for (auto& [view, listener] : _loadCompleteListeners) {
    if (DLCLoaderViewController* v = view.get()) v->loadComplete.Remove(listener);
  }
  _loadCompleteListeners.clear();
}

engine::Routine DLCControllerExample::StartUp() {
  co_await engine::WaitForSeconds{1.f};
  _dlcSystem = GetDLC(DLC::DLCType::Weapons);
  DLC::DLCSystem* set = _dlcSystem.get();
  if (set == nullptr) {
    engine::Debug::LogError("DLCControllerExample: no weapons set in its list", this);
    co_return;
  }
  // Subscribed before the request, so a list that completes during the call is not missed.
  _listLoadListener = set->assetBundlesListLoadComplete += [this] { OnListLoad(); };
  set->LoadAssetBundlesList();
}

void DLCControllerExample::OnListLoad() {
  DLC::DLCSystem* set = _dlcSystem.get();
  if (set == nullptr) return;
  // Serves once: another list load would otherwise add a second row of views.
  set->assetBundlesListLoadComplete.Remove(_listLoadListener);
  DLCLoaderViewController* model = donor.get();
  if (model == nullptr) {
    engine::Debug::LogError("DLCControllerExample: no donor view", this);
    return;
  }
  const auto& loaders = set->GetLoaders();
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    // Views stand 620 apart, starting at 310: x is 310, 930 and 1550 for the first three loaders.
    engine::Vector3 position{static_cast<float>((2 * i + 1) * 310), 800.f, 0.f};
    engine::GameObject* copy =
        engine::Instantiate(model->gameObject(), position, engine::math::Identity(), spawnRoot.get());
    auto* view = copy->GetComponent<DLCLoaderViewController>();
    view->SetCurrentLoader(loaders[i]);
    int listener = view->loadComplete += [this](const std::string& bundleName) { OnLoadComplete(bundleName); };
    _loadCompleteListeners.emplace_back(view, listener);
    _dlcViewControllersList.emplace_back(view);
  }
  model->gameObject()->SetActive(false);
}

void DLCControllerExample::OnLoadComplete(const std::string& bundleName) {
  DLC::DLCSystem* set = _dlcSystem.get();
  if (set == nullptr) return;
  for (auto& [view, listener] : _loadCompleteListeners) {
    DLCLoaderViewController* v = view.get();
    if (v == nullptr || listener == 0 || !v->currentLoader() || v->currentLoader()->fileName() != bundleName) continue;
    v->loadComplete.Remove(listener);
    // Zero marks the entry as served, so a repeated event skips it; erasing it here would disturb
    // the loop over the list.
    listener = 0;
    // One listener for all bundles on their way: each arrival is placed once.
    if (_awaitingCache.empty()) {
      _loadToCacheListener = set->assetBundleLoadToCacheComplete +=
          [this](const std::string& name) { OnLoadToCache(name); };
    }
    // Entered before the request, because OnLoadToCache ignores names that are not in this set.
    _awaitingCache.insert(bundleName);
    set->LoadAssetBundleToCacheFromDiscAsync(bundleName);
  }
}

void DLCControllerExample::OnLoadToCache(const std::string& bundleName) {
  DLC::DLCSystem* set = _dlcSystem.get();
  // The event covers the whole set of bundles, so a name not awaited here is ignored and spawns
  // nothing.
  if (set == nullptr || _awaitingCache.erase(bundleName) == 0) return;
  if (_awaitingCache.empty()) set->assetBundleLoadToCacheComplete.Remove(_loadToCacheListener);
  // A missing result becomes an empty list, which logs a count of 0 and spawns nothing.
  std::vector<engine::GameObject*> templates =
      set->LoadAllAssetsFromCache<engine::GameObject>(bundleName).value_or(std::vector<engine::GameObject*>{});
  engine::Debug::Log("in \"" + bundleName + "\" wpns cnt " + std::to_string(templates.size()), this);
  // A random x between -0.3 and 0.3 spreads the weapons, which otherwise share one position.
  std::uniform_real_distribution<float> x(-0.3f, 0.3f);
  for (engine::GameObject* weapon : templates)
    engine::Instantiate(weapon, engine::Vector3{x(_random), 0.f, 0.f}, engine::math::Identity());
}
