// navbake: bakes the navigation meshes of a level geometry file into the file the level loads
// them from (see platform/nav/NavLevel.h for its format).
//
//   navbake [--out FILE] LEVEL.json
//
// The output defaults to LEVEL with the extension ".navmesh". A level is baked only as a whole: an
// entry the game would leave out (an error line while reading it) refuses the bake. Exit codes:
// 0 written, 1 a fault in the geometry, the build or the write (the log says which), 2 bad usage.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Debug.h"
#include "platform/nav/NavLevel.h"

namespace {
int Usage(const std::string& why) {
  std::fprintf(stderr, "navbake: %s\nusage: navbake [--out FILE] LEVEL.json\n", why.c_str());
  return 2;
}

int Refuse(const std::filesystem::path& level, const std::string& why) {
  std::fprintf(stderr, "navbake: %s: %s; nothing written\n", level.string().c_str(), why.c_str());
  return 1;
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
  if (!in) return Refuse(level, "cannot read it");
  std::ostringstream text;
  text << in.rdbuf();
  int errors = 0;
  int counting = engine::Debug::AddLogCallback([&errors](const engine::LogEntry& entry) {
    if (entry.type == engine::LogType::Error || entry.type == engine::LogType::Exception) ++errors;
  });
  auto geometry = engine::LevelGeometry::Parse(text.str(), level.filename().string());
  engine::Debug::RemoveLogCallback(counting);
  if (!geometry) return Refuse(level, "it is no level geometry (see the line above)");
  if (errors > 0) return Refuse(level, "it has faulty entries (see the lines above)");
  auto meshes = engine::BuildLevelNavMeshes(*geometry);
  if (meshes.size() != engine::NavAgentTypeSettings().size()) {
    return Refuse(level, "not every agent type got a mesh (see the lines above)");
  }
  if (!engine::SaveNavMeshBake(out, engine::NavMeshBakeHash(*geometry), meshes)) return 1;
  for (const auto& mesh : meshes) {
    std::printf("navbake: %s: agent type %d, %d polygons, %d links\n", out.string().c_str(), mesh->agentTypeID(),
                mesh->polygonCount(), mesh->offMeshLinkCount());
  }
  return 0;
}
