#pragma once
// Tweens of a material's number and colour properties by name.
//
//   engine::MaterialTweens::Float(renderer->gameObject(), renderer->material(), "_Cutoff", 1.f, 2.f);
//
// The tween is owned by `owner` (the object that shows the material; Tweens::Cancel(owner) ends
// it) or, when `owner` is null, by the material itself; it ends without another write when
// either is destroyed. Without `from` the start value is the property's value when the delay
// ends. A null material, or a name the material has no property under, is logged and gives an
// invalid tween (a tween would otherwise make the property up).

#include <string_view>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Tween.h"

namespace engine {

class Material;

class MaterialTweens {
 public:
  MaterialTweens() = delete;

  static Tween Float(const Object* owner, Material* material, std::string_view property, float to, float duration);
  static Tween Float(const Object* owner, Material* material, std::string_view property, float from, float to,
                     float duration);
  static Tween Color(const Object* owner, Material* material, std::string_view property, engine::Color to,
                     float duration);
  static Tween Color(const Object* owner, Material* material, std::string_view property, engine::Color from,
                     engine::Color to, float duration);
};

}  // namespace engine
