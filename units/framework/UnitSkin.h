#pragma once
// The root of a skin template: the unit's visible body, found by its name. It holds the skin's
// material with a texture atlas (a grid of variants, one cell picked per unit) and named effects
// that switch material properties, such as "DEFENCE" while the unit defends.
//
// Skins from downloaded content describe these fields in JSON ("UnitSkin" in a bundle):
//   {"skinName": "Runner", "skinMaterial": {"shader": "Standard", "materialPropertyNames": ["_MainTex"],
//    "floats": {"_Shield": 0}, "rowsCount": 2, "columnsCount": 4, "skinTextureList": [
//    {"skinTextureName": "red", "textureCoords": [{"row": 2, "col": 3}]}]}, "skinEffects": [...]}
// The grid must be at least 1 x 1 and every cell on it; otherwise the template is refused.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Json.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"

namespace engine {
class Renderer;
}

namespace UniUnit {

enum class MaterialPropertyType { BOOL = 0, FLOAT = 1 };

class UnitSkin : public engine::Component, public engine::JsonOverwritable {
 public:
  struct TextureCoord {
    int row = 1;  // 1-based
    int col = 1;  // 1-based
    TARNBY_JSON_FIELDS(TextureCoord, row, col)
  };

  struct AtlasItem {
    std::string skinTextureName;  // the document's "texture_name"
    std::vector<TextureCoord> textureCoords;
    // One of the cells, uniformly; the first cell when none is listed.
    TextureCoord GetRandom() const;
    TARNBY_JSON_FIELDS(AtlasItem, skinTextureName, textureCoords)
  };

  struct SkinMaterial {
    std::shared_ptr<engine::Material> material;
    std::vector<std::string> materialPropertyNames;  // texture properties the atlas cell applies to
    int rowsCount = 1;
    int columnsCount = 1;
    std::vector<AtlasItem> skinTextureList;
  };

  struct PropertyItem {
    MaterialPropertyType type = MaterialPropertyType::BOOL;
    bool b = false;
    float f = 0.f;
    float changeTime = 0.5f;  // seconds a FLOAT value takes to reach f
    TARNBY_JSON_FIELDS(PropertyItem, type, b, f, changeTime)
  };

  struct MaterialProperty {
    std::string propertyName;
    PropertyItem activePropertyValue;
    PropertyItem inactivePropertyValue;
    TARNBY_JSON_FIELDS(MaterialProperty, propertyName, activePropertyValue, inactivePropertyValue)
  };

  struct SkinEffect {
    std::string effectName;
    std::vector<MaterialProperty> properties;
    TARNBY_JSON_FIELDS(SkinEffect, effectName, properties)
  };

  std::string skinName;
  float scale = 1.f;
  engine::Color bloodColor{0.f, 0.f, 0.f, 1.f};
  SkinMaterial skinMaterial;
  std::vector<SkinEffect> skinEffects;
  // False on a peer that shows nothing (the dedicated server): effects then switch nothing.
  bool showsEffects = true;

  // Picks the atlas cell of that texture name and returns the skin's material unchanged: the
  // cell goes onto material instances through SetMaterialProperties.
  std::shared_ptr<engine::Material> GetMaterial(std::string_view skinTextureName);
  // One cell's share of the atlas: (1 / columns, 1 / rows).
  engine::Vector2 GetTextureScale() const;
  // Where a randomly picked cell of that name starts; (0, 0) when the atlas has no such name.
  engine::Vector2 GetTextureOffset(std::string_view skinTextureName) const;
  std::optional<TextureCoord> GetTextureCoords(std::string_view skinTextureName) const;
  // The picked cell onto every atlas property of `mat`.
  void SetMaterialProperties(engine::Material& mat) const;

  void ShowEffect(std::string_view effectName, bool show);
  static void SetMaterialProperty(engine::Renderer& renderer, std::string_view propertyName,
                                  const PropertyItem& propertyItem);

  engine::Vector2 textureOffset() const { return _textureOffset; }
  engine::Vector2 textureScale() const { return {_textureScale.x, _textureScale.y}; }

  // Every effect off when the skin goes away or is switched off.
  void OnDisable() override;

  void OverwriteFromJson(const nlohmann::json& document) override;

 private:
  const AtlasItem* FindAtlasItem(std::string_view skinTextureName) const;
  // Rows and columns below 1 would divide by zero or flip the atlas: they count as 1, logged once.
  int Rows() const;
  int Columns() const;

  engine::Vector2 _textureOffset{0.f, 0.f};
  engine::Vector3 _textureScale{1.f, 1.f, 0.f};
  mutable bool _reportedBadGrid = false;
};

}  // namespace UniUnit
