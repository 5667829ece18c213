#pragma once
// A place in the level where wave units appear. It takes the enemy kinds it lists (names of
// ZombieMetaType values); points are used in turns, lighter Weight first.

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

class SpawnerPosition : public engine::Component {
 public:
  std::vector<std::string> Units;  // the kinds this point takes
  engine::Event<> OnUnitSpawn;     // each time a wave unit was placed here
  int Weight = 0;                  // among the points next in turn, the lightest go first
  int Iteration = 0;               // how far this point has got in the turn order

  bool Accepts(const std::string& zombieType) const;

  // The enabled points, in the order they were enabled.
  static const std::vector<SpawnerPosition*>& All();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};
