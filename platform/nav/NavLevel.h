#pragma once
// Loading a level: its geometry file becomes colliders (platform/physics) with their navigation
// areas and links, and the level's navigation meshes come from its baked file when that was baked
// from this very geometry, else they are built on the spot.
//
// Baked file "<dataPath>/levels/<name>.navmesh" (made by tools/navbake), little-endian:
//   "TNAV", u32 format version, u64 source hash (the geometry file and the build settings),
//   u32 mesh count, then per mesh: i32 agent type id, u32 byte count, u64 FNV-1a of the bytes,
//   the bytes (one Detour tile).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/nav/NavMesh.h"
#include "platform/physics/LevelGeometry.h"

namespace engine {

enum class NavMeshOrigin {
  Baked,  // read from the level's baked file
  Built,  // built from the geometry while loading
  None,   // nothing walkable (see the log)
};

struct LoadedLevel {
  LevelObjects objects;
  NavMeshOrigin navMesh = NavMeshOrigin::None;
};

// Loads "levels/arena" (reading "<dataPath>/levels/arena.json") into the scene being built, or
// the active one, and adds its navigation meshes to the scene's navigation world.
std::optional<LoadedLevel> LoadLevel(std::string_view path, Transform* parent = nullptr);

// The level's objects with their navigation parts: a NavMeshModifier where a piece has an area or
// is left out, an OffMeshLink on each link object.
LevelObjects CreateLevel(const LevelGeometry& level, Transform* parent = nullptr);

// Every agent type's mesh from the level's geometry; types with nothing walkable are left out.
// A level with a problem (LevelGeometry::Problem) gets none, with a line naming the level.
std::vector<std::shared_ptr<NavMeshData>> BuildLevelNavMeshes(const LevelGeometry& level);

// What a bake of this level must carry to be current.
std::uint64_t NavMeshBakeHash(const LevelGeometry& level);
// Writes the meshes (through a temporary file, renamed into place); false with a line on failure.
bool SaveNavMeshBake(const std::filesystem::path& file, std::uint64_t hash,
                     const std::vector<std::shared_ptr<NavMeshData>>& meshes);
// The meshes of a baked file carrying `hash`; nothing (with a line, none for a missing file)
// when it is missing, stale or damaged.
std::optional<std::vector<std::shared_ptr<NavMeshData>>> LoadNavMeshBake(const std::filesystem::path& file,
                                                                         std::uint64_t hash);

}  // namespace engine
