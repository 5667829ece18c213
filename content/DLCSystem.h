#pragma once
// One set of downloadable asset bundles of a kind (weapons, vehicles, zombies): a plain-text
// list of bundles from one address, one DLCLoader per list line, and the bundles' assets served
// straight from their files or from bundles kept loaded in a cache. Main thread only.
//
// Bundle list: one line per bundle, "name | version | url", fields trimmed, later fields
// ignored, blank lines skipped. The local file of a bundle is the last path segment of its url,
// in the set's folder under the persistent data path; only a plain file name is taken.

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/DLCLoader.h"
#include "content/DLCTypes.h"
#include "platform/content/AssetBundle.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"

namespace DLC {

// The message of a failed download's exception.
std::string ErrorText(const std::exception_ptr& error);

// A name that stays in the folder it is put in: not empty, not "." or "..", no separator.
bool IsPlainFileName(std::string_view name);
// The last path segment of an http(s) address (no query or fragment); none when it has none.
std::optional<std::string> LastPathSegment(std::string_view url);

struct BundleListFault {
  int lineNumber = 0;  // from 1
  std::string line;
  std::string reason;
};
// The items of a bundle list, or the first line that does not parse: fewer than three fields,
// a version that is not a decimal integer, an address that is not http(s), or one whose file
// name is not plain.
std::optional<std::vector<AssetBundleParamsItem>> ParseAssetBundlesList(std::string_view text, BundleListFault* fault);

class DLCSystem : public engine::Component {
 public:
  Alert assetBundlesListLoadComplete;          // list loaded and loaders made
  Alert assetBundlesListLoadFailed;            // list download failed, or a line did not parse
  StringEvent assetBundleLoadToCacheComplete;  // bundle name

  // Settings made in the scene.
  DLC::DLCType DLCType = DLC::DLCType::Weapons;
  std::string assetBundlesListURL;
  std::string assetBundlesFolderName;

  DLCSystem() = default;
  // A copy takes the settings, not the list, loaders, cache or routines.
  DLCSystem(const DLCSystem& other);

  void Awake() override { InitDirectory(); }
  // The cache goes with its set, so a set made again can load the same bundles.
  void OnDestroy() override { UnloadAllAssetBundles(); }

  std::filesystem::path assetBundlesFolder() const;
  std::string assetBundlesPath() const;  // the folder and a separator
  bool isAssetBundleListLoaded() const { return _isAssetBundleListLoaded; }
  const std::vector<AssetBundleParamsItem>& assetBundleParamsList() const { return _assetBundleParamsList; }

  void InitDirectory();
  // Fetches the list and makes its loaders (a call while one runs replaces it).
  void LoadAssetBundlesList();
  bool IsAssetBundleLoaded(const std::string& bundleName) const;
  // Makes the list's loaders, first removing what transfers of its bundles left when a run was
  // cut off (see RemoveStaleStagingFiles).
  void CreateLoaders();
  // The first loader that is not loaded; logs each loaded one passed on the way.
  std::shared_ptr<DLCLoader> GetNextLoader() const;
  const std::vector<std::shared_ptr<DLCLoader>>& GetLoaders() const { return _dlcLoadersList; }

  // Loads the bundle file for this call only; the asset is kept when the bundle is released.
  template <class T>
  T* LoadAssetFromDisc(const std::string& assetName, const std::string& bundleName) {
    if (assetName.empty()) return nullptr;
    std::shared_ptr<engine::AssetBundle> bundle = LoadBundleFromDisc(bundleName);
    if (!bundle) return nullptr;
    T* asset = bundle->LoadAsset<T>(assetName);
    bundle->Unload(false);
    return asset;
  }
  template <class T>
  std::optional<std::vector<T*>> LoadAllAssetsFromDisc(const std::string& bundleName) {
    std::shared_ptr<engine::AssetBundle> bundle = LoadBundleFromDisc(bundleName);
    if (!bundle) return std::nullopt;
    std::vector<T*> assets = bundle->LoadAllAssets<T>();
    bundle->Unload(false);
    return assets;
  }

  // Loads the bundle file into the cache over frames; nothing when it is cached or on its way.
  void LoadAssetBundleToCacheFromDiscAsync(const std::string& bundleName);
  template <class T>
  T* LoadAssetFromCache(const std::string& assetName, const std::string& bundleName) {
    if (assetName.empty()) return nullptr;
    engine::AssetBundle* bundle = FindCached(bundleName);
    return bundle != nullptr ? bundle->LoadAsset<T>(assetName) : nullptr;
  }
  template <class T>
  std::optional<std::vector<T*>> LoadAllAssetsFromCache(const std::string& bundleName) {
    engine::AssetBundle* bundle = bundleName.empty() ? nullptr : FindCached(bundleName);
    if (bundle == nullptr) return std::nullopt;
    return bundle->LoadAllAssets<T>();
  }
  template <class T>
  std::vector<T*> LoadAllAssetsFromCache() {
    std::vector<T*> assets;
    for (const auto& bundle : _cacheList) {
      for (T* asset : bundle->LoadAllAssets<T>()) assets.push_back(asset);
    }
    return assets;
  }
  const std::vector<std::shared_ptr<engine::AssetBundle>>& cacheList() const { return _cacheList; }

  // With every object loaded from it.
  void UnloadAssetBundle(const std::string& bundleName);
  void UnloadAllAssetBundles();
  void DeleteAssetBundle(const std::string& bundleName);

  // Version of a stored bundle file, kept in the local preferences ("<file>_version").
  static int GetFileVersion(const std::string& fileName);
  static void SetFileVersion(const std::string& fileName, int version);
  static bool CheckFileVersion(const std::string& fileName, int version);

 private:
  // The file of a bundle in this set's folder; none (logged) for a name that is not plain.
  std::optional<std::filesystem::path> BundleFile(const std::string& bundleName, const char* action) const;
  std::shared_ptr<engine::AssetBundle> LoadBundleFromDisc(const std::string& bundleName);
  engine::AssetBundle* FindCached(const std::string& bundleName) const;
  // Only the leftovers of the list's own bundles go (any plain name may be a bundle, so no other
  // file is known to be one), never a file the list names, nor those of a transfer that runs.
  void RemoveStaleStagingFiles();
  engine::Routine ListRoutine();
  engine::Routine CacheRoutine(std::string bundleName, std::filesystem::path file);

  std::vector<AssetBundleParamsItem> _assetBundleParamsList;
  std::vector<std::shared_ptr<engine::AssetBundle>> _cacheList;
  std::vector<std::shared_ptr<DLCLoader>> _dlcLoadersList;
  bool _isAssetBundleListLoaded = false;
  engine::RoutineHandle _listRoutine;
  std::set<std::string, std::less<>> _cacheLoading;  // bundle names on their way to the cache
};

}  // namespace DLC
