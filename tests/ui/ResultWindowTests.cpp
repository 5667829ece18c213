// The result window at the end of a level: one line per player, the local player's first and
// larger, each with the figures the match rules ask for; the local coins multiplied by the
// player's status; the victory or the loss message; the mission's completion told once; and
// its get button, which takes the player home once.

#include <gtest/gtest.h>

#include "platform/ui/EventSystem.h"

#include <chrono>
#include <string>
#include <vector>

#include "economy/AdsManager.h"
#include "flow/LoadScene.h"
#include "foundations/OwnedListener.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/services/Advertising.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/RPGController.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/BookingStore.h"
#include "tests/ui/ScriptedVideo.h"
#include "ui/ClientWindows.h"
#include "ui/PlayerWindows.h"
#include "ui/ResultWindow.h"
#include "ui/UIManager.h"

namespace {

// Makes an online player with the few values the tests vary. The other fields keep their defaults,
// and a test sets them on the result when it needs them.
ResultStatistics::Player Line(std::string name, int reward, PremiumStatus status = PremiumStatus::NoStatus) {
  ResultStatistics::Player player;
  player.Name = std::move(name);
  player.Reward = reward;
  player.PremiumStatus = status;
  player.Online = true;
  return player;
}

// Sets up a recording store, the touch input, the window's template and a current level. The tests
// describe a finished match in a ResultStatistics, pass it to Open() and then read the lines the
// window built.
class ResultWindowTest : public testsupport::EngineTest {
 protected:
  ResultWindowTest() {
    // A store that exists already is removed, and the step lets that take effect, so the window
    // finds only the BookingStore made below.
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    Step();
    engine::GameObject* kept = engine::GameObject::Create("Player");
    // The get button leads to another scene, and the bookings are read after that, so the store
    // must survive the change.
    engine::DontDestroyOnLoad(kept);
    player = kept->AddComponent<BookingStore>();
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();  // the touches' way in
    ResultWindow::RegisterTemplate();
    // The scene and the mode are static. The completion test expects to get exactly these two
    // back, as "Clearing Level1".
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
    // The window is made without waiting, so the task has to be finished at once and its reference
    // set.
    EXPECT_TRUE(shown.IsCompleted() && shown.Result());
    engine::Ref<ResultWindow> window = shown.Result();
    // The lines are filled as the window starts. The reference returned after these frames is good
    // until the window is destroyed or the scene changes.
    StepFrames(2);
    return *window;
  }

  // Reads a line as a player would: hidden figures are left out, and a label is joined directly to
  // its count, so a rating of 7 reads "Ratingx 7".
  static std::vector<std::string> Counts(const ResultPlayerSlot& slot) {
    std::vector<std::string> counts;
    for (auto* figure : slot.GetComponentsInChildren<ResultWindowEfficiencyIndicator>()) {
      if (figure->gameObject()->activeSelf()) counts.push_back(figure->SpecialText() + figure->CountText());
    }
    return counts;
  }

  // A status holds while its expiry lies ahead, so the chosen one gets an hour and the other the
  // clock's zero point. Both are written each time, which leaves no earlier status behind.
  void SetStatus(PremiumStatus status) {
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
    player->SilverStatusExpiration = status == PremiumStatus::Silver ? later : std::chrono::system_clock::time_point{};
    player->GoldStatusExpiration = status == PremiumStatus::Gold ? later : std::chrono::system_clock::time_point{};
  }

  BookingStore* player = nullptr;
};

TEST_F(ResultWindowTest, EachLineShowsTheFiguresItsOptionsAskForInTheirOrder) {
  // All figures have a value here, so whether one appears depends on the options alone.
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
  // Coins are shown unless they are switched off, as the last row does; the other figures must be
  // asked for. The full row also fixes their order, which is not the order of the option fields.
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
    // Each window is removed, and the step completes it, before the next one opens, so no case
    // reads the lines of the one before.
    engine::Destroy(window.gameObject());
    Step();
  }
}

TEST_F(ResultWindowTest, TheLocalLineComesFirstAndLargerAndEveryLineShowsItsOwnPlayer) {
  ResultStatistics result;
  result.Players = {Line("alice", 100), Line("bob", 50), Line("carol", 70)};
  // Only the third player is offline, so the offline icon must follow the line's own data.
  result.Players[2].Online = false;
  ResultWindow& window = Open(result);
  ASSERT_EQ(window.slots().size(), 3u);
  std::vector<std::string> names;
  for (const auto& slot : window.slots()) {
    // Coins are the first figure under the default options, so the front entry is enough to tie a
    // line to its player.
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
  // An hour ahead is far enough that the status cannot run out while the test runs.
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
  struct Case {
    const char* name;
    bool silver;
    bool gold;
    // The other player's status travels in the result, while the local player's is read from the
    // store. The two are set separately for that reason.
    PremiumStatus other;
    std::string local;
    std::string otherCoins;
  };
  // Silver pays three times and gold four: 100 becomes 300 or 400, and the other player's 50
  // becomes 150 or 200.
  const Case cases[] = {
      {"no status", false, false, PremiumStatus::NoStatus, "x 100", "x 50"},
      {"silver", true, false, PremiumStatus::Silver, "x 300", "x 150"},
      {"gold", false, true, PremiumStatus::Gold, "x 400", "x 200"},
  };
  for (const Case& c : cases) {
    // The expiry times must be in place before the window opens, as its coins are worked out from
    // them.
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
  // The handler writes down the mode and the scene it is given, so the check covers the content of
  // the message as well as how often it came.
  experience->MissionCompleted.Add(
      [&](const RPGController::MissionCompleteArgs& args) { completed.push_back(args.GameMode + " " + args.Scene); });
  int tutorialHeard = 0;
  AddOwnedListener(TutorialAPI::Instance()->Events.VictoryWindowActivated, experience, [&] { ++tutorialHeard; });
  // One won and one lost match. Each opens its own window, so anything told once per window adds
  // up to two by the end.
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
  // The completion is told after a loss as well, and the entry is the same, since the two values
  // do not carry the outcome.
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
  // Called directly and before any frame, while the window still stands, so the window itself must
  // ignore it.
  window.GetButtonClick();  // a second click
  StepFrames(2);
  EXPECT_EQ(rewards, 1) << "the tutorial hears the reward taken once";
  EXPECT_EQ(LoadScene::CurrentScene, LoadScene::BaseScene);
  EXPECT_TRUE(LoadScene::Simple);
  EXPECT_EQ(loads, 1);
}

TEST_F(ResultWindowTest, WithoutItsTemplateNothingOpens) {
  // Takes back what the fixture registered. The opener must still finish its task, with an empty
  // reference and a warning, so that a caller awaiting it is not left hanging.
  engine::Resources::Unregister(ResultWindow::kTemplatePath);
  ResultStatistics result;
  result.Players = {Line("alice", 100)};
  engine::Task<engine::Ref<ResultWindow>> shown = ResultWindow::StartResult(result);
  ASSERT_TRUE(shown.IsCompleted());
  EXPECT_FALSE(shown.Result());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the template UI/ResultWindow is missing"));
}

// ---------------------------------------------------------------- the multiplier and the booking

enum class Video { NotAsked, Watched, Skipped, Failed };

// A status and a watched video do not multiply each other. Silver with a watched video stays at 3,
// not 6, and the video's 2 counts only when there is no status.
struct MultiplierCase {
  const char* name;
  PremiumStatus status;
  Video video;
  int multiplier;  // on the shown coins and in the booking
};
void PrintTo(const MultiplierCase& c, std::ostream* os) { *os << c.name; }

class ResultMultiplier : public ResultWindowTest, public ::testing::WithParamInterface<MultiplierCase> {
 protected:
  // The base class and the scripted video are already built when this body runs, so the step
  // reaches the service.
  ResultMultiplier() { Step(); }  // the service is initialised

  ScriptedVideo video;
  // Only a shorter name for the service inside the video object. It must stay declared after that
  // object, because members are initialised in the order of their declaration.
  std::shared_ptr<engine::ScriptedAdvertisingService>& service = video.service;
};

TEST_P(ResultMultiplier, TheStatusOrAWatchedVideoMultipliesTheLocalCoinsAndTheBooking) {
  const MultiplierCase& c = GetParam();
  // The scene has nothing to build; it is registered so that the get button's load has somewhere
  // to go.
  engine::SceneManager::RegisterScene("LoadingScene", [](engine::Scene&) {});
  SetStatus(c.status);
  ResultStatistics result;
  // The second player has gold in all the cases, so that line must read 50 times 4, or 200,
  // whatever the local player does.
  result.Players = {Line("alice", 100), Line("bob", 50, PremiumStatus::Gold)};
  ResultWindow& window = Open(result);
  const bool noStatus = c.status == PremiumStatus::NoStatus;
  EXPECT_EQ(window._rewardX2But->gameObject()->activeSelf(), noStatus) << "the video is offered without a status";
  if (c.video != Video::NotAsked) {
    // The outcome has to wait in the service before the video is asked for, since it is handed out
    // when the video is shown.
    service->results.push_back(c.video == Video::Watched   ? engine::ShowResult::Finished
                               : c.video == Video::Skipped ? engine::ShowResult::Skipped
                                                           : engine::ShowResult::Failed);
    if (noStatus) {
      ASSERT_TRUE(ClientWindows::Press(*window.gameObject(), "X2"));
    } else {
      window.ShowAds();  // bound but hidden: only from code
    }
    StepFrames(2);
    // The video was really shown, even with a status. The unchanged multiplier of silver and gold
    // is therefore the window's choice and not a video that failed to start.
    EXPECT_EQ(service->calls.back(), "Show rewardedVideo");
  }
  EXPECT_EQ(window.multiplier(), c.multiplier);
  EXPECT_EQ(Counts(*window.slots()[0]), std::vector<std::string>{"x " + std::to_string(100 * c.multiplier)});
  EXPECT_EQ(Counts(*window.slots()[1]), std::vector<std::string>{"x 200"}) << "another player's gold, never the video";
  // A skipped or failed video leaves the multiplier at 1 and the button in place, so the player
  // can try again. A watched one raises it to 2 and the button goes.
  EXPECT_EQ(window._rewardX2But->gameObject()->activeSelf(), c.multiplier == 1)
      << "the video button stays until a bonus is there";
  EXPECT_EQ(window.slots()[0]->_statusRim->gameObject()->activeSelf(), !noStatus);

  ASSERT_TRUE(ClientWindows::Press(*window.gameObject(), "GET"));
  // Comes before the frames are stepped, so the first click is still being handled.
  window.GetButtonClick();  // clicks after the first are ignored
  StepFrames(2);
  EXPECT_EQ(player->bookings, std::vector<int>{c.multiplier});
  EXPECT_EQ(LoadScene::CurrentScene, LoadScene::BaseScene);
}

// All twelve pairs of three statuses and four video outcomes. Only the rows without a status
// change with the video; silver stays at 3 and gold at 4.
INSTANTIATE_TEST_SUITE_P(
    StatusAndVideo, ResultMultiplier,
    ::testing::Values(MultiplierCase{"NoStatusNoVideo", PremiumStatus::NoStatus, Video::NotAsked, 1},
                      MultiplierCase{"NoStatusVideoWatched", PremiumStatus::NoStatus, Video::Watched, 2},
                      MultiplierCase{"NoStatusVideoSkipped", PremiumStatus::NoStatus, Video::Skipped, 1},
                      MultiplierCase{"NoStatusVideoFailed", PremiumStatus::NoStatus, Video::Failed, 1},
                      MultiplierCase{"SilverNoVideo", PremiumStatus::Silver, Video::NotAsked, 3},
                      MultiplierCase{"SilverVideoWatched", PremiumStatus::Silver, Video::Watched, 3},
                      MultiplierCase{"SilverVideoSkipped", PremiumStatus::Silver, Video::Skipped, 3},
                      MultiplierCase{"SilverVideoFailed", PremiumStatus::Silver, Video::Failed, 3},
                      MultiplierCase{"GoldNoVideo", PremiumStatus::Gold, Video::NotAsked, 4},
                      MultiplierCase{"GoldVideoWatched", PremiumStatus::Gold, Video::Watched, 4},
                      MultiplierCase{"GoldVideoSkipped", PremiumStatus::Gold, Video::Skipped, 4},
                      MultiplierCase{"GoldVideoFailed", PremiumStatus::Gold, Video::Failed, 4}),
    [](const ::testing::TestParamInfo<MultiplierCase>& info) { return std::string(info.param.name); });

TEST_F(ResultWindowTest, TheBookingGoesOnceWithTheMultiplierOfTheFirstClick) {
  engine::SceneManager::RegisterScene("LoadingScene", [](engine::Scene&) {});
  ResultStatistics result;
  result.Players = {Line("alice", 100)};
  ResultWindow& window = Open(result);
  // The multiplier is settled at this call and is 1, as there is no status and no video yet.
  engine::Task<void> first = window.GetReward();
  // Before the first click this would have raised the multiplier to 2; the booking checked at the
  // end must still hold 1.
  window.ShowAdsCompleted();  // a video finished after the click raises nothing booked
  engine::Task<void> second = window.GetReward();
  // The third way in after two direct calls. The button still takes the press, but it must not add
  // a booking.
  ASSERT_TRUE(ClientWindows::Press(*window.gameObject(), "GET"));
  EXPECT_TRUE(window.completeClicked());
  StepFrames(2);  // the home base replaces the window
  EXPECT_EQ(player->bookings, std::vector<int>{1});
}

TEST_F(ResultWindowTest, WithoutTheLocalPlayersLineTheButtonStillTakesThePlayerHome) {
  int loads = 0;
  engine::SceneManager::RegisterScene("LoadingScene", [&](engine::Scene&) { ++loads; });
  // Without a line there is nothing to take coins from, yet the player must not be caught in the
  // window: the booking goes out with the multiplier 1 and the home base loads.
  ResultStatistics result;  // no line at all
  ResultWindow& window = Open(result);
  EXPECT_TRUE(window.slots().empty());
  // The lines are made from this object, which is itself part of the window and would show as a
  // blank line if it stayed active.
  EXPECT_FALSE(window._playerSlotTemplate->gameObject()->activeSelf()) << "no empty line is shown";
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no line of the local player"));
  ASSERT_TRUE(ClientWindows::Press(*window.gameObject(), "GET"));
  StepFrames(2);
  EXPECT_EQ(player->bookings, std::vector<int>{1});
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(LoadScene::CurrentScene, LoadScene::BaseScene);
}

// ---------------------------------------------------------------- one player's line

TEST_F(ResultWindowTest, EachLineShowsItsPlaceStatusAvatarAndNameAsText) {
  ResultStatistics result;
  result.Players = {Line("alice", 10),
                    Line("<b>bob</b>", 20, PremiumStatus::Silver),
                    Line("carol", 30, PremiumStatus::Gold),
                    Line("dave", 40),
                    Line("erin", 50),
                    Line("frank", 60)};
  // Only the first three places have an icon. 4, 7 and 0 must all give an empty sprite name, which
  // covers a place just past the medals, one further off and one that was not set.
  const int places[] = {1, 2, 3, 4, 7, 0};
  for (std::size_t i = 0; i < result.Players.size(); ++i) result.Players[i].Place = places[i];
  result.Players[3].Online = false;
  // The only player with a skin of his own. The first line sets none and gets "Biker_White" below.
  result.Players[3].Skin = "Soldier_Green";
  ResultWindow& window = Open(result);
  ASSERT_EQ(window.slots().size(), 6u);
  struct Expected {
    std::string place;
    std::string rim;  // empty: frame and backing hidden
    std::string sub;
    std::string icon;
  };
  // The place icon follows the place alone, and the frame, backing and icon follow the status
  // alone; the second and third rows carry both.
  const Expected expected[] = {
      {"1-st@2x", "", "", ""},
      {"2-nd@2x", "silver-status-frame", "substrate-silver", "offer_silver"},
      {"3-rd@2x", "gold-status-frame", "substrate-gold", "offer_gold"},
      {"", "", "", ""},
      {"", "", "", ""},
      {"", "", "", ""},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    const ResultPlayerSlot& slot = *window.slots()[i];
    const Expected& e = expected[i];
    EXPECT_EQ(slot._placeIcon->spriteName(), e.place) << "place " << places[i];
    EXPECT_EQ(slot._statusRim->gameObject()->activeSelf(), !e.rim.empty()) << i;
    EXPECT_EQ(slot._statusSub->gameObject()->activeSelf(), !e.sub.empty()) << i;
    // The sprite names are compared only where the frame is shown, as a hidden one has no expected
    // name.
    if (!e.rim.empty()) {
      EXPECT_EQ(slot._statusRim->spriteName(), e.rim);
      EXPECT_EQ(slot._statusSub->spriteName(), e.sub);
      EXPECT_EQ(slot._statusIcon->spriteName(), e.icon);
    }
    EXPECT_FALSE(slot._nameText->supportRichText()) << "a name is never read as markup";
  }
  EXPECT_EQ(window.slots()[1]->_nameText->text, "<b>bob</b>");
  // The status multiplies other players' coins too: 20 times 3 is 60, and below it 30 times 4 is
  // 120.
  EXPECT_EQ(Counts(*window.slots()[1]), std::vector<std::string>{"x 60"}) << "silver triples";
  EXPECT_EQ(Counts(*window.slots()[2]), std::vector<std::string>{"x 120"}) << "gold quadruples";

  const ResultPlayerSlot& local = *window.slots()[0];
  const ResultPlayerSlot& other = *window.slots()[4];
  EXPECT_EQ(local._nameText->color(), local._localPlayerColor);
  EXPECT_EQ(other._nameText->color(), other._standardPlayerColor);
  // Guards the two checks above: if both colours were equal, they would pass even with the lines
  // mixed up.
  EXPECT_NE(local._localPlayerColor, other._standardPlayerColor);
  EXPECT_EQ(local._avatar->spriteName(), "Biker_White");
  EXPECT_EQ(local._avatar->color(), (engine::Color{1.f, 1.f, 1.f, 1.f}));
  const ResultPlayerSlot& offline = *window.slots()[3];
  EXPECT_EQ(offline._avatar->spriteName(), "Soldier_Green");
  // The colour is halved in all four parts, so the avatar turns half transparent as well as
  // darker.
  EXPECT_EQ(offline._avatar->color(), (engine::Color{0.5f, 0.5f, 0.5f, 0.5f})) << "an offline player is dimmed";
  EXPECT_TRUE(offline._offlineIcon->activeSelf());
}

TEST_F(ResultWindowTest, FiguresTakeTheirIconsAndColoursAndARebuildMakesNoDuplicates) {
  ResultStatistics result;
  result.Options = {.ShowKillingCount = true, .ShowExperience = true, .ShowRating = true};
  result.Players = {Line("alice", 10)};
  // Set from the start but not asked for in the options, so it must not appear until they are
  // changed below.
  result.Players[0].DamageShare = 0.456f;
  ResultWindow& window = Open(result);
  ResultPlayerSlot& slot = *window.slots()[0];
  // Gives each visible figure as its icon's name and its count, with "-" where the icon is
  // switched off. The rating and the damage share are told by a label and have no icon.
  auto shown = [&] {
    std::vector<std::string> figures;
    for (auto* figure : slot.GetComponentsInChildren<ResultWindowEfficiencyIndicator>()) {
      if (!figure->gameObject()->activeSelf()) continue;
      const bool iconOn = figure->_icon->enabled();
      figures.push_back((iconOn ? figure->Icon() : std::string("-")) + " " + figure->CountText());
    }
    return figures;
  };
  // Figures that were asked for are shown even without a value: an unset experience text leaves
  // nothing after the "x", while the rating and the kills show 0.
  const std::vector<std::string> figures{"icon-money@3x x 10", "icon-force@3x x ", "- x 0", "icon-zombie@3x x 0"};
  EXPECT_EQ(shown(), figures);
  EXPECT_EQ(slot.rewardIndicator()->IconColor(), slot._rewardIndicatorColor);
  // A change of the options alone alters nothing on screen. ForceUpdate() builds the figures again
  // from them, which is how the damage share joins the list.
  slot.Options.DamageShare = true;
  slot.ForceUpdate();
  // Until this step the old figures still hang under the line, and the list would hold them beside
  // the new ones.
  Step();  // the old figures go at the frame's end
  std::vector<std::string> more = figures;
  more.push_back("- x 46 %");
  EXPECT_EQ(shown(), more) << "45.6 per cent shows 46; the figures are made again, not added";
  slot.Data.Reward = 30;
  // A changed value needs no rebuild: this rewrites the counts in place, and the new text can be
  // read without a frame in between.
  slot.ValueUpdate();
  EXPECT_EQ(slot.rewardIndicator()->CountText(), "x 30");
}

// ---------------------------------------------------------------- the rate-the-game window

class ResultWithWindowManager : public ResultWindowTest {
 protected:
  // The rating window belongs to the window manager, so its templates are needed in addition to
  // the result window's own.
  ResultWithWindowManager() { UIManager::RegisterTemplates(); }
  // The manager's templates are shared by the whole process and are dropped here, so that later
  // tests do not find them.
  ~ResultWithWindowManager() override { engine::Resources::Clear(); }
};

TEST_F(ResultWithWindowManager, AnOfferedRatingIsAwaitedBeforeTheHomeBaseLoads) {
  int loads = 0;
  engine::SceneManager::RegisterScene("LoadingScene", [&](engine::Scene&) { ++loads; });
  ResultWindow::RegisterTemplate();
  player->offersRating = true;
  ResultStatistics result;
  result.Players = {Line("alice", 100)};
  // Goes through the window manager and not through Open(), and the window is ready only after
  // some frames, so the task is checked after stepping.
  engine::Task<engine::Ref<ResultWindow>> shown = UIManager::StartResult(result);
  StepFrames(4);
  ASSERT_TRUE(shown.IsCompleted() && shown.Result());
  ResultWindow& window = *shown.Result();
  ASSERT_TRUE(ClientWindows::Press(*window.gameObject(), "GET"));
  StepFrames(4);
  // The booking is sent while the rating window is still open, so a player who leaves the game at
  // that point has already been booked.
  EXPECT_EQ(player->bookings, std::vector<int>{1}) << "the booking does not wait for the rating";
  auto* rating = ClientWindows::Find<RateGameWindow>();
  ASSERT_NE(rating, nullptr);
  EXPECT_EQ(loads, 0) << "the home base waits for the rating window";
  // Closing the rating window ends the wait, and refusing is enough for that: the load count goes
  // from 0 to 1 only after this click.
  ASSERT_TRUE(ClientWindows::Click(*rating->_noButton));
  StepFrames(4);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(LoadScene::CurrentScene, LoadScene::BaseScene);
}

}  // namespace
