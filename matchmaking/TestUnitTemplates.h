#pragma once
// The object templates of the test levels' component units, made in code: the engine has no
// editor to author them. Each root holds the unit and its networked state, a child its navigation
// agent; its scripts root the animation controller with its animator, the health bar view and the item
// placements; every unit shares one set of unit data lists (its own skins, equipment, the
// humanoid animator controller). The runner's skin is in none of the lists: it comes from the
// content bundle "runner.skin".
//
// The type files "Zombies/UnitMelee", "Zombies/UnitShooter" and "Zombies/UnitRunner" name these
// templates by their resource paths.

#include <vector>

#include "platform/core/GameObject.h"

namespace UniUnit {
class UnitCommonData;
}

class TestUnitTemplates {
 public:
  TestUnitTemplates() = delete;

  // Resource paths of the templates, the type files' "unitTemplate".
  static constexpr const char* kMelee = "Units/TestUnitMelee";
  static constexpr const char* kShooter = "Units/TestUnitShooter";
  static constexpr const char* kRunner = "Units/TestUnitRunner";
  // The skin the runner's document names, which no list holds.
  static constexpr const char* kBundleSkin = "Runner";

  // Makes the templates once for the process and registers them (and the component unit kind of
  // type files) with the resources again, which a test may have cleared.
  static void Register();
  // Every template, in a fixed order: the network's spawn templates on every peer.
  static const std::vector<engine::GameObject*>& Templates();
  static UniUnit::UnitCommonData* CommonData();
};
