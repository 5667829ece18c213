#pragma once
// The bundle file itself (see AssetBundleFormat.md): reading checks every byte of the container
// before anything is used, writing makes the same layout. No engine objects here, so the bundle
// tool and the loader's worker thread share it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::bundlefile {

inline constexpr char kMagic[8] = {'T', 'A', 'R', 'N', 'B', 'N', 'D', 'L'};
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderBytes = 16;                // magic, version, manifest length
inline constexpr std::uint32_t kMaxManifestBytes = 16u << 20;  // far above any real manifest
// The assets' bytes together. Their ranges lie inside the payload without overlapping and an
// asset copies only its own range when it is made, so this bounds what a bundle expands to.
inline constexpr std::uint64_t kMaxPayloadBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxFileBytes = kHeaderBytes + kMaxManifestBytes + kMaxPayloadBytes;

enum class AssetKind { Text, Data, Template, Scene };

const char* KindName(AssetKind kind);
std::optional<AssetKind> KindFromName(std::string_view name);

// An asset to write.
struct Asset {
  std::string name;
  AssetKind kind = AssetKind::Text;
  std::string bytes;  // the payload as stored
};

// An asset as read: where its bytes lie in the payload. The payload of a JSON kind (data,
// template, scene) has been checked to be a JSON object within JsonUtility's limits; it is
// parsed when the asset is made.
struct Entry {
  std::string name;
  AssetKind kind = AssetKind::Text;
  std::uint64_t offset = 0;  // from the start of the payload
  std::uint64_t length = 0;
};

struct Contents {
  std::string bundleName;
  std::vector<Entry> assets;  // in manifest order
  std::string file;           // the whole file: the assets' bytes stay here until they are made
  std::size_t payloadStart = 0;

  std::string_view BytesOf(const Entry& asset) const {
    return std::string_view(file).substr(payloadStart + asset.offset, asset.length);
  }
};

// The bundle in `file` (its bytes), or none with the reason in `error`. Never reads outside
// them; besides keeping them, allocates in proportion to the manifest only.
std::optional<Contents> Parse(std::string file, std::string* error);

// The file bytes of a bundle; the assets' `bytes` are stored as they are, one after the other.
std::string Write(const std::string& bundleName, const std::vector<Asset>& assets);

}  // namespace engine::bundlefile
