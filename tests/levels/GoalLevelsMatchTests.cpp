// The test level's match on the dedicated server's scene: the shipped scenario applied, its
// waves spawning at the current location's spawn points, and a whole match of quick kills won
// well inside its timers, with the grants kept by the scene's reward sender.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "match/AtackWavesManager.h"
#include "match/ClientAvatar.h"
#include "match/Location.h"
#include "match/SpawnerPosition.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "server/RecordingRewardSender.h"
#include "tests/levels/GoalLevelFixture.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/Unit.h"
#include "units/UnitType.h"

namespace {

using LevelProgress = PlayerIndicatorsController::LevelProgress;
using Grant = RecordingRewardSender::Grant;
using unittest::TestUnit;
using unittest::TestUnitType;

// The server's scene with the shipped scenario and stand-ins of the shipped enemy types (their
// names and meta types), spawned fresh so that a dead one leaves at once.
class TestLevelMatchTest : public leveltest::TestLevelTest {
 protected:
  TestLevelMatchTest() {
    const std::filesystem::path assets(TARNBY_ASSETS);
    types = leveltest::RegisterShippedTypeStandIns(kindOf);
    auto scenario = std::make_shared<LevelsConfig::LevelConfig>(
        leveltest::ReadJson(assets / "mirror" / "tarnby" / "1.0.0" / "1" / "scenarios" / "TestLevel.json")
            .get<LevelsConfig::LevelConfig>());
    // The lambda holds its own shared pointer, so the scenario outlives this constructor and each
    // call hands out the same object.
    MatchServices::CurrentConfig = [scenario] { return scenario; };
    // A separate copy, so that the expected wave counts and timers cannot shift if the running
    // level changes the shared config.
    document = *scenario;
  }
  // The registered types would otherwise stay among the resources and be found by the next test.
  ~TestLevelMatchTest() override { engine::Resources::Clear(); }

  // Follows the references without a null check, so LoadLevel must have succeeded and the index
  // must lie within ProgressObjects. In these tests 0 is the yard and 1 the depot.
  AtackWavesManager* Waves(int location) const {
    return level->ProgressObjects[location].AtackWavesLocation->WavesManager.get();
  }
  engine::GameObject* LocationObject(int location) const {
    return level->ProgressObjects[location].AtackWavesLocation->gameObject();
  }
  // Steps at the dedicated server's 10 frames per second.
  template <class Done>
  bool RunUntil(Done done, float seconds) {
    // The time becomes a whole number of steps, rounded down: 5 s gives 50 steps of 0.1 s, and
    // anything under 0.1 s gives none.
    return StepUntil(done, static_cast<int>(seconds * 10.f), 0.1f);
  }
  static void KillAll(const std::vector<engine::Ref<Unit>>& units) {
    // Walks a copy, so the loop stays valid even if the caller's list changes while units die. An
    // empty reference or a unit that is not a TestUnit fails the cast and is skipped.
    for (const auto& unit : std::vector<engine::Ref<Unit>>(units)) {
      if (auto* test = dynamic_cast<TestUnit*>(unit.get())) test->active = false;
    }
  }

  std::vector<std::shared_ptr<unittest::TestUnitType>> types;
  std::map<std::string, std::string> kindOf;  // type name: meta type
  LevelsConfig::LevelConfig document;
};

// Nothing is killed here, so the first wave can fill up to its full count and each enemy can be
// compared with the spawn points.
TEST_F(TestLevelMatchTest, TheScenarioAppliesAndTheFirstWaveSpawnsAtTheYardsSpawnPoints) {
  ASSERT_NE(LoadLevel(true), nullptr);
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(document.WavesManagers.size(), level->ProgressObjects.size()) << "one wave director per location";
  ASSERT_TRUE(RunUntil([&] { return level->State() == LevelProgress::Playing; }, 5.f));
  ASSERT_TRUE(RunUntil([&] { return Waves(0)->NetworkActive(); }, 1.f)) << "the match opens the yard";
  EXPECT_EQ(level->CurrentLocation(), 0);
  for (std::size_t i = 0; i < document.WavesManagers.size(); ++i) {
    EXPECT_EQ(Waves(static_cast<int>(i))->Waves.size(), document.WavesManagers[i].Waves.size()) << i;
  }
  EXPECT_FALSE(Waves(1)->NetworkActive());
  EXPECT_FALSE(LocationObject(1)->activeSelf()) << "the depot waits for the yard";

  const LevelsConfig::LevelConfig::Wave& first = document.WavesManagers[0].Waves[0];
  // The count is compared for equality after each step, and the wave gets 5 s beyond its own start
  // timer to fill. A wave with a start timer of 2 s would have 70 steps.
  ASSERT_TRUE(RunUntil([&] { return static_cast<int>(Waves(0)->ActiveEnemy().size()) == first.MaxZombieCount; },
                       first.StartTimer + 5.f));
  std::vector<SpawnerPosition*> yard = LocationObject(0)->GetComponentsInChildren<SpawnerPosition>(true);
  for (const engine::Ref<Unit>& unit : Waves(0)->ActiveEnemy()) {
    ASSERT_TRUE(unit);
    const std::string kind = kindOf[unit->GetUnitType()->name()];
    const engine::Vector3 at = unit->transform()->position();
    bool fromAPoint = std::any_of(yard.begin(), yard.end(), [&](SpawnerPosition* point) {
      return point->Accepts(kind) && glm::distance(point->transform()->position(), at) < 0.01f;
    });
    EXPECT_TRUE(fromAPoint) << unit->gameObject()->name() << " (" << kind << ") at (" << at.x << ", " << at.z << ")";
  }
}

TEST_F(TestLevelMatchTest, AMatchOfQuickKillsIsWonWellUnderAMinuteAndItsGrantsAreKept) {
  ASSERT_NE(LoadLevel(true), nullptr);
  ClientAvatar* record = ClientAvatar::CreateInServer("player-1", nullptr, "One", "", 0);
  ASSERT_NE(record, nullptr);
  auto* sender = engine::FindObjectOfType<RecordingRewardSender>();
  ASSERT_NE(sender, nullptr);

  float seconds = 0.f;
  bool won = false;
  // The limit of 60 s is looser than the 40 s expected below, so a slow match still ends with a
  // measured time instead of only failing to win.
  for (; seconds < 60.f && !won; seconds += 0.1f) {
    // Kills come before the step, so enemies spawned in one step are dead by the next. Both
    // locations are swept, whichever is current.
    for (int i = 0; i < static_cast<int>(level->ProgressObjects.size()); ++i) KillAll(Waves(i)->ActiveEnemy());
    Step(0.1f);
    won = level->State() == LevelProgress::Victory;
  }
  ASSERT_TRUE(won) << "state " << static_cast<int>(level->State()) << ", location " << level->CurrentLocation();
  EXPECT_LT(seconds, 40.f);
  EXPECT_EQ(level->CompletedLocationProgress(), 1);

  ASSERT_TRUE(RunUntil([&] { return !sender->GrantsOf("player-1").empty(); }, 3.f));
  // The condition is never true, so this runs its full 10 steps. A second grant sent late would
  // show up in the counts below.
  RunUntil([] { return false; }, 1.f);
  EXPECT_GT(record->Reward(), 0);
  EXPECT_EQ(sender->Total("player-1", Grant::Coins), record->SendedReward()) << "kept exactly what was sent";
  EXPECT_GT(sender->Total("player-1", Grant::Experience), 0);
  EXPECT_EQ(sender->Total("player-1", Grant::Rating), 1);
  // Experience and rating are both above zero here, yet there is a single entry: one entry carries
  // several kinds of grant.
  EXPECT_EQ(sender->All().size(), 1u);
}

}  // namespace
