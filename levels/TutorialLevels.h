#pragma once
// The multiplayer tutorial battles, small levels on the test level's geometry under the scene
// names of the maps catalogue's special scenes:
//   "LVL_TUTORIAL_1"   the first battle: three scripted waves in the yard
//   "LVL_TUTORIAL_2"   the second: the yard, then the depot
//   "LVL_TUTORIAL_MP"  the one after them, played with others: the yard, then the depot
// Each plays the scenario of its catalogue entry ("Tutorial1", "Tutorial2", "TutorialMP") in the game mode
// "Tutorial", arrangement "Tutorial". As with the test levels, the dedicated server's scene is
// "Server.<scene>" and both peers build the same networked objects in the same order
// (GoalLevels::Build). The scenes are registered with the tutorial's own parts by the tutorial
// (Tutorial::TutorialLevelScenes), above this layer.

#include <vector>

#include "levels/GoalLevels.h"

class TutorialLevels {
 public:
  TutorialLevels() = delete;

  static constexpr const char* kFirstScene = "LVL_TUTORIAL_1";
  static constexpr const char* kSecondScene = "LVL_TUTORIAL_2";
  static constexpr const char* kMultiplayerScene = "LVL_TUTORIAL_MP";

  static const GoalLevels::LevelPlan& First();
  static const GoalLevels::LevelPlan& Second();
  static const GoalLevels::LevelPlan& Multiplayer();
  static std::vector<const GoalLevels::LevelPlan*> Levels();
};
