/*
 * Turns static geometry and links into a Detour navigation mesh for one agent type. CollectSources
 * takes the input from live colliders and SourcesOf from a level description; both send their
 * shapes through AppendShape, which makes world-space triangles. Build then checks the input,
 * merges it into one soup, sizes a voxel grid, has Recast find the walkable polygons and packs
 * them with the links into a single Detour tile. Each stage needs the result of the one before,
 * and a stage that fails logs a line and makes Build return null.
 */
#include "platform/nav/NavMeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/nav/detail/CrowdWorld.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/LevelGeometry.h"

namespace engine {

namespace {

// --- Shapes to triangles --------------------------------------------------------------------

constexpr int kSegments = 12;  // around a sphere or capsule
// With 3, the rings lie 30 degrees apart: a sphere gets 5 rings of 12 points and 2 poles of one,
// 62 points in all.
constexpr int kHalfRings = 3;  // from a pole to the equator

Vector3 Apply(const Matrix4x4& world, const Vector3& local) { return Vector3(world * Vector4(local, 1.f)); }

// Appends triangles of a convex solid, turned so that each faces away from its middle.
void AppendConvex(const std::vector<Vector3>& points, const std::vector<std::array<int, 3>>& triangles, int area,
                  NavMeshBuildInput& out) {
  Vector3 middle(0.f);
  for (const Vector3& p : points) middle += p;
  middle /= static_cast<float>(points.size());
  NavMeshBuildSource source;
  source.vertices = points;
  source.area = area;
  for (auto [a, b, c] : triangles) {
    const Vector3& pa = points[static_cast<std::size_t>(a)];
    Vector3 normal = glm::cross(points[static_cast<std::size_t>(b)] - pa, points[static_cast<std::size_t>(c)] - pa);
    // The cross product is twice the triangle's area in length, so this drops triangles without a
    // usable normal, such as the side faces of a box of no height. Their points stay, because the
    // other triangles' indices count on them.
    if (glm::dot(normal, normal) < 1e-12f) continue;
    Vector3 centre = (pa + points[static_cast<std::size_t>(b)] + points[static_cast<std::size_t>(c)]) / 3.f;
    // Recast tells floor from ceiling by the winding, so a top face wound the wrong way would not
    // be walkable. If that face lies 0.5 above the middle and its normal is straight down, the dot
    // product is negative and swapping two corners turns it up.
    if (glm::dot(normal, centre - middle) < 0.f) std::swap(b, c);
    source.triangles.insert(source.triangles.end(), {a, b, c});
  }
  out.sources.push_back(std::move(source));
}

void AppendBox(const ColliderShape& s, const Matrix4x4& world, int area, NavMeshBuildInput& out) {
  std::vector<Vector3> corners;
  // Bit 0 of i picks the side along x, bit 1 along y and bit 2 along z: corner 5 (binary 101) is
  // +x, -y, +z. kFaces depends on this numbering.
  for (int i = 0; i < 8; ++i) {
    Vector3 sign((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f);
    corners.push_back(Apply(world, s.center + sign * s.size * 0.5f));
  }
  // Each row walks round one face, so its corners 0, 1, 2 and 0, 2, 3 make two triangles that
  // cover it. The direction of the walk does not matter, since AppendConvex turns the triangles.
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  std::vector<std::array<int, 3>> triangles;
  for (const auto& f : kFaces) {
    triangles.push_back({f[0], f[1], f[2]});
    triangles.push_back({f[0], f[2], f[3]});
  }
  AppendConvex(corners, triangles, area, out);
}

// A capsule along `axis` (a sphere when `halfCylinder` is 0), as rings from pole to pole.
void AppendRounded(const ColliderShape& s, float halfCylinder, const Matrix4x4& world, int area,
                   NavMeshBuildInput& out) {
  int axis = std::clamp(s.direction, 0, 2);
  Vector3 along(0.f), u(0.f), v(0.f);
  along[axis] = 1.f;
  u[(axis + 1) % 3] = 1.f;
  v[(axis + 2) % 3] = 1.f;
  // (height along the axis, ring radius) from the bottom pole to the top one.
  std::vector<std::pair<float, float>> rings;
  for (int k = -kHalfRings; k <= kHalfRings; ++k) {
    float phi = static_cast<float>(k) * (90.f / kHalfRings) * math::Deg2Rad;
    float offset = k < 0 ? -halfCylinder : halfCylinder;
    // A capsule has its equator twice, once at each end of the cylinder. The loop's own k = 0 ring
    // goes to the upper end, so the lower one is added just before it to keep the rings in order
    // of height. With radius and halfCylinder both 0.5, the poles lie at -1 and 1 and the two
    // equators at -0.5 and 0.5.
    if (k == 0 && halfCylinder > 0.f) rings.emplace_back(-halfCylinder, s.radius);
    rings.emplace_back(offset + s.radius * std::sin(phi), s.radius * std::cos(phi));
  }
  std::vector<Vector3> points;
  std::vector<int> ringStart;
  for (auto [height, ring] : rings) {
    ringStart.push_back(static_cast<int>(points.size()));
    // The cosine of 90 degrees comes out as a tiny number, not exactly 0, so a pole is recognised
    // by a threshold and gets one point instead of 12 on the same spot.
    int count = ring < 1e-5f ? 1 : kSegments;
    for (int i = 0; i < count; ++i) {
      float theta = static_cast<float>(i) * 2.f * 3.14159265f / kSegments;
      points.push_back(Apply(world, s.center + along * height + (u * std::cos(theta) + v * std::sin(theta)) * ring));
    }
  }
  // An extra start past the last ring, so that the last band can work out its upper ring's count
  // from ringStart[r + 2].
  ringStart.push_back(static_cast<int>(points.size()));
  std::vector<std::array<int, 3>> triangles;
  for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
    int a = ringStart[r], aCount = ringStart[r + 1] - a;
    int b = ringStart[r + 1], bCount = ringStart[r + 2] - b;
    for (int i = 0; i < kSegments; ++i) {
      int a0 = a + (aCount == 1 ? 0 : i), a1 = a + (aCount == 1 ? 0 : (i + 1) % kSegments);
      int b0 = b + (bCount == 1 ? 0 : i), b1 = b + (bCount == 1 ? 0 : (i + 1) % kSegments);
      // Between two full rings each step makes two triangles. Next to a pole one ring's two
      // indices are equal, and the test leaves out the triangle that would use the same point
      // twice.
      if (a0 != a1) triangles.push_back({a0, a1, b0});
      if (b0 != b1) triangles.push_back({a1, b1, b0});
    }
  }
  AppendConvex(points, triangles, area, out);
}

void AppendMesh(const Mesh& mesh, const Matrix4x4& world, int area, NavMeshBuildInput& out) {
  NavMeshBuildSource source;
  source.area = area;
  for (const Vector3& v : mesh.vertices) source.vertices.push_back(Apply(world, v));
  // Unlike the solids above, a mesh need not be convex, so it has no middle to turn its triangles
  // by and they keep their winding.
  source.triangles = UsableTriangles(mesh);
  if (!source.triangles.empty()) out.sources.push_back(std::move(source));
}

// One piece of static geometry, in world space.
void AppendShape(const ColliderShape& s, const Matrix4x4& world, int area, NavMeshBuildInput& out) {
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      AppendBox(s, world, area, out);
      break;
    case ColliderShape::Kind::Sphere:
      AppendRounded(s, 0.f, world, area, out);
      break;
    case ColliderShape::Kind::Capsule:
      // The height includes both caps: height 2 and radius 0.5 leave a half cylinder of 0.5. A
      // capsule shorter than its diameter is clamped to 0 and becomes a sphere.
      AppendRounded(s, std::max(s.height * 0.5f - s.radius, 0.f), world, area, out);
      break;
    case ColliderShape::Kind::Mesh:
      if (s.mesh) AppendMesh(*s.mesh, world, area, out);
      break;
  }
}

// --- Recast ---------------------------------------------------------------------------------

class LogContext final : public rcContext {
 public:
  LogContext() : rcContext(true) {}

 protected:
  void doLog(const rcLogCategory category, const char* message, const int) override {
    // Progress messages are dropped; errors and warnings add Recast's own reason to the line that
    // Failed() writes.
    if (category == RC_LOG_ERROR) {
      Debug::LogError(Format("Recast: {0}", message));
    } else if (category == RC_LOG_WARNING) {
      Debug::LogWarning(Format("Recast: {0}", message));
    }
  }
};

// Recast's objects must go back through their matching rcFree function, not delete. Held this way,
// they are freed on every early return of Polygonise.
template <class T, void (*Free)(T*)>
struct RecastDeleter {
  void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, RecastDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactHeightfield =
    std::unique_ptr<rcCompactHeightfield, RecastDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContourSet = std::unique_ptr<rcContourSet, RecastDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, RecastDeleter<rcPolyMesh, rcFreePolyMesh>>;
using PolyMeshDetail = std::unique_ptr<rcPolyMeshDetail, RecastDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

constexpr int kMaxGridCells = 4096;  // along each axis: a level larger than this at its voxel size is refused

void Failed(const NavMeshBuildSettings& settings, const char* stage) {
  Debug::LogError(Format("Navigation mesh for agent type {0}: {1}", settings.agentTypeID, stage));
}

// A point Recast cannot place on its grid (not finite, or beyond a level's range), or nothing.
std::optional<std::string> ProblemOf(const NavMeshBuildInput& input) {
  auto far = [](const char* what, const Vector3& p) {
    return Format("{0} ({1}, {2}, {3}) is not within {4} metres of the origin: nothing built", what, p.x, p.y, p.z,
                  kLevelRange);
  };
  // Build runs this before anything else, because a single NaN or far-off point would spoil the
  // bounds, and with them the grid of the whole level. The first bad point ends the search.
  for (const NavMeshBuildSource& source : input.sources) {
    for (const Vector3& v : source.vertices) {
      if (!InLevelRange(v)) return far("a vertex at", v);
    }
  }
  for (const NavMeshLinkSource& link : input.links) {
    if (!InLevelRange(link.start)) return far("a link from", link.start);
    if (!InLevelRange(link.end)) return far("a link to", link.end);
  }
  return std::nullopt;
}

// Every source as one triangle soup, with each triangle's area.
struct Soup {
  std::vector<float> vertices;
  std::vector<int> triangles;
  std::vector<unsigned char> areas;
  int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
  int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
};

Soup Merge(const NavMeshBuildInput& input) {
  Soup soup;
  for (const NavMeshBuildSource& source : input.sources) {
    // Taken before this source's vertices go in, since each source counts its indices from 0:
    // after a box of 8 corners, index 3 of the next source becomes 11.
    int base = soup.vertexCount();
    for (const Vector3& v : source.vertices) soup.vertices.insert(soup.vertices.end(), {v.x, v.y, v.z});
    for (int index : source.triangles) soup.triangles.push_back(base + index);
    soup.areas.insert(soup.areas.end(), source.triangles.size() / 3, static_cast<unsigned char>(source.area));
  }
  return soup;
}

rcConfig ConfigFor(const NavMeshBuildSettings& settings, const Soup& soup) {
  rcConfig cfg{};
  cfg.cs = settings.voxelSize;
  cfg.ch = settings.voxelHeight;
  cfg.walkableSlopeAngle = settings.agentSlope;
  // Height and radius round up and climb rounds down, so that rounding makes the mesh stricter,
  // not looser. With cells of 0.25 m, a height of 1.9 becomes 8 cells, a climb of 0.6 becomes 2
  // and a radius of 0.6 becomes 3.
  cfg.walkableHeight = static_cast<int>(std::ceil(settings.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(settings.agentClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(settings.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Recast wants this in cells: 2 square metres are 32 cells at 0.25 m. The merge size below is a
  // fixed cell count instead, so its extent on the ground follows the voxel size: 25 square metres
  // at 0.25 m, 4 at 0.1 m.
  cfg.minRegionArea = static_cast<int>(settings.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = 400;
  // Detour takes no more than 6 corners to a polygon, so a larger number would make DetourTile
  // fail.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6.f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(soup.vertices.data(), soup.vertexCount(), cfg.bmin, cfg.bmax);
  // A cell of room on every side, so that flat geometry still makes a grid.
  for (int axis = 0; axis < 3; ++axis) {
    cfg.bmin[axis] -= cfg.cs;
    cfg.bmax[axis] += cfg.cs;
  }
  // Has to follow the widening above, or the grid would lack the margin. width counts cells along
  // x and height along z, not upwards.
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  return cfg;
}

// Recast's areas of the soup's triangles: walkable ones take their source's area (ours + 1, since
// Recast's 0 is none), the rest are obstacles.
std::vector<unsigned char> RecastAreas(rcContext& ctx, const rcConfig& cfg, const Soup& soup) {
  // Recast marks the triangles flat enough to walk on and leaves the others untouched, so the
  // array must start out as RC_NULL_AREA for steep ones to end as obstacles.
  std::vector<unsigned char> areas(soup.areas.size(), RC_NULL_AREA);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, soup.vertices.data(), soup.vertexCount(), soup.triangles.data(),
                          soup.triangleCount(), areas.data());
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (areas[i] != RC_WALKABLE_AREA) continue;
    // Area 3 goes in as 4 and is turned back at the end of Polygonise. A source that is not
    // walkable still goes into the grid and blocks the way, but carries no polygons.
    areas[i] = soup.areas[i] == NavAreas::kNotWalkable ? RC_NULL_AREA : static_cast<unsigned char>(soup.areas[i] + 1);
  }
  return areas;
}

struct RecastMesh {
  PolyMesh polygons;
  PolyMeshDetail detail;
};

// Voxels, walkable regions, their contours, polygons and height detail; null after a line.
std::optional<RecastMesh> Polygonise(rcContext& ctx, const rcConfig& cfg, const Soup& soup,
                                     const NavMeshBuildSettings& settings) {
  std::vector<unsigned char> areas = RecastAreas(ctx, cfg, soup);
  Heightfield solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) ||
      !rcRasterizeTriangles(&ctx, soup.vertices.data(), soup.vertexCount(), soup.triangles.data(), areas.data(),
                            soup.triangleCount(), *solid, cfg.walkableClimb)) {
    Failed(settings, "Recast could not rasterise the geometry");
    return std::nullopt;
  }
  // The order matters: the first filter makes low steps within the climb walkable, and the next
  // two then take away ledges and places without headroom, including any that the first one let
  // in.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
  CompactHeightfield compact(rcAllocCompactHeightfield());
  // Eroding by the agent's radius comes before the regions, so that the agent can be treated as a
  // point: its centre may follow the mesh's edge while its body stays clear of the wall. The
  // regions are grown from the distance field, which must therefore be built first. The border is
  // 0 because the level is one tile without neighbours.
  if (!compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) ||
      !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact) || !rcBuildDistanceField(&ctx, *compact) ||
      !rcBuildRegions(&ctx, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
    Failed(settings, "Recast could not find the walkable regions");
    return std::nullopt;
  }
  ContourSet contours(rcAllocContourSet());
  RecastMesh mesh{PolyMesh(rcAllocPolyMesh()), PolyMeshDetail(rcAllocPolyMeshDetail())};
  if (!contours || !rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours) ||
      !mesh.polygons || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *mesh.polygons)) {
    Failed(settings, "Recast could not make the polygons");
    return std::nullopt;
  }
  // An empty result is no error to Recast, so it is caught here, where the line can name the
  // cause, before Detour refuses it.
  if (mesh.polygons->npolys == 0) {
    Failed(settings, "nothing in the geometry is walkable");
    return std::nullopt;
  }
  if (!mesh.detail || !rcBuildPolyMeshDetail(&ctx, *mesh.polygons, *compact, cfg.detailSampleDist,
                                             cfg.detailSampleMaxError, *mesh.detail)) {
    Failed(settings, "Recast could not make the height detail");
    return std::nullopt;
  }
  // Back to our areas, each with its flag bit.
  rcPolyMesh& polygons = *mesh.polygons;
  for (int i = 0; i < polygons.npolys; ++i) {
    unsigned char recastArea = polygons.areas[i];
    // Undoes the + 1 of RecastAreas, so 4 becomes 3; Recast's two reserved values count as plain
    // walkable. The flag set below is needed as well, since Detour's filters test flags and a
    // polygon with none passes no filter.
    int area = recastArea == RC_WALKABLE_AREA || recastArea == RC_NULL_AREA ? NavAreas::kWalkable : recastArea - 1;
    polygons.areas[i] = static_cast<unsigned char>(area);
    polygons.flags[i] = static_cast<unsigned short>(NavAreas::Mask(area));
  }
  return mesh;
}

// The links as Detour's off-mesh connections: both ends, the agent's radius to meet the mesh.
struct Links {
  std::vector<float> vertices, radii;
  std::vector<unsigned short> flags;
  std::vector<unsigned char> areas, directions;
  std::vector<unsigned int> ids;
};

Links LinksOf(const NavMeshBuildInput& input, const NavMeshBuildSettings& settings) {
  Links links;
  // The arrays run side by side, one entry for each link and six floats in vertices, so every link
  // has to add to all of them.
  for (std::size_t i = 0; i < input.links.size(); ++i) {
    const NavMeshLinkSource& link = input.links[i];
    links.vertices.insert(links.vertices.end(),
                          {link.start.x, link.start.y, link.start.z, link.end.x, link.end.y, link.end.z});
    links.radii.push_back(settings.agentRadius);
    // Clamped before the mask is made, so that an area out of range still gives a valid bit: -1
    // becomes 0.
    int area = std::clamp(link.area, 0, NavAreas::kCount - 1);
    links.areas.push_back(static_cast<unsigned char>(area));
    links.flags.push_back(static_cast<unsigned short>(NavAreas::Mask(area)));
    links.directions.push_back(link.biDirectional ? DT_OFFMESH_CON_BIDIR : 0);
    // The id is the link's index in input.links, which makes the order of that list part of the
    // built mesh.
    links.ids.push_back(static_cast<unsigned int>(i));
  }
  return links;
}

// One Detour tile of the polygons and links, made with dtAlloc; null after a line.
std::pair<unsigned char*, int> DetourTile(const RecastMesh& mesh, const Links& links, const rcConfig& cfg,
                                          const NavMeshBuildSettings& settings) {
  const rcPolyMesh& polygons = *mesh.polygons;
  const rcPolyMeshDetail& detail = *mesh.detail;
  // params only borrows these arrays, so mesh and links must outlive the call to
  // dtCreateNavMeshData, which copies them into the tile.
  dtNavMeshCreateParams params{};
  params.verts = polygons.verts;
  params.vertCount = polygons.nverts;
  params.polys = polygons.polys;
  params.polyAreas = polygons.areas;
  params.polyFlags = polygons.flags;
  params.polyCount = polygons.npolys;
  params.nvp = polygons.nvp;
  params.detailMeshes = detail.meshes;
  params.detailVerts = detail.verts;
  params.detailVertsCount = detail.nverts;
  params.detailTris = detail.tris;
  params.detailTriCount = detail.ntris;
  params.offMeshConVerts = links.vertices.data();
  params.offMeshConRad = links.radii.data();
  params.offMeshConFlags = links.flags.data();
  params.offMeshConAreas = links.areas.data();
  params.offMeshConDir = links.directions.data();
  params.offMeshConUserID = links.ids.data();
  params.offMeshConCount = static_cast<int>(links.ids.size());
  // These three are in metres, unlike the fields of the same names in cfg, which count cells.
  params.walkableHeight = settings.agentHeight;
  params.walkableRadius = settings.agentRadius;
  params.walkableClimb = settings.agentClimb;
  rcVcopy(params.bmin, polygons.bmin);
  rcVcopy(params.bmax, polygons.bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* tile = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &tile, &size)) {
    Failed(settings, "Detour could not make the mesh data (too many vertices for one tile?)");
    return {nullptr, 0};
  }
  return {tile, size};
}

}  // namespace

void OffMeshLink::RemapReferences(const ObjectRemap& map) {
  map.Remap(startTransform);
  map.Remap(endTransform);
}

NavMeshBuildInput NavMeshBuilder::CollectSources() {
  NavMeshBuildInput input;
  std::vector<Collider*> colliders = LiveRegistry<Collider>::Snapshot();
  // Sorting by instance id keeps the input independent of the order in which the registry holds
  // the colliders; the links below are sorted for the same reason.
  std::sort(colliders.begin(), colliders.end(),
            [](const Collider* a, const Collider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
  for (Collider* c : colliders) {
    // The mesh is fixed once built, so what moves is left out: colliders on a rigidbody here,
    // character controllers, which are colliders too, on the next line. Triggers do not block
    // anyone.
    if (c->isTrigger() || !c->isActiveAndEnabled() || c->attachedRigidbody() != nullptr) continue;
    if (dynamic_cast<CharacterController*>(c) != nullptr) continue;
    auto* modifier = c->GetComponentInParent<NavMeshModifier>();
    if (modifier != nullptr && modifier->ignoreFromBuild) continue;
    AppendShape(c->shape(), c->transform()->localToWorldMatrix(),
                modifier != nullptr ? modifier->area : NavAreas::kWalkable, input);
  }
  std::vector<OffMeshLink*> links = FindObjectsOfType<OffMeshLink>();
  std::sort(links.begin(), links.end(),
            [](const OffMeshLink* a, const OffMeshLink* b) { return a->GetInstanceID() < b->GetInstanceID(); });
  for (OffMeshLink* link : links) {
    // A link needs both its ends. Their positions are copied, so moving an end later does not
    // change this input.
    if (!link->isActiveAndEnabled() || !link->startTransform || !link->endTransform) continue;
    input.links.push_back(NavMeshLinkSource{link->startTransform->position(), link->endTransform->position(),
                                            link->biDirectional, link->area});
  }
  return input;
}

NavMeshBuildInput NavMeshBuilder::SourcesOf(const LevelGeometry& level) {
  NavMeshBuildInput input;
  for (const LevelPiece& piece : level.pieces) {
    if (piece.isTrigger || piece.navIgnore) continue;
    // The piece is turned about its own origin first and then moved. The matrix holds no scale, so
    // the shape must already have its full size.
    Matrix4x4 world = glm::translate(Matrix4x4(1.f), piece.position) * glm::mat4_cast(math::Euler(piece.rotation));
    AppendShape(piece.shape, world, piece.navArea, input);
  }
  for (const LevelLink& link : level.links) {
    input.links.push_back(NavMeshLinkSource{link.start, link.end, link.bidirectional, link.area});
  }
  return input;
}

std::shared_ptr<NavMeshData> NavMeshBuilder::Build(const NavMeshBuildInput& input,
                                                   const NavMeshBuildSettings& settings) {
  if (auto problem = ProblemOf(input)) {
    Failed(settings, problem->c_str());
    return nullptr;
  }
  Soup soup = Merge(input);
  // Has to come before ConfigFor, whose bounds start from the first vertex and need at least one.
  if (soup.triangleCount() == 0) {
    Failed(settings, "there is no static geometry to build from");
    return nullptr;
  }
  rcConfig cfg = ConfigFor(settings, soup);
  // Checked before Polygonise allocates a grid of width times height cells. At 0.25 m a cell, the
  // limit is 1024 m along each axis, margin included.
  if (cfg.width > kMaxGridCells || cfg.height > kMaxGridCells) {
    Failed(settings, "the level is too large for one tile at this voxel size");
    return nullptr;
  }
  LogContext ctx;
  std::optional<RecastMesh> mesh = Polygonise(ctx, cfg, soup, settings);
  if (!mesh) return nullptr;
  // The temporary Links lives until the end of this statement, which is long enough because the
  // tile holds its own copy.
  auto [tile, size] = DetourTile(*mesh, LinksOf(input, settings), cfg, settings);
  if (tile == nullptr) return nullptr;
  auto impl = nav_detail::MakeMesh(settings, tile, size);
  if (!impl) {
    Failed(settings, "Detour could not load the mesh data");
    return nullptr;
  }
  return std::make_shared<NavMeshData>(std::move(impl));
}

}  // namespace engine
