/*
 * Gives a filter its own mesh, copied from the shared one and renamed on first access.
 */
#include "platform/render/MeshFilter.h"

namespace engine {

RenderMesh* MeshFilter::mesh() {
  if (_mesh == nullptr) return nullptr;
  if (!_own) {
    auto copy = std::make_shared<RenderMesh>(*_mesh);
    copy->SetName(_mesh->name() + " Instance");
    _mesh = std::move(copy);
    _own = true;
  }
  return _mesh.get();
}

}  // namespace engine
