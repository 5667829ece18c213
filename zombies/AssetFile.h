#pragma once
// Reading an enemy asset file (races, linked skins): the JSON object it holds.

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// The file's JSON object; none, with a line starting with `what` ("Race file") and saying why,
// when it cannot be read, is refused by the JSON reader or holds something else.
std::optional<nlohmann::json> ReadAssetObject(const std::filesystem::path& file, std::string_view what);
