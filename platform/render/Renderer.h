#pragma once
// The base of every renderer: whether it draws (the component's enabled flag) and its materials.
// Nothing is drawn; the state is what the game reads and writes.
//
// sharedMaterial is the material as assigned, possibly used by other renderers too. material()
// gives this renderer's own instance: on first access the shared one is copied (named
// "<name> (Instance)") and the copy takes its place, so sharedMaterial reads the instance from
// then on. Assigning a shared material drops the instance of that slot. A copied renderer (a
// cloned object) shares the same materials and makes its own instances again.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Material.h"

namespace engine {

class Renderer : public Component {
 public:
  Renderer() = default;
  Renderer(const Renderer& other);

  // The first material slot (null when there is none).
  Material* sharedMaterial() const;
  void SetSharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return _materials; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);

  // This renderer's own instance of the first slot, made on first access; null with no material.
  Material* material();
  // The same as SetSharedMaterial: the next material() access copies it.
  void SetMaterial(std::shared_ptr<Material> material) { SetSharedMaterial(std::move(material)); }
  // Own instances of every slot (a slot without a material stays null).
  std::vector<Material*> materials();

  // Whether slot `index` holds this renderer's own instance.
  bool HasInstance(std::size_t index) const { return index < _instanced.size() && _instanced[index]; }

 private:
  Material* InstanceAt(std::size_t index);

  std::vector<std::shared_ptr<Material>> _materials;
  std::vector<bool> _instanced;
};

}  // namespace engine
