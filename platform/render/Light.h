#pragma once
// A light as data: nothing is lit. Whether it shines is the component's enabled flag.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light : public Component {
 public:
  LightType type() const { return _type; }
  void SetType(LightType type) { _type = type; }
  Color color() const { return _color; }
  void SetColor(const Color& color) { _color = color; }
  float intensity() const { return _intensity; }
  void SetIntensity(float intensity) { _intensity = intensity; }
  float range() const { return _range; }
  void SetRange(float range) { _range = range; }

 private:
  LightType _type = LightType::Point;
  Color _color{1.f, 1.f, 1.f, 1.f};
  float _intensity = 1.f;
  float _range = 10.f;
};

}  // namespace engine
