/*
 * Turns the document's "hp" section into the look of the bar, then redraws it from the percentages
 * it is sent. Setup checks the whole section before it applies any of it, so the setters it calls
 * meet usable values. AddListener subscribes UpdateView to one health controller, and the handle
 * kept with it lets RemoveListener undo that when the controller changes or the view is destroyed.
 * Setup hides both bars and UpdateView decides afterwards which to show, while the root's
 * visibility comes from the document.
 */
#include "units/framework/UnitHPBarViewController.h"

#include <cmath>
#include <string_view>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/render/ColorUtility.h"
#include "platform/render/Sprite.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHealthController.h"

namespace UniUnit {
namespace {

using Json = nlohmann::json;

// Gives null for a value that is not an object too, so a nested lookup need not check the type of
// each level.
const Json* Find(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A value as the log shows it: a long one is cut short.
std::string Shown(const Json& value) {
  constexpr std::size_t kShown = 48;
  std::string text = value.dump();
  return text.size() > kShown ? text.substr(0, kShown) + "..." : text;
}

// Needs a section that FindFault has passed: at() throws on a missing key, whereas an unusable
// number merely becomes 0.
float Number(const Json& section, std::string_view key) {
  return engine::JsonUtility::NumberInRange<float>(section.at(std::string(key))).value_or(0.f);
}

// A bar that is not assigned is skipped, so a view may lack either of them.
void Show(const engine::Ref<SolidColorProgressBar>& bar, bool shown) {
  if (SolidColorProgressBar* b = bar.get()) b->gameObject()->SetActive(shown);
}

}  // namespace

// The controller and the listener handle are left out on purpose: with a copied handle, the
// clone's RemoveListener would take away the template's subscription.
UnitHPBarViewController::UnitHPBarViewController(const UnitHPBarViewController& other)
    : engine::Component(other),
      healthBar(other.healthBar),
      armorBar(other.armorBar),
      iconImage(other.iconImage),
      heightFactor(other.heightFactor),
      hpRoot(other.hpRoot) {}

// Returns the first fault met, in the order tested here. UnitHealthController runs this check as
// well, so one bad bar field also keeps the health from being set up.
std::optional<std::string> UnitHPBarViewController::FindFault(const Json& section) {
  for (const char* key : {"bar_height", "bar_scale"}) {
    const Json* value = Find(section, key);
    if (value == nullptr) return engine::Format("field \"{0}\" is missing", key);
    if (!engine::JsonUtility::NumberInRange<float>(*value)) {
      return engine::Format("field \"{0}\" is {1}, not a usable number", key, Shown(*value));
    }
  }
  const Json* show = Find(section, "bar_show");
  if (show == nullptr || !show->is_boolean()) return std::string("field \"bar_show\" is missing or not true/false");
  for (const char* part : {"health", "armor"}) {
    const Json* object = Find(section, part);
    const Json* color = object != nullptr ? Find(*object, "color") : nullptr;
    if (color == nullptr || !color->is_string()) {
      return engine::Format("field \"{0}.color\" is missing or not a text", part);
    }
  }
  const Json* icon = Find(section, "icon");
  const Json* name = icon != nullptr ? Find(*icon, "name") : nullptr;
  if (name == nullptr || !name->is_string()) return std::string("field \"icon.name\" is missing or not a text");
  // The icon is known to be an object here, since a name was found in it.
  const Json* iconShow = Find(*icon, "show");
  if (iconShow == nullptr || !iconShow->is_boolean()) {
    return std::string("field \"icon.show\" is missing or not true/false");
  }
  return std::nullopt;
}

void UnitHPBarViewController::Setup(Unit* unit, const Json& section) {
  const UnitIconList* icons = nullptr;
  if (unit != nullptr) {
    if (UnitCommonData* data = unit->unitCommonData.get()) icons = data->unitIconList.get();
  }
  Setup(section, icons);
}

void UnitHPBarViewController::Setup(const Json& section, const UnitIconList* icons) {
  if (std::optional<std::string> fault = FindFault(section)) {
    engine::Debug::LogError("UnitHPBarViewController: the bar is not set up: " + *fault, this);
    return;
  }
  // Kept as a bare pointer for SetIcon, so the list has to live for as long as SetIcon may be
  // called.
  _icons = icons;
  SetHPBarHeight(Number(section, "bar_height"));
  SetBarColor(armorBar.get(), section.at("armor"));
  SetBarColor(healthBar.get(), section.at("health"));
  SetIcon(section);
  SetHPBarScale(Number(section, "bar_scale"));
  Show(healthBar, false);
  Show(armorBar, false);
  if (engine::Transform* root = hpRoot.get()) root->gameObject()->SetActive(section.at("bar_show").get<bool>());
}

// With a factor of 100, a height of 2.5 puts the bar at y = (2.5 - 0.5) x 100 = 200, and a height
// of 0.5 puts it at 0.
void UnitHPBarViewController::SetHPBarHeight(float height) {
  const float y = (height - 0.5f) * heightFactor;
  // Finite inputs can still overflow: 1e38 x 100 is beyond the largest float, about 3.4e38.
  if (!std::isfinite(y)) {
    // An endless position would turn the camera facing into NaN.
    engine::Debug::LogError(
        engine::Format("UnitHPBarViewController: a bar height of {0} x {1} is beyond the float range; the bar stays "
                       "where it is",
                       height, heightFactor),
        this);
    return;
  }
  // Sets x and z to 0 as well, so a sideways offset given to this object is lost.
  transform()->SetLocalPosition({0.f, y, 0.f});
}

void UnitHPBarViewController::SetBarColor(SolidColorProgressBar* bar, const Json& colorSection) {
  if (bar == nullptr) return;
  const Json* text = Find(colorSection, "color");
  if (text == nullptr || !text->is_string()) return;
  engine::Color color;
  if (engine::ColorUtility::TryParseHtmlString(text->get<std::string>(), color)) bar->SetColor(color);
}

// Checks the fields itself, because it can also be called without Setup and its FindFault.
void UnitHPBarViewController::SetIcon(const Json& section) {
  engine::Image* image = iconImage.get();
  if (image == nullptr) return;
  const Json* icon = Find(section, "icon");
  const Json* name = icon != nullptr ? Find(*icon, "name") : nullptr;
  engine::Sprite* sprite = nullptr;
  if (_icons != nullptr && name != nullptr && name->is_string()) sprite = _icons->GetIcon(name->get<std::string>());
  // Set even when null, so that the icon of an earlier section does not stay behind.
  image->SetSprite(sprite);
  const Json* show = icon != nullptr ? Find(*icon, "show") : nullptr;
  image->SetEnabled(show != nullptr && show->is_boolean() && show->get<bool>());
}

void UnitHPBarViewController::SetHPBarScale(float scale) {
  if (engine::Transform* root = hpRoot.get()) root->SetLocalScale(engine::Vector3(1.f) * scale);
}

// Overrides the document's "icon.show" until SetIcon or HideIcon is called.
void UnitHPBarViewController::ShowIcon() {
  if (engine::Image* image = iconImage.get()) image->SetEnabled(true);
}

void UnitHPBarViewController::HideIcon() {
  if (engine::Image* image = iconImage.get()) image->SetEnabled(false);
}

// Drops the old subscription first, so calling this from both Setup and Start of the health
// controller does not make UpdateView run twice per change. Null just unsubscribes. The current
// values are not drawn here; the bars wait for the next OnHPChanged.
void UnitHPBarViewController::AddListener(UnitHealthController* controller) {
  RemoveListener();
  if (controller == nullptr) return;
  _healthController = controller;
  // The callback holds a raw this, so it must be removed before the view goes away; OnDestroy sees
  // to that.
  _listener = controller->OnHPChanged.Add([this](AbstractHitPoints::HitPoints hp) { UpdateView(hp); });
}

void UnitHPBarViewController::RemoveListener() {
  // When the controller is already gone there is nothing to remove from, and only the fields are
  // cleared. A handle of 0 means no listener.
  if (UnitHealthController* controller = _healthController.get(); controller != nullptr && _listener != 0) {
    controller->OnHPChanged.Remove(_listener);
  }
  _healthController.reset();
  _listener = 0;
}

// Examples: health 100 with armour 40 shows both bars, health 60 with armour 100 only the health
// bar, and 0 with 0 neither.
void UnitHPBarViewController::UpdateView(const AbstractHitPoints::HitPoints& hp) {
  const bool armorHit = hp.Armor > 0 && hp.Armor < 100;
  // The bar is given the percentage as it is, not a fraction from 0 to 1.
  if (SolidColorProgressBar* bar = healthBar.get()) bar->SetProgress(static_cast<float>(hp.Health));
  Show(healthBar, (hp.Health > 0 && hp.Health < 100) || armorHit);
  if (SolidColorProgressBar* bar = armorBar.get()) bar->SetProgress(static_cast<float>(hp.Armor));
  Show(armorBar, armorHit);
}

// The health controller is left out, as a clone has none until AddListener is called on it.
void UnitHPBarViewController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(healthBar);
  map.Remap(armorBar);
  map.Remap(iconImage);
  map.Remap(hpRoot);
}

void UnitHPBarViewController::OnDestroy() { RemoveListener(); }

}  // namespace UniUnit
