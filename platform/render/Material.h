#pragma once
// A material: the name of its shader and its properties by name. A property holds one kind of
// value (a number, a colour or a texture with its scale and offset); setting another kind under
// the same name replaces it. Floats and ints share the number kind, as the engine's shaders do.
//
// Reading a property the material lacks gives the kind's default (0, black with alpha 0, no
// texture, scale (1, 1), offset (0, 0)) without a log line: callers that care ask HasProperty.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Texture.h"

namespace engine {

class Material : public Object {
 public:
  Material() = default;
  explicit Material(std::string shaderName, std::string name = {});
  // A copy has the same shader and its own copy of every property (textures are shared).
  Material(const Material& other) = default;

  const std::string& shaderName() const { return _shaderName; }
  void SetShaderName(std::string shaderName) { _shaderName = std::move(shaderName); }

  bool HasProperty(std::string_view name) const { return _properties.find(name) != _properties.end(); }

  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInt(std::string_view name, int value);
  int GetInt(std::string_view name) const;
  void SetColor(std::string_view name, const Color& value);
  Color GetColor(std::string_view name) const;
  void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
  Texture* GetTexture(std::string_view name) const;
  // Scale and offset of a texture property; setting one on a name without a texture makes it a
  // texture property with no texture.
  void SetTextureScale(std::string_view name, const Vector2& scale);
  Vector2 GetTextureScale(std::string_view name) const;
  void SetTextureOffset(std::string_view name, const Vector2& offset);
  Vector2 GetTextureOffset(std::string_view name) const;

 private:
  struct TextureSlot {
    std::shared_ptr<Texture> texture;
    Vector2 scale{1.f, 1.f};
    Vector2 offset{0.f, 0.f};
  };
  using Value = std::variant<float, Color, TextureSlot>;

  template <class T>
  const T* Find(std::string_view name) const;
  TextureSlot& TextureAt(std::string_view name);

  std::string _shaderName;
  std::map<std::string, Value, std::less<>> _properties;
};

}  // namespace engine
