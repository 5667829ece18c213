/*
 * Turns the equipment names of a unit's document into instances and keeps track of which piece is
 * in use. Loading matches the names against the templates, then instantiates, attaches and
 * registers the pieces in the kit of their placement. Selecting a piece records it as the active
 * one of its placement and changes what is shown; Use reaches active pieces only. The kits own the
 * lookup by name, while the active list is a selection from them, and both hold references that
 * may have gone empty. SetUnit has to come before the loading that takes no arguments.
 */
#include "units/framework/EquipmentController.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/Equipment.h"
#include "units/framework/SkinController.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitItem.h"

namespace UniUnit {

using Json = nlohmann::json;

EquipmentController::EquipmentItem::EquipmentItem(std::string placement, Equipment* equipment)
    : placement(std::move(placement)), equipment(equipment) {}

// A null first piece is ignored by AddEquipment, which leaves a kit that has a placement and no
// pieces.
EquipmentController::EquipmentKit::EquipmentKit(std::string placement, Equipment* first)
    : equipmentPlacement(std::move(placement)) {
  AddEquipment(first);
}

// Sameness is judged by object, not by name: two instances with one nameId both stay, and a lookup
// by name gives the first of them.
void EquipmentController::EquipmentKit::AddEquipment(Equipment* equipment) {
  if (equipment == nullptr) return;
  bool known = std::any_of(equipmentList.begin(), equipmentList.end(),
                           [&](const engine::Ref<Equipment>& e) { return e.get() == equipment; });
  if (!known) equipmentList.emplace_back(equipment);
}

bool EquipmentController::EquipmentKit::IsContains(std::string_view equipmentName) const {
  return GetEquipment(equipmentName) != nullptr;
}

Equipment* EquipmentController::EquipmentKit::GetEquipment(std::string_view equipmentName) const {
  for (const engine::Ref<Equipment>& e : equipmentList) {
    if (e && e->nameId == equipmentName) return e.get();
  }
  return nullptr;
}

Equipment* EquipmentController::EquipmentKit::Show(std::string_view equipmentName) {
  Equipment* equipment = GetEquipment(equipmentName);
  // HideAll comes first because it would hide the chosen piece too. A piece that is not visible is
  // returned without touching the kit, so what was shown before stays shown.
  if (equipment != nullptr && equipment->visible) {
    HideAll();
    equipment->Show();
  }
  return equipment;
}

void EquipmentController::EquipmentKit::HideAll() {
  for (const engine::Ref<Equipment>& e : equipmentList) {
    if (e) e->Hide();
  }
}

void EquipmentController::EquipmentKitController::AddEquipment(const std::string& placement, Equipment* equipment) {
  for (EquipmentKit& kit : equipmentKits) {
    if (kit.equipmentPlacement == placement) {
      kit.AddEquipment(equipment);
      return;
    }
  }
  equipmentKits.emplace_back(placement, equipment);
}

Equipment* EquipmentController::EquipmentKitController::GetEquipment(std::string_view equipmentName) const {
  for (const EquipmentKit& kit : equipmentKits) {
    if (Equipment* found = kit.GetEquipment(equipmentName)) return found;
  }
  return nullptr;
}

// Goes through all kits, while ActivateEquipment stops at the first one holding the name. A kit
// without the piece is left as it is, and activeEquipments does not change.
void EquipmentController::EquipmentKitController::Show(std::string_view equipmentName) {
  for (EquipmentKit& kit : equipmentKits) kit.Show(equipmentName);
}

void EquipmentController::EquipmentKitController::HideAll() {
  for (EquipmentKit& kit : equipmentKits) kit.HideAll();
}

// The name is copied, so a later change of the unit's name is not seen here until the next SetUnit
// or load.
void EquipmentController::SetUnit(Unit* unit) {
  _unit = unit;
  _unitName = unit != nullptr ? unit->unitName() : std::string();
}

void EquipmentController::LoadEquipments() {
  Unit* unit = _unit.get();
  if (unit == nullptr) {
    engine::Debug::LogError("Unit equipment not loaded: no unit", this);
    return;
  }
  const UnitCommonData* data = unit->unitCommonData.get();
  LoadEquipments(unit->unitName(), data != nullptr ? data->unitEquipmentList.get() : nullptr);
}

void EquipmentController::LoadEquipments(std::string_view unitName, const UnitEquipmentList* templates) {
  _unitName = std::string(unitName);
  // The skin is loaded before the equipment, and the equipment takes its scale.
  const SkinController* skin = GetComponent<SkinController>();
  float skinScale = skin != nullptr ? skin->skinScale() : 1.f;
  std::vector<std::string> names = ConfigLoader::GetEquipmentNames(unitName);
  if (templates == nullptr && !names.empty()) {
    engine::Debug::LogWarning(engine::Format("Unit \"{0}\" has no equipment list: no equipment loaded", unitName),
                              this);
  }
  for (const std::string& name : names) {
    bool matched = false;
    // Both arms of the choice yield a temporary vector, a copy of the templates or an empty one,
    // which the loop keeps alive until it ends.
    for (const engine::Ref<Equipment>& equipmentTemplate :
         templates != nullptr ? templates->equipments : std::vector<engine::Ref<Equipment>>{}) {
      // The loop goes on after a match, so two templates sharing a nameId give two pieces.
      if (!equipmentTemplate || equipmentTemplate->nameId != name) continue;
      // Set before the instantiation, so that a failed one writes just its own line and not the
      // warning about a missing template as well.
      matched = true;
      const Json* config = ConfigLoader::GetEquipmentConfig(unitName, name);
      std::string placement;
      if (config != nullptr) {
        auto it = config->find("placement");
        if (it != config->end() && it->is_string()) placement = it->get<std::string>();
      }
      engine::GameObject* instance = engine::Instantiate(equipmentTemplate->gameObject());
      if (instance == nullptr) {
        UniUnitLogger::Log("No equipment \"" + name + "\" to load");
        continue;
      }
      if (placement.empty()) {
        engine::Debug::LogWarning(
            engine::Format("Unit \"{0}\": equipment \"{1}\" has no placement: it is never used", unitName, name), this);
      }
      // With an empty placement this returns at once: the piece is neither initialised nor
      // registered, so a selection by name does not find it.
      AddEquipment(instance, placement);
      engine::Transform* t = instance->transform();
      // A piece with no placement to hang on still lives and dies with its unit, where it was made.
      if (t->parent() == nullptr) t->SetParent(transform(), true);
      // Multiplies the local scale once the parent is settled: a piece of scale 0.5 on a skin of
      // scale 2 ends at 1.
      t->SetLocalScale(t->localScale() * skinScale);
    }
    if (!matched && templates != nullptr) {
      engine::Debug::LogWarning(
          engine::Format("Unit \"{0}\": no equipment template \"{1}\" in its list: not loaded", unitName, name), this);
    }
  }
  // Raised even when no piece was loaded, so a listener waiting for this step also hears from a
  // unit without equipment.
  SendEquipmentLoaded();
}

// The first placement of that name found in the hierarchy is taken. When there is none, the piece
// is still registered under the name and can be selected, though it hangs on no placement.
void EquipmentController::AddEquipment(engine::GameObject* obj, const std::string& placement) {
  if (obj == nullptr || placement.empty()) return;
  UnitItemPlacement* target = nullptr;
  for (UnitItemPlacement* candidate : GetComponentsInChildren<UnitItemPlacement>()) {
    if (candidate->placement == placement) {
      target = candidate;
      break;
    }
  }
  if (target != nullptr) {
    obj->transform()->SetParent(target->transform(), true);
    // Position and rotation are set after the parent, which makes them relative to the placement.
    // The scale is left alone here, since LoadEquipments multiplies it afterwards.
    obj->transform()->SetLocalPosition(engine::Vector3(0.f));
    obj->transform()->SetLocalRotation(engine::math::Identity());
  } else {
    engine::Debug::LogWarning(engine::Format("Unit \"{0}\" has no placement \"{1}\": \"{2}\" stays unattached",
                                             _unitName, placement, obj->name()),
                              this);
  }
  Equipment* equipment = obj->GetComponent<Equipment>();
  if (equipment == nullptr) {
    engine::Debug::LogError(
        engine::Format("Unit \"{0}\": \"{1}\" has no equipment component: not registered", _unitName, obj->name()),
        this);
    return;
  }
  // Init runs before SetPlacementName, so an override of Init cannot rely on placement() giving
  // the name passed here.
  equipment->Init(_unit.get(), ConfigLoader::GetEquipmentConfig(_unitName, equipment->nameId));
  equipmentKitController.AddEquipment(placement, equipment);
  equipment->SetPlacementName(placement);
}

void EquipmentController::SendEquipmentLoaded() {
  UniUnitLogger::Log("Unit equipment controller was loaded SUCCESSFULLY");
  onEquipmentLoaded.Invoke();
}

// Looking at the active pieces first matters when two placements hold pieces of one name: the one
// in use is preferred to that of an earlier kit.
Equipment* EquipmentController::GetEquipment(std::string_view equipmentName) const {
  for (const EquipmentItem& item : activeEquipments) {
    if (item.equipment && item.equipment->nameId == equipmentName) return item.equipment.get();
  }
  return equipmentKitController.GetEquipment(equipmentName);
}

// A piece that is already active is returned as it is, with nothing hidden or shown again.
Equipment* EquipmentController::SelectEquipment(std::string_view equipmentName) {
  for (const EquipmentItem& item : activeEquipments) {
    if (item.equipment && item.equipment->nameId == equipmentName) return item.equipment.get();
  }
  return ActivateEquipment(equipmentName);
}

Equipment* EquipmentController::ActivateEquipment(std::string_view equipmentName) {
  auto kit = std::find_if(equipmentKitController.equipmentKits.begin(), equipmentKitController.equipmentKits.end(),
                          [&](const EquipmentKit& k) { return k.IsContains(equipmentName); });
  if (kit == equipmentKitController.equipmentKits.end()) return nullptr;
  Equipment* equipment = kit->GetEquipment(equipmentName);
  // Overwriting the entry keeps one active piece per placement: with "sword" active in "hand",
  // activating "bow" from the same kit leaves one entry, now "bow". Entries of other placements
  // stay.
  auto active = std::find_if(activeEquipments.begin(), activeEquipments.end(),
                             [&](const EquipmentItem& item) { return item.placement == kit->equipmentPlacement; });
  if (active != activeEquipments.end()) {
    active->equipment = equipment;
  } else {
    activeEquipments.emplace_back(kit->equipmentPlacement, equipment);
  }
  return kit->Show(equipmentName);
}

// A piece that sits in a kit but is not selected is not used; the log line appears only when
// nothing at all is active.
void EquipmentController::Use(std::string_view equipmentName) {
  if (activeEquipments.empty()) {
    UniUnitLogger::Log("no active weapons");
    return;
  }
  // A copy: a piece's use may select another piece, which can grow the list.
  std::vector<EquipmentItem> active = activeEquipments;
  for (const EquipmentItem& item : active) {
    if (item.equipment && item.equipment->nameId == equipmentName) item.equipment->Use();
  }
}

// Both lists have to be remapped, or a cloned controller would go on showing and using the pieces
// of its source.
void EquipmentController::RemapReferences(const engine::ObjectRemap& map) {
  // The owning unit stays: each unit's assembly adds its own parts, they are never cloned with it.
  for (EquipmentItem& item : activeEquipments) map.Remap(item.equipment);
  for (EquipmentKit& kit : equipmentKitController.equipmentKits) {
    for (engine::Ref<Equipment>& e : kit.equipmentList) map.Remap(e);
  }
}

}  // namespace UniUnit
