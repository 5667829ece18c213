#pragma once
// The equipment of one component unit, built from the names in its document: every piece is
// instantiated from the unit's equipment list, attached to its placement and kept in that
// placement's kit. Skills select a piece by name (it becomes the one active piece of its
// placement) and use it. Equipment is never removed, and pooled units keep their selection.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;
class Equipment;
class UnitEquipmentList;

class EquipmentController : public engine::Component {
 public:
  struct EquipmentItem {
    EquipmentItem(std::string placement, Equipment* equipment);
    std::string placement;
    engine::Ref<Equipment> equipment;
  };

  // Every piece attached to one placement, in the order added, without duplicates.
  struct EquipmentKit {
    EquipmentKit(std::string placement, Equipment* first);
    std::string equipmentPlacement;
    std::vector<engine::Ref<Equipment>> equipmentList;

    void AddEquipment(Equipment* equipment);
    bool IsContains(std::string_view equipmentName) const;
    Equipment* GetEquipment(std::string_view equipmentName) const;
    // The named piece, made the only one shown of the kit when it is visible.
    Equipment* Show(std::string_view equipmentName);
    void HideAll();
  };

  // One kit per placement, in the order they were made.
  struct EquipmentKitController {
    std::vector<EquipmentKit> equipmentKits;

    void AddEquipment(const std::string& placement, Equipment* equipment);
    Equipment* GetEquipment(std::string_view equipmentName) const;
    void Show(std::string_view equipmentName);
    void HideAll();
  };

  engine::Event<> onEquipmentLoaded;  // once all equipment is loaded
  std::vector<EquipmentItem> activeEquipments;
  EquipmentKitController equipmentKitController;

  void Init(Unit* unit) {
    SetUnit(unit);
    LoadEquipments();
  }
  void SetUnit(Unit* unit);
  // Builds the equipment named in the unit's document from the unit's equipment list.
  virtual void LoadEquipments();
  // The same with the unit's name and the templates given.
  void LoadEquipments(std::string_view unitName, const UnitEquipmentList* templates);

  // Attaches, initialises and registers one instance; an empty placement leaves it unregistered.
  void AddEquipment(engine::GameObject* obj, const std::string& placement);
  void SendEquipmentLoaded();

  // The active piece of that name, else any piece of a kit; never changes the selection.
  Equipment* GetEquipment(std::string_view equipmentName) const;
  // The active piece of that name, else ActivateEquipment.
  Equipment* SelectEquipment(std::string_view equipmentName);
  // Makes the named piece the active one of its placement; null when no kit holds it.
  Equipment* ActivateEquipment(std::string_view equipmentName);
  // Use() of every active piece of that name.
  void Use(std::string_view equipmentName);

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  engine::Ref<Unit> _unit;

 private:
  std::string _unitName;  // for the set-up's log lines and the document's entries
};

}  // namespace UniUnit
