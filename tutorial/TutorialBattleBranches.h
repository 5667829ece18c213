#pragma once
// The tutorial battles' branches. The first battle's main branch (steps 1 to 8) follows its
// three waves by the keys the wave recorder saves: it greets, hands over the weapon of each
// passed wave and ends the arena once the last wave is passed. The battles' hint branch speaks
// up when a wave's enemies are all down, when the player's health runs low and when he died
// (until his respawn). The multiplayer tutorial battle saves "TutorialMP" once its last wave is
// completed, right after the home base's last step.

#include <string>
#include <vector>

#include "tutorial/TutorialAuthoring.h"

namespace tutorial {

class TutorialBattleBranches {
 public:
  TutorialBattleBranches() = delete;

  static std::vector<authoring::StepPlan> FirstBattleSteps(const std::string& firstWeapon,
                                                           const std::string& secondWeapon);
  static std::vector<authoring::StepPlan> HintSteps();
  static std::vector<authoring::StepPlan> MultiplayerSteps();

  // The runner of a battle's client scene with its branches.
  static TutorialManager* BuildFirstBattle(const std::string& firstWeapon, const std::string& secondWeapon);
  static TutorialManager* BuildSecondBattle();
  static TutorialManager* BuildMultiplayerBattle();
};

}  // namespace tutorial
