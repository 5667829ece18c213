/*
 * Finds assets by trimmed path in a registry held in memory, then on disk, where the file's
 * extension picks the loader. The registry, the loaders and the cache of loaded files live in one
 * lazily built state. Load asks FindRegistered first and turns to LoadFiles only if that gives no
 * asset of the wanted type; CollectAll merges both sources for LoadAll. Both file routes end in
 * LoadFile, which fills the cache and remembers failures too.
 */
#include "platform/core/Resources.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <tuple>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/TextAsset.h"

namespace engine {
namespace {

// `object` is what lookups read; `owned` only keeps a registered asset alive, so replacing or
// erasing the entry drops that share.
struct Entry {
  std::shared_ptr<Object> owned;  // empty for objects owned elsewhere
  Ref<Object> object;
};

struct State {
  std::map<std::string, Entry, std::less<>> registered;
  std::map<std::string, Resources::FileLoader, std::less<>> loaders;  // by extension, with the dot
  std::map<std::string, std::shared_ptr<Object>> files;               // by file path, null if it failed
};

std::shared_ptr<Object> LoadTextAsset(const std::filesystem::path& file) {
  std::optional<std::string> text = Files::ReadAllText(file);
  if (!text) return nullptr;
  return std::make_shared<TextAsset>(std::move(*text), file.stem().string());
}

State FreshState() {
  State state;
  state.loaders[".txt"] = LoadTextAsset;
  state.loaders[".json"] = LoadTextAsset;
  return state;
}

// Built on first use, so the default loaders are in place before any call can look for one.
State& TheState() {
  static State state = FreshState();
  return state;
}

// Dropping leading slashes also matters on disk: joining a folder with an absolute path would
// discard the folder.
std::string_view Trim(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// True when no part of the path is "..", so that it stays inside the Resources folder.
bool StaysInside(std::string_view path) {
  // Compares whole parts: "UI/../x" is refused at its second part, while "a..b" passes. An empty
  // path passes as well, which lets CollectAll scan the root.
  while (true) {
    auto slash = path.find('/');
    if (path.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

std::filesystem::path ResourcesFolder() { return Application::dataPath() / "Resources"; }

// The cache can still hold an object whose handle has already been cleared; such an object reads
// as missing.
Object* Alive(Object* object) { return (object != nullptr && object->handle()->object != nullptr) ? object : nullptr; }

Object* LoadFile(const std::filesystem::path& file, const Resources::FileLoader& loader) {
  auto& files = TheState().files;
  // Normalized, so that two spellings of one path share a cache entry.
  std::string key = file.lexically_normal().string();
  auto it = files.find(key);
  if (it == files.end()) {
    std::shared_ptr<Object> asset;
    try {
      asset = loader(file);
    } catch (const std::exception& e) {
      Debug::LogError(fmt::format("Resources: could not load \"{}\": {}", file.string(), e.what()));
    } catch (...) {
      Debug::LogError(fmt::format("Resources: could not load \"{}\": unknown exception", file.string()));
    }
    // Reached after a failure too: the null stored here is what stops a second attempt.
    it = files.emplace(std::move(key), std::move(asset)).first;
  }
  return Alive(it->second.get());
}

bool IsRegularFile(const std::filesystem::path& file) {
  // With an error code, a path that cannot be examined counts as no file instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

}  // namespace

void Resources::Register(std::string path, std::shared_ptr<Object> asset) {
  std::string key(Trim(path));
  if (key.empty() || !asset) {
    Debug::LogError(
        fmt::format("Resources: cannot register \"{}\": {}", path, key.empty() ? "empty path" : "null asset"));
    return;
  }
  // Taken before the move below, which leaves `asset` empty.
  Ref<Object> object(asset.get());
  TheState().registered[std::move(key)] = Entry{std::move(asset), object};
}

void Resources::RegisterObject(std::string path, Object* object) {
  std::string key(Trim(path));
  if (key.empty() || object == nullptr) {
    Debug::LogError(
        fmt::format("Resources: cannot register \"{}\": {}", path, key.empty() ? "empty path" : "null object"));
    return;
  }
  TheState().registered[std::move(key)] = Entry{nullptr, Ref<Object>(object)};
}

void Resources::Unregister(std::string_view path) {
  auto& registered = TheState().registered;
  auto it = registered.find(Trim(path));
  if (it != registered.end()) registered.erase(it);
}

// Changing a loader affects only files not yet in the cache, because cached assets are keyed by
// path and not by loader.
void Resources::RegisterFileLoader(std::string extension, FileLoader loader) {
  if (!extension.starts_with('.')) extension.insert(0, 1, '.');
  auto& loaders = TheState().loaders;
  if (loader) {
    loaders[std::move(extension)] = std::move(loader);
  } else {
    loaders.erase(extension);
  }
}

void Resources::Clear() { TheState() = FreshState(); }

Object* Resources::FindRegistered(std::string_view path) {
  auto& registered = TheState().registered;
  auto it = registered.find(Trim(path));
  return it == registered.end() ? nullptr : it->second.object.get();
}

// Returns an asset for every matching extension, since the caller picks by type. Loaders are
// visited in extension order, so "UI/Help.json" comes before "UI/Help.txt".
std::vector<Object*> Resources::LoadFiles(std::string_view path) {
  std::vector<Object*> assets;
  path = Trim(path);
  if (path.empty() || !StaysInside(path)) return assets;
  std::filesystem::path base = ResourcesFolder() / path;
  for (const auto& [extension, loader] : TheState().loaders) {
    std::filesystem::path file = base;
    // Appends instead of replacing an extension, so that "Data/v1.2" becomes "Data/v1.2.txt" and
    // not "Data/v1.txt".
    file += extension;
    if (!IsRegularFile(file)) continue;
    if (Object* asset = LoadFile(file, loader)) assets.push_back(asset);
  }
  return assets;
}

std::vector<std::pair<std::string, Object*>> Resources::CollectAll(std::string_view folder) {
  folder = Trim(folder);
  // The added slash keeps "UI" from matching "UIExtra/Icon". Keys with one prefix are adjacent in
  // the ordered map, so the loop below can stop at the first mismatch.
  std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
  State& state = TheState();

  // (resource path, file path or "" for a registered asset, asset or null for a file to load)
  std::vector<std::tuple<std::string, std::filesystem::path, Object*>> found;
  for (auto it = state.registered.lower_bound(prefix); it != state.registered.end() && it->first.starts_with(prefix);
       ++it) {
    if (Object* asset = it->second.object.get()) found.emplace_back(it->first, std::filesystem::path(), asset);
  }

  if (StaysInside(folder)) {
    std::filesystem::path root = ResourcesFolder();
    std::error_code error;
    auto options = std::filesystem::directory_options::skip_permission_denied;
    // A missing folder sets `error` and leaves nothing to visit; an error on the way ends the
    // scan, keeping what was found so far.
    for (std::filesystem::recursive_directory_iterator it(root / folder, options, error), end; !error && it != end;
         it.increment(error)) {
      const std::filesystem::path& file = it->path();
      if (!state.loaders.contains(file.extension().string()) || !IsRegularFile(file)) continue;
      // Turns the file back into a resource path: "<root>/UI/Help.txt" gives "UI/Help", with '/'
      // on every platform.
      std::string path = file.lexically_relative(root).replace_extension().generic_string();
      found.emplace_back(std::move(path), file, nullptr);
    }
  }

  // Registered assets have an empty file path, which puts them first among equal resource paths.
  // The pointer is left out, so the order doesn't depend on addresses.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  std::vector<std::pair<std::string, Object*>> assets;
  for (auto& [path, file, asset] : found) {
    // Files are loaded only now, in sorted order rather than in the directory's order.
    if (!file.empty()) asset = LoadFile(file, state.loaders.find(file.extension().string())->second);
    if (asset != nullptr) assets.emplace_back(std::move(path), asset);
  }
  return assets;
}

// `path` is taken by value so that it lives in the coroutine across the yield. The lookup runs
// after it and sees registrations made in the meantime.
Task<Object*> Resources::LoadAsync(std::string path) {
  co_await Yield();
  co_return Load<Object>(path);
}

}  // namespace engine
