/*
 * Chooses a cell of a skin's texture atlas, writes it to materials, switches named effects on
 * renderers and fills the skin from JSON. GetMaterial stores one scale and offset in the skin, and
 * SetMaterialProperties copies that stored pair, so GetMaterial has to run first; until then the
 * pair covers the whole texture. Grid sizes pass through Rows and Columns, which keep the
 * divisions clear of zero. JSON input is held to a stricter rule: a bad grid or cell there throws
 * instead of being corrected.
 */
#include "units/framework/UnitSkin.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"
#include "platform/tween/MaterialTweens.h"

namespace UniUnit {

using Json = nlohmann::json;

UnitSkin::TextureCoord UnitSkin::AtlasItem::GetRandom() const {
  if (textureCoords.empty()) return TextureCoord{};
  // Needs an exclusive upper bound: three cells give index 0, 1 or 2.
  int index = engine::Random::Range(0, static_cast<int>(textureCoords.size()));
  return textureCoords[static_cast<std::size_t>(index)];
}

// Each call picks again and replaces the stored cell, so a material that should show this pick
// needs SetMaterialProperties before the next call. An unknown name stores offset (0, 0), the
// grid's first cell.
std::shared_ptr<engine::Material> UnitSkin::GetMaterial(std::string_view skinTextureName) {
  engine::Vector2 cell = GetTextureScale();
  _textureScale = engine::Vector3(cell.x, cell.y, 0.f);
  _textureOffset = GetTextureOffset(skinTextureName);
  return skinMaterial.material;
}

engine::Vector2 UnitSkin::GetTextureScale() const {
  return {1.f / static_cast<float>(Columns()), 1.f / static_cast<float>(Rows())};
}

engine::Vector2 UnitSkin::GetTextureOffset(std::string_view skinTextureName) const {
  std::optional<TextureCoord> cell = GetTextureCoords(skinTextureName);
  if (!cell) return {0.f, 0.f};
  // A cell outside the grid would show a neighbouring texture's edge: keep it inside.
  int row = std::clamp(cell->row, 1, Rows());
  int col = std::clamp(cell->col, 1, Columns());
  // Cells count from 1, offsets from 0: on 2 rows by 4 columns, row 2, column 3 gives ((3 - 1) /
  // 4, (2 - 1) / 2) = (0.5, 0.5).
  return {static_cast<float>(col - 1) / static_cast<float>(Columns()),
          static_cast<float>(row - 1) / static_cast<float>(Rows())};
}

std::optional<UnitSkin::TextureCoord> UnitSkin::GetTextureCoords(std::string_view skinTextureName) const {
  const AtlasItem* item = FindAtlasItem(skinTextureName);
  if (item == nullptr) return std::nullopt;
  return item->GetRandom();
}

void UnitSkin::SetMaterialProperties(engine::Material& mat) const {
  for (const std::string& property : skinMaterial.materialPropertyNames) {
    mat.SetTextureScale(property, {_textureScale.x, _textureScale.y});
    mat.SetTextureOffset(property, _textureOffset);
  }
}

void UnitSkin::ShowEffect(std::string_view effectName, bool show) {
  if (gameObject() == nullptr || !showsEffects) return;
  auto effect = std::find_if(skinEffects.begin(), skinEffects.end(),
                             [&](const SkinEffect& e) { return e.effectName == effectName; });
  if (effect == skinEffects.end()) return;
  std::vector<engine::Renderer*> renderers = GetComponentsInChildren<engine::Renderer>();
  for (const MaterialProperty& property : effect->properties) {
    for (engine::Renderer* renderer : renderers) {
      engine::Material* material = renderer->material();
      // Child renderers may use materials without this property; the effect passes over those.
      if (material == nullptr || !material->HasProperty(property.propertyName)) continue;
      SetMaterialProperty(*renderer, property.propertyName,
                          show ? property.activePropertyValue : property.inactivePropertyValue);
    }
  }
}

void UnitSkin::SetMaterialProperty(engine::Renderer& renderer, std::string_view propertyName,
                                   const PropertyItem& propertyItem) {
  engine::Material* material = renderer.material();
  if (material == nullptr) return;
  switch (propertyItem.type) {
    case MaterialPropertyType::FLOAT:
      // Starts from the material's current value, not from the effect's other end, and ignores the
      // time scale, so the change runs on while game time is stopped.
      engine::MaterialTweens::Float(renderer.gameObject(), material, propertyName, material->GetFloat(propertyName),
                                    propertyItem.f, propertyItem.changeTime)
          .SetIgnoreTimeScale(true);
      break;
    case MaterialPropertyType::BOOL:
      material->SetFloat(propertyName, propertyItem.b ? 1.f : 0.f);
      break;
  }
}

void UnitSkin::OnDisable() {
  for (const SkinEffect& effect : skinEffects) ShowEffect(effect.effectName, false);
}

const UnitSkin::AtlasItem* UnitSkin::FindAtlasItem(std::string_view skinTextureName) const {
  for (const AtlasItem& item : skinMaterial.skinTextureList) {
    if (item.skinTextureName == skinTextureName) return &item;
  }
  return nullptr;
}

int UnitSkin::Rows() const {
  if (skinMaterial.rowsCount >= 1) return skinMaterial.rowsCount;
  // The flag is shared with Columns, so one skin logs at most one bad-grid line; it is mutable
  // because these const getters set it.
  if (!_reportedBadGrid) {
    _reportedBadGrid = true;
    engine::Debug::LogError(
        engine::Format("Skin \"{0}\": rowsCount {1} is below 1, counted as 1", skinName, skinMaterial.rowsCount), this);
  }
  return 1;
}

int UnitSkin::Columns() const {
  if (skinMaterial.columnsCount >= 1) return skinMaterial.columnsCount;
  if (!_reportedBadGrid) {
    _reportedBadGrid = true;
    engine::Debug::LogError(
        engine::Format("Skin \"{0}\": columnsCount {1} is below 1, counted as 1", skinName, skinMaterial.columnsCount),
        this);
  }
  return 1;
}

namespace {

[[noreturn]] void Refuse(const Json& at, const std::string& why) {
  // Throws the JSON library's own exception type, so a caller catching its base class handles a
  // refusal and a mistyped field alike.
  throw Json::other_error::create(501, "UnitSkin: " + why, &at);
}

// The atlas of a skin from content: the grid is divided by, and every listed cell must lie on it.
UnitSkin::SkinMaterial ReadSkinMaterial(const Json& j, const std::string& skinName) {
  if (!j.is_object()) Refuse(j, "skinMaterial is not an object");
  UnitSkin::SkinMaterial result;
  std::string shader = j.value("shader", std::string("Standard"));
  result.material = std::make_shared<engine::Material>(shader, skinName);
  // An absent key keeps the default, so a skin without grid counts is a 1 x 1 atlas; a value of
  // the wrong type makes get_to throw.
  if (auto it = j.find("materialPropertyNames"); it != j.end()) it->get_to(result.materialPropertyNames);
  if (auto it = j.find("rowsCount"); it != j.end()) it->get_to(result.rowsCount);
  if (auto it = j.find("columnsCount"); it != j.end()) it->get_to(result.columnsCount);
  if (auto it = j.find("skinTextureList"); it != j.end()) it->get_to(result.skinTextureList);
  if (result.rowsCount < 1) Refuse(j, engine::Format("rowsCount is {0}, must be at least 1", result.rowsCount));
  if (result.columnsCount < 1) {
    Refuse(j, engine::Format("columnsCount is {0}, must be at least 1", result.columnsCount));
  }
  for (const UnitSkin::AtlasItem& item : result.skinTextureList) {
    for (const UnitSkin::TextureCoord& cell : item.textureCoords) {
      // The counts were checked first, so on a 2 x 4 atlas the cell (2, 3) passes and (3, 1) is
      // refused.
      if (cell.row < 1 || cell.row > result.rowsCount || cell.col < 1 || cell.col > result.columnsCount) {
        Refuse(j, engine::Format("cell ({0}, {1}) of \"{2}\" is outside the {3} x {4} atlas", cell.row, cell.col,
                                 item.skinTextureName, result.rowsCount, result.columnsCount));
      }
    }
  }
  // The atlas properties and the number properties the effects switch exist on the material
  // from the start, as a shader would declare them.
  for (const std::string& property : result.materialPropertyNames) {
    result.material->SetTextureScale(property, {1.f, 1.f});
  }
  // ShowEffect passes over materials lacking a property, so a number listed here becomes one that
  // effects can switch.
  if (auto it = j.find("floats"); it != j.end()) {
    if (!it->is_object()) Refuse(j, "floats is not an object");
    for (const auto& [property, value] : it->items()) {
      if (!value.is_number()) Refuse(j, engine::Format("float \"{0}\" is not a number", property));
      result.material->SetFloat(property, value.get<float>());
    }
  }
  return result;
}

}  // namespace

void UnitSkin::OverwriteFromJson(const Json& document) {
  if (!document.is_object()) Refuse(document, "fields are not an object");
  // Read everything first: a fault leaves the skin as it was.
  std::string name = skinName;
  float newScale = scale;
  if (auto it = document.find("skinName"); it != document.end()) it->get_to(name);
  if (auto it = document.find("scale"); it != document.end()) it->get_to(newScale);
  // Negated so that NaN, which is not above 0 either, is refused too.
  if (!(newScale > 0.f)) Refuse(document, "scale must be above 0");
  std::optional<SkinMaterial> material;
  // Uses the name just read, so a new skinName also names the material. The section replaces the
  // old material as a whole: keys it omits return to their defaults, not to the skin's earlier
  // values.
  if (auto it = document.find("skinMaterial"); it != document.end()) material = ReadSkinMaterial(*it, name);
  std::optional<std::vector<SkinEffect>> effects;
  if (auto it = document.find("skinEffects"); it != document.end()) effects = it->get<std::vector<SkinEffect>>();
  // The skin's fields change only from here on, since the reads above may throw; sections absent
  // from the document keep their old values.
  skinName = std::move(name);
  scale = newScale;
  if (material) skinMaterial = std::move(*material);
  if (effects) skinEffects = std::move(*effects);
}

}  // namespace UniUnit
