#pragma once
// Navigation meshes: the walkable surface of a level for each agent type, and the queries on it.
// A scene's meshes are held by its navigation world ("[NavMeshWorld]"); a level puts them there
// when it loads (see NavLevel.h).

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/physics/Bounds.h"

namespace engine {

namespace nav_detail {
struct MeshImpl;
}

enum class NavMeshPathStatus {
  PathComplete,  // reaches the target
  PathPartial,   // ends at the reachable point nearest the target
  PathInvalid,   // no path: the start or the target is off the mesh
};

struct NavMeshPath {
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
  std::vector<Vector3> corners;  // from the start to the end, metres; empty when invalid

  // Sum of the distances between the corners, metres.
  float Length() const;
};

struct NavMeshHit {
  Vector3 position{0.f};
  Vector3 normal{0.f};   // a raycast's blocking edge, pointing back along the ray; else zero
  float distance = 0.f;  // metres from the query's point
  int mask = 0;          // area bit of the polygon at `position`
  bool hit = false;      // sampled: found; raycast: blocked before the target
};

// Which mesh a query runs on and which areas it may cross.
struct NavMeshQueryFilter {
  int agentTypeID = NavAgentTypes::kHumanoid;
  int areaMask = NavAreas::kAllAreas;
};

// The navigation mesh of one agent type. Made by NavMeshBuilder or read from a baked file.
class NavMeshData {
 public:
  explicit NavMeshData(std::unique_ptr<nav_detail::MeshImpl> impl);
  ~NavMeshData();
  NavMeshData(const NavMeshData&) = delete;
  NavMeshData& operator=(const NavMeshData&) = delete;

  int agentTypeID() const;
  const NavMeshBuildSettings& settings() const;
  Bounds bounds() const;
  int polygonCount() const;
  int offMeshLinkCount() const;
  // The mesh as bytes for a baked file, and back; null (with a line) for bytes that are no mesh.
  std::vector<std::uint8_t> Serialize() const;
  static std::shared_ptr<NavMeshData> Deserialize(const NavMeshBuildSettings& settings, const std::uint8_t* bytes,
                                                  std::size_t size);

  nav_detail::MeshImpl& impl() const { return *_impl; }

 private:
  std::unique_ptr<nav_detail::MeshImpl> _impl;
};

class NavMesh {
 public:
  static constexpr int kAllAreas = NavAreas::kAllAreas;

  // Meshes of the scene's navigation world; a new one replaces the one of its agent type.
  static void AddNavMeshData(std::shared_ptr<NavMeshData> data);
  static void RemoveAllNavMeshData();
  static std::shared_ptr<NavMeshData> GetNavMeshData(int agentTypeID);

  // The point on the mesh nearest `sourcePosition`, within `maxDistance` metres.
  static std::optional<NavMeshHit> SamplePosition(const Vector3& sourcePosition, float maxDistance,
                                                  const NavMeshQueryFilter& filter = {});
  // The shortest path (by area costs) from `source` to `target`; both must lie close to the mesh.
  static NavMeshPath CalculatePath(const Vector3& source, const Vector3& target, const NavMeshQueryFilter& filter = {});
  // Walks the mesh surface straight from `source` towards `target`; nothing when `source` is off
  // the mesh. `hit` says whether an edge blocked the way.
  static std::optional<NavMeshHit> Raycast(const Vector3& source, const Vector3& target,
                                           const NavMeshQueryFilter& filter = {});

  static float GetAreaCost(int area);
  // >= 1; every query and agent uses it from then on.
  static void SetAreaCost(int area, float cost);
  static int GetAreaFromName(std::string_view name) { return NavAreas::AreaFromName(name); }
  static int GetSettingsCount();
  static NavMeshBuildSettings GetSettingsByIndex(int index);
  static std::optional<NavMeshBuildSettings> GetSettingsByID(int agentTypeID);
  static std::string_view GetSettingsNameFromID(int agentTypeID) { return NavAgentTypeName(agentTypeID); }
};

}  // namespace engine
