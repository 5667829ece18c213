/*
 * Tests the bundle format from both ends: AssetBundleBuilder writes bytes and bundlefile::Parse
 * reads them. Good input comes from Valid, while bad input is put together from Header, Manifest,
 * Entry and Raw, so that one part can be wrong at a time. Parse gives either the contents or
 * nothing plus a reason, and the tables look for a piece of that reason. An entry's offset counts
 * from the start of the payload, which follows the manifest.
 */
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/content/AssetBundleBuilder.h"
#include "platform/content/AssetBundleFile.h"
#include "tests/platform/content/BundleFixture.h"

namespace bf = engine::bundlefile;
using contenttest::Entry;
using contenttest::Header;
using contenttest::Manifest;
using contenttest::Raw;

namespace {

// A small bundle with one text, one template and one scene, in that order; the read-back test
// indexes the assets by it. The checks are EXPECT because an ASSERT can only return from a
// function that returns void.
std::string Valid() {
  engine::AssetBundleBuilder builder("weapons.bundle");
  EXPECT_TRUE(builder.AddText("readme", "Two guns."));
  EXPECT_TRUE(
      builder.AddObjectTemplate("Pistol", {{"components", {{{"type", "Spinner"}, {"fields", {{"speed", 7}}}}}}}));
  EXPECT_TRUE(builder.AddScene("Range", {{"roots", {{{"name", "Target"}}}}}));
  return builder.ToBytes();
}

TEST(AssetBundleFileTest, WrittenBundleReadsBackWithItsNamesKindsAndBytes) {
  std::string error;
  auto contents = bf::Parse(Valid(), &error);
  ASSERT_TRUE(contents) << error;
  EXPECT_EQ(contents->bundleName, "weapons.bundle");
  ASSERT_EQ(contents->assets.size(), 3u);
  EXPECT_EQ(contents->assets[0].name, "readme");
  EXPECT_EQ(contents->assets[0].kind, bf::AssetKind::Text);
  EXPECT_EQ(contents->BytesOf(contents->assets[0]), "Two guns.");
  EXPECT_EQ(contents->assets[1].kind, bf::AssetKind::Template);
  EXPECT_EQ(nlohmann::json::parse(contents->BytesOf(contents->assets[1]))["components"][0]["fields"]["speed"], 7);
  EXPECT_EQ(contents->assets[2].kind, bf::AssetKind::Scene);
  // The same content always makes the same bytes (the committed mirror bundles rely on it).
  EXPECT_EQ(Valid(), Valid());
}

TEST(AssetBundleFileTest, MalformedFilesAreRefusedWithTheirReason) {
  const std::string text = "hello";
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // Each row aims at one fault, and its reason shows which check caught it. Ranges are set against
  // a 5-byte payload: offset 3 with length 5 would end at 8. Offset 1 with length UINT64_MAX adds
  // up to 0 in 64 bits, so a check on the plain sum would accept it. Offset UINT64_MAX with length
  // 0 has no bytes to read but still starts outside.
  const Case cases[] = {
      {"empty file", "", "too short"},
      {"header cut short", Valid().substr(0, 10), "too short"},
      {"bad magic", "XARNBNDL" + Valid().substr(8), "bad magic"},
      {"newer format", Raw(Manifest({}, 0), "", 2), "version 2"},
      {"manifest length past the end", Header(1, 0xFFFFFFFFu) + "{}", "past the end"},
      {"manifest not JSON", Raw("{\"bundle\": ", ""), "the manifest: not valid JSON"},
      {"manifest an array", Raw("[]", ""), "not a JSON object"},
      {"no bundle name", Raw(nlohmann::json{{"payload", 0}, {"assets", nlohmann::json::array()}}.dump(), ""),
       "no bundle name"},
      {"bundle name not a string", Raw(Manifest({}, 0, 5), ""), "no bundle name"},
      {"no payload length", Raw(nlohmann::json{{"bundle", "b"}, {"assets", nlohmann::json::array()}}.dump(), ""),
       "no payload length"},
      {"truncated payload", Raw(Manifest({Entry("t", "text", 0, 5)}, 5), "hel"), "truncated or padded"},
      {"padded payload", Raw(Manifest({Entry("t", "text", 0, 5)}, 5), text + "!"), "truncated or padded"},
      {"no asset list", Raw(nlohmann::json{{"bundle", "b"}, {"payload", 0}}.dump(), ""), "no asset list"},
      {"entry not an object", Raw(Manifest({1}, 0), ""), "not an object"},
      {"entry without a name", Raw(Manifest({{{"kind", "text"}, {"offset", 0}, {"length", 0}}}, 0), ""), "no name"},
      {"unknown kind", Raw(Manifest({Entry("t", "mesh", 0, 5)}, 5), text), "no known kind"},
      {"negative offset", Raw(Manifest({Entry("t", "text", -1, 5)}, 5), text), "no offset or length"},
      {"fractional length", Raw(Manifest({Entry("t", "text", 0, 2.5)}, 5), text), "no offset or length"},
      {"range past the payload", Raw(Manifest({Entry("t", "text", 3, 5)}, 5), text), "outside"},
      {"range that overflows", Raw(Manifest({Entry("t", "text", 1, UINT64_MAX)}, 5), text), "outside"},
      {"offset past the payload", Raw(Manifest({Entry("t", "text", UINT64_MAX, 0)}, 5), text), "outside"},
      {"duplicate asset", Raw(Manifest({Entry("t", "text", 0, 1), Entry("t", "text", 1, 1)}, 5), text), "listed twice"},
      {"template not JSON", Raw(Manifest({Entry("p", "template", 0, 5)}, 5), text), "asset \"p\": not valid JSON"},
      {"scene a JSON array", Raw(Manifest({Entry("s", "scene", 0, 2)}, 2), "[]"), "asset \"s\": not a JSON object"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(bf::Parse(c.bytes, &error)) << c.what;
    // Matching the reason keeps a row from passing because some other check refused it first.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// Each case would have the reader copy, or parse, far more than the file holds.
TEST(AssetBundleFileTest, HostileBundlesAreRefusedBeforeTheyExpand) {
  const std::string text(4096, 'x');
  nlohmann::json sameRange = nlohmann::json::array();
  // A thousand assets each claim the whole payload, so copying them all would turn 4096 bytes into
  // about 4 MB.
  for (int i = 0; i < 1000; ++i) sameRange.push_back(Entry("t" + std::to_string(i), "text", 0, text.size()));
  // A parser that calls itself once per level could run out of stack on this, so the depth has to
  // be limited before or during parsing.
  const std::string deep = contenttest::NestedText(300000);
  const std::string deepFields = R"({"components": [{"type": "Spinner", "fields": )" + deep + "}]}";
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The ranges sit right at their edges. The first asset covers bytes 0 to 2999 and the second
  // starts at 2999, so they share a single byte; 4000 + 97 is 4097, one past the payload. The
  // inner range is listed before the outer one, so a check that trusts the listing order would
  // miss it. The huge lengths are only declared and have no bytes behind them.
  const Case cases[] = {
      {"overlapping ranges", Raw(Manifest({Entry("a", "text", 0, 3000), Entry("b", "text", 2999, 10)}, 4096), text),
       "assets \"a\" and \"b\" overlap"},
      {"one range inside another, listed first",
       Raw(Manifest({Entry("inner", "text", 10, 10), Entry("outer", "text", 0, 4096)}, 4096), text), "overlap"},
      {"many assets naming one range", Raw(Manifest(sameRange, text.size()), text), "overlap"},
      {"a range past the end", Raw(Manifest({Entry("a", "text", 4000, 97)}, 4096), text),
       "lies outside the 4096-byte payload"},
      {"a huge declared length", Raw(Manifest({Entry("a", "text", 0, std::uint64_t{1} << 62)}, 4096), text), "outside"},
      {"a huge declared payload", Raw(Manifest({Entry("a", "text", 0, 4096)}, std::uint64_t{1} << 62), text),
       "truncated or padded"},
      {"a huge declared manifest", Header(1, bf::kMaxManifestBytes + 1) + std::string(64, ' '), "past the end"},
      {"template fields nested past the limit", contenttest::OneAsset("template", deepFields),
       "asset \"a\": nests deeper than 256 levels"},
      {"data asset nested past the limit",
       contenttest::OneAsset("data", R"({"type": "WeaponStats", "fields": )" + deep + "}"), "nests deeper than 256"},
      {"manifest nested past the limit", Raw(R"({"bundle": "b", "payload": 0, "assets": [], "x": )" + deep + "}", ""),
       "the manifest: nests deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(bf::Parse(c.bytes, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(AssetBundleFileTest, RangesComeInAnyOrderAndEmptyOnesOverlapNothing) {
  const std::string payload = "abcdef";
  std::string error;
  // The first entry covers bytes 3 to 5 and the second 0 to 2: they touch without sharing a byte.
  // Both empty entries sit at offset 3, where the first entry begins, and still collide neither
  // with it nor with each other.
  auto contents = bf::Parse(Raw(Manifest({Entry("late", "text", 3, 3), Entry("early", "text", 0, 3),
                                          Entry("empty", "text", 3, 0), Entry("also empty", "text", 3, 0)},
                                         payload.size()),
                                payload),
                            &error);
  ASSERT_TRUE(contents) << error;
  EXPECT_EQ(contents->BytesOf(contents->assets[0]), "def");
  EXPECT_EQ(contents->BytesOf(contents->assets[1]), "abc");
  EXPECT_EQ(contents->BytesOf(contents->assets[2]), "");
}

TEST(AssetBundleFileTest, EveryTruncationFailsAndRandomCorruptionNeverReadsOutOfBounds) {
  const std::string valid = Valid();
  // Every prefix, from no bytes to one byte short. The manifest declares the payload length, so
  // even a single missing byte at the end shows.
  for (std::size_t size = 0; size < valid.size(); ++size) {
    std::string error;
    EXPECT_FALSE(bf::Parse(valid.substr(0, size), &error)) << "cut to " << size;
    EXPECT_FALSE(error.empty());
  }
  // Under the sanitizers a read outside the buffer stops the test; the outcome itself may be
  // either a refusal with a reason or a bundle whose every asset lies inside the file.
  std::mt19937 random(1234);
  // The generator has a fixed seed and mt19937's sequence is set by the standard, so a failing
  // round comes back on the next run.
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = valid;
    // One to four bytes are overwritten. A new byte may equal the old one or land where nothing
    // notices, which is why a successful parse is accepted too.
    int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
    std::string error;
    auto contents = bf::Parse(bytes, &error);
    if (!contents) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    for (const bf::Entry& asset : contents->assets) {
      // The asset's place in the whole file is the payload start plus its own offset; its end may
      // touch the end of the file but not pass it.
      EXPECT_LE(contents->payloadStart + asset.offset + asset.length, contents->file.size());
    }
  }
}

TEST(AssetBundleFileTest, BuilderRefusesBadNamesAndDescriptionsAndKeepsTheBundleAsItWas) {
  engine::AssetBundleBuilder builder("b");
  // The asset that the duplicate row collides with, and the one that must still be alone in the
  // bundle at the end.
  ASSERT_TRUE(builder.AddText("t", "x"));
  using Add = std::function<bool(std::string*)>;
  struct Case {
    const char* what;
    Add add;
    const char* reason;
  };
  // All rows work on the same builder, captured by reference, so an asset left behind by a refused
  // call would show in the count after the loop.
  const Case cases[] = {
      {"empty name", [&](std::string* e) { return builder.AddText("", "x", e); }, "needs a name"},
      {"duplicate name", [&](std::string* e) { return builder.AddText("t", "y", e); }, "already in the bundle"},
      {"name not UTF-8", [&](std::string* e) { return builder.AddText("\xFF\xFE", "y", e); }, "UTF-8"},
      {"template with an unknown key",
       [&](std::string* e) {
         return builder.AddObjectTemplate("p", {{"colour", 1}}, e);
       },
       "unknown key \"colour\""},
      {"scene roots not an array",
       [&](std::string* e) {
         return builder.AddScene("s", {{"roots", 1}}, e);
       },
       "\"roots\" must be an array"},
      {"data asset without a type",
       [&](std::string* e) {
         return builder.AddDataAsset("d", {{"fields", nlohmann::json::object()}}, e);
       },
       "needs a \"type\""},
      {"template deeper in all than a reader takes",
       [&](std::string* e) {
         nlohmann::json component = {{"type", "Spinner"}};
         // The fields alone stay within the limit. The template object, its component array and
         // the component add three levels around them, which takes the whole one past it, so depth
         // must be measured on the complete description.
         component["fields"] = contenttest::Nested(engine::JsonUtility::kMaxDepth - 2);
         return builder.AddObjectTemplate("p", {{"components", {component}}}, e);
       },
       "nests deeper than 256 levels"},
      {"template text not UTF-8",
       [&](std::string* e) {
         // The byte 0xFF never occurs in UTF-8. This covers text inside a description, where the
         // earlier row covered the asset's name.
         return builder.AddObjectTemplate("p", {{"tag", "\xFF"}}, e);
       },
       "UTF-8"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(c.add(&error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_EQ(builder.assetCount(), 1u);
  std::string error;
  // An empty bundle name is accepted by the constructor and refused when the bytes are made: the
  // result is empty and the reason is in the error.
  EXPECT_EQ(engine::AssetBundleBuilder("").ToBytes(&error), "");
  EXPECT_NE(error.find("needs a UTF-8 name"), std::string::npos);
}

}  // namespace
