/*
 * Loads bundle files, makes their assets on demand and keeps track of what is loaded. Both load
 * calls read through ReadBundle and register through AssetBundleLoader::Finish; the asynchronous
 * one reads on a worker while a coroutine polls it. LoadAssetObject makes an asset when first
 * asked and then returns the same object until the bundle is unloaded. Unload destroys the made
 * objects or passes them to the registry as orphans, which UnloadUnusedAssets frees once nothing
 * refers to them. The registry starts afresh when it finds another engine's scheduler current.
 */
#include "platform/content/AssetBundle.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <new>
#include <system_error>

#include "platform/content/AssetBundleFile.h"
#include "platform/content/ContentTypes.h"
#include "platform/content/SceneAsset.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Task.h"
#include "platform/core/TextAsset.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// One mebibyte per read, which is also the step in which the progress moves.
constexpr std::size_t kReadChunkBytes = 1 << 20;
// Reading the file is this share of an asynchronous load's progress; the rest is the finish.
constexpr float kReadShare = 0.9f;

// Written by the reading worker and polled by the main thread, hence the atomics. A total of 0
// means that the size is not known yet.
struct ReadProgress {
  std::atomic<std::uint64_t> read{0};
  std::atomic<std::uint64_t> total{0};
};

struct ReadResult {
  std::optional<bundlefile::Contents> contents;
  std::string error;
};

// Runs on a worker for asynchronous loads: no engine objects here.
ReadResult ReadFile(const fs::path& file, ReadProgress* progress) {
  ReadResult result;
  std::error_code error;
  // The overloads taking an error_code do not throw; a failed query ends up in the result's error
  // text.
  if (!fs::exists(file, error)) {
    result.error = "the file does not exist";
    return result;
  }
  if (!fs::is_regular_file(file, error)) {
    result.error = "not a regular file";
    return result;
  }
  std::uint64_t size = fs::file_size(file, error);
  if (error) {
    result.error = error.message();
    return result;
  }
  // Checked before the reserve below, so an oversized file costs no memory.
  if (size > bundlefile::kMaxFileBytes) {
    result.error = Format("the file is {0} bytes, more than the {1} a bundle may be", size, bundlefile::kMaxFileBytes);
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    result.error = "the file cannot be opened";
    return result;
  }
  if (progress != nullptr) progress->total = size;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  std::vector<char> chunk(kReadChunkBytes);
  // The last read usually comes up short and sets the stream's fail state, but its bytes still
  // count, so gcount is appended before the loop tests the stream again. A file of 2.5 MiB arrives
  // as 1, 1 and 0.5 MiB.
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (progress != nullptr) progress->read = bytes.size();
    // Bounds the memory used by a file that is still being written to: at most one chunk is taken
    // beyond the size measured.
    if (bytes.size() > size) {
      result.error = "the file grew while it was read";
      return result;
    }
  }
  // The loop ends on any stream failure; only end of file means that everything was read.
  if (!in.eof()) {
    result.error = "read error";
    return result;
  }
  result.contents = bundlefile::Parse(std::move(bytes), &result.error);
  return result;
}

// A file too large for the memory left is a failed load, not the end of the program.
ReadResult ReadBundle(const fs::path& file, ReadProgress* progress) {
  try {
    return ReadFile(file, progress);
  } catch (const std::bad_alloc&) {
    ReadResult result;
    result.error = "out of memory";
    return result;
  }
}

float Fraction(const ReadProgress& progress) {
  std::uint64_t total = progress.total;
  if (total == 0) return 0.f;
  return static_cast<float>(
      std::min<double>(1.0, static_cast<double>(progress.read.load()) / static_cast<double>(total)));
}

// An asset made from a bundle: a plain object the bundle owns, or an object template.
struct MadeAsset {
  // At most one of these two is set; with both empty the asset has not been made, or could not be.
  std::shared_ptr<Object> object;
  Ref<GameObject> prefab;

  Object* get() const { return prefab ? static_cast<Object*>(prefab.get()) : object.get(); }
  // DestroyImmediate is called here and nowhere else, so merely dropping a MadeAsset does not ask
  // for its template to be destroyed. Calling this on an empty one does nothing.
  void Release() {
    object.reset();
    if (GameObject* go = prefab.get()) DestroyImmediate(go);
    prefab.reset();
  }
  // Nothing holds a Ref to it, to any object of its tree or to any of their components.
  bool Unreferenced() const {
    // The count of 1 is the object's own hold on its handle; anything above it is a Ref elsewhere.
    if (object) return object->handle().use_count() == 1;
    GameObject* root = prefab.get();
    if (root == nullptr) return true;
    // The whole tree is walked, because a Ref to a single child or component is enough to keep the
    // template. An explicit stack spares the call stack on deep trees.
    std::vector<const GameObject*> stack{root};
    while (!stack.empty()) {
      const GameObject* go = stack.back();
      stack.pop_back();
      long own = go == root ? 2 : 1;  // the root is also held by `prefab`
      if (go->handle().use_count() > own) return false;
      for (const auto& c : go->components()) {
        if (c->handle().use_count() > 1) return false;
      }
      for (const Transform* child : go->transform()->children()) stack.push_back(child->gameObject());
    }
    return true;
  }
};

}  // namespace

struct AssetBundle::State {
  struct Entry {
    // Points into the vector inside `contents`, which therefore must not be changed or moved once
    // the entries exist.
    const bundlefile::Entry* data;  // in `contents`
    MadeAsset made;
  };
  fs::path file;
  bool loaded = true;
  bundlefile::Contents contents;  // the assets' bytes, until the bundle goes
  std::vector<Entry> assets;
};

// What is loaded, per engine: the engine's objects die with it, so a new engine (each test
// makes one) finds nothing loaded instead of the last one's bundles.
class BundleRegistry {
 public:
  static BundleRegistry& Get() {
    static BundleRegistry registry;
    TaskScheduler* scheduler = TaskScheduler::TryCurrent();
    // The dispatcher's handle identifies the engine. It is held weakly, so the registry does not
    // keep a finished engine's dispatcher alive.
    std::shared_ptr<MainThreadDispatcher> current =
        scheduler != nullptr ? detail::SchedulerAccess::DispatcherHandle(*scheduler) : nullptr;
    if (registry._engine.lock() != current) {
      registry.Reset();
      registry._engine = current;
    }
    return registry;
  }

  // Shared ownership: a bundle stays loaded until it is unloaded, even if its callers drop their
  // pointers.
  std::vector<std::shared_ptr<AssetBundle>> loaded;
  std::vector<MadeAsset> orphans;  // made from bundles unloaded without their objects

 private:
  void Reset();
  std::weak_ptr<MainThreadDispatcher> _engine;
};

struct AssetBundleLoader {
  // Takes a failed read as well, logging it and returning null, so that both load calls report
  // errors alike. Nothing is registered until every check has passed.
  static std::shared_ptr<AssetBundle> Finish(const fs::path& file, ReadResult result) {
    if (!result.contents) {
      Debug::LogError(Format("Asset bundle \"{0}\" not loaded: {1}", file.string(), result.error));
      return nullptr;
    }
    BundleRegistry& registry = BundleRegistry::Get();
    const std::string& name = result.contents->bundleName;
    for (const auto& bundle : registry.loaded) {
      // Bundles are told apart by the name stored inside them, not by path, so two different files
      // can collide here.
      if (bundle->name() == name) {
        Debug::LogError(
            Format("Asset bundle \"{0}\" not loaded: a bundle named \"{1}\" is already loaded", file.string(), name));
        return nullptr;
      }
    }
    auto bundle = std::make_shared<AssetBundle>();
    // Has to come before the contents are moved below, because `name` refers into them.
    bundle->SetName(name);
    bundle->_state = std::make_shared<AssetBundle::State>();
    bundle->_state->file = file;
    bundle->_state->contents = std::move(*result.contents);
    // Filled only after the contents have reached their final place, since the entries keep
    // pointers to them.
    for (const bundlefile::Entry& asset : bundle->_state->contents.assets)
      bundle->_state->assets.push_back({&asset, {}});
    registry.loaded.push_back(bundle);
    return bundle;
  }

  // Also called with a null bundle, so a failed load completes as well. Bundle, progress and done
  // flag are set before the callbacks, which thus see a finished request.
  static void Complete(AssetBundleCreateRequest& request, std::shared_ptr<AssetBundle> bundle) {
    request._bundle = std::move(bundle);
    request._progress = 1.f;
    request._done = true;
    request.completed.Invoke(request);
  }

  // The file is read and checked on a worker; the bundle is made on the main thread.
  static Task<void> Run(std::shared_ptr<AssetBundleCreateRequest> request, fs::path file) {
    // Shared with the worker's lambda, so the counters live as long as either side uses them. The
    // request and the path are taken by value because the coroutine outlasts the call that starts
    // it.
    auto progress = std::make_shared<ReadProgress>();
    Task<std::shared_ptr<ReadResult>> work =
        RunOnWorker([file, progress] { return std::make_shared<ReadResult>(ReadBundle(file, progress.get())); });
    while (!work.IsCompleted()) {
      // With 3 of 12 MiB read the fraction is 0.25 and the request shows 0.225. It stays at or
      // below 0.9 until Complete sets 1.
      request->_progress = kReadShare * Fraction(*progress);
      co_await Yield();
    }
    ReadResult result;
    // ReadBundle turns only a lack of memory into a result; any other exception arrives here and
    // becomes the error text, so the request still completes.
    if (work.IsFaulted()) {
      try {
        std::rethrow_exception(work.Exception());
      } catch (const std::exception& e) {
        result.error = e.what();
      } catch (...) {
        result.error = "unknown error";
      }
    } else {
      result = std::move(*work.Result());
    }
    Complete(*request, Finish(file, std::move(result)));
  }

  // The engine that loaded it is gone: so are the objects made from it.
  static void Drop(AssetBundle& bundle) {
    // Callers may still hold the bundle, so it is marked unloaded as well as emptied.
    bundle._state->loaded = false;
    for (auto& entry : bundle._state->assets) entry.made.Release();
  }

  // Returns an empty MadeAsset on failure, with the reason left in `error` by the step that
  // failed.
  static MadeAsset Make(const bundlefile::Entry& asset, std::string_view bytes, std::string* error) {
    MadeAsset made;
    if (asset.kind == bundlefile::AssetKind::Text) {
      made.object = std::make_shared<TextAsset>(std::string(bytes), asset.name);
      return made;
    }
    // Checked when the bundle was read; parsed only now that the asset is asked for.
    std::optional<nlohmann::json> json = JsonUtility::Parse(bytes, Format("asset \"{0}\"", asset.name), error);
    if (!json) return made;
    switch (asset.kind) {
      // Text has already returned above; the case is there so that the switch names this kind too.
      case bundlefile::AssetKind::Text:
        break;
      case bundlefile::AssetKind::Data: {
        std::optional<DataAssetDescription> data = DataAssetDescription::Parse(*json, error);
        if (!data) break;
        made.object = DataAssetTypes::Create(data->type, data->fields, error);
        if (made.object) made.object->SetName(asset.name);
        break;
      }
      case bundlefile::AssetKind::Template: {
        std::optional<ObjectDescription> description = ObjectDescription::Parse(*json, error, asset.name);
        // Types are checked before anything is built, so a failed check leaves no partial template
        // behind.
        if (description && description->CheckTypes(error)) made.prefab = description->BuildTemplate();
        break;
      }
      case bundlefile::AssetKind::Scene: {
        std::optional<SceneDescription> description = SceneDescription::Parse(*json, error);
        if (description && description->CheckTypes(error)) {
          made.object = std::make_shared<SceneAsset>(asset.name, std::move(*description));
        }
        break;
      }
    }
    return made;
  }
};

// Defined down here because it needs AssetBundleLoader::Drop. Orphans are released as well, since
// no loaded bundle lists them any more.
void BundleRegistry::Reset() {
  for (const auto& bundle : loaded) AssetBundleLoader::Drop(*bundle);
  loaded.clear();
  for (MadeAsset& orphan : orphans) orphan.Release();
  orphans.clear();
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const fs::path& file) {
  // Reads on the calling thread and returns only when the load has finished or failed; there is no
  // progress to report.
  return AssetBundleLoader::Finish(file, ReadBundle(file, nullptr));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const fs::path& file) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  AssetBundleLoader::Run(request, file);
  return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  return BundleRegistry::Get().loaded;
}

void AssetBundle::UnloadUnusedAssets() {
  // Looks at orphans only: assets made from a bundle that is still loaded are kept, even when
  // nothing refers to them.
  std::erase_if(BundleRegistry::Get().orphans, [](MadeAsset& orphan) {
    if (!orphan.Unreferenced()) return false;
    orphan.Release();
    return true;
  });
}

bool AssetBundle::isLoaded() const {
  BundleRegistry::Get();  // a bundle of an engine that is gone reads as unloaded
  // A bundle that did not come from a load has no state and reads as unloaded.
  return _state && _state->loaded;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (!isLoaded()) return names;
  for (const auto& entry : _state->assets) names.push_back(entry.data->name);
  return names;
}

bool AssetBundle::Contains(std::string_view assetName) const {
  if (!isLoaded()) return false;
  return std::any_of(_state->assets.begin(), _state->assets.end(),
                     [&](const auto& e) { return e.data->name == assetName; });
}

Object* AssetBundle::LoadAssetObject(std::string_view assetName) {
  if (!isLoaded()) {
    Debug::LogError(Format("Asset bundle \"{0}\" is unloaded: cannot load \"{1}\"", name(), assetName));
    return nullptr;
  }
  auto it = std::find_if(_state->assets.begin(), _state->assets.end(),
                         [&](const auto& e) { return e.data->name == assetName; });
  // An unknown name gives null without a log line, unlike an unloaded bundle or an asset that
  // cannot be made.
  if (it == _state->assets.end()) return nullptr;
  // Only a success is remembered: an asset that failed is tried, and logged, again on the next
  // call.
  if (Object* made = it->made.get()) return made;
  std::string error;
  try {
    it->made = AssetBundleLoader::Make(*it->data, _state->contents.BytesOf(*it->data), &error);
  } catch (const std::bad_alloc&) {
    it->made = {};
    error = "out of memory";
  }
  Object* made = it->made.get();
  if (made == nullptr) {
    Debug::LogError(Format("Asset \"{0}\" of bundle \"{1}\" cannot be made: {2}", assetName, name(), error));
  }
  return made;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  // A second call does nothing, so unloading with true after false does not destroy the objects
  // already orphaned.
  if (!isLoaded()) return;
  BundleRegistry& registry = BundleRegistry::Get();
  auto it =
      std::find_if(registry.loaded.begin(), registry.loaded.end(), [&](const auto& b) { return b.get() == this; });
  std::shared_ptr<AssetBundle> keepAlive;  // the registry may hold the last reference to us
  if (it != registry.loaded.end()) {
    keepAlive = std::move(*it);
    registry.loaded.erase(it);
  }
  _state->loaded = false;
  for (auto& entry : _state->assets) {
    if (unloadAllLoadedObjects) {
      entry.made.Release();
    } else if (entry.made.get() != nullptr) {
      // Assets that were never made leave nothing behind. Loading the same file again makes new
      // objects and does not pick these up.
      registry.orphans.push_back(std::move(entry.made));
    }
    entry.made = {};
  }
}

}  // namespace engine
