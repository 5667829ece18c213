// The first tutorial battle's main branch as its waves pass: its step keys fall between the wave
// keys the level's recorder saves, each passed
// wave's weapon is handed over, and the arena's end is saved within a second of the last wave,
// before a player who reads the result can leave. A player back in the battle resumes there.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "economy/Inventory.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "player/WeaponSettings.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/TutorialActions.h"
#include "tutorial/TutorialBattleBranches.h"
#include "tutorial/TutorialTriggersRegistration.h"

namespace {

using engine::GameObject;

struct ResumeCase {
  const char* name;
  std::vector<std::string> held;   // main keys at the battle's start
  std::vector<std::string> waves;  // the wave keys the recorder saves in this run, in order
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class FirstBattleBranch : public tutorialtest::TutorialTest, public ::testing::WithParamInterface<ResumeCase> {
 protected:
  FirstBattleBranch() {
    engine::Debug::SetConsoleOutput(false);
    tutorial::RegisterTutorialActions();
    tutorial::RegisterTriggerAndListenerKinds();
    weapons = tutorialtest::RegisterCatalogue({{"Machete", 0, 0}, {"AK47", 1, 0}, {"Remington870", 2, 0}});
    GameObject::Create("[Player]")->AddComponent<EmptyPlayerDataConroller>();
    loadout = GameObject::Create("Inventory")->AddComponent<Inventory>();
    loadout->_activeWeapons = {"Machete"};
    loadout->LoadingFromPlayerPrefs = false;
    Step();
  }
  ~FirstBattleBranch() override {
    tutorial::StepPartKinds<tutorial::AbstractAction>::Clear();
    tutorial::StepPartKinds<tutorial::AbstractEventListener>::Clear();
    tutorial::StepPartKinds<tutorial::AbstractTrigger>::Clear();
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }
  std::string Slot(int slot) const {
    const auto& weapon = loadout->ActiveWeapons[slot];
    return weapon ? weapon->ShopSettings.itemName : "";
  }
  // The recorder's save of a passed wave.
  static void Pass(const std::string& key) {
    MainKeys().Add(key);
    if (key == "Wave3Completed") MainKeys().Add("TutorialArenaCompleted");
  }
  static bool Holds(const std::string& key) { return Store().TutorialMainState.Value().Contains(key); }

  Inventory* loadout = nullptr;
  std::vector<std::shared_ptr<WeaponSettings>> weapons;
};

TEST_P(FirstBattleBranch, StepKeysFallBetweenTheWaveKeysAndTheArenaEndsWithinASecondOfTheLastWave) {
  const ResumeCase& c = GetParam();
  for (const std::string& key : c.held) MainKeys().Add(key);
  tutorial::TutorialManager* battle = tutorial::TutorialBattleBranches::BuildFirstBattle("Remington870", "AK47");
  ASSERT_NE(battle, nullptr);
  for (const std::string& wave : c.waves) {
    StepFrames(100, 0.05f);  // a wave of five seconds
    Pass(wave);
    if (wave == "Wave1Completed") {
      StepFrames(20, 0.05f);
      EXPECT_EQ(Slot(2), "Remington870") << "the first wave's weapon";
    }
  }
  StepFrames(20, 0.05f);  // the result shows for a second
  EXPECT_TRUE(Holds("Step8Completed"));
  // The recorder ends the arena with the last wave's key; the step's save of it adds nothing.
  const std::vector<std::string> finished = {"Step1Completed",         "Wave1Completed", "Step3Completed",
                                             "Wave2Completed",         "Step5Completed", "Wave3Completed",
                                             "TutorialArenaCompleted", "Step8Completed"};
  std::vector<std::string> keys(Store().TutorialMainState.Value().begin(), Store().TutorialMainState.Value().end());
  EXPECT_EQ(keys, finished);
  EXPECT_EQ(Slot(1), "AK47");
  EXPECT_EQ(Slot(2), "Remington870");
  EXPECT_EQ(battle->GetStartingStepId(), 9) << "the home base's tutorial goes on from here";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FirstBattleBranch,
    ::testing::Values(
        ResumeCase{"ANewPlayer", {}, {"Wave1Completed", "Wave2Completed", "Wave3Completed"}},
        ResumeCase{"BackAfterTheFirstWave", {"Step1Completed", "Wave1Completed"}, {"Wave2Completed", "Wave3Completed"}},
        ResumeCase{"BackAfterTheSecondWave",
                   {"Step1Completed", "Wave1Completed", "Step3Completed", "Wave2Completed"},
                   {"Wave3Completed"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
