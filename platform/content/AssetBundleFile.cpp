/*
 * Converts between a bundle's bytes and its list of assets. The layout is a fixed header, a JSON
 * manifest, then the payload with the assets' bytes. Parse works from the outside in: header,
 * manifest, each entry's range, overlaps between ranges, and last the JSON payloads, each step
 * relying on the bounds proved before it. Write lays out the same parts without checking names or
 * limits itself.
 */
#include "platform/content/AssetBundleFile.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/Debug.h"
#include "platform/core/Json.h"

namespace engine::bundlefile {
namespace {

// Little-endian whatever the host: bytes 10 01 00 00 (hex) give 0x110, or 272. The cast to
// unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher bits. The
// caller must make sure that four bytes exist at `at`.
std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The inverse of ReadU32, lowest byte first: 272 becomes 10 01 00 00 (hex).
void WriteU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Returns nullopt so that a function returning any optional can report and leave in one statement.
std::nullopt_t Fail(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
  return std::nullopt;
}

// An unsigned JSON integer (a negative or fractional number is not one).
std::optional<std::uint64_t> Unsigned(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// A missing key and a value of another type both give none, so callers report them alike.
std::optional<std::string> String(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// These words are stored in the manifest, so changing one makes existing bundles unreadable. A new
// kind needs a case here and a place in KindFromName's list.
const char* KindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Text:
      return "text";
    case AssetKind::Data:
      return "data";
    case AssetKind::Template:
      return "template";
    case AssetKind::Scene:
      return "scene";
  }
  return "text";
}

// Compares against KindName so that the two directions cannot drift apart. The match is exact,
// including case.
std::optional<AssetKind> KindFromName(std::string_view name) {
  for (AssetKind kind : {AssetKind::Text, AssetKind::Data, AssetKind::Template, AssetKind::Scene}) {
    if (name == KindName(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<Contents> Parse(std::string file, std::string* error) {
  const std::string_view bytes(file);
  // Has to come first: the header reads below, and the subtraction of kHeaderBytes from the size,
  // rely on at least that many bytes.
  if (bytes.size() < kHeaderBytes) return Fail(error, Format("too short for a bundle ({0} bytes)", bytes.size()));
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return Fail(error, "not a bundle file (bad magic)");
  std::uint32_t version = ReadU32(bytes, 8);
  if (version != kFormatVersion) {
    return Fail(error,
                Format("bundle format version {0} is not supported (this build reads {1})", version, kFormatVersion));
  }
  std::uint32_t manifestBytes = ReadU32(bytes, 12);
  // Compares with the bytes left after the header, so nothing is added that could wrap. In a
  // 100-byte file the manifest may take up to 84 bytes; 85 is refused.
  if (manifestBytes > kMaxManifestBytes || manifestBytes > bytes.size() - kHeaderBytes) {
    return Fail(error, Format("manifest length {0} runs past the end of the file", manifestBytes));
  }
  std::string_view manifestText = bytes.substr(kHeaderBytes, manifestBytes);
  const std::size_t payloadStart = kHeaderBytes + manifestBytes;
  const std::uint64_t payloadBytes = bytes.size() - payloadStart;
  if (payloadBytes > kMaxPayloadBytes) {
    return Fail(
        error, Format("the payload is {0} bytes, more than the {1} a bundle may hold", payloadBytes, kMaxPayloadBytes));
  }

  std::string reason;
  std::optional<nlohmann::json> manifest = JsonUtility::Parse(manifestText, "the manifest", &reason, kMaxManifestBytes);
  if (!manifest) return Fail(error, reason);
  if (!manifest->is_object()) return Fail(error, "the manifest is not a JSON object");

  Contents contents;
  std::optional<std::string> name = String(*manifest, "bundle");
  if (!name || name->empty()) return Fail(error, "the manifest has no bundle name");
  contents.bundleName = *name;

  std::optional<std::uint64_t> declaredPayload = Unsigned(*manifest, "payload");
  if (!declaredPayload) return Fail(error, "the manifest has no payload length");
  // The header holds no payload length, so this comparison is what notices a file cut short or
  // with bytes appended.
  if (*declaredPayload != payloadBytes) {
    return Fail(error, Format("the payload is {0} bytes but the manifest says {1} (truncated or padded file)",
                              payloadBytes, *declaredPayload));
  }

  auto assets = manifest->find("assets");
  if (assets == manifest->end() || !assets->is_array()) return Fail(error, "the manifest has no asset list");
  std::set<std::string, std::less<>> names;
  for (std::size_t i = 0; i < assets->size(); ++i) {
    const nlohmann::json& item = (*assets)[i];
    if (!item.is_object()) return Fail(error, Format("asset entry {0} is not an object", i));
    Entry asset;
    std::optional<std::string> assetName = String(item, "name");
    if (!assetName || assetName->empty()) return Fail(error, Format("asset entry {0} has no name", i));
    asset.name = *assetName;
    if (!names.insert(asset.name).second) return Fail(error, Format("asset \"{0}\" is listed twice", asset.name));
    std::optional<std::string> kindName = String(item, "kind");
    std::optional<AssetKind> kind = kindName ? KindFromName(*kindName) : std::nullopt;
    if (!kind) return Fail(error, Format("asset \"{0}\" has no known kind", asset.name));
    asset.kind = *kind;
    std::optional<std::uint64_t> offset = Unsigned(item, "offset");
    std::optional<std::uint64_t> length = Unsigned(item, "length");
    if (!offset || !length) return Fail(error, Format("asset \"{0}\" has no offset or length", asset.name));
    // Written so that no sum can overflow.
    if (*offset > payloadBytes || *length > payloadBytes - *offset) {
      return Fail(error, Format("asset \"{0}\" (offset {1}, length {2}) lies outside the {3}-byte payload", asset.name,
                                *offset, *length, payloadBytes));
    }
    asset.offset = *offset;
    asset.length = *length;
    contents.assets.push_back(std::move(asset));
  }

  // Each byte belongs to one asset at most, so the assets together are never more than the
  // payload, and each JSON payload below is read once.
  std::vector<const Entry*> byOffset;
  for (const Entry& asset : contents.assets) {
    // Empty assets occupy no bytes and may share an offset with another asset. Left in, one sorted
    // after a non-empty asset at the same offset would count as an overlap.
    if (asset.length > 0) byOffset.push_back(&asset);
  }
  // Sorts pointers so that contents.assets keeps its manifest order. They stay valid because the
  // list no longer grows.
  std::sort(byOffset.begin(), byOffset.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    const Entry& before = *byOffset[i - 1];
    // With ranges sorted by start, checking neighbours is enough. A range 0 to 10 followed by one
    // at 10 merely touches (10 > 10 is false); one at 9 overlaps. The sum cannot overflow, as each
    // range was shown to lie inside the payload.
    if (before.offset + before.length > byOffset[i]->offset) {
      return Fail(error, Format("assets \"{0}\" and \"{1}\" overlap in the payload (each byte belongs to one asset)",
                                before.name, byOffset[i]->name));
    }
  }

  // `bytes` and `manifestText` view the string being moved, so they must not be used from here on.
  // BytesOf in the loop below needs both the file and payloadStart set.
  contents.file = std::move(file);
  contents.payloadStart = payloadStart;
  for (const Entry& asset : contents.assets) {
    // Text may hold any bytes, so there is no form to check.
    if (asset.kind == AssetKind::Text) continue;
    if (!JsonUtility::CheckObject(contents.BytesOf(asset), Format("asset \"{0}\"", asset.name), &reason)) {
      return Fail(error, reason);
    }
  }
  return contents;
}

// The payload's size before an asset is appended is that asset's offset, so the entry must be made
// before the bytes are added. Assets of 5, 0 and 7 bytes get offsets 0, 5 and 5 in a payload of
// 12, which gives ranges that pass Parse's overlap check.
std::string Write(const std::string& bundleName, const std::vector<Asset>& assets) {
  nlohmann::json entries = nlohmann::json::array();
  std::string payload;
  for (const Asset& asset : assets) {
    entries.push_back({{"name", asset.name},
                       {"kind", KindName(asset.kind)},
                       {"offset", static_cast<std::uint64_t>(payload.size())},
                       {"length", static_cast<std::uint64_t>(asset.bytes.size())}});
    payload += asset.bytes;
  }
  nlohmann::json manifest = {
      {"bundle", bundleName}, {"payload", static_cast<std::uint64_t>(payload.size())}, {"assets", std::move(entries)}};
  std::string manifestText = manifest.dump(1);
  // The magic has no terminating zero, so its length must be given.
  std::string out(kMagic, sizeof kMagic);
  WriteU32(out, kFormatVersion);
  // Counts the manifest's bytes exactly as dumped; Parse finds the start of the payload from it.
  WriteU32(out, static_cast<std::uint32_t>(manifestText.size()));
  out += manifestText;
  out += payload;
  return out;
}

}  // namespace engine::bundlefile
