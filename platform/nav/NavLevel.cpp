/*
 * Creates a level's scene objects and supplies the navigation meshes that go with them. LoadLevel
 * makes the objects, then asks LoadNavMeshBake for the baked meshes and turns to
 * BuildLevelNavMeshes when it gets nothing. NavMeshBakeHash decides between the two: the value
 * stored by SaveNavMeshBake has to equal the one computed from the geometry at load time. Writer
 * and Reader carry no field names, so saving and loading must keep the same field order and
 * widths.
 */
#include "platform/nav/NavLevel.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/nav/NavMeshBuilder.h"

namespace engine {

namespace {

constexpr char kMagic[4] = {'T', 'N', 'A', 'V'};
// Raise it when the builder's output changes, so that older bakes read as stale.
constexpr std::uint32_t kFormatVersion = 1;

class Writer {
 public:
  // Appends the value's bytes as they lie in memory, so T must be trivially copyable and callers
  // cast to fixed-width types to pin the layout.
  template <class T>
  void Put(T value) {
    std::size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
  }
  std::vector<unsigned char> bytes;
};

// Holds a reference to the vector and hands out pointers into it, so the vector must outlive both.
class Reader {
 public:
  Reader(const std::vector<unsigned char>& bytes) : _bytes(bytes) {}
  template <class T>
  bool Get(T& value) {
    // A short read changes neither the value nor the position: with 3 bytes left, a 4-byte Get
    // returns false and the 3 bytes stay unread.
    if (_at + sizeof(T) > _bytes.size()) return false;
    std::memcpy(&value, _bytes.data() + _at, sizeof(T));
    _at += sizeof(T);
    return true;
  }
  const unsigned char* Take(std::size_t count) {
    if (_at + count > _bytes.size()) return nullptr;
    const unsigned char* at = _bytes.data() + _at;
    _at += count;
    return at;
  }
  bool AtEnd() const { return _at == _bytes.size(); }

 private:
  const std::vector<unsigned char>& _bytes;
  std::size_t _at = 0;
};

std::uint64_t HashBytes(const unsigned char* bytes, std::size_t size) {
  return HashText(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace

LevelObjects CreateLevel(const LevelGeometry& level, Transform* parent) {
  LevelObjects objects = CreateLevelObjects(level, parent);
  // Pieces and their objects are matched by index, so CreateLevelObjects must return them in the
  // level's order; the links below rely on the same.
  for (std::size_t i = 0; i < level.pieces.size(); ++i) {
    const LevelPiece& piece = level.pieces[i];
    // Only the plain case is skipped: a walkable piece that is to be ignored still gets its
    // modifier.
    if (piece.navArea == NavAreas::kWalkable && !piece.navIgnore) continue;
    auto* modifier = objects.pieces[i]->AddComponent<NavMeshModifier>();
    modifier->area = piece.navArea;
    modifier->ignoreFromBuild = piece.navIgnore;
  }
  for (std::size_t i = 0; i < level.links.size(); ++i) {
    GameObject* go = objects.links[i];
    auto* link = go->AddComponent<OffMeshLink>();
    link->startTransform = go->transform()->Find("Start");
    link->endTransform = go->transform()->Find("End");
    link->biDirectional = level.links[i].bidirectional;
    link->area = level.links[i].area;
  }
  return objects;
}

std::vector<std::shared_ptr<NavMeshData>> BuildLevelNavMeshes(const LevelGeometry& level) {
  if (auto problem = level.Problem()) {
    Debug::LogError(Format("Navigation meshes of level {0} are not built: {1}", level.name, *problem));
    return {};
  }
  // The sources are gathered once and shared by the builds of the agent types.
  NavMeshBuildInput input = NavMeshBuilder::SourcesOf(level);
  std::vector<std::shared_ptr<NavMeshData>> meshes;
  for (const NavMeshBuildSettings& settings : NavAgentTypeSettings()) {
    if (auto mesh = NavMeshBuilder::Build(input, settings)) meshes.push_back(std::move(mesh));
  }
  return meshes;
}

// A setting that changes the built meshes must be put in here as well, or a bake made with its old
// value still passes as current. The order of the Put calls is part of the result.
std::uint64_t NavMeshBakeHash(const LevelGeometry& level) {
  Writer w;
  w.Put(kFormatVersion);
  w.Put(level.sourceHash);
  for (const NavMeshBuildSettings& s : NavAgentTypeSettings()) {
    w.Put(s.agentTypeID);
    for (float f :
         {s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope, s.voxelSize, s.voxelHeight, s.minRegionArea}) {
      w.Put(f);
    }
  }
  return HashBytes(w.bytes.data(), w.bytes.size());
}

bool SaveNavMeshBake(const std::filesystem::path& file, std::uint64_t hash,
                     const std::vector<std::shared_ptr<NavMeshData>>& meshes) {
  Writer w;
  for (char c : kMagic) w.Put(c);
  w.Put(kFormatVersion);
  w.Put(hash);
  // The header comes to 4 + 4 + 8 + 4 = 20 bytes and each mesh adds 16 before its data, so meshes
  // of 1000 and 500 bytes make a file of 1552.
  w.Put(static_cast<std::uint32_t>(meshes.size()));
  for (const auto& mesh : meshes) {
    std::vector<std::uint8_t> bytes = mesh->Serialize();
    w.Put(static_cast<std::int32_t>(mesh->agentTypeID()));
    w.Put(static_cast<std::uint32_t>(bytes.size()));
    w.Put(HashBytes(bytes.data(), bytes.size()));
    w.bytes.insert(w.bytes.end(), bytes.begin(), bytes.end());
  }
  // An earlier bake keeps its content while the new one is written, and a failed write returns
  // before the rename touches it.
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
    if (!out) {
      Debug::LogError(Format("Could not write the navigation bake {0}", temporary.string()));
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    Debug::LogError(Format("Could not put the navigation bake in place at {0}: {1}", file.string(), error.message()));
    return false;
  }
  return true;
}

std::optional<std::vector<std::shared_ptr<NavMeshData>>> LoadNavMeshBake(const std::filesystem::path& file,
                                                                         std::uint64_t hash) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Stream buffer iterators keep whitespace bytes, and the extra parentheses stop the line from
  // being parsed as a function declaration.
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reader r(bytes);
  char magic[4] = {};
  std::uint32_t version = 0, count = 0;
  std::uint64_t carried = 0;
  // The && chain fixes the reading order and stops at the first field that is cut short.
  bool headerRead = r.Get(magic[0]) && r.Get(magic[1]) && r.Get(magic[2]) && r.Get(magic[3]) && r.Get(version) &&
                    r.Get(carried) && r.Get(count);
  if (!headerRead || std::memcmp(magic, kMagic, 4) != 0 || version != kFormatVersion) {
    Debug::LogWarning(Format("{0} is no navigation bake of this version: it is ignored", file.string()));
    return std::nullopt;
  }
  if (carried != hash) {
    Debug::LogWarning(
        Format("{0} was baked from other geometry or settings: it is ignored (run tools/navbake)", file.string()));
    return std::nullopt;
  }
  std::vector<std::shared_ptr<NavMeshData>> meshes;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t type = 0;
    std::uint32_t size = 0;
    std::uint64_t checksum = 0;
    const unsigned char* data = nullptr;
    // Take must come before the hash, which would otherwise run over a null pointer or past the
    // end. A count that is too high ends here too, once the bytes run out.
    if (!r.Get(type) || !r.Get(size) || !r.Get(checksum) || (data = r.Take(size)) == nullptr ||
        HashBytes(data, size) != checksum) {
      Debug::LogError(Format("{0} is damaged (mesh {1}): it is ignored", file.string(), i));
      return std::nullopt;
    }
    // The file holds only the agent type id; the settings come from the current table, which the
    // matching hash ties to those of the bake.
    auto settings = NavMesh::GetSettingsByID(type);
    if (!settings) {
      Debug::LogError(Format("{0} has a mesh of the unknown agent type {1}: it is ignored", file.string(), type));
      return std::nullopt;
    }
    auto mesh = NavMeshData::Deserialize(*settings, data, size);
    if (!mesh) return std::nullopt;
    meshes.push_back(std::move(mesh));
  }
  if (!r.AtEnd()) {
    Debug::LogError(Format("{0} has bytes past its last mesh: it is ignored", file.string()));
    return std::nullopt;
  }
  return meshes;
}

std::optional<LoadedLevel> LoadLevel(std::string_view path, Transform* parent) {
  auto level = LevelGeometry::Load(path);
  if (!level) return std::nullopt;
  LoadedLevel loaded;
  loaded.objects = CreateLevel(*level, parent);
  // "levels/arena" gives "<dataPath>/levels/arena.navmesh".
  std::filesystem::path bake = Application::dataPath() / (std::string(path) + ".navmesh");
  auto meshes = LoadNavMeshBake(bake, NavMeshBakeHash(*level));
  loaded.navMesh = NavMeshOrigin::Baked;
  if (!meshes) {
    meshes = BuildLevelNavMeshes(*level);
    loaded.navMesh = NavMeshOrigin::Built;
  }
  // Overrides both earlier values, since a valid bake may hold zero meshes just as a build may
  // yield none.
  if (meshes->empty()) loaded.navMesh = NavMeshOrigin::None;
  for (auto& mesh : *meshes) NavMesh::AddNavMeshData(std::move(mesh));
  return loaded;
}

}  // namespace engine
