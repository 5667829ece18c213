#pragma once
// The multiplayer tutorial battles' scenes (levels/TutorialLevels.h) with the tutorial's parts:
// each battle's client scene gets its tutorial runner with its branches, the first battle's its
// wave recorder too.

#include "levels/GoalLevels.h"

namespace Tutorial {

class TutorialLevelScenes {
 public:
  TutorialLevelScenes() = delete;

  // The weapons the first battle grants as its first and second waves are passed.
  static constexpr const char* kFirstWeapon = "Remington870";
  static constexpr const char* kSecondWeapon = "AK47";

  // Adds the tutorial's parts to a built battle; nothing networked, so the scene ids of both
  // peers stay alike.
  static void Dress(const GoalLevels::LevelPlan& plan, bool server, LevelProgressManager& level);

  // Registers the battles' scenes for that side, dressed, then dressed by `dress` too.
  static void RegisterAll(bool server, const GoalLevels::Dressing& dress = {});
};

}  // namespace Tutorial
