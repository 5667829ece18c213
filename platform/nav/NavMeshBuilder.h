#pragma once
// Building navigation meshes with Recast from a level's static geometry: every enabled,
// solid collider without a rigid body, with the area its NavMeshModifier gives it, and every
// enabled OffMeshLink.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/nav/NavMesh.h"

namespace engine {

class Transform;
struct LevelGeometry;

// Gives the colliders on its object and below it a navigation area, or leaves them out.
class NavMeshModifier final : public Component {
 public:
  int area = NavAreas::kWalkable;  // 0 to 6: the area of their walkable surfaces
  bool ignoreFromBuild = false;    // not part of the navigation mesh at all
};

// A link that agents cross off the mesh (a jump over a gap), between two transforms.
class OffMeshLink final : public Component {
 public:
  Ref<Transform> startTransform;
  Ref<Transform> endTransform;
  bool biDirectional = true;
  int area = NavAreas::kJump;  // 0 to 6

  void RemapReferences(const ObjectRemap& map) override;
};

struct NavMeshBuildSource {
  std::vector<Vector3> vertices;  // world space, metres
  std::vector<int> triangles;     // three indices per triangle, (b - a) x (c - a) pointing out
  int area = NavAreas::kWalkable;
};

struct NavMeshLinkSource {
  Vector3 start{0.f};
  Vector3 end{0.f};
  bool biDirectional = true;
  int area = NavAreas::kJump;
};

struct NavMeshBuildInput {
  std::vector<NavMeshBuildSource> sources;
  std::vector<NavMeshLinkSource> links;
};

class NavMeshBuilder {
 public:
  // The loaded scenes' static geometry and links, in the order of their instance ids.
  static NavMeshBuildInput CollectSources();
  // A level file's static geometry and links, as the scene would have them once it is loaded.
  static NavMeshBuildInput SourcesOf(const LevelGeometry& level);
  // A mesh for one agent type, or null (with a line naming the stage) when a point is not finite
  // or beyond a level's range (kLevelRange), nothing walkable comes out or Recast fails.
  static std::shared_ptr<NavMeshData> Build(const NavMeshBuildInput& input, const NavMeshBuildSettings& settings);
};

}  // namespace engine
