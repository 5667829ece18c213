/*
 * Stores shader properties in one map from name to a variant of number, colour or texture slot.
 * Setters add the entry or overwrite it whatever its kind, while getters go through Find and fall
 * back to a default. Ints are stored as floats, so SetInt and GetInt convert around the float
 * pair.
 */
#include "platform/render/Material.h"

#include <cmath>
#include <limits>

namespace engine {

Material::Material(std::string shaderName, std::string name)
    : Object(std::move(name)), _shaderName(std::move(shaderName)) {}

// Null both for a missing name and for a property of another kind, so a getter gives its default
// in either case. The pointer leads into the map's own value.
template <class T>
const T* Material::Find(std::string_view name) const {
  auto it = _properties.find(name);
  return it == _properties.end() ? nullptr : std::get_if<T>(&it->second);
}

// Gives a slot to write to, made if needed. A number or colour under the name is replaced by an
// empty slot, but an existing slot is kept, so setting the scale leaves texture and offset alone.
Material::TextureSlot& Material::TextureAt(std::string_view name) {
  auto it = _properties.find(name);
  if (it == _properties.end()) it = _properties.emplace(std::string(name), TextureSlot{}).first;
  if (!std::holds_alternative<TextureSlot>(it->second)) it->second = TextureSlot{};
  return std::get<TextureSlot>(it->second);
}

void Material::SetFloat(std::string_view name, float value) {
  auto it = _properties.find(name);
  if (it == _properties.end()) {
    _properties.emplace(std::string(name), value);
  } else {
    it->second = value;
  }
}

float Material::GetFloat(std::string_view name) const {
  const float* value = Find<float>(name);
  return value != nullptr ? *value : 0.f;
}

// Floats hold whole numbers exactly only up to 16777216: 16777217 reads back as 16777216.
void Material::SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }

int Material::GetInt(std::string_view name) const {
  float value = GetFloat(name);
  // A float beyond the int range (or NaN) has no int; hold it at the range.
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because the largest int, 2147483647, has no exact float.
  if (value >= 2147483648.f) return std::numeric_limits<int>::max();
  // Strictly below, since -2^31 is itself a valid int. What passes both checks is cut toward zero:
  // -2.9 gives -2.
  if (value < -2147483648.f) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

void Material::SetColor(std::string_view name, const Color& value) {
  auto it = _properties.find(name);
  if (it == _properties.end()) {
    _properties.emplace(std::string(name), value);
  } else {
    it->second = value;
  }
}

Color Material::GetColor(std::string_view name) const {
  const Color* value = Find<Color>(name);
  return value != nullptr ? *value : Color{0.f, 0.f, 0.f, 0.f};
}

void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
  TextureAt(name).texture = std::move(texture);
}

Texture* Material::GetTexture(std::string_view name) const {
  const TextureSlot* slot = Find<TextureSlot>(name);
  return slot != nullptr ? slot->texture.get() : nullptr;
}

void Material::SetTextureScale(std::string_view name, const Vector2& scale) { TextureAt(name).scale = scale; }

Vector2 Material::GetTextureScale(std::string_view name) const {
  const TextureSlot* slot = Find<TextureSlot>(name);
  return slot != nullptr ? slot->scale : Vector2{1.f, 1.f};
}

void Material::SetTextureOffset(std::string_view name, const Vector2& offset) { TextureAt(name).offset = offset; }

Vector2 Material::GetTextureOffset(std::string_view name) const {
  const TextureSlot* slot = Find<TextureSlot>(name);
  return slot != nullptr ? slot->offset : Vector2{0.f, 0.f};
}

}  // namespace engine
