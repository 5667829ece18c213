// Activation of the content manager: exactly the set of bundles a scene needs is loaded, the
// others released, with a progress value weighted by file size.

#include <algorithm>
#include <set>

#include "content/DLCManager.h"
#include "platform/core/Debug.h"

using engine::Debug;
using engine::Format;
using engine::Task;

namespace {

Task<void> CallWhenDone(Task<bool> activation, std::function<void(bool)> completedCallback) {
  bool loaded = false;
  try {
    loaded = co_await activation;
  } catch (const std::exception& error) {
    Debug::LogException(error);
  }
  if (completedCallback) completedCallback(loaded);
}

}  // namespace

std::vector<float> DLCManager::SizeParts(const std::vector<std::int64_t>& sizes) {
  std::int64_t total = 0;
  for (std::int64_t size : sizes) total += std::max<std::int64_t>(0, size);
  std::vector<float> parts;
  for (std::int64_t size : sizes) {
    // Empty files share the bar equally rather than divide by nothing.
    parts.push_back(total > 0 ? static_cast<float>(static_cast<double>(std::max<std::int64_t>(0, size)) /
                                                   static_cast<double>(total))
                              : 1.f / static_cast<float>(sizes.size()));
  }
  return parts;
}

bool DLCManager::TrySetActiveDLC(std::vector<std::string> actualDLC, std::function<void(bool)> completedCallback) {
  if (GetDownloadedProgressDLC(actualDLC, true, true) != 100) return false;
  Task<bool> activation = ActivateDLC(std::move(actualDLC), nullptr);
  CallWhenDone(activation, std::move(completedCallback));
  return true;
}

Task<bool> DLCManager::TrySetActiveDLCTask(std::vector<std::string> actualDLC,
                                           std::function<void(float)> progressChanged) {
  // Missing bundles are queued by this call.
  if (GetDownloadedProgressDLC(actualDLC, true, true) != 100) co_return false;
  Task<bool> activation = ActivateDLC(std::move(actualDLC), std::move(progressChanged));
  co_return co_await activation;
}

Task<bool> DLCManager::ActivateDLC(std::vector<std::string> actualDLC, std::function<void(float)> progressChanged) {
  engine::Ref<DLCManager> self(this);
  std::shared_ptr<engine::AsyncSemaphore> gate = _activation;
  engine::AsyncSemaphore::Releaser turn = co_await gate->LockAsync();
  if (!self) co_return false;

  ActivatedDLCProgressValue = 0.f;
  const std::set<std::string> wanted(actualDLC.begin(), actualDLC.end());
  // Memory for the new set: unreferenced assets and the bundles it does not want go first.
  engine::AssetBundle::UnloadUnusedAssets();
  std::vector<std::shared_ptr<DLC>> loading;
  for (const std::shared_ptr<DLC>& dlc : _dlcList) {
    bool want = wanted.count(dlc->Config.Name) > 0;
    if (want && !dlc->Active) {
      loading.push_back(dlc);
    } else if (!want && dlc->Active) {
      dlc->Active = false;
      if (dlc->AssetBundle) dlc->AssetBundle->Unload(true);
      dlc->AssetBundle.reset();
    }
  }

  bool allLoaded = true;
  // Only verified files are loaded: a download may have started since the request was made.
  std::erase_if(loading, [&](const std::shared_ptr<DLC>& dlc) {
    if (dlc->Actual) return false;
    Debug::LogError(Format("DLC {0} is not downloaded and is not activated", dlc->Config.Name), this);
    allLoaded = false;
    return true;
  });
  std::vector<std::int64_t> sizes;
  for (const std::shared_ptr<DLC>& dlc : loading) sizes.push_back(dlc->ByteSize);
  std::vector<float> parts = SizeParts(sizes);
  std::vector<Task<bool>> loads;
  for (std::size_t i = 0; i < loading.size(); ++i) {
    std::shared_ptr<engine::AssetBundleCreateRequest> request =
        engine::AssetBundle::LoadFromFileAsync(loading[i]->LocalFileName);
    loads.push_back(LoadDLC(request, parts[i], loading[i]));
  }

  if (progressChanged) {
    progressChanged(ActivatedDLCProgressValue);
    for (const Task<bool>& load : loads) {
      while (!load.IsCompleted()) {
        co_await engine::Delay(1.0);
        if (!self) co_return false;
        progressChanged(ActivatedDLCProgressValue);
      }
    }
  }
  for (const Task<bool>& load : loads) {
    bool loaded = co_await load;
    allLoaded = allLoaded && loaded;
  }
  co_return allLoaded&& self;
}

Task<bool> DLCManager::LoadDLC(std::shared_ptr<engine::AssetBundleCreateRequest> request, float sizePart,
                               std::shared_ptr<DLC> dlc) {
  engine::Ref<DLCManager> self(this);
  float reported = 0.f;
  // Read once a frame, from the frame after the load started: the activation's first report is 0.
  while (!request->isDone()) {
    co_await engine::Yield();
    if (!self) co_return false;
    float now = sizePart * request->progress();
    ActivatedDLCProgressValue += now - reported;
    reported = now;
  }
  std::shared_ptr<engine::AssetBundle> bundle = request->assetBundle();
  if (!bundle) {
    // The entry stays inactive, so nothing asks an absent bundle for assets.
    Debug::LogError(Format("DLC {0} could not be loaded from {1}", dlc->Config.Name, dlc->LocalFileName), this);
    co_return false;
  }
  dlc->AssetBundle = std::move(bundle);
  dlc->Active = true;
  co_return true;
}

bool DLCManager::LoadNow(DLC& dlc) {
  if (!dlc.Actual) {
    Debug::LogError(Format("DLC {0} is not downloaded; its assets are not loaded", dlc.Config.Name), this);
    return false;
  }
  std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(dlc.LocalFileName);
  if (!bundle) return false;  // logged by the loader
  dlc.AssetBundle = std::move(bundle);
  dlc.Active = true;
  return true;
}
