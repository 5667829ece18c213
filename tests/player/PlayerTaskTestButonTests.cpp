// The developer button that grants experience or reports won missions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/ParticlePathFlow.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "player/PlayerTaskTestButon.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/PlayerBadgeView.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"
#include "tests/support/EngineFixture.h"

namespace {

using Amount = PlayerTaskTestButon::AmountType;

// A store that records each grant and the badge's flight path at that moment.
class RecordingStore : public EmptyPlayerDataConroller {
 public:
  // Storing the path next to the amount makes the order of the two effects visible: had the button
  // granted first and set the path afterwards, this entry would read Other.
  void AddExperience(int amount) override {
    grants.push_back(amount);
    pathAtGrant.push_back(PlayerBadgePaths::experienceParticlesPathType);
  }
  std::vector<int> grants;
  std::vector<ParticlePathType> pathAtGrant;
};

class TaskTestButtonTest : public testsupport::EngineTest {
 protected:
  // The flight path is static, so it is set to a known value before a test starts. The button is
  // assigned before the first Step because the component looks for it when it starts.
  TaskTestButtonTest() {
    engine::Debug::SetConsoleOutput(false);
    PlayerBadgePaths::experienceParticlesPathType = ParticlePathType::Other;
    store = engine::GameObject::Create("store")->AddComponent<RecordingStore>();
    auto* go = engine::GameObject::Create("debug button");
    pressable = go->AddComponent<engine::Button>();
    testButton = go->AddComponent<PlayerTaskTestButon>();
    testButton->button = pressable;
  }
  ~TaskTestButtonTest() override { PlayerBadgePaths::experienceParticlesPathType = ParticlePathType::Other; }

  // Places the experience controller; the missions it hears of go into `missions`.
  void RecordMissions() {
    auto* rpg = engine::GameObject::Create("rpg")->AddComponent<RPGController>();
    EXPECT_EQ(RPGController::instance(), rpg);
    // The handler writes into this fixture's list. With an empty scene the entry ends in a bare
    // "@", as in "Clearing@".
    rpg->MissionCompleted.Add([this](const RPGController::MissionCompleteArgs& args) {
      missions.push_back(args.GameMode + "@" + args.Scene);
    });
  }

  RecordingStore* store = nullptr;
  engine::Button* pressable = nullptr;
  PlayerTaskTestButon* testButton = nullptr;
  std::vector<std::string> missions;  // as "mode@scene"
};

TEST_F(TaskTestButtonTest, TaskProgressReportsEachModeInTurnCountTimes) {
  RecordMissions();
  struct Case {
    const char* name;
    int count;
    std::vector<std::string> modes;
    std::vector<std::string> reported;
  };
  // The rounds form the outer loop and the modes the inner one. A count of 2 with Clearing and
  // Boss gives Clearing, Boss, Clearing, Boss, not each mode twice in a row.
  const std::vector<Case> cases = {
      {"two rounds of two modes", 2, {"Clearing", "Boss"}, {"Clearing@", "Boss@", "Clearing@", "Boss@"}},
      {"one round of one mode", 1, {"Samples"}, {"Samples@"}},
      {"three rounds of one mode", 3, {"Supplies"}, {"Supplies@", "Supplies@", "Supplies@"}},
      {"no modes report nothing", 4, {}, {}},
  };
  testButton->amountType = Amount::TaskProgress;
  Step();
  for (const Case& c : cases) {
    // The handler appends, so without this clear the reports of the previous row would still be in
    // the list.
    missions.clear();
    testButton->count = c.count;
    testButton->gameModeId = c.modes;
    ASSERT_TRUE(pressable->Press());
    EXPECT_EQ(missions, c.reported) << c.name;
  }
  EXPECT_TRUE(store->grants.empty()) << "reporting missions grants no experience";
  EXPECT_EQ(PlayerBadgePaths::experienceParticlesPathType, ParticlePathType::Other);
}

TEST_F(TaskTestButtonTest, XpSetsTheFlightFromPlayBeforeItGrantsTheCount) {
  RecordMissions();
  testButton->amountType = Amount::XP;
  testButton->count = 250;
  testButton->gameModeId = {"Clearing"};
  Step();
  // The grant goes through this shared instance, so the recorder has to be the one it returns.
  ASSERT_EQ(PlayerDataController::Instanse(), store);
  ASSERT_TRUE(pressable->Press());
  EXPECT_EQ(store->grants, std::vector<int>{250});
  // This is the check of the order. The static value tested on the next line would be the same if
  // the path were set after the grant.
  EXPECT_EQ(store->pathAtGrant, std::vector<ParticlePathType>{ParticlePathType::FromPlayToBadge});
  EXPECT_EQ(PlayerBadgePaths::experienceParticlesPathType, ParticlePathType::FromPlayToBadge);
  EXPECT_TRUE(missions.empty()) << "granting experience reports no mission";
}

TEST_F(TaskTestButtonTest, ACountBelowOneDoesNothing) {
  RecordMissions();
  testButton->gameModeId = {"Clearing"};
  Step();
  for (Amount amount : {Amount::XP, Amount::TaskProgress}) {
    // Zero is the nearest value below the limit of 1, and -5 stands for a negative count. With two
    // amount types that makes four presses.
    for (int count : {0, -5}) {
      testButton->amountType = amount;
      testButton->count = count;
      // Clearing before the press keeps a warning from an earlier combination from satisfying the
      // check below.
      logs().Clear();
      ASSERT_TRUE(pressable->Press());
      EXPECT_TRUE(HasLog(engine::LogType::Warning, "below 1")) << count;
    }
  }
  EXPECT_TRUE(store->grants.empty());
  EXPECT_TRUE(missions.empty());
  // XP presses were among the four, so the count has to be checked before the path is set, not
  // just before the grant.
  EXPECT_EQ(PlayerBadgePaths::experienceParticlesPathType, ParticlePathType::Other);
}

// Neither amountType nor count is set here, so the test relies on their defaults leading to the
// mission report.
TEST_F(TaskTestButtonTest, TaskProgressWithoutAnExperienceControllerSaysSo) {
  testButton->gameModeId = {"Clearing"};
  Step();
  ASSERT_EQ(RPGController::instance(), nullptr);
  ASSERT_TRUE(pressable->Press());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no experience controller"));
}

TEST_F(TaskTestButtonTest, WithoutAButtonItSaysSoAtTheStart) {
  // The fixture's own component has its button, so the error can only come from this second one.
  engine::GameObject::Create("bare")->AddComponent<PlayerTaskTestButon>();
  Step();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no button"));
}

}  // namespace
