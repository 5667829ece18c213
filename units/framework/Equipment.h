#pragma once
// The base of what a component unit carries in its hands: a piece of its template instantiated
// from the unit's equipment list and attached to a named placement. Selecting one shows it and
// hides the other equipment of its placement, unless it is not `visible`.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;
class Weapon;

class Equipment : public engine::Component {
 public:
  std::string nameId;   // the name the document's "equipments" and the skills' "equipment" use
  bool visible = true;  // selecting it changes visibility only when set

  // `config` is the equipment's entry of the unit's document, or null.
  virtual void Init(Unit* unit, const nlohmann::json* config);
  // Tells the unit's animation which hand holds this equipment.
  virtual void SetPlacement();
  virtual void Use() = 0;
  virtual void UnUse() = 0;
  // This equipment as a weapon, or null for equipment that is none.
  virtual Weapon* AsWeapon() { return nullptr; }

  // The visible part: the first child of the equipment's object.
  void Show();
  void Hide();

  const std::string& placement() const { return _placement; }
  void SetPlacementName(std::string placement) { _placement = std::move(placement); }
  Unit* unit() const;

  void Awake() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  void TakeVisiblePart();

  std::string _placement;
  engine::Ref<engine::Transform> _transform;
  engine::Ref<Unit> _unit;
};

}  // namespace UniUnit
