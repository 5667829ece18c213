/*
 * Collects named assets in memory and turns them into the bytes of a bundle. Each typed add checks
 * its input, reduces it to text and passes it to Add, which guards the names and appends to the
 * shared list. ToBytes hands that list to bundlefile::Write, and Save puts the result on disk. The
 * checks mirror those the reader makes, so a bad description is refused while building and not at
 * load.
 */
#include "platform/content/AssetBundleBuilder.h"

#include <algorithm>

#include "platform/content/ObjectDescription.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"

namespace engine {
namespace {

bool Fail(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
  return false;
}

// Dumping a JSON string throws when its bytes are not valid UTF-8, so the library itself serves as
// the validator.
bool IsUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// The compact text of a document (already checked for its shape, so its depth is bounded);
// none for one with strings that are not UTF-8 or that a reader would refuse.
std::optional<std::string> Dump(const nlohmann::json& document, std::string* error) {
  std::string text;
  try {
    text = document.dump();
  } catch (const nlohmann::json::exception& e) {
    Fail(error, e.what());
    return std::nullopt;
  }
  // The reader runs the same check on each JSON payload, so text it would reject is stopped here.
  if (!JsonUtility::CheckObject(text, "the description", error)) return std::nullopt;
  return text;
}

}  // namespace

bool AssetBundleBuilder::Add(std::string assetName, bundlefile::AssetKind kind, std::string bytes, std::string* error) {
  if (assetName.empty()) return Fail(error, "an asset needs a name");
  if (!IsUtf8(assetName)) return Fail(error, "asset names must be UTF-8");
  // The reader refuses a manifest that lists a name twice. The comparison is exact, so "Gun" and
  // "gun" are two assets.
  if (std::any_of(_assets.begin(), _assets.end(), [&](const auto& a) { return a.name == assetName; })) {
    return Fail(error, Format("asset \"{0}\" is already in the bundle", assetName));
  }
  _assets.push_back({std::move(assetName), kind, std::move(bytes)});
  return true;
}

bool AssetBundleBuilder::AddText(std::string assetName, std::string text, std::string* error) {
  return Add(std::move(assetName), bundlefile::AssetKind::Text, std::move(text), error);
}

bool AssetBundleBuilder::AddDataAsset(std::string assetName, const nlohmann::json& document, std::string* error) {
  std::optional<DataAssetDescription> data = DataAssetDescription::Parse(document, error);
  if (!data) return false;
  // Stores the parsed description written back out, whereas templates and scenes are stored as the
  // caller gave them.
  std::optional<std::string> text = Dump(data->ToJson(), error);
  return text && Add(std::move(assetName), bundlefile::AssetKind::Data, std::move(*text), error);
}

bool AssetBundleBuilder::AddObjectTemplate(std::string assetName, const nlohmann::json& description,
                                           std::string* error) {
  if (!ObjectDescription::Parse(description, error, assetName)) return false;
  std::optional<std::string> text = Dump(description, error);
  return text && Add(std::move(assetName), bundlefile::AssetKind::Template, std::move(*text), error);
}

bool AssetBundleBuilder::AddScene(std::string assetName, const nlohmann::json& description, std::string* error) {
  if (!SceneDescription::Parse(description, error)) return false;
  std::optional<std::string> text = Dump(description, error);
  return text && Add(std::move(assetName), bundlefile::AssetKind::Scene, std::move(*text), error);
}

std::string AssetBundleBuilder::ToBytes(std::string* error) const {
  // Writing the manifest would throw on a name that is not UTF-8, so it is refused first.
  if (_bundleName.empty() || !IsUtf8(_bundleName)) {
    Fail(error, "a bundle needs a UTF-8 name");
    return {};
  }
  return bundlefile::Write(_bundleName, _assets);
}

bool AssetBundleBuilder::Save(const std::filesystem::path& file, std::string* error) const {
  std::string bytes = ToBytes(error);
  // Empty can only mean failure, since even a bundle without assets has a header and a manifest.
  if (bytes.empty()) return false;
  if (!Files::WriteFileAtomic(file, bytes)) return Fail(error, Format("cannot write \"{0}\"", file.string()));
  return true;
}

}  // namespace engine
