/*
 * Fills an AssetBundleBuilder from the files directly inside one folder. BundleFromFolder lists
 * and sorts the entries, picks a rule by suffix, reads the text and passes it to AddFile, which
 * parses it where needed and makes the matching Add call. A fault in one file is noted and the
 * loop goes on; the builder is returned only when the error list is empty at the end.
 */
#include "tools/bundle/BundleFolder.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Json.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

enum class Kind { Template, Scene, Data, Text };

struct Rule {
  const char* suffix;
  Kind kind;
};
// Longest suffixes first: "x.template.json" is a template, not a text.
constexpr Rule kRules[] = {
    {".template.json", Kind::Template},
    {".scene.json", Kind::Scene},
    {".asset.json", Kind::Data},
    {".json", Kind::Text},
    {".txt", Kind::Text},
};

bool EndsWith(const std::string& text, std::string_view suffix) {
  // Strictly longer, so a match leaves at least one character for the asset name. The size test
  // must come first, since the subtraction would wrap around for a shorter text.
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file is no failure: inserting nothing sets failbit on text, not badbit on in, so the
  // result is an empty string.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// False with the fault in `error`, which begins with the file's name.
bool AddFile(engine::AssetBundleBuilder& builder, Kind kind, const std::string& fileName, std::string name,
             const std::string& text, std::string& error) {
  std::optional<nlohmann::json> document;
  // Text goes in unparsed, so a plain .json file need not hold valid JSON.
  if (kind != Kind::Text) {
    document = engine::JsonUtility::Parse(text, fileName, &error);
    if (!document) return false;
  }
  bool added = false;
  switch (kind) {
    case Kind::Text:
      added = builder.AddText(std::move(name), text, &error);
      break;
    case Kind::Template:
      added = builder.AddObjectTemplate(std::move(name), *document, &error);
      break;
    case Kind::Scene:
      added = builder.AddScene(std::move(name), *document, &error);
      break;
    case Kind::Data:
      added = builder.AddDataAsset(std::move(name), *document, &error);
      break;
  }
  if (!added) error = fileName + ": " + error;
  return added;
}

}  // namespace

std::optional<engine::AssetBundleBuilder> BundleFromFolder(const fs::path& folder, const std::string& bundleName,
                                                           std::vector<std::string>& errors) {
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    errors.push_back(folder.string() + ": not a folder");
    return std::nullopt;
  }
  std::vector<fs::path> files;
  // A folder that cannot be opened yields the end iterator and sets code, so the loop does not run
  // and the test below reports the reason.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) files.push_back(entry.path());
  if (code) {
    errors.push_back(folder.string() + ": " + code.message());
    return std::nullopt;
  }
  std::sort(files.begin(), files.end());

  engine::AssetBundleBuilder builder(bundleName);
  for (const fs::path& file : files) {
    std::string fileName = file.filename().string();
    if (fileName.starts_with('.')) continue;
    if (!fs::is_regular_file(file, code)) {
      errors.push_back(fileName + ": not a file (subfolders are not part of a bundle)");
      continue;
    }
    const Rule* rule =
        std::find_if(std::begin(kRules), std::end(kRules), [&](const Rule& r) { return EndsWith(fileName, r.suffix); });
    if (rule == std::end(kRules)) {
      errors.push_back(fileName + ": unknown kind of file (see tools/bundle/BundleFolder.h)");
      continue;
    }
    std::optional<std::string> text = ReadFile(file);
    if (!text) {
      errors.push_back(fileName + ": cannot be read");
      continue;
    }
    std::string error;
    // For "x.template.json" this keeps 15 - 14 = 1 character, "x".
    std::string assetName = fileName.substr(0, fileName.size() - std::string_view(rule->suffix).size());
    if (!AddFile(builder, rule->kind, fileName, std::move(assetName), *text, error)) errors.push_back(error);
  }
  if (bundleName.empty()) errors.push_back("the bundle needs a name");
  // The caller's vector is not cleared here, so entries it already held also keep the builder
  // back.
  if (!errors.empty()) return std::nullopt;
  return builder;
}

}  // namespace tools
