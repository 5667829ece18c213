#pragma once
// A marker that level designers place for the enemies of one side to wander between while they
// have no target. The class keeps a registry of the enabled markers, one list per side.

#include <vector>

#include "platform/core/Component.h"
#include "units/Damageable.h"

class Waypoint : public engine::Component {
 public:
  Waypoint() = default;
  Waypoint(const Waypoint& other) : engine::Component(other), Side(other.Side) {}

  // The live list of that side's enabled waypoints (not a copy): later enables and disables
  // show in the list the caller holds. A side outside the known ones gets an empty list.
  static const std::vector<Waypoint*>& GetAll(Damageable::UnitSide side);
  // Builds the registry once; later calls do nothing.
  static void Init();

  Damageable::UnitSide Side = Damageable::UnitSide::Zombies;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<std::vector<Waypoint*>>& Registry();
  static std::vector<Waypoint*>* ListOf(Damageable::UnitSide side);

  // The side it joined under, so that a side changed while enabled still leaves the right list.
  Damageable::UnitSide _joinedSide = Damageable::UnitSide::Zombies;
  bool _joined = false;
};
