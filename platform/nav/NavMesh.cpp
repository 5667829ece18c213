/*
 * Answers navigation queries on Detour meshes, where each NavMeshData wraps a mesh of a single
 * tile for one agent type. A query fetches the data of its agent type from the current
 * NavMeshWorld, turns its area mask and the shared cost table into a Detour filter, and snaps its
 * point to a polygon through MeshImpl::Nearest; paths and raycasts go on from that polygon.
 * Serialized bytes come in through Deserialize, which checks their size before MakeMesh hands them
 * to Detour. Area costs are shared by the whole process, and a change has to be passed on to the
 * filters that hold copies.
 */
#include "platform/nav/NavMesh.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <DetourCommon.h>

#include "platform/core/Debug.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/detail/CrowdWorld.h"

namespace engine {

using nav_detail::MeshImpl;
using nav_detail::Ptr;
using nav_detail::ToVector;

namespace {

// Longest polygon corridor a path or raycast can return; PathFrom reports a path cut off here as
// partial.
constexpr int kMaxPathPolygons = 256;
// Search nodes per query object. A path search that uses them up ends at the best polygon found so
// far and counts as partial.
constexpr int kQueryNodes = 2048;

// The table is filled on first use, so it is ready whenever it is asked for. It is returned by
// reference because SetAreaCost writes into it.
std::array<float, NavAreas::kCount>& Costs() {
  static std::array<float, NavAreas::kCount> costs = [] {
    std::array<float, NavAreas::kCount> c{};
    for (int area = 0; area < NavAreas::kCount; ++area)
      c[static_cast<std::size_t>(area)] = NavAreas::DefaultAreaCost(area);
    return c;
  }();
  return costs;
}

// Bytes that are one whole Detour tile: its header's counts give exactly its size.
bool IsWholeTile(const std::uint8_t* bytes, std::size_t size) {
  if (size < sizeof(dtMeshHeader)) return false;
  dtMeshHeader header;
  // Copied out because the bytes may not be aligned for the header type.
  std::memcpy(&header, bytes, sizeof header);
  if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) return false;
  int counts[] = {header.vertCount,       header.polyCount,      header.maxLinkCount, header.detailMeshCount,
                  header.detailVertCount, header.detailTriCount, header.bvNodeCount,  header.offMeshConCount};
  for (int count : counts) {
    // The upper limit keeps the int products below from overflowing: 16,777,216 vertices of 12
    // bytes are 201,326,592. A negative count would wrap round to a huge size.
    if (count < 0 || count > (1 << 24)) return false;
  }
  // Follows the sections of a Detour tile, each padded to a multiple of 4 (10 bytes take 12).
  // Detour sets its pointers into the tile from these counts alone, so the size must match exactly
  // before it sees the data.
  std::size_t expected = static_cast<std::size_t>(dtAlign4(sizeof(dtMeshHeader))) +
                         dtAlign4(static_cast<int>(sizeof(float)) * 3 * header.vertCount) +
                         dtAlign4(static_cast<int>(sizeof(dtPoly)) * header.polyCount) +
                         dtAlign4(static_cast<int>(sizeof(dtLink)) * header.maxLinkCount) +
                         dtAlign4(static_cast<int>(sizeof(dtPolyDetail)) * header.detailMeshCount) +
                         dtAlign4(static_cast<int>(sizeof(float)) * 3 * header.detailVertCount) +
                         dtAlign4(4 * header.detailTriCount) +
                         dtAlign4(static_cast<int>(sizeof(dtBVNode)) * header.bvNodeCount) +
                         dtAlign4(static_cast<int>(sizeof(dtOffMeshConnection)) * header.offMeshConCount);
  return expected == size;
}

// Null stands both for no world and for no mesh of this agent type. The shared pointer keeps the
// mesh alive for as long as the caller's query runs.
std::shared_ptr<NavMeshData> DataFor(int agentTypeID) {
  NavMeshWorld* world = NavMeshWorld::Peek();
  return world != nullptr ? world->crowds().Data(agentTypeID) : nullptr;
}

}  // namespace

namespace nav_detail {

// Takes over tileData whether it succeeds or fails, so callers must not free it. It must come from
// dtAlloc, because Detour releases it with dtFree.
std::unique_ptr<MeshImpl> MakeMesh(const NavMeshBuildSettings& settings, unsigned char* tileData, int size) {
  auto impl = std::make_unique<MeshImpl>();
  impl->settings = settings;
  impl->mesh.reset(dtAllocNavMesh());
  impl->query.reset(dtAllocNavMeshQuery());
  if (!impl->mesh || !impl->query || dtStatusFailed(impl->mesh->init(tileData, size, DT_TILE_FREE_DATA))) {
    // Not added to a mesh, so the data is still ours.
    dtFree(tileData);
    return nullptr;
  }
  // By now the mesh owns the tile data and frees it along with impl; a dtFree here would free it
  // twice.
  if (dtStatusFailed(impl->query->init(impl->mesh.get(), kQueryNodes))) return nullptr;
  return impl;
}

// Half sizes of the box searched around a point. Sideways it is twice the radius but at least 1: a
// radius of 0.3 gives 1, a radius of 0.8 gives 1.6.
Vector3 MeshImpl::PointExtents() const {
  float across = std::max(2.f * settings.agentRadius, 1.f);
  return {across, settings.agentHeight, across};
}

// Looks through the recent lookups before asking Detour. Area costs are not part of the key, since
// only the flags decide which polygons pass. The answers hold only while the mesh stays unchanged.
// Though const, a call writes to the kept lookups, so calls on one mesh must not overlap between
// threads.
std::optional<std::pair<dtPolyRef, Vector3>> MeshImpl::Nearest(const Vector3& point, const Vector3& extents,
                                                               const dtQueryFilter& filter) const {
  const unsigned short include = filter.getIncludeFlags();
  const unsigned short exclude = filter.getExcludeFlags();
  for (std::size_t i = 0; i < _lookupsKept; ++i) {
    const Lookup& kept = _lookups[i];
    // Compares bits, not values: 0 and -0 count as different, which costs no more than a fresh
    // lookup.
    if (kept.include == include && kept.exclude == exclude && std::memcmp(&kept.point, &point, sizeof point) == 0 &&
        std::memcmp(&kept.extents, &extents, sizeof extents) == 0) {
      // Misses are kept as well, so asking again for a point off the mesh is just as cheap.
      if (kept.ref == 0) return std::nullopt;
      return std::pair{kept.ref, kept.nearest};
    }
  }
  dtPolyRef ref = 0;
  Vector3 nearest{0.f};
  // Detour also reports success when the box holds no polygon, leaving ref at 0; a failure is made
  // to look the same.
  if (dtStatusFailed(query->findNearestPoly(Ptr(point), Ptr(extents), &filter, &ref, &nearest.x))) ref = 0;
  // The lookups form a ring: once it is full, the next slot is the oldest entry and is
  // overwritten.
  _lookups[_nextLookup] = Lookup{point, extents, include, exclude, ref, nearest};
  _nextLookup = (_nextLookup + 1) % _lookups.size();
  _lookupsKept = std::min(_lookupsKept + 1, _lookups.size());
  if (ref == 0) return std::nullopt;
  return std::pair{ref, nearest};
}

const dtMeshTile* MeshImpl::tile() const {
  // Detour's public getTile is the const one; calling through a non-const pointer would pick its
  // private overload.
  const dtNavMesh* constMesh = mesh.get();
  return constMesh->getTile(0);
}

dtQueryFilter MakeFilter(int areaMask) {
  dtQueryFilter filter;
  // The area mask serves directly as Detour's polygon flags. Bits beyond the known areas are
  // dropped: with seven areas, -1 becomes 127.
  filter.setIncludeFlags(static_cast<unsigned short>(areaMask & ((1 << NavAreas::kCount) - 1)));
  filter.setExcludeFlags(0);
  // The filter gets copies of the costs, so a later SetAreaCost does not reach it.
  for (int area = 0; area < NavAreas::kCount; ++area) filter.setAreaCost(area, Costs()[static_cast<std::size_t>(area)]);
  return filter;
}

const std::array<float, NavAreas::kCount>& AreaCosts() { return Costs(); }

// Expects start to be snapped already and to lie on startRef; only the target is snapped here. An
// empty path comes back when the target is off the mesh or Detour finds no corridor.
NavMeshPath PathFrom(const MeshImpl& mesh, dtPolyRef startRef, const Vector3& start, const Vector3& target,
                     const dtQueryFilter& query) {
  auto end = mesh.Nearest(target, mesh.PointExtents(), query);
  if (!end) return {};
  std::array<dtPolyRef, kMaxPathPolygons> polygons;
  int count = 0;
  dtStatus status = mesh.query->findPath(startRef, end->first, Ptr(start), Ptr(end->second), &query, polygons.data(),
                                         &count, kMaxPathPolygons);
  if (dtStatusFailed(status) || count == 0) return {};
  NavMeshPath path;
  Vector3 goal = end->second;
  path.status = NavMeshPathStatus::PathComplete;
  // The second test catches a corridor cut at the buffer's size, which Detour does not flag as
  // partial: if 300 polygons are needed, the last one kept is the 256th and not the end.
  if (dtStatusDetail(status, DT_PARTIAL_RESULT) || polygons[static_cast<std::size_t>(count - 1)] != end->first) {
    path.status = NavMeshPathStatus::PathPartial;
    // The path then ends at the point of its last polygon that is nearest to the wanted end.
    mesh.query->closestPointOnPoly(polygons[static_cast<std::size_t>(count - 1)], Ptr(end->second), &goal.x, nullptr);
  }
  path.corners = StraightPath(mesh, start, goal, polygons.data(), count);
  if (path.corners.empty()) return {};
  return path;
}

// Returns how many corners were written; those past that number are left unset. Zero means an
// empty corridor or a failure, while a path with too many corners is cut at kMaxStraightCorners
// and still counts as found.
int StraightPath(const MeshImpl& mesh, const Vector3& start, const Vector3& end, const dtPolyRef* polygons, int count,
                 std::array<Vector3, kMaxStraightCorners>& corners) {
  int found = 0;
  if (count <= 0 || dtStatusFailed(mesh.query->findStraightPath(Ptr(start), Ptr(end), polygons, count, &corners[0].x,
                                                                nullptr, nullptr, &found, kMaxStraightCorners))) {
    return 0;
  }
  return found;
}

std::vector<Vector3> StraightPath(const MeshImpl& mesh, const Vector3& start, const Vector3& end,
                                  const dtPolyRef* polygons, int count) {
  // On the stack: agents ask for the rest of their paths every frame.
  std::array<Vector3, kMaxStraightCorners> corners;
  int found = StraightPath(mesh, start, end, polygons, count, corners);
  return std::vector<Vector3>(corners.begin(), corners.begin() + found);
}

// Fewer than two corners give 0. The corners (0,0,0), (3,0,4) and (3,0,10) give 5 + 6 = 11.
float PathLength(const Vector3* corners, std::size_t count) {
  float length = 0.f;
  for (std::size_t i = 1; i < count; ++i) length += glm::length(corners[i] - corners[i - 1]);
  return length;
}

}  // namespace nav_detail

// --- Paths and data -------------------------------------------------------------------------

float NavMeshPath::Length() const { return nav_detail::PathLength(corners.data(), corners.size()); }

NavMeshData::NavMeshData(std::unique_ptr<MeshImpl> impl) : _impl(std::move(impl)) {}

// Defined here because deleting through the unique_ptr needs the complete MeshImpl.
NavMeshData::~NavMeshData() = default;

int NavMeshData::agentTypeID() const { return _impl->settings.agentTypeID; }

const NavMeshBuildSettings& NavMeshData::settings() const { return _impl->settings; }

Bounds NavMeshData::bounds() const {
  const dtMeshHeader* header = _impl->tile()->header;
  return Bounds::FromMinMax(ToVector(header->bmin), ToVector(header->bmax));
}

int NavMeshData::polygonCount() const {
  // Detour stores each off-mesh connection as a polygon too, so 42 polygons with 2 connections
  // leave 40 of real surface.
  return _impl->tile()->header->polyCount - _impl->tile()->header->offMeshConCount;
}

int NavMeshData::offMeshLinkCount() const { return _impl->tile()->header->offMeshConCount; }

std::vector<std::uint8_t> NavMeshData::Serialize() const {
  const dtMeshTile* tile = _impl->tile();
  // The whole tile is copied as one block, so dataSize is the very size IsWholeTile expects when
  // the bytes are read back.
  return std::vector<std::uint8_t>(tile->data, tile->data + tile->dataSize);
}

std::shared_ptr<NavMeshData> NavMeshData::Deserialize(const NavMeshBuildSettings& settings, const std::uint8_t* bytes,
                                                      std::size_t size) {
  if (bytes == nullptr || !IsWholeTile(bytes, size)) {
    Debug::LogError(Format("Navigation mesh data for agent type {0} is not a whole Detour tile ({1} bytes)",
                           settings.agentTypeID, size));
    return nullptr;
  }
  // The mesh needs a block of its own that dtFree can release; the caller's bytes are only read
  // and may go away afterwards.
  auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(size), DT_ALLOC_PERM));
  std::memcpy(copy, bytes, size);
  auto impl = nav_detail::MakeMesh(settings, copy, static_cast<int>(size));
  if (!impl) {
    Debug::LogError(Format("Detour refused the navigation mesh data for agent type {0}", settings.agentTypeID));
    return nullptr;
  }
  return std::make_shared<NavMeshData>(std::move(impl));
}

// --- Queries --------------------------------------------------------------------------------

void NavMesh::AddNavMeshData(std::shared_ptr<NavMeshData> data) {
  if (data == nullptr) return;
  if (NavMeshWorld* world = NavMeshWorld::Instance()) world->crowds().AddData(std::move(data));
}

void NavMesh::RemoveAllNavMeshData() {
  if (NavMeshWorld* world = NavMeshWorld::Peek()) world->crowds().RemoveAllData();
}

std::shared_ptr<NavMeshData> NavMesh::GetNavMeshData(int agentTypeID) { return DataFor(agentTypeID); }

std::optional<NavMeshHit> NavMesh::SamplePosition(const Vector3& sourcePosition, float maxDistance,
                                                  const NavMeshQueryFilter& filter) {
  // NaN needs its own test, because NaN < 0 is false. An infinite distance is allowed and is cut
  // down below.
  if (!math::Finite(sourcePosition) || std::isnan(maxDistance) || maxDistance < 0.f) {
    Debug::LogError("NavMesh.SamplePosition: the position must be finite and the distance 0 or more");
    return std::nullopt;
  }
  auto data = DataFor(filter.agentTypeID);
  if (!data) return std::nullopt;
  float reach = std::min(maxDistance, 1e4f);
  auto nearest = data->impl().Nearest(sourcePosition, Vector3(reach), nav_detail::MakeFilter(filter.areaMask));
  if (!nearest) return std::nullopt;
  float distance = glm::length(nearest->second - sourcePosition);
  // The search box reaches further at its corners than maxDistance: with a limit of 2, a point 1.8
  // away along both x and z lies in the box but at a distance of about 2.55.
  if (distance > maxDistance) return std::nullopt;
  unsigned char area = 0;
  data->impl().mesh->getPolyArea(nearest->first, &area);
  return NavMeshHit{nearest->second, Vector3(0.f), distance, NavAreas::Mask(area), true};
}

NavMeshPath NavMesh::CalculatePath(const Vector3& source, const Vector3& target, const NavMeshQueryFilter& filter) {
  if (!math::Finite(source) || !math::Finite(target)) {
    Debug::LogError("NavMesh.CalculatePath: source and target must be finite");
    return {};
  }
  auto data = DataFor(filter.agentTypeID);
  if (!data) return {};
  const MeshImpl& mesh = data->impl();
  dtQueryFilter query = nav_detail::MakeFilter(filter.areaMask);
  auto start = mesh.Nearest(source, mesh.PointExtents(), query);
  if (!start) return {};
  // The path begins at the snapped point, which may differ from source.
  return nav_detail::PathFrom(mesh, start->first, start->second, target, query);
}

std::optional<NavMeshHit> NavMesh::Raycast(const Vector3& source, const Vector3& target,
                                           const NavMeshQueryFilter& filter) {
  if (!math::Finite(source) || !math::Finite(target)) {
    Debug::LogError("NavMesh.Raycast: source and target must be finite");
    return std::nullopt;
  }
  auto data = DataFor(filter.agentTypeID);
  if (!data) return std::nullopt;
  const MeshImpl& mesh = data->impl();
  dtQueryFilter query = nav_detail::MakeFilter(filter.areaMask);
  auto start = mesh.Nearest(source, mesh.PointExtents(), query);
  if (!start) return std::nullopt;
  // Detour sets t to FLT_MAX when the ray reaches the target unhindered, and otherwise to the
  // fraction of the way covered.
  float t = 0.f;
  Vector3 normal(0.f);
  std::vector<dtPolyRef> polygons(kMaxPathPolygons);
  int count = 0;
  if (dtStatusFailed(mesh.query->raycast(start->first, Ptr(start->second), Ptr(target), &query, &t, &normal.x,
                                         polygons.data(), &count, kMaxPathPolygons))) {
    return std::nullopt;
  }
  NavMeshHit hit;
  hit.hit = t != FLT_MAX;
  // From x = 0 towards x = 10, a t of 0.25 stops at 2.5. The target is taken directly when nothing
  // was hit, because FLT_MAX is no usable fraction.
  hit.position = hit.hit ? start->second + (target - start->second) * t : target;
  dtPolyRef last = count > 0 ? polygons[static_cast<std::size_t>(count - 1)] : start->first;
  float height = hit.position.y;
  // Detour's raycast ignores height, so y is taken from the surface of the last polygon; if that
  // fails, the y set above stays.
  if (dtStatusSucceed(mesh.query->getPolyHeight(last, Ptr(hit.position), &height))) hit.position.y = height;
  hit.normal = hit.hit ? normal : Vector3(0.f);
  // Measured from the snapped start, not from source.
  hit.distance = glm::length(hit.position - start->second);
  unsigned char area = 0;
  mesh.mesh->getPolyArea(last, &area);
  hit.mask = NavAreas::Mask(area);
  return hit;
}

float NavMesh::GetAreaCost(int area) {
  return area >= 0 && area < NavAreas::kCount ? Costs()[static_cast<std::size_t>(area)] : 0.f;
}

void NavMesh::SetAreaCost(int area, float cost) {
  // Written as !(cost >= 1) so that NaN is refused too. Detour estimates the remaining way at a
  // cost of about 1 per unit, so cheaper areas could make its search miss the cheapest path.
  if (area < 0 || area >= NavAreas::kCount || !(cost >= 1.f) || !std::isfinite(cost)) {
    Debug::LogError(Format("NavMesh.SetAreaCost: area {0} must be 0 to 6 and the cost 1 or more, not {1}", area, cost));
    return;
  }
  Costs()[static_cast<std::size_t>(area)] = cost;
  // Must follow the write above, so that the refreshed filters pick up the new cost.
  if (NavMeshWorld* world = NavMeshWorld::Peek()) world->crowds().RefreshFilters();
}

int NavMesh::GetSettingsCount() { return static_cast<int>(NavAgentTypeSettings().size()); }

NavMeshBuildSettings NavMesh::GetSettingsByIndex(int index) {
  const auto& all = NavAgentTypeSettings();
  // A bad index gives settings marked by the id -1 instead of an error, so callers have to check
  // the id.
  if (index < 0 || index >= static_cast<int>(all.size())) return NavMeshBuildSettings{.agentTypeID = -1};
  return all[static_cast<std::size_t>(index)];
}

std::optional<NavMeshBuildSettings> NavMesh::GetSettingsByID(int agentTypeID) {
  for (const auto& settings : NavAgentTypeSettings()) {
    if (settings.agentTypeID == agentTypeID) return settings;
  }
  // LoadNavMeshBake relies on this empty result to turn down a bake with an agent type that is not
  // in the table.
  return std::nullopt;
}

}  // namespace engine
