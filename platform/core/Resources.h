#pragma once
// Assets by resource path ("UI/Window", "Zombies/Walker"): registered in code, or loaded from
// files under "<dataPath>/Resources" by a loader chosen by the file's extension. Main thread only.
//
// A resource path has no extension and no leading or trailing '/' (extra ones are trimmed). The
// file "<dataPath>/Resources/UI/Help.txt" has the path "UI/Help". On disk a path must not leave
// the Resources folder: one with a ".." part finds no file. Missing assets and assets of another
// type read as nullptr without a log line; callers say what they were looking for.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Task.h"

namespace engine {

class Resources {
 public:
  using FileLoader = std::function<std::shared_ptr<Object>(const std::filesystem::path& file)>;

  // Resources keeps the asset alive. A later registration of the same path replaces it.
  static void Register(std::string path, std::shared_ptr<Object> asset);
  // Not kept alive (a template owned elsewhere); reads as missing once the object is destroyed.
  static void RegisterObject(std::string path, Object* object);
  static void Unregister(std::string_view path);

  // Loader for files ending in `extension` (".txt" or "txt"); nullptr removes it. ".txt" and
  // ".json" load as TextAsset. Each file is loaded at most once; a loader that returns nullptr
  // or throws (logged) is not asked about that file again.
  static void RegisterFileLoader(std::string extension, FileLoader loader);

  // Drops every registration, loaded file and added loader.
  static void Clear();

  // The registered asset of `path` if it is a T, else the first file of `path` (by extension)
  // whose loaded asset is a T; nullptr when there is none.
  template <class T>
  static T* Load(std::string_view path) {
    if (T* asset = dynamic_cast<T*>(FindRegistered(path))) return asset;
    for (Object* candidate : LoadFiles(path)) {
      if (T* asset = dynamic_cast<T*>(candidate)) return asset;
    }
    return nullptr;
  }

  // The streamed form of Load: the task completes on a later frame, never inside the call, with
  // the asset of `path` (null when there is none).
  static Task<Object*> LoadAsync(std::string path);

  // Every asset of type T under `folder` ("" for all): registered ones and files, at any depth,
  // sorted by path (a registered asset before a file of the same path).
  template <class T>
  static std::vector<T*> LoadAll(std::string_view folder) {
    std::vector<T*> assets;
    for (const auto& [path, candidate] : CollectAll(folder)) {
      if (T* asset = dynamic_cast<T*>(candidate)) assets.push_back(asset);
    }
    return assets;
  }

 private:
  static Object* FindRegistered(std::string_view path);
  static std::vector<Object*> LoadFiles(std::string_view path);
  static std::vector<std::pair<std::string, Object*>> CollectAll(std::string_view folder);
};

}  // namespace engine
