// bundle: makes a bundle file from the files of a folder (see BundleFolder.h for the names).
//
//   bundle --out FILE [--name NAME] FOLDER
//
// The bundle's name defaults to the output's file name, as the content systems expect.
// Exit codes: 0 written, 1 a fault in the content or the write, 2 bad usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/bundle/BundleFolder.h"

namespace {
int Usage(const std::string& why) {
  std::fprintf(stderr, "bundle: %s\nusage: bundle --out FILE [--name NAME] FOLDER\n", why.c_str());
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  std::filesystem::path folder;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (arg == "--name" && i + 1 < argc)
      name = argv[++i];
    else if (!arg.starts_with("--") && folder.empty())
      folder = arg;
    else
      return Usage("bad or incomplete option " + arg);
  }
  if (out.empty() || folder.empty()) return Usage("--out and a folder are required");
  if (name.empty()) name = out.filename().string();

  std::vector<std::string> errors;
  std::optional<engine::AssetBundleBuilder> builder = tools::BundleFromFolder(folder, name, errors);
  for (const std::string& error : errors) std::fprintf(stderr, "bundle: %s\n", error.c_str());
  if (!builder) return 1;
  std::string error;
  if (!builder->Save(out, &error)) {
    std::fprintf(stderr, "bundle: %s\n", error.c_str());
    return 1;
  }
  std::printf("bundle: wrote %s (%zu assets) as \"%s\"\n", out.string().c_str(), builder->assetCount(), name.c_str());
  return 0;
}
