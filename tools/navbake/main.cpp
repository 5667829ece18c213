// navbake: bakes the navigation meshes of a level geometry file into the file the level loads
// them from (see platform/nav/NavLevel.h for its format).
//
//   navbake [--out FILE] LEVEL.json
//
// The output defaults to LEVEL with the extension ".navmesh". Exit codes: 0 written, 1 a fault in
// the geometry, the build or the write (the log says which), 2 bad usage.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/nav/NavLevel.h"

namespace {
int Usage(const std::string& why) {
  std::fprintf(stderr, "navbake: %s\nusage: navbake [--out FILE] LEVEL.json\n", why.c_str());
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path level;
  std::filesystem::path out;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (!arg.starts_with("--") && level.empty()) {
      level = arg;
    } else {
      return Usage("unexpected argument " + arg);
    }
  }
  if (level.empty()) return Usage("no level file");
  if (out.empty()) out = std::filesystem::path(level).replace_extension(".navmesh");

  std::ifstream in(level, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "navbake: cannot read %s\n", level.string().c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto geometry = engine::LevelGeometry::Parse(text.str(), level.filename().string());
  if (!geometry) return 1;
  auto meshes = engine::BuildLevelNavMeshes(*geometry);
  if (meshes.size() != engine::NavAgentTypeSettings().size()) {
    std::fprintf(stderr, "navbake: %s: not every agent type got a mesh\n", level.string().c_str());
    return 1;
  }
  if (!engine::SaveNavMeshBake(out, engine::NavMeshBakeHash(*geometry), meshes)) return 1;
  for (const auto& mesh : meshes) {
    std::printf("navbake: %s: agent type %d, %d polygons, %d links\n", out.string().c_str(), mesh->agentTypeID(),
                mesh->polygonCount(), mesh->offMeshLinkCount());
  }
  return 0;
}
