#pragma once
// The two multiplayer tutorial battles, small levels on the test level's geometry under the
// scene names of the maps catalogue's special scenes:
//   "LVL_TUTORIAL_1"  the first battle: three scripted waves in the yard
//   "LVL_TUTORIAL_2"  the second: the yard, then the depot
// Each plays the scenario of its catalogue entry ("Tutorial1", "Tutorial2") in the game mode
// "Tutorial", arrangement "Tutorial". As with the test levels, the dedicated server's scene is
// "Server.<scene>" and both peers build the same networked objects in the same order.
//
// The tutorial's own parts of a level (the wave recorder of the first battle, a scene's tutorial
// runner with its branches) live above this layer: the caller hands them in as `dress`, run on
// the built level, after every networked object.

#include <functional>
#include <vector>

#include "levels/GoalLevels.h"

class TutorialLevels {
 public:
  TutorialLevels() = delete;

  static constexpr const char* kFirstScene = "LVL_TUTORIAL_1";
  static constexpr const char* kSecondScene = "LVL_TUTORIAL_2";

  static const GoalLevels::LevelPlan& First();
  static const GoalLevels::LevelPlan& Second();
  static std::vector<const GoalLevels::LevelPlan*> Levels();

  // What the tutorial adds to a built level: the plan, the side, the level's progress.
  using Dress = std::function<void(const GoalLevels::LevelPlan&, bool server, LevelProgressManager&)>;

  // Registers both battles' scenes for that side; `dress` may be empty.
  static void RegisterAll(bool server, Dress dress = {});
};
