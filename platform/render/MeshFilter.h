#pragma once
// The mesh of an object. sharedMesh is the mesh asset as assigned (other objects may use it:
// changing it changes them all); mesh() is this filter's own copy, made on first access, which
// then takes the shared one's place. Assigning a shared mesh drops the copy. A copied filter (a
// cloned object) shares the same mesh and makes its own copy again.

#include <memory>

#include "platform/core/Component.h"
#include "platform/render/RenderMesh.h"

namespace engine {

class MeshFilter : public Component {
 public:
  MeshFilter() = default;
  MeshFilter(const MeshFilter& other) : Component(other), _mesh(other._mesh) {}

  RenderMesh* sharedMesh() const { return _mesh.get(); }
  // The asset itself, for code that keeps or passes it on.
  const std::shared_ptr<RenderMesh>& sharedMeshAsset() const { return _mesh; }
  void SetSharedMesh(std::shared_ptr<RenderMesh> mesh) {
    _mesh = std::move(mesh);
    _own = false;
  }
  // This filter's own copy (null with no mesh).
  RenderMesh* mesh();

 private:
  std::shared_ptr<RenderMesh> _mesh;
  bool _own = false;
};

}  // namespace engine
