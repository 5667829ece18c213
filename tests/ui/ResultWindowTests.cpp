// The result window at the end of a level: one line per player, the local player's first and
// larger, each with the figures the match rules ask for; the local coins multiplied by the
// player's status; the victory or the loss message; the mission's completion told once; and
// its get button, which takes the player home once.

#include <gtest/gtest.h>

#include "platform/ui/EventSystem.h"

#include <chrono>
#include <string>
#include <vector>

#include "flow/LoadScene.h"
#include "foundations/OwnedListener.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/RPGController.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"
#include "ui/ClientWindows.h"
#include "ui/ResultWindow.h"

namespace {

ResultStatistics::Player Line(std::string name, int reward, PremiumStatus status = PremiumStatus::NoStatus) {
  ResultStatistics::Player player;
  player.Name = std::move(name);
  player.Reward = reward;
  player.PremiumStatus = status;
  player.Online = true;
  return player;
}

class ResultWindowTest : public testsupport::EngineTest {
 protected:
  ResultWindowTest() {
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    engine::GameObject* kept = engine::GameObject::Create("Player");
    engine::DontDestroyOnLoad(kept);
    player = kept->AddComponent<EmptyPlayerDataConroller>();
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();  // the touches' way in
    ResultWindow::RegisterTemplate();
    LoadScene::CurrentScene = "Level1";
    LoadScene::CurrentGamemode = "Clearing";
  }
  ~ResultWindowTest() override {
    LoadScene::CurrentScene.clear();
    LoadScene::CurrentGamemode.clear();
  }

  // The window of `result`, started.
  ResultWindow& Open(const ResultStatistics& result) {
    engine::Task<engine::Ref<ResultWindow>> shown = ResultWindow::StartResult(result);
    EXPECT_TRUE(shown.IsCompleted() && shown.Result());
    engine::Ref<ResultWindow> window = shown.Result();
    StepFrames(2);
    return *window;
  }

  static std::vector<std::string> Counts(const ResultPlayerSlot& slot) {
    std::vector<std::string> counts;
    for (auto* figure : slot.GetComponentsInChildren<ResultWindowEfficiencyIndicator>()) {
      if (figure->gameObject()->activeSelf()) counts.push_back(figure->SpecialText() + figure->CountText());
    }
    return counts;
  }

  EmptyPlayerDataConroller* player = nullptr;
};

TEST_F(ResultWindowTest, EachLineShowsTheFiguresItsOptionsAskForInTheirOrder) {
  ResultStatistics::Player line = Line("alice", 120);
  line.Experience = "(10+5)";
  line.Rating = 7;
  line.Supplies = 3;
  line.Samples = 2;
  line.KillingCount = 41;
  line.DamageShare = 0.125f;  // 12.5 %: halves go to the even neighbour
  struct Case {
    const char* name;
    ResultStatistics::OptionsClass options;
    std::vector<std::string> counts;
  };
  const Case cases[] = {
      {"the defaults: coins only", {}, {"x 120"}},
      {"a clearing: coins and kills", {.ShowKillingCount = true}, {"x 120", "x 41"}},
      {"every figure",
       {.ShowSamples = true,
        .ShowSupplies = true,
        .DamageShare = true,
        .ShowKillingCount = true,
        .ShowExperience = true,
        .ShowRating = true},
       {"x 120", "x (10+5)", "Ratingx 7", "x 3", "x 2", "x 41", "DMGx 12 %"}},
      {"none", {.ShowReward = false}, {}},
  };
  for (const Case& c : cases) {
    ResultStatistics result;
    result.Options = c.options;
    result.Players = {line};
    ResultWindow& window = Open(result);
    ASSERT_EQ(window.slots().size(), 1u) << c.name;
    EXPECT_EQ(Counts(*window.slots().front()), c.counts) << c.name;
    engine::Destroy(window.gameObject());
    Step();
  }
}

TEST_F(ResultWindowTest, TheLocalLineComesFirstAndLargerAndEveryLineShowsItsOwnPlayer) {
  ResultStatistics result;
  result.Players = {Line("alice", 100), Line("bob", 50), Line("carol", 70)};
  result.Players[2].Online = false;
  ResultWindow& window = Open(result);
  ASSERT_EQ(window.slots().size(), 3u);
  std::vector<std::string> names;
  for (const auto& slot : window.slots()) {
    names.push_back(slot->_nameText->text + " " + Counts(*slot).front() +
                    (slot->_offlineIcon->activeSelf() ? " offline" : ""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alice x 100", "bob x 50", "carol x 70 offline"}));
  EXPECT_TRUE(window.slots()[0]->IsLocalPlayer);
  EXPECT_FLOAT_EQ(window.slots()[0]->transform()->localScale().x, 1.2f);
  EXPECT_FALSE(window.slots()[1]->IsLocalPlayer);
  EXPECT_FLOAT_EQ(window.slots()[1]->transform()->localScale().x, 1.f);
}

TEST_F(ResultWindowTest, ThePremiumStatusMultipliesTheShownCoins) {
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
  struct Case {
    const char* name;
    bool silver;
    bool gold;
    PremiumStatus other;
    std::string local;
    std::string otherCoins;
  };
  const Case cases[] = {
      {"no status", false, false, PremiumStatus::NoStatus, "x 100", "x 50"},
      {"silver", true, false, PremiumStatus::Silver, "x 300", "x 150"},
      {"gold", false, true, PremiumStatus::Gold, "x 400", "x 200"},
  };
  for (const Case& c : cases) {
    player->SilverStatusExpiration = c.silver ? later : std::chrono::system_clock::time_point{};
    player->GoldStatusExpiration = c.gold ? later : std::chrono::system_clock::time_point{};
    ResultStatistics result;
    result.Players = {Line("alice", 100), Line("bob", 50, c.other)};
    ResultWindow& window = Open(result);
    ASSERT_EQ(window.slots().size(), 2u) << c.name;
    EXPECT_EQ(Counts(*window.slots()[0]), std::vector<std::string>{c.local}) << c.name;
    EXPECT_EQ(Counts(*window.slots()[1]), std::vector<std::string>{c.otherCoins}) << c.name;
    engine::Destroy(window.gameObject());
    Step();
  }
}

TEST_F(ResultWindowTest, ShowsTheVictoryOrTheLossAndTellsTheMissionsCompletionOnce) {
  engine::GameObject* kept = engine::GameObject::Create("Experience");
  auto* experience = kept->AddComponent<RPGController>();
  std::vector<std::string> completed;
  experience->MissionCompleted.Add(
      [&](const RPGController::MissionCompleteArgs& args) { completed.push_back(args.GameMode + " " + args.Scene); });
  int tutorialHeard = 0;
  AddOwnedListener(TutorialAPI::Instance()->Events.VictoryWindowActivated, experience, [&] { ++tutorialHeard; });
  for (bool victory : {true, false}) {
    ResultStatistics result;
    result.Victory = victory;
    result.Players = {Line("alice", 100)};
    ResultWindow& window = Open(result);
    EXPECT_EQ(window._victoryMessage->activeSelf(), victory);
    EXPECT_EQ(window._lossMessage->activeSelf(), !victory);
    engine::Destroy(window.gameObject());
    Step();
  }
  EXPECT_EQ(completed, (std::vector<std::string>{"Clearing Level1", "Clearing Level1"}));
  EXPECT_EQ(tutorialHeard, 2) << "the tutorial hears each result window start, after a loss too";
}

TEST_F(ResultWindowTest, ItsGetButtonTakesThePlayerHomeOnce) {
  int loads = 0;
  engine::SceneManager::RegisterScene("LoadingScene", [&](engine::Scene&) { ++loads; });
  ResultStatistics result;
  result.Players = {Line("alice", 100)};
  int rewards = 0;
  TutorialAPI::Instance()->Events.RewardReceived.Add([&] { ++rewards; });
  ResultWindow& window = Open(result);
  ASSERT_TRUE(ClientWindows::Press(*window.gameObject(), "GET"));
  window.GetButtonClick();  // a second click
  StepFrames(2);
  EXPECT_EQ(rewards, 1) << "the tutorial hears the reward taken once";
  EXPECT_EQ(LoadScene::CurrentScene, LoadScene::BaseScene);
  EXPECT_TRUE(LoadScene::Simple);
  EXPECT_EQ(loads, 1);
}

TEST_F(ResultWindowTest, WithoutItsTemplateNothingOpens) {
  engine::Resources::Unregister(ResultWindow::kTemplatePath);
  ResultStatistics result;
  result.Players = {Line("alice", 100)};
  engine::Task<engine::Ref<ResultWindow>> shown = ResultWindow::StartResult(result);
  ASSERT_TRUE(shown.IsCompleted());
  EXPECT_FALSE(shown.Result());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the template UI/ResultWindow is missing"));
}

}  // namespace
