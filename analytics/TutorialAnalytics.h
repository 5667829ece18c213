#pragma once
// Placed in the tutorial scenes: reports the tutorial's milestones, its button clicks and the
// player's deaths while the tutorial is not completed. A few scenarios count as tutorial even
// for a player who has completed it. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class TutorialAPI;

class TutorialAnalytics : public engine::Component {
 public:
  // Scene names.
  static constexpr const char* tutorial_arena = "arena_tutorial";
  static constexpr const char* base_level = "LVL_BASE";
  static constexpr const char* tutorial_battle_part1 = "TUTOR_LVL_1";
  static constexpr const char* tutorial_battle_part2 = "TUTOR_LVL_2";

  // Scenarios that count as tutorial even when the tutorial is completed.
  std::vector<std::string> tutorialScenarios{"TUTOR_LVL_1_SU_T", "TUTOR_LVL_2_BS_T"};

  // The milestone of the active scene, when it has one.
  void StartScene();
  void FakeStep(float stepId);
  // Bound to the scene's buttons.
  void OnButtonClick(std::string_view buttonName);
  // The death screen opened.
  void Death();

  // No runner in the scene, or its tutorial completed, and the scenario is not one of ours.
  bool TutorialCompleted() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Ref<TutorialAPI> _facade;  // the listener goes with this component
  int _deathListener = 0;
};
