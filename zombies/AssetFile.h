#pragma once
// Reading an enemy asset file (races, skins): the JSON object it holds, and a guard for the
// asset paths such a file names.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

// The file's JSON object; none, with a line starting with `what` ("Race file") and saying why,
// when it cannot be read, is refused by the JSON reader or holds something else.
std::optional<nlohmann::json> ReadAssetObject(const std::filesystem::path& file, std::string_view what);

// Held while a file's reader looks up a path the file names. A file whose reference leads back
// to a file being read (itself, or a type or race that names it) would load itself without end:
// the inner lookup of a path already being looked up must find nothing instead.
class AssetLookup {
 public:
  explicit AssetLookup(std::string path) : _path(std::move(path)), _entered(Paths().insert(_path).second) {}
  ~AssetLookup() {
    if (_entered) Paths().erase(_path);
  }
  AssetLookup(const AssetLookup&) = delete;
  AssetLookup& operator=(const AssetLookup&) = delete;
  // False when the path was being looked up already.
  bool entered() const { return _entered; }

 private:
  static std::set<std::string>& Paths() {
    static std::set<std::string> paths;
    return paths;
  }
  std::string _path;
  bool _entered;
};
