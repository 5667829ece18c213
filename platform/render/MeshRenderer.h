#pragma once
// Renderers of meshes: MeshRenderer draws its object's MeshFilter; SkinnedMeshRenderer holds its
// own mesh, bent by bones (none here). A body's skinned meshes are told apart by the names of
// their objects: GetComponentsInChildren<SkinnedMeshRenderer>(true) and gameObject()->name().

#include <memory>

#include "platform/render/RenderMesh.h"
#include "platform/render/Renderer.h"

namespace engine {

class MeshRenderer : public Renderer {};

class SkinnedMeshRenderer : public Renderer {
 public:
  RenderMesh* sharedMesh() const { return _mesh.get(); }
  void SetSharedMesh(std::shared_ptr<RenderMesh> mesh) { _mesh = std::move(mesh); }

 private:
  std::shared_ptr<RenderMesh> _mesh;
};

}  // namespace engine
