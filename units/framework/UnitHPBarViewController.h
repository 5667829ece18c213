#pragma once
// A component unit's world-space health bar: a health and an armour bar and the unit's icon,
// styled by the unit document's "hp" section and following the health controller's percentages.
// A full or an empty value hides its bar; the health bar also shows while the armour is hit.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "platform/ui/Image.h"
#include "units/AbstractHitPoints.h"
#include "units/framework/SolidColorProgressBar.h"

namespace UniUnit {

class Unit;
class UnitHealthController;
class UnitIconList;

class UnitHPBarViewController : public engine::Component {
 public:
  UnitHPBarViewController() = default;
  // A clone keeps the template's parts (bars, icon, root), not the unit nor its listener.
  UnitHPBarViewController(const UnitHPBarViewController& other);

  engine::Ref<SolidColorProgressBar> healthBar;
  engine::Ref<SolidColorProgressBar> armorBar;
  engine::Ref<engine::Image> iconImage;
  float heightFactor = 100.f;             // multiplier of the document's bar height
  engine::Ref<engine::Transform> hpRoot;  // the visible bar: scaled, shown or hidden

  // What of the "hp" section the bar needs and cannot use: "field \"bar_height\" is missing", ...;
  // none when the section is usable.
  static std::optional<std::string> FindFault(const nlohmann::json& section);

  // Height, colours, icon (from the unit's icon list), scale; both bars hidden, the root shown
  // when "bar_show". A section with a fault is an error line and changes nothing.
  void Setup(Unit* unit, const nlohmann::json& section);
  void Setup(const nlohmann::json& section, const UnitIconList* icons);
  // The bar stands at ("bar_height" - 0.5) x heightFactor above the unit.
  void SetHPBarHeight(float height);
  // The colour of `colorSection` ("health" or "armor"): an HTML colour text; any other value
  // leaves the bar's colour as it was.
  void SetBarColor(SolidColorProgressBar* bar, const nlohmann::json& colorSection);
  // The icon list's sprite of "icon"."name" (none when the list lacks it), shown when "icon"."show".
  void SetIcon(const nlohmann::json& section);
  void SetHPBarScale(float scale);
  void ShowIcon();
  void HideIcon();

  // Follows the controller's percentages from now on (one listener: a second call moves it).
  void AddListener(UnitHealthController* controller);
  void UpdateView(const AbstractHitPoints::HitPoints& hp);

  void RemapReferences(const engine::ObjectRemap& map) override;
  void OnDestroy() override;

 private:
  void RemoveListener();

  const UnitIconList* _icons = nullptr;
  engine::Ref<UnitHealthController> _healthController;
  int _listener = 0;
};

}  // namespace UniUnit
