#pragma once
// Bakes smoothed normals into a mesh's vertex colours, for shaders that push vertices out along
// them (outlines that must not split at hard edges). Vertices at the same position share the
// normalised sum of their normals as colour (x, y, z, 1). The shared mesh asset is changed, so
// every object that uses the mesh sees the colours. The pass runs when the component is created
// and whenever it is enabled again, and then it disables itself.

#include <vector>

#include "platform/core/Component.h"
#include "platform/render/RenderMesh.h"

class MergeSmoothingGroup : public engine::Component {
 public:
  MergeSmoothingGroup();
  MergeSmoothingGroup(const MergeSmoothingGroup& other);
  ~MergeSmoothingGroup() override;

  void Awake() override;
  void OnEnable() override;

  // Enables every component of this kind that exists, in scenes and templates alike, so that
  // each bakes its mesh again (a template's does when it is cloned). Not "Update": a static
  // function may not take the name of the component's per-frame callback.
  static void UpdateAll();

  // The pass itself: false (and the mesh unchanged) when it has no normals to merge.
  static bool WriteAveragedNormals(engine::RenderMesh& mesh);

 private:
  void Bake();

  static std::vector<MergeSmoothingGroup*>& All();
};
