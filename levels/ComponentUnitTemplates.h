#pragma once
// The object templates of the test levels' component units, made in code: the engine has no
// editor to author them. Each root holds the unit and its networked state, a child its navigation
// agent; its scripts root the animation controller with its animator, the health bar view and the item
// placements; every unit shares one set of unit data lists: its own skins, the weapons of every
// kind, the skill templates its documents name, the projectile, the explosions, the effects, the
// humanoid animator controller and the unit type the generator spawns.
//
// The type files "Zombies/Unit<Kind>" name these templates by their resource paths; the
// documents "units/TestUnit<Kind>.json" say which skills and weapons each unit uses.

#include <vector>

#include "platform/core/GameObject.h"

class ComponentUnitTemplates {
 public:
  ComponentUnitTemplates() = delete;

  // Resource paths of the templates, the type files' "unitTemplate".
  static constexpr const char* kMelee = "Units/TestUnitMelee";
  static constexpr const char* kShooter = "Units/TestUnitShooter";
  static constexpr const char* kRunner = "Units/TestUnitRunner";
  static constexpr const char* kBrute = "Units/TestUnitBrute";
  static constexpr const char* kThrower = "Units/TestUnitThrower";
  static constexpr const char* kSmasher = "Units/TestUnitSmasher";
  static constexpr const char* kRammer = "Units/TestUnitRammer";
  static constexpr const char* kBomber = "Units/TestUnitBomber";
  static constexpr const char* kHive = "Units/TestUnitHive";
  // The skin the runner's document names.
  static constexpr const char* kRunnerSkin = "Runner";
  // The unit the hive generates, by its document name.
  static constexpr const char* kGenerated = "TestUnitRunner";

  // Makes the templates once for the process and registers them (and the component unit kind of
  // type files) with the resources again, which a test may have cleared; installs the birth skill
  // into the units' assembly.
  static void Register();
  // Every template, in a fixed order: the network's spawn templates on every peer.
  static const std::vector<engine::GameObject*>& Templates();
};
