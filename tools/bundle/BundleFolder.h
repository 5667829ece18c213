#pragma once
// A bundle made from the files of one folder, by their names:
//   NAME.template.json   object template NAME (an object description)
//   NAME.scene.json      scene NAME ({"roots": [...]})
//   NAME.asset.json      data asset NAME ({"type": ..., "fields": {...}})
//   NAME.txt, NAME.json  text asset NAME
// Files whose names begin with '.' are skipped; anything else (another extension, a subfolder)
// is an error, so that nothing meant for the bundle is left out unnoticed. Files are taken in
// name order, so a folder always makes the same bundle.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/content/AssetBundleBuilder.h"

namespace tools {

// The bundle, or none with one line per fault in `errors` (every file is looked at).
std::optional<engine::AssetBundleBuilder> BundleFromFolder(const std::filesystem::path& folder,
                                                           const std::string& bundleName,
                                                           std::vector<std::string>& errors);

}  // namespace tools
