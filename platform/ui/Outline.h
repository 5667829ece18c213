#pragma once
// An outline drawn around its object's graphic: colour and offset of the outline copies.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

class Outline : public Component {
 public:
  const Color& effectColor() const { return _color; }
  void SetEffectColor(const Color& color) { _color = color; }
  Vector2 effectDistance() const { return _distance; }
  void SetEffectDistance(const Vector2& distance) { _distance = distance; }
  bool useGraphicAlpha() const { return _useGraphicAlpha; }
  void SetUseGraphicAlpha(bool value) { _useGraphicAlpha = value; }

 private:
  Color _color{0.f, 0.f, 0.f, 0.5f};
  Vector2 _distance{1.f, -1.f};
  bool _useGraphicAlpha = true;
};

}  // namespace engine
