#pragma once
// Bundles of downloadable content: one file holds named assets (texts, data assets, object
// templates, scenes) behind a small manifest. A bundle is loaded whole, synchronously or over
// frames; its assets are then asked for by name and type; unloading it drops the assets loaded
// from it when asked to. The file format is in AssetBundleFormat.md. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace engine {

class AssetBundle;

// An asynchronous load; progress goes from 0 to 1 over frames, then isDone.
class AssetBundleCreateRequest {
 public:
  float progress() const { return _progress; }
  bool isDone() const { return _done; }
  // The bundle once done; null when the file was missing or malformed (logged).
  std::shared_ptr<AssetBundle> assetBundle() const { return _bundle; }
  Event<AssetBundleCreateRequest&> completed;

 private:
  friend class AssetBundle;
  friend struct AssetBundleLoader;
  float _progress = 0.f;
  bool _done = false;
  std::shared_ptr<AssetBundle> _bundle;
};

class AssetBundle : public Object {
 public:
  // Null, with an error line naming the file and the reason, for a missing or malformed file
  // or one whose bundle is already loaded.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& file);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& file);
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  // Drops loaded assets that nothing references any more.
  static void UnloadUnusedAssets();

  // The bundle's own name (from its manifest), as Object::name().
  const std::string& bundleName() const { return name(); }
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view assetName) const;

  // The asset of that name if it is a T (loaded on first ask, then the same object); null
  // otherwise. The bundle owns it; after Unload(true) it is gone (Refs to it read null).
  template <class T>
  T* LoadAsset(std::string_view assetName) {
    return dynamic_cast<T*>(LoadAssetObject(assetName));
  }
  template <class T>
  std::vector<T*> LoadAllAssets() {
    std::vector<T*> assets;
    for (const std::string& n : GetAllAssetNames()) {
      if (T* asset = LoadAsset<T>(n)) assets.push_back(asset);
    }
    return assets;
  }

  // Unloads the bundle; with `unloadAllLoadedObjects` the assets loaded from it go too.
  void Unload(bool unloadAllLoadedObjects);
  bool isLoaded() const;

 private:
  friend struct AssetBundleLoader;
  Object* LoadAssetObject(std::string_view assetName);
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace engine
