#pragma once
// The base of everything a canvas shows (texts, images): its colour, its material, and whether it
// catches pointer rays. Live graphics are listed for the event system's raycast; a graphic needs
// a rect transform, and one is added when it wakes without one.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

class Canvas;
class Material;
class RectTransform;

class Graphic : public Component {
 public:
  const Color& color() const { return _color; }
  void SetColor(const Color& color) { _color = color; }
  bool raycastTarget() const { return _raycastTarget; }
  void SetRaycastTarget(bool value) { _raycastTarget = value; }
  // The material drawn with; null for the default UI material.
  Material* material() const { return _material; }
  void SetMaterial(Material* material) { _material = material; }

  RectTransform* rectTransform() const;
  // The nearest canvas among its object and parents, or null.
  Canvas* canvas() const;

  // The enabled graphics of active objects, in the order they were enabled.
  static const std::vector<Graphic*>& Live();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  Color _color{1.f, 1.f, 1.f, 1.f};
  bool _raycastTarget = true;
  Material* _material = nullptr;
};

}  // namespace engine
