#pragma once
// Writes bundle files: named assets added one by one, saved as one file (AssetBundleFormat.md).
// Descriptions are checked for their shape here; component and data asset types are looked up
// only when a game loads the asset, so tools need none of the game's types.
//
//   engine::AssetBundleBuilder builder("weapons.bundle");
//   builder.AddObjectTemplate("Pistol", nlohmann::json::parse(R"({"components": [...]})"));
//   builder.Save(path);

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/content/AssetBundleFile.h"

namespace engine {

class AssetBundleBuilder {
 public:
  explicit AssetBundleBuilder(std::string bundleName) : _bundleName(std::move(bundleName)) {}

  // Each Add is false, with the reason in `error`, for an empty, duplicate or non-UTF-8 asset
  // name or a description of the wrong shape; the bundle is then as it was.
  bool AddText(std::string assetName, std::string text, std::string* error = nullptr);
  // {"type": the data asset type's registered name, "fields": its JSON fields}.
  bool AddDataAsset(std::string assetName, const nlohmann::json& document, std::string* error = nullptr);
  bool AddObjectTemplate(std::string assetName, const nlohmann::json& description, std::string* error = nullptr);
  bool AddScene(std::string assetName, const nlohmann::json& description, std::string* error = nullptr);

  const std::string& bundleName() const { return _bundleName; }
  std::size_t assetCount() const { return _assets.size(); }

  // The file's bytes; empty with the reason in `error` when the bundle name is empty.
  std::string ToBytes(std::string* error = nullptr) const;
  // Replaces `file` whole (WriteFileAtomic); false with the reason in `error`.
  bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

 private:
  bool Add(std::string assetName, bundlefile::AssetKind kind, std::string bytes, std::string* error);

  std::string _bundleName;
  std::vector<bundlefile::Asset> _assets;
};

}  // namespace engine
