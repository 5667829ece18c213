// The reward window as a player meets it in the home base, on the manual clock: the reward
// manager opens it through the window manager when the base is idle; a loot box is tapped
// open before the lines and buttons come; the claim closes it; a task reward's video asks the
// backend to pay the claim once more. Nothing is credited from the client's own figures: a
// level's reward is claimed from the backend and a task's was paid when it was claimed.

#include "ui/RewardWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "content/LocalizationHelperAsset.h"
#include "content/MapsConfig.h"
#include "economy/AdsManager.h"
#include "economy/RewardManager.h"
#include "flow/BaseLevel.h"
#include "foundations/Localization.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/render/Sprite.h"
#include "platform/services/Advertising.h"
#include "platform/ui/EventSystem.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/PlayerBadgeView.h"
#include "seams/TutorialManager.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StateReset.h"
#include "tests/ui/ScriptedVideo.h"
#include "ui/ClientWindows.h"
#include "ui/MenuWidgets.h"
#include "ui/UIManager.h"

namespace {

// Drives real reward windows through a shared fixture whose player store records requests instead
// of paying them. A typical test queues a reward with Await, opens the loot box with OpenTheBox,
// presses a button by its caption, then compares the window's lines, the claims counter and the
// store's records. The queue, the open window and the particle paths are static state, so a test
// has to let one window go before it awaits the next. Waits are counted in steps of kFrame, an
// eighth of a second, so ten frames are 1.25 seconds.
constexpr float kFrame = 0.125f;

// A store without a backend that keeps what it was asked to pay.
class RewardStore : public EmptyPlayerDataConroller {
 public:
  // Keeps the order and any repeats, so comparing the whole list also catches a level claimed
  // twice.
  std::vector<int> levelClaims;
  std::vector<std::string> secondPayments;
  int clientCredits = 0;  // AddMoney, AddExperience, AddAntiDeathBooster: none may come

  void ClaimRewardForLevelUp(int level) override { levelClaims.push_back(level); }
  // The task is already complete when it is returned, so the window gets its yes without waiting
  // for an answer.
  engine::Task<bool> ClaimTaskRewardAgain(std::string paymentId) override {
    secondPayments.push_back(paymentId);
    return engine::FromResult(true);
  }
  // Counts the call and ignores the amount, so even a credit of zero would show up in the tests.
  void AddMoney(int) override { ++clientCredits; }
  void AddExperience(int) override { ++clientCredits; }
  void AddAntiDeathBooster(int) override { ++clientCredits; }
};

// The paths start as Other so that a later FromTasksToBadge can only have been set during the test
// itself.
void ResetRewards() {
  RewardManager::ResetRun();
  PlayerBadgePaths::coinsParticlesPathType = ParticlePathType::Other;
  PlayerBadgePaths::experienceParticlesPathType = ParticlePathType::Other;
}

// Leaves the payment id, boosters and maps at their defaults; a test that needs a second payment
// must set paymentId itself.
PlayerConfig::Reward Reward(int money, int xp) {
  PlayerConfig::Reward reward;
  reward.money = money;
  reward.xp = xp;
  return reward;
}

class RewardWindowTest : public testsupport::EngineTest {
 protected:
  // The order matters: the old player object goes first, the window templates and the manager's
  // setup follow the new store, and the RewardManager component comes last, when the store,
  // tutorial and base level it works beside are there.
  RewardWindowTest() {
    engine::Debug::SetConsoleOutput(false);
    if (PlayerDataController* made = PlayerDataController::Instanse()) engine::Destroy(made->gameObject());
    // Lets the destruction take effect before another player controller is created, so the two do
    // not meet.
    Step();
    engine::GameObject* kept = engine::GameObject::Create("Player");
    engine::DontDestroyOnLoad(kept);
    store = kept->AddComponent<RewardStore>();
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    UIManager::RegisterTemplates();
    RewardManager::Install();
    engine::GameObject::Create("Tutorial")->AddComponent<Tutorial::TutorialManager>();
    engine::GameObject::Create("[BaseLevel]")->AddComponent<BaseLevel>();
    engine::GameObject::Create("Rewards")->AddComponent<RewardManager>();
    // The handler captures this fixture, and the returned handle is the means of removing it
    // again.
    claimed = RewardWindow::onRewardClaimed.Add([this] { ++claims; });
  }
  ~RewardWindowTest() override {
    // The event is static and outlives the fixture; a handler left in it would write to a
    // destroyed claims counter in the next test.
    RewardWindow::onRewardClaimed.Remove(claimed);
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  void Frames(int count) { StepFrames(count, kFrame); }
  // Queues the reward and steps until the manager's window for it is there (at most a look).
  RewardWindow* Await(PlayerConfig::RewardType type, PlayerConfig::Reward reward, bool lootbox, int id) {
    RewardManager::AwardPlayer(type, std::move(reward), lootbox, id);
    // Gives up after ten frames, 1.25 seconds. A window that is already open would satisfy the
    // condition too and be returned in place of the new reward's.
    StepUntil([] { return RewardWindow::instance() != nullptr; }, 10, kFrame);
    // Null when no window came in time, which is why callers assert on the result before using it.
    return RewardWindow::instance();
  }
  // The tap on the box, and the box's opening.
  void OpenTheBox(RewardWindow& window) {
    // A failed ASSERT leaves this helper but not the calling test, which goes on with the box
    // still closed.
    ASSERT_TRUE(ClientWindows::Press(*window.gameObject(), "OPEN"));
    Frames(10);
  }
  // Asks for the whole chain of parents to be active, so a button under a hidden panel counts as
  // not shown; an empty reference does too.
  static bool Shown(const engine::Ref<engine::Button>& button) {
    return button && button->gameObject()->activeInHierarchy();
  }
  // Gives "key text" for the visible lines in the window's own order, so one comparison checks
  // content, order and the absence of extra lines.
  static std::vector<std::string> Texts(const RewardWindow& window) {
    std::vector<std::string> texts;
    for (const auto& [key, line] : window.lines()) {
      if (line && line->gameObject()->activeInHierarchy()) texts.push_back(key + " " + line->Text());
    }
    return texts;
  }

  // Belongs to the kept "Player" object; the fixture just looks into it.
  RewardStore* store = nullptr;
  int claims = 0;
  int claimed = -1;
  testsupport::StateReset<ResetRewards> reset;
};

TEST_F(RewardWindowTest, TwoLevelRewardsAreShownInOrderOneWindowAtATimeAndClaimedFromTheBackend) {
  for (int level : {3, 4}) {
    RewardManager::AwardPlayer(PlayerConfig::RewardType::LevelUp, Reward(100 * level, 0), true, level);
  }
  // Queues a third reward behind levels 3 and 4 that repeats level 3. Its 999 coins differ from
  // the first one's 300, so showing the wrong one would be noticed.
  RewardWindow* window = Await(PlayerConfig::RewardType::LevelUp, Reward(999, 0), true, 3);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->reward()->id, 3);
  // Three were queued and one has been taken out for the window, which leaves level 4 and the
  // repeated level 3.
  EXPECT_EQ(RewardManager::RewardQueue.rewards.size(), 2u) << "one window at a time";
  EXPECT_EQ(store->levelClaims, std::vector<int>{3}) << "claimed from the backend as it is shown";

  // The box first: the lines and the buttons wait for its opening, the hint for two seconds.
  EXPECT_FALSE(Shown(window->claimButton));
  EXPECT_FALSE(window->newLevelItem.obj->activeInHierarchy());
  EXPECT_FALSE(window->openItItem.shown());
  // Seventeen frames are 2.125 seconds, one frame past the two-second mark, so the check does not
  // sit on the boundary.
  Frames(17);
  EXPECT_TRUE(window->openItItem.shown()) << "the hint after two seconds";
  OpenTheBox(*window);
  EXPECT_FALSE(window->openItItem.shown());
  EXPECT_TRUE(Shown(window->claimButton));
  EXPECT_FALSE(Shown(window->showAdButton)) << "no video for a level's reward";
  EXPECT_EQ(window->newLevelItem.label->text, "3");
  EXPECT_FALSE(window->rewardsItem.shown());
  // Level 3 was queued with 100 * 3 coins.
  EXPECT_EQ(window->ShownCount("money"), 300);
  Frames(10);
  EXPECT_EQ(RewardWindow::instance(), window) << "the next waits while this one is open";

  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "CLAIM"));
  Frames(1);
  EXPECT_EQ(claims, 1);
  StepUntil([] { return RewardWindow::instance() != nullptr; }, 10, kFrame);
  RewardWindow* second = RewardWindow::instance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->reward()->id, 4);
  OpenTheBox(*second);
  EXPECT_EQ(second->ShownCount("money"), 400);
  ASSERT_TRUE(ClientWindows::Press(*second->gameObject(), "CLAIM"));
  // As many frames as the earlier waits allowed for a window to appear, so a third one would have
  // had time to open.
  Frames(10);
  EXPECT_EQ(RewardWindow::instance(), nullptr) << "the third, of a level shown already, is dropped";
  EXPECT_TRUE(RewardManager::RewardQueue.rewards.empty());
  // The dropped repeat must not reach the backend either: the list stays at one claim per level.
  EXPECT_EQ(store->levelClaims, (std::vector<int>{3, 4}));
  EXPECT_EQ(store->clientCredits, 0);
  EXPECT_EQ(claims, 2);
}

TEST_F(RewardWindowTest, ATaskRewardWithoutLootBoxIsTakenAtOnceAndTheNextOneStillComes) {
  PlayerConfig::Reward paid = Reward(150, 30);
  // With a payment id set, the empty list of second payments checked below cannot be put down to a
  // missing id.
  paid.paymentId = "pay-1";
  RewardManager::AwardPlayer(PlayerConfig::RewardType::TaskComplete, paid, false, -1);
  Frames(2);
  EXPECT_EQ(claims, 1);
  EXPECT_EQ(RewardWindow::instance(), nullptr) << "no window stays on screen";
  EXPECT_TRUE(ClientWindows::Open().empty());
  EXPECT_EQ(PlayerBadgePaths::coinsParticlesPathType, ParticlePathType::FromTasksToBadge);
  EXPECT_EQ(PlayerBadgePaths::experienceParticlesPathType, ParticlePathType::FromTasksToBadge);
  EXPECT_TRUE(store->secondPayments.empty()) << "paid when the task was claimed, once";
  EXPECT_EQ(store->clientCredits, 0);

  // This one has a loot box, so its window stays open long enough for Await to return it.
  RewardWindow* next = Await(PlayerConfig::RewardType::TaskComplete, Reward(10, 0), true, -1);
  ASSERT_NE(next, nullptr) << "the window that went at once does not hold the queue";
}

enum class Video { Finished, Skipped, Failed };

struct AdvertCase {
  const char* name;
  Video video;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const AdvertCase& c, std::ostream* os) { *os << c.name; }

class RewardAdvertTest : public RewardWindowTest, public ::testing::WithParamInterface<AdvertCase> {
 protected:
  RewardAdvertTest() { Step(); }  // the service is initialised

  ScriptedVideo video;
  // Refers into video, so it must stay declared after it: members are initialised in order of
  // declaration.
  std::shared_ptr<engine::ScriptedAdvertisingService>& service = video.service;
};

TEST_P(RewardAdvertTest, OnlyAFinishedVideoAsksTheBackendToPayTheClaimOnceMore) {
  PlayerConfig::Reward paid = Reward(120, 25);
  paid.paymentId = "pay-7";
  RewardWindow* window = Await(PlayerConfig::RewardType::TaskComplete, paid, true, -1);
  ASSERT_NE(window, nullptr);
  OpenTheBox(*window);
  EXPECT_TRUE(window->rewardsItem.shown());
  EXPECT_FALSE(window->newLevelItem.shown());
  ASSERT_TRUE(Shown(window->showAdButton));
  // The scripted result has to be queued before the press, because the video takes its outcome
  // from this list.
  service->results.push_back(GetParam().video == Video::Finished  ? engine::ShowResult::Finished
                             : GetParam().video == Video::Skipped ? engine::ShowResult::Skipped
                                                                  : engine::ShowResult::Failed);
  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "x2 VIDEO"));
  Frames(2);
  EXPECT_EQ(service->calls.back(), "Show rewardedVideo");
  if (GetParam().video == Video::Finished) {
    // What goes to the backend is the payment id, not the 120 coins or 25 experience, and it goes
    // once.
    EXPECT_EQ(store->secondPayments, std::vector<std::string>{"pay-7"});
    EXPECT_EQ(claims, 1);
    EXPECT_EQ(RewardWindow::instance(), nullptr) << "closed";
    EXPECT_EQ(store->clientCredits, 0);
    return;
  }
  // Nothing changed; the window stays and both buttons still work.
  EXPECT_TRUE(store->secondPayments.empty());
  EXPECT_EQ(claims, 0);
  // An ASSERT, because the lines below use the window pointer, which would dangle if the window
  // had closed.
  ASSERT_EQ(RewardWindow::instance(), window);
  EXPECT_EQ(window->ShownCount("money"), 120);
  EXPECT_EQ(window->ShownCount("xp"), 25);
  // A second result for a second showing: the first attempt must not have used up the button or
  // the payment.
  service->results.push_back(engine::ShowResult::Finished);
  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "x2 VIDEO"));
  Frames(2);
  EXPECT_EQ(store->secondPayments, std::vector<std::string>{"pay-7"}) << "a later video may still pay it";
  EXPECT_EQ(claims, 1);
  EXPECT_EQ(store->clientCredits, 0);
}

// The last argument turns the case names into test name suffixes, so they must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Results, RewardAdvertTest,
                         ::testing::Values(AdvertCase{"Finished", Video::Finished},
                                           AdvertCase{"Skipped", Video::Skipped}, AdvertCase{"Failed", Video::Failed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewardWindowTest, TheClaimCountsOnceAndAVideoAfterItPaysNothing) {
  RewardWindow* window = Await(PlayerConfig::RewardType::TaskComplete, Reward(50, 0), true, -1);
  ASSERT_NE(window, nullptr);
  OpenTheBox(*window);
  // The handlers are called directly, with no frame between them, to reach the moment after the
  // claim when the window object still exists.
  window->ClaimClick();
  window->ClaimClick();
  window->ShowAdClick();
  Frames(2);
  EXPECT_EQ(claims, 1);
  EXPECT_TRUE(store->secondPayments.empty());
}

TEST_F(RewardWindowTest, AnEmptyRewardShowsOnlyItsCaption) {
  struct Case {
    const char* name;
    PlayerConfig::RewardType type;
    int id;
  };
  // Both cases expect no lines; they differ in the caption, the level's item for level 5 and the
  // rewards item for the task, which has no id and passes -1.
  for (const Case& c : {Case{"a level", PlayerConfig::RewardType::LevelUp, 5},
                        Case{"a task", PlayerConfig::RewardType::TaskComplete, -1}}) {
    RewardWindow* window = Await(c.type, Reward(0, 0), true, c.id);
    ASSERT_NE(window, nullptr) << c.name;
    OpenTheBox(*window);
    EXPECT_TRUE(window->lines().empty()) << c.name;
    EXPECT_EQ(window->newLevelItem.shown(), c.type == PlayerConfig::RewardType::LevelUp) << c.name;
    EXPECT_EQ(window->rewardsItem.shown(), c.type == PlayerConfig::RewardType::TaskComplete) << c.name;
    EXPECT_FALSE(Shown(window->showAdButton)) << c.name << ": no payment the video could repeat";
    ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "CLAIM")) << c.name;
    // Lets the claimed window go, otherwise the next Await would return it instead of the second
    // case's.
    Frames(2);
  }
}

TEST_F(RewardWindowTest, TheLinesReadTheBoostersAndTheMapsWithTheirModesInOrder) {
  Localization::Instanse()->Rewrite("Test.City|City\nTest.Clearing|Clear\nTest.Boss|Boss\n");
  // A local object handed over by address below, so it has to live as long as the windows that
  // read names from it.
  LocalizationHelperAsset names;
  names.scenesList = {{"LVL_CITY", "Test.City"}};
  names.gameModesList = {{"Clearing", "Test.Clearing", "Test.Clearing"}, {"Boss", "Test.Boss", "Test.Boss"}};
  engine::GameObject::Create("Maps")->AddComponent<MapsConfig>()->LocalizationHelper = &names;
  // SceneSprites gets the bare pointer, and this shared pointer keeps the sprite alive for the
  // test.
  auto city = std::make_shared<engine::Sprite>("LVL_CITY", "shots", engine::Rect{});
  engine::GameObject::Create("Sprites")->AddComponent<SceneSprites>()->_sprites = {city.get()};

  PlayerConfig::Reward reward = Reward(200, 0);
  // Three entries give one line: the count of 2 is shown, the count of 0 is left out, and the
  // unknown key is logged as an error without stopping the lines after it.
  reward.boosters = {{"booster_antideath", 2}, {"booster_antideath", 0}, {"booster_unknown", 1}};
  // Boss comes before Clearing here but after it in gameModesList, so the expected "Boss, Clear"
  // shows that the reward's order is kept.
  reward.maps = {{"LVL_CITY", {"Boss", "Clearing"}}};
  RewardWindow* window = Await(PlayerConfig::RewardType::LevelUp, reward, true, 6);
  ASSERT_NE(window, nullptr);
  OpenTheBox(*window);
  EXPECT_EQ(Texts(*window), (std::vector<std::string>{"money +200<color=#FDD13C>\xC2\xA3</color>",
                                                      "booster_antideath +2", "map City: Boss, Clear"}));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no line template for the reward booster_unknown"));
  auto* map = dynamic_cast<MapModeRewardItem*>(window->lines().back().second.get());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->mapIcon->sprite(), city.get());
  std::vector<std::string> modes;
  // The inactive icons are skipped because the hidden template may be among them.
  for (const auto& icon : map->modeIcons()) {
    if (icon->gameObject()->activeInHierarchy()) modes.push_back(icon->spriteName());
  }
  EXPECT_EQ(modes, (std::vector<std::string>{"Boss", "Clearing"}));
  EXPECT_FALSE(map->modeIcon->gameObject()->activeSelf()) << "the template stays hidden";
  auto* money = dynamic_cast<SimpleRewardItem*>(window->lines().front().second.get());
  ASSERT_NE(money, nullptr);
  EXPECT_EQ(money->imageIcon->spriteName(), "icon-money@3x");
  EXPECT_EQ(store->clientCredits, 0) << "the backend pays the level's boosters itself";
}

TEST_F(RewardWindowTest, TheLayoutsClaimButtonClaimsItsLevel) {
  engine::GameObject* holder = engine::GameObject::Create("Claim");
  auto* claim = holder->AddComponent<ClaimRewardButton>();
  claim->button = holder->AddComponent<engine::Button>();
  claim->level = 7;
  // The button and level are assigned after AddComponent, so a frame has to pass for the component
  // to start with them before the click.
  Step();
  claim->button->onClick.Invoke();
  EXPECT_EQ(store->levelClaims, std::vector<int>{7});
}

}  // namespace
