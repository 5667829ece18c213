/*
 * Describes each battle branch as a list of step plans and hangs those lists as branches on a
 * runner. A plan holds the settings of one step; its `parts` callback receives the step and adds
 * the triggers and actions to it. The builders make a runner, give it a "Main" branch where the
 * battle has one, and finish in WithHints, so they share one set of hints. Saved keys are the link
 * to the battle: the arena steps wait for wave keys that are saved elsewhere.
 */
#include "tutorial/TutorialBattleBranches.h"

#include "tutorial/TutorialActions.h"
#include "tutorial/TutorialTriggers.h"

namespace tutorial {

namespace {

using authoring::AddAction;
using authoring::AddTrigger;
using authoring::StepPlan;

// The step waits until the main key is saved.
void After(TutorialStep& step, const char* key) {
  // The key is set only on a trigger that AddTrigger really returned.
  if (auto* check = AddTrigger<StepCheckTrigger>(step, "StepCheckTrigger")) check->stepNameId = key;
}

void Give(TutorialStep& step, const std::string& weapon) {
  // The assignment replaces the whole list, so the step hands over just this weapon.
  if (auto* give = AddAction<AddWeapon>(step, "AddWeapon")) give->_weapons = {weapon};
}

// The bubbles of a battle stay short: the waves go on meanwhile.
constexpr float kRead = 1.5f;
// Between the second wave's end and the last wave's: said quickly, so that the branch waits
// for the last wave when it ends.
constexpr float kGlance = 0.1f;

}  // namespace

std::vector<StepPlan> TutorialBattleBranches::FirstBattleSteps(const std::string& firstWeapon,
                                                               const std::string& secondWeapon) {
  using enum SaveMode;
  // The ids run from 1 to 8 without a gap because the branch looks for exactly the next id. The
  // weapon steps 2 and 4 name no save mode; it is set on the bubble that follows each of them, 3
  // and 5.
  return {
      {.id = 1, .text = "Tutorial.Arena.Welcome", .autoComplete = kRead, .saveStep = SaveOnStart},
      {.id = 2,
       .text = "Tutorial.Arena.FirstWeapon",
       .autoComplete = kRead,
       .parts =
           [firstWeapon](TutorialStep& step) {
             // The lambda holds its own copy of the weapon name: the plan is returned, and a
             // reference to the parameter could dangle by the time the callback runs.
             After(step, "Wave1Completed");
             Give(step, firstWeapon);
           }},
      {.id = 3, .text = "Tutorial.Arena.SwitchWeapon", .autoComplete = kRead, .saveStep = SaveOnStart},
      {.id = 4,
       .text = "Tutorial.Arena.SecondWeapon",
       .autoComplete = kRead,
       .parts =
           [secondWeapon](TutorialStep& step) {
             After(step, "Wave2Completed");
             Give(step, secondWeapon);
           }},
      {.id = 5, .text = "Tutorial.Arena.LastWave", .autoComplete = kGlance, .saveStep = SaveOnStart},
      {.id = 6, .text = "Tutorial.Arena.Medkit", .autoComplete = kGlance},
      {.id = 7, .text = "Tutorial.Arena.Ammo", .autoComplete = kGlance},
      {.id = 8,
       .text = "Tutorial.Arena.Completed",
       .autoComplete = kRead,
       .saveStep = SaveOnStart,
       .saveName = "TutorialArenaCompleted",
       .saveNameMode = SaveOnStart,
       .parts = [](TutorialStep& step) { After(step, "Wave3Completed"); }},
  };
}

std::vector<StepPlan> TutorialBattleBranches::HintSteps() {
  using enum SaveMode;
  // The hints come one at a time in this order: the low health trigger of step 2 is not activated
  // until step 1 has completed.
  return {
      {.id = 1,
       .text = "Tutorial.Hints.AllDown",
       .autoComplete = kRead,
       .parts =
           [](TutorialStep& step) {
             AddTrigger<WaveStartedTrigger>(step, "WaveStartedTrigger");
             AddTrigger<ZombiesCountTrigger>(step, "ZombiesCountTrigger");  // and none left standing
           }},
      {.id = 2,
       .text = "Tutorial.Hints.LowHealth",
       .autoComplete = kRead,
       .parts = [](TutorialStep& step) { AddTrigger<LowHPTrigger>(step, "LowHPTrigger"); }},
      {.id = 3,
       .text = "Tutorial.Hints.Died",
       .listener = "RespawnEventListener",
       .saveName = "TutorialHintsShown",
       .saveNameMode = SaveOnComplete,
       .parts = [](TutorialStep& step) { AddTrigger<PlayerDeathTrigger>(step, "PlayerDeathTrigger"); }},
  };
}

std::vector<StepPlan> TutorialBattleBranches::MultiplayerSteps() {
  using enum SaveMode;
  // DoStep compares ids exactly, so a branch started at 1 would not find this step on its first
  // call; the starting id has to be 33.
  return {
      {.id = 33,
       .text = "Tutorial.Multiplayer.Completed",
       .autoComplete = kRead,
       .saveName = "TutorialMP",
       .saveNameMode = SaveOnStart,
       .parts = [](TutorialStep& step) { AddTrigger<LastWaveEndTrigger>(step, "LastWaveEndTrigger"); }},
  };
}

namespace {

TutorialManager* WithHints(TutorialManager* runner) {
  TutorialBranch* hints = authoring::AddBranch(*runner, "Hints", false, TutorialBattleBranches::HintSteps());
  // Must stay equal to the `saveName` of step 3 in HintSteps: that step names the key to save on
  // completion, and the branch looks for it in IsCompleted to stay idle afterwards.
  hints->completeKey = "TutorialHintsShown";
  return runner;
}

}  // namespace

TutorialManager* TutorialBattleBranches::BuildFirstBattle(const std::string& firstWeapon,
                                                          const std::string& secondWeapon) {
  TutorialManager* runner = authoring::MakeRunner();
  authoring::AddBranch(*runner, "Main", true, FirstBattleSteps(firstWeapon, secondWeapon));
  return WithHints(runner);
}

// This battle has no main branch, only the hints.
TutorialManager* TutorialBattleBranches::BuildSecondBattle() { return WithHints(authoring::MakeRunner()); }

TutorialManager* TutorialBattleBranches::BuildMultiplayerBattle() {
  TutorialManager* runner = authoring::MakeRunner();
  authoring::AddBranch(*runner, "Main", true, MultiplayerSteps());
  return WithHints(runner);
}

}  // namespace tutorial
