/*
 * Describes the tutorial levels as plans over the shared yard and depot, with one arrangement and
 * game mode between them but their own scenes and scenarios. Each plan is a function static
 * because GoalLevels::Register keeps a reference to it in the scene callback, which runs later.
 * None has supply areas, herds, portable items or component units.
 */
#include "levels/TutorialLevels.h"

const GoalLevels::LevelPlan& TutorialLevels::First() {
  static const GoalLevels::LevelPlan plan{kFirstScene, "Server.LVL_TUTORIAL_1",      "Tutorial", "Tutorial1",
                                          "Tutorial",  {GoalLevels::YardLocation()}, {},         false,
                                          false};
  return plan;
}

const GoalLevels::LevelPlan& TutorialLevels::Second() {
  // The order matters: GoalLevelOpening sets location 0, here the yard, when none is current yet.
  static const GoalLevels::LevelPlan plan{kSecondScene, "Server.LVL_TUTORIAL_2",
                                          "Tutorial",   "Tutorial2",
                                          "Tutorial",   {GoalLevels::YardLocation(), GoalLevels::DepotLocation()},
                                          {},           false,
                                          false};
  return plan;
}

const GoalLevels::LevelPlan& TutorialLevels::Multiplayer() {
  // Lays out the same locations as Second(); only the scene names and the scenario differ.
  static const GoalLevels::LevelPlan plan{kMultiplayerScene,
                                          "Server.LVL_TUTORIAL_MP",
                                          "Tutorial",
                                          "TutorialMP",
                                          "Tutorial",
                                          {GoalLevels::YardLocation(), GoalLevels::DepotLocation()},
                                          {},
                                          false,
                                          false};
  return plan;
}

// The pointers lead to the statics, so they outlive the returned vector.
std::vector<const GoalLevels::LevelPlan*> TutorialLevels::Levels() { return {&First(), &Second(), &Multiplayer()}; }
