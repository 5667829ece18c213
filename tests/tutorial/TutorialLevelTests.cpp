/*
 * Checks how the first tutorial level resumes from saved keys and records waves as they are
 * passed. A test stores a key set in the player data, brings up a level wired to a wave director,
 * and reads back the director's values and the weapons granted. The recorder tests then change
 * counts on the HUD model, and the level answers with new keys, weapon grants or ammunition
 * refills. The keys must be stored before the level is activated, because the resume reads them.
 * The grant list keeps growing through a test, so what it expects covers the resume first and the
 * recorder after it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/OrderedKeySet.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesManager.h"
#include "platform/core/GameObject.h"
#include "seams/PlayerDataController.h"
#include "tests/support/EngineFixture.h"
#include "tutorial/TutorialLevel1.h"

namespace {

using Tutorial::TutorialLevel1;

// The first tutorial battle's recorder on a wave director that is not on a network (as on the
// host, it owns the director's values), with the loadout's entries recorded.
class TutorialLevelTest : public testsupport::EngineTest {
 protected:
  TutorialLevelTest() {
    engine::GameObject* directorObject = engine::GameObject::Create("Waves");
    directorObject->SetActive(false);  // its values only: no waves run here
    director = directorObject->AddComponent<AtackWavesManager>();
    director->LastWaveCompleted.Add([this] { ++lastWaveRaised; });
  }

  // Hands out the live saved set by reference, so a test can replace it before the level starts
  // and read what the level added to it later.
  OrderedKeySet& Keys() { return PlayerDataController::Instanse()->TutorialMainState.MutableValue(); }

  // Stores the keys, then fills in the level while its object is inactive, so the weapons,
  // director and callbacks are in place before activation. The callbacks capture the fixture and
  // write to its counters.
  TutorialLevel1* StartLevel(const OrderedKeySet& keys) {
    Keys() = keys;
    engine::GameObject* go = engine::GameObject::Create("[Tutorial]");
    go->SetActive(false);
    auto* level = go->AddComponent<TutorialLevel1>();
    level->Weapon1 = "Remington870";
    level->Weapon2 = "AK47";
    level->Waves = director;
    level->TryAddWeapons = [this](const std::string& weapon) { granted.push_back(weapon); };
    level->RefreshWeaponAmmo = [this] { ++refills; };
    go->SetActive(true);
    // A non-fatal check, since the fatal assertions of the test library need a function that
    // returns void. After a failure the test goes on with a level that has not resumed.
    EXPECT_TRUE(StepUntil([level] { return level->resumed(); }, 5));
    return level;
  }

  // Copies the keys in stored order, so comparing with a list checks their order as well as their
  // presence.
  std::vector<std::string> KeyList() {
    const OrderedKeySet& keys = Keys();
    return {keys.begin(), keys.end()};
  }

  AtackWavesManager* director = nullptr;
  int lastWaveRaised = 0;
  int refills = 0;
  std::vector<std::string> granted;
};

// One saved state and what the resume must make of it. The weapons are listed in the order they
// are granted.
struct ResumeCase {
  const char* name;
  OrderedKeySet keys;
  int wave;
  int startedWave;
  std::vector<std::string> granted;
  bool active;
  int lastWaveRaised;
};

class TutorialLevelResumeTest : public TutorialLevelTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(TutorialLevelResumeTest, ResumesAtTheFirstWaveNotPassedWithTheWeaponsOfThoseBehind) {
  const ResumeCase& c = GetParam();
  // A value that no resumed wave uses: the cases that resume must overwrite it with 0, 1 or 2,
  // while the case with the three waves passed must still show 7.
  director->NetworkCurrentWave(7);  // the scene's value, before the level resumes
  TutorialLevel1* level = StartLevel(c.keys);
  EXPECT_EQ(director->CurrentWave(), c.wave);
  EXPECT_EQ(level->startedWave(), c.startedWave);
  EXPECT_EQ(granted, c.granted);
  EXPECT_EQ(director->NetworkActive(), c.active);
  EXPECT_EQ(lastWaveRaised, c.lastWaveRaised);
}

// A resume counts the wave keys held without a gap from the first and starts at that number. Two
// keys, though stored in reverse, give wave 2 and both weapons. With three keys there is no wave
// left to start: the weapons are still granted, the director stays inactive and the last-wave
// event is raised once.
INSTANTIATE_TEST_SUITE_P(
    MainKeys, TutorialLevelResumeTest,
    ::testing::Values(
        ResumeCase{"NoneHeld", {}, 0, 0, {}, true, 0},
        ResumeCase{"OtherKeysOnly", {"TutorialMPLevel1"}, 0, 0, {}, true, 0},
        ResumeCase{"FirstWavePassed", {"Wave1Completed"}, 1, 1, {"Remington870"}, true, 0},
        ResumeCase{"TwoWavesPassed", {"Wave2Completed", "Wave1Completed"}, 2, 2, {"Remington870", "AK47"}, true, 0},
        // Waves pass in order: a later key without the first counts for nothing.
        ResumeCase{"SecondKeyWithoutTheFirst", {"Wave2Completed"}, 0, 0, {}, true, 0},
        // The director is left as the scene has it, and not started.
        ResumeCase{"AllPassed",
                   {"Wave1Completed", "Wave2Completed", "Wave3Completed"},
                   7,
                   0,
                   {"Remington870", "AK47"},
                   false,
                   1}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

struct RecordCase {
  const char* name;
  OrderedKeySet keys;       // held when the level starts
  std::vector<int> passed;  // the passed-waves counts the HUD model shows, in turn
  std::vector<std::string> keysAfter;
  std::vector<std::string> granted;  // the resume's grants, then the recorder's
};

class TutorialLevelRecordTest : public TutorialLevelTest, public ::testing::WithParamInterface<RecordCase> {};

// The wave recorded is the started wave plus the count shown by the HUD model. A repeated key
// leaves one entry in the set, but repeated grants do pile up in the list.
TEST_P(TutorialLevelRecordTest, EachPassedWaveRepeatsTheKeysAndGrantsOfTheRun) {
  const RecordCase& c = GetParam();
  StartLevel(c.keys);
  for (int passed : c.passed) {
    PlayerIndicatorsController::Instance()->LocalPlayerStatistics.PassedWavesCount.SetValue(passed);
  }
  EXPECT_EQ(KeyList(), c.keysAfter);
  EXPECT_EQ(granted, c.granted);
}

// From the start, counts 1, 2 and 3 grant one, two and two weapons, five entries in all. Resumed
// at wave 2, a count of 1 means 2 + 1 = 3, so the third key and the arena key are added and both
// weapons are granted a second time.
INSTANTIATE_TEST_SUITE_P(
    Runs, TutorialLevelRecordTest,
    ::testing::Values(RecordCase{"FromTheStartWaveByWave",
                                 {},
                                 {1, 2, 3},
                                 {"Wave1Completed", "Wave2Completed", "Wave3Completed", "TutorialArenaCompleted"},
                                 {"Remington870", "Remington870", "AK47", "Remington870", "AK47"}},
                      // Resumed at the third wave: its first pass is the third wave of the tutorial.
                      RecordCase{"ResumedAtTheThirdWave",
                                 {"Wave1Completed", "Wave2Completed"},
                                 {1},
                                 {"Wave1Completed", "Wave2Completed", "Wave3Completed", "TutorialArenaCompleted"},
                                 {"Remington870", "AK47", "Remington870", "AK47"}},
                      RecordCase{"ResumedAtTheSecondWave",
                                 {"Wave1Completed"},
                                 {1},
                                 {"Wave1Completed", "Wave2Completed"},
                                 {"Remington870", "Remington870", "AK47"}},
                      // The model's first value (no wave passed) records nothing.
                      RecordCase{"NoWavePassed", {}, {0}, {}, {}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST_F(TutorialLevelTest, ADeathOrANewWaveRefillsTheAmmunition) {
  StartLevel({});
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  // Starting the level may refill too, so only the refills after this point are counted.
  const int atStart = refills;
  hud->PlayerDeadCount.SetValue(1);
  hud->CurrentWave.SetValue(2);
  hud->CurrentWave.SetValue(2);  // no change: no refill
  EXPECT_EQ(refills - atStart, 2);
}

// Built by hand because StartLevel would assign a director and wait for the resume. The started
// wave stays 0 although the first key is held, so a count of 1 means wave 0 + 1 and its key is
// already there. Had the level resumed at wave 1, the second key would appear.
TEST_F(TutorialLevelTest, WithoutAWaveDirectorTheLevelSaysSoAndStillRecordsPassedWaves) {
  Keys() = {"Wave1Completed"};
  engine::GameObject* go = engine::GameObject::Create("[Tutorial]");
  auto* level = go->AddComponent<TutorialLevel1>();
  StepFrames(5);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no wave director"));
  PlayerIndicatorsController::Instance()->LocalPlayerStatistics.PassedWavesCount.SetValue(1);
  EXPECT_EQ(level->startedWave(), 0);
  EXPECT_EQ(KeyList(), (std::vector<std::string>{"Wave1Completed"}));
}

}  // namespace
