/*
 * Builds tweens that read and write one named material property through callbacks. The four public
 * methods differ only in value type and in whether a start value is given, and all go through
 * Make. It checks the material and property first, then picks an owner and ties the tween to the
 * material's lifetime.
 */
#include "platform/tween/MaterialTweens.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/render/Material.h"

namespace engine {

namespace {

bool Usable(const Material* material, std::string_view property) {
  if (material == nullptr) {
    Debug::LogError(Format("A tween of the material property {0} needs a material: not made", property));
    return false;
  }
  if (!material->HasProperty(property)) {
    Debug::LogError(Format("Material {0} has no property {1} to tween: not made", material->name(), property));
    return false;
  }
  return true;
}

// A null `from` means the start is read from the material later. A given one points at the
// caller's parameter and is dereferenced within this call, so it must not be captured.
template <class T>
Tween Make(const Object* owner, Material* material, std::string_view property, const T* from, T to, float duration) {
  if (!Usable(material, property)) return {};
  const Object* by = owner != nullptr ? owner : material;
  // The name is copied into a string because the view may be gone when the tween writes. The
  // material is held as a bare pointer, which is why EndWith is needed below.
  std::function<void(T)> setter = [material, name = std::string(property)](T value) {
    if constexpr (std::is_same_v<T, float>)
      material->SetFloat(name, value);
    else
      material->SetColor(name, value);
  };
  Tween tween;
  if (from != nullptr) {
    tween = Tweens::Value(by, *from, to, duration, std::move(setter));
  } else {
    std::function<T()> getter = [material, name = std::string(property)] {
      if constexpr (std::is_same_v<T, float>)
        return material->GetFloat(name);
      else
        return material->GetColor(name);
    };
    tween = Tweens::Value(by, std::move(getter), std::move(setter), to, duration);
  }
  // Needed when the owner is another object: the material may be destroyed first, and the
  // callbacks would then use a dangling pointer.
  return tween.EndWith(material);
}

}  // namespace

Tween MaterialTweens::Float(const Object* owner, Material* material, std::string_view property, float to,
                            float duration) {
  return Make<float>(owner, material, property, nullptr, to, duration);
}
Tween MaterialTweens::Float(const Object* owner, Material* material, std::string_view property, float from, float to,
                            float duration) {
  return Make<float>(owner, material, property, &from, to, duration);
}
Tween MaterialTweens::Color(const Object* owner, Material* material, std::string_view property, engine::Color to,
                            float duration) {
  // The type is written engine::Color because inside this class plain Color names the method.
  return Make<engine::Color>(owner, material, property, nullptr, to, duration);
}
Tween MaterialTweens::Color(const Object* owner, Material* material, std::string_view property, engine::Color from,
                            engine::Color to, float duration) {
  return Make<engine::Color>(owner, material, property, &from, to, duration);
}

}  // namespace engine
