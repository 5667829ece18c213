#pragma once
// A component unit's health parts on one object, as the unit's template and its health step leave
// them: a damage receiver and the health controller on the unit's object, and under it the bar
// view with its root, two bars (each a width rectangle, a colour image and a text) and an icon.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "units/Damageable.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/SolidColorProgressBar.h"
#include "units/framework/UnitHPBarViewController.h"
#include "units/framework/UnitHealthController.h"

namespace unithealthtest {

// The "hp" and "diplomacy" sections of a whole unit document; the other sections are what the
// store needs to take it in.
inline nlohmann::json Document(const std::string& unitName) {
  nlohmann::json document = nlohmann::json::parse(R"({
    "unit_icon": "icon_walker",
    "skin": {"name": "Walker", "scale": 1},
    "rewards": {"coins": 10, "xp": 5},
    "hp": {"bar_height": 2, "bar_scale": 1.5, "bar_show": true, "icon": {"name": "skull", "show": true},
           "health": {"value": 200, "color": "#FF0000"}, "armor": {"value": 100, "color": "blue"},
           "headshot": {"enabled": true, "damage_mult": 2}},
    "diplomacy": {"side": "PEOPLES"},
    "ai": {}, "anim": {}, "sound": {},
    "nav": {"prior_min": 1, "prior_max": 2, "jump_speed": 1},
    "skills": [], "equipments": []
  })");
  document["unit_name"] = unitName;
  return document;
}

struct Bar {
  UniUnit::SolidColorProgressBar* bar = nullptr;
  engine::RectTransform* width = nullptr;
  engine::Image* color = nullptr;
  engine::Text* text = nullptr;

  static Bar Make(const std::string& name, engine::Transform* parent) {
    Bar made;
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    made.bar = object->AddComponent<UniUnit::SolidColorProgressBar>();
    made.width = engine::RectTransform::Ensure(*object);
    made.width->SetSizeDelta({140.f, 12.f});
    made.color = object->AddComponent<engine::Image>();
    made.text = engine::GameObject::Create(name + "Text", object->transform())->AddComponent<engine::Text>();
    made.bar->ProgressBarImage = made.width;
    made.bar->progressBarColorImage = made.color;
    made.bar->Text = made.text;
    return made;
  }
  bool shown() const { return bar->gameObject()->activeSelf(); }
};

// The bar view as a unit's template holds it: the view, its root, two bars and the icon.
struct BarView {
  UniUnit::UnitHPBarViewController* view = nullptr;
  engine::Transform* hpRoot = nullptr;
  engine::Image* icon = nullptr;
  Bar healthBar;
  Bar armorBar;

  static BarView Make(engine::Transform* parent) {
    BarView made;
    engine::GameObject* barObject = engine::GameObject::Create("HPBar", parent);
    made.view = barObject->AddComponent<UniUnit::UnitHPBarViewController>();
    made.hpRoot = engine::GameObject::Create("HPRoot", barObject->transform())->transform();
    made.healthBar = Bar::Make("HealthBar", made.hpRoot);
    made.armorBar = Bar::Make("ArmorBar", made.hpRoot);
    made.icon = engine::GameObject::Create("Icon", made.hpRoot)->AddComponent<engine::Image>();
    made.view->healthBar = made.healthBar.bar;
    made.view->armorBar = made.armorBar.bar;
    made.view->iconImage = made.icon;
    made.view->hpRoot = made.hpRoot;
    return made;
  }
};

struct Rig : BarView {
  engine::GameObject* unit = nullptr;
  Damageable* damageable = nullptr;
  UniUnit::UnitHealthController* health = nullptr;

  explicit Rig(bool withBar = true) {
    unit = engine::GameObject::Create("Unit");
    if (withBar) static_cast<BarView&>(*this) = BarView::Make(unit->transform());
    // The health step adds the receiver first, then the controller.
    damageable = unit->AddComponent<Damageable>();
    health = unit->AddComponent<UniUnit::UnitHealthController>();
  }
};

// Takes the document in under its own name; every test names its units after itself, since the
// store keeps the first document of a name for the whole run.
inline void Store(const nlohmann::json& document) { UniUnit::ConfigLoader::LoadUnitConfig(document.dump()); }

// This peer runs the unit's server side and its presentation.
inline constexpr UniUnit::UnitViewRole kHost{true, true};

}  // namespace unithealthtest
