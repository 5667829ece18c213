#pragma once
// The bundle file itself (see AssetBundleFormat.md): reading checks every byte of the container
// before anything is used, writing makes the same layout. No engine objects here, so the bundle
// tool and the loader's worker thread share it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::bundlefile {

inline constexpr char kMagic[8] = {'T', 'A', 'R', 'N', 'B', 'N', 'D', 'L'};
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderBytes = 16;               // magic, version, manifest length
inline constexpr std::uint32_t kMaxManifestBytes = 16u << 20;  // far above any real manifest

enum class AssetKind { Text, Data, Template, Scene };

const char* KindName(AssetKind kind);
std::optional<AssetKind> KindFromName(std::string_view name);

struct Asset {
  std::string name;
  AssetKind kind = AssetKind::Text;
  std::string bytes;    // the payload as stored
  nlohmann::json json;  // parsed payload of the JSON kinds (data, template, scene)
};

struct Contents {
  std::string bundleName;
  std::vector<Asset> assets;  // in manifest order
};

// The bundle in `bytes`, or none with the reason in `error`. Never reads outside `bytes`.
std::optional<Contents> Parse(std::string_view bytes, std::string* error);

// The file bytes of a bundle; the assets' `bytes` are stored as they are.
std::string Write(const std::string& bundleName, const std::vector<Asset>& assets);

}  // namespace engine::bundlefile
