/*
 * Manages material slots and swaps a shared material for a private copy the first time a caller
 * asks for the renderer's own. _materials and _instanced run in parallel, one flag per slot, so
 * code that resizes or replaces one has to update the other.
 */
#include "platform/render/Renderer.h"

namespace engine {

// The flags start false even for slots that hold the source's instance; otherwise the copy would
// take that instance for its own and changes would show on both renderers.
Renderer::Renderer(const Renderer& other)
    : Component(other), _materials(other._materials), _instanced(other._materials.size(), false) {}

Material* Renderer::sharedMaterial() const { return _materials.empty() ? nullptr : _materials.front().get(); }

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  if (_materials.empty()) {
    _materials.push_back(std::move(material));
    _instanced.push_back(false);
    return;
  }
  _materials.front() = std::move(material);
  _instanced.front() = false;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  _materials = std::move(materials);
  _instanced.assign(_materials.size(), false);
}

// `index` must be below the slot count. `slot` is a reference, so assigning to it puts the copy
// into _materials.
Material* Renderer::InstanceAt(std::size_t index) {
  std::shared_ptr<Material>& slot = _materials[index];
  if (slot == nullptr) return nullptr;
  if (!_instanced[index]) {
    auto instance = std::make_shared<Material>(*slot);
    instance->SetName(slot->name() + " (Instance)");
    slot = std::move(instance);
    _instanced[index] = true;
  }
  return slot.get();
}

Material* Renderer::material() { return _materials.empty() ? nullptr : InstanceAt(0); }

std::vector<Material*> Renderer::materials() {
  std::vector<Material*> result;
  result.reserve(_materials.size());
  for (std::size_t i = 0; i < _materials.size(); ++i) result.push_back(InstanceAt(i));
  return result;
}

}  // namespace engine
