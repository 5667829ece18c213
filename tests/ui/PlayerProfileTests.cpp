// The player profile opened through the window manager: its level-reward cards, the leaderboard
// rows for a player among the first ten and beyond them, the own place line, the status time,
// and the leaderboard widget's change of value with its sliding text and arrow.

#include "ui/PlayerProfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/ui/EventSystem.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/AnalyticsFixture.h"
#include "ui/ClientWindows.h"
#include "ui/UIManager.h"

namespace {

using Entry = PlayerDataController::LeaderboardEntry;

// Gives the player a fixed ID. The leaderboard entries that carry "me" are thereby the player's
// own, which decides the highlighted row and the own place line.
class ProfileStore : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return "me"; }
};

// Prepares what the window needs to open: an event system, the templates, known texts, a store and
// an empty level configuration. Tests fill the store and the configuration, call Open and inspect
// the window; some change the store afterwards to check that an open window follows it.
class ProfileTest : public testsupport::AnalyticsTest {
 protected:
  ProfileTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    UIManager::RegisterTemplates();
    ClientWindows::RegisterTemplates();
    // Fixed texts, one "key|text" pair per line, so the expected strings do not depend on the
    // game's own translations. With {x} replaced by 7, the first one becomes "Level 7".
    Localization::Instanse()->Rewrite(
        "PlayerProfile.LevelX|Level {x}\nPlayerProfile.Money|Coins\nStatusView.NoStatus|No status\n");
    store = engine::GameObject::Create("[Player]")->AddComponent<ProfileStore>();
    store->ActualDisplayName.SetValue(std::string("Me"));
    // Starts without levels, so a window opened now shows no reward cards until a test adds some.
    config = engine::GameObject::Create("[Config]")->AddComponent<PlayerConfig>();
  }
  ~ProfileTest() override {
    // Drops the templates registered in the constructor, so that later tests do not find them.
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // Opens the window through the manager and steps a few frames for it to appear. The result can
  // be null, so callers assert on it before use. The task is kept in closed, where a test can
  // check that it completes with the window; a second call would replace it.
  PlayerProfile* Open() {
    closed = UIManager::PlayerProfile();
    StepFrames(4);
    return ClientWindows::Find<PlayerProfile>();
  }

  // Skips entries that hold no card, so size and index count existing cards. The pointers are
  // borrowed from the window and must not be used after it closes.
  static std::vector<PlayerProgressRewardItem*> LiveCards(const PlayerProfile& window) {
    std::vector<PlayerProgressRewardItem*> cards;
    for (const auto& card : window.progressItemsList) {
      if (card) cards.push_back(card.get());
    }
    return cards;
  }

  ProfileStore* store = nullptr;
  PlayerConfig* config = nullptr;
  engine::Task<void> closed;
};

// A player's level, the levels that have rewards in the configuration, and the card headers
// expected from the two.
struct CardCase {
  const char* name;
  int level;
  std::vector<int> configured;
  std::vector<std::string> headers;  // the first is the current level's
};

std::ostream& operator<<(std::ostream& os, const CardCase& c) { return os << c.name; }

class ProfileCards : public ProfileTest, public testing::WithParamInterface<CardCase> {};

// Cards are looked for at the player's level and the two after it, and a level without
// configuration is left out rather than replaced. At level 7 with 7 and 9 configured there are two
// cards; at level 9 with nothing beyond 10 there are two as well.
TEST_P(ProfileCards, ShowThisAndTheNextTwoConfiguredLevels) {
  const CardCase& c = GetParam();
  for (int level : c.configured) config->playerLevels.push_back({.level = level, .rewards = {.money = level * 100}});
  store->ExperienceData.SetValue(RPGController::ExperienceData{c.level, 10, 100});
  PlayerProfile* window = Open();
  ASSERT_NE(window, nullptr);
  const std::vector<PlayerProgressRewardItem*> cards = LiveCards(*window);
  // An assertion and not an expectation, because the loop below uses the card index on headers
  // too.
  ASSERT_EQ(cards.size(), c.headers.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i]->header.label->text, c.headers[i]);
    EXPECT_TRUE(cards[i]->gameObject()->activeSelf());
    // Being first is not enough: the header must also name the player's level. If that level had
    // no configuration, the first card would belong to a later one and should look inactive.
    const bool current = i == 0 && c.headers[i] == "Level " + std::to_string(c.level);
    EXPECT_EQ(cards[i]->header.label->color(), current ? cards[i]->header.activeColor : cards[i]->header.inactiveColor)
        << c.headers[i];
    EXPECT_EQ(cards[i]->rim.image->spriteName(),
              current ? cards[i]->rim.activeSpriteName : cards[i]->rim.inactiveSpriteName);
  }
  // The donor is the template the cards are copied from, so it must stay hidden even when there
  // are no cards.
  EXPECT_FALSE(window->progressRewardDonor->gameObject()->activeSelf());
}

// The first case also configures 6 and 10, levels just outside the window's range, to show that
// neither gets a card.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileCards,
    testing::Values(CardCase{"AllThreeConfigured", 7, {6, 7, 8, 9, 10}, {"Level 7", "Level 8", "Level 9"}},
                    CardCase{"TheLastLevels", 9, {7, 8, 9, 10}, {"Level 9", "Level 10"}},
                    CardCase{"AGapInTheLevels", 7, {7, 9}, {"Level 7", "Level 9"}},
                    CardCase{"NothingConfigured", 3, {}, {}}),
    [](const testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

// Checks the list of lines and then the text objects made from it, since the list could be right
// while the objects are missing or out of order.
TEST_F(ProfileTest, ACardListsTheMapWithItsModesAndTheCoins) {
  PlayerConfig::Reward reward;
  reward.money = 300;
  reward.maps = {{.scene = "LVL_HARBOUR", .gameModes = {"Boss", "Clearing"}}};
  reward.boosters = {{.type = "booster_antideath", .count = 2}};  // not listed
  config->playerLevels.push_back({.level = 4, .rewards = reward});
  store->ExperienceData.SetValue(RPGController::ExperienceData{4, 10, 100});
  PlayerProfile* window = Open();
  ASSERT_NE(window, nullptr);
  const std::vector<PlayerProgressRewardItem*> cards = LiveCards(*window);
  ASSERT_EQ(cards.size(), 1u);
  // Maps come before coins, and a map's modes are joined with commas. The fixture has no text for
  // LVL_HARBOUR, and the card shows the scene name itself, while "Coins" comes from the fixture's
  // texts. The booster adds no line.
  EXPECT_EQ(cards[0]->rewardTextList(),
            (std::vector<std::string>{"LVL_HARBOUR: Boss, Clearing", "Coins: +300<color=#FDD13C>£</color>"}));
  // One line per text under the template's parent, the template hidden.
  engine::Transform* lines = cards[0]->rewardText->transform()->parent();
  std::vector<std::string> shown;
  for (int i = 0; i < lines->childCount(); ++i) {
    engine::GameObject* line = lines->GetChild(i)->gameObject();
    // The template is a child of the same parent, so inactive children are passed over; otherwise
    // its text would be counted as a line.
    if (line->activeSelf()) shown.push_back(line->GetComponent<engine::Text>()->text);
  }
  EXPECT_EQ(shown, cards[0]->rewardTextList());
  EXPECT_FALSE(cards[0]->rewardText->gameObject()->activeSelf());
}

// Builds consecutive entries with positions counted from 0 and ratings that fall as the position
// rises. Entries(40, 5, 42) gives positions 40 to 44, where the third has the ID "me", the name
// "Me" and a rating of 958. An ownPosition outside the range, such as -1, gives a list without the
// player.
std::vector<Entry> Entries(int firstPosition, int count, int ownPosition) {
  std::vector<Entry> entries;
  for (int position = firstPosition; position < firstPosition + count; ++position) {
    const bool own = position == ownPosition;
    entries.push_back({position, own ? "me" : "id" + std::to_string(position),
                       own ? "Me" : "P" + std::to_string(position), 1000 - position});
  }
  return entries;
}

// The two lists in the store and the rows expected from them. Numbers are shown one higher than
// positions, and ownRow counts filler rows too: with five top rows and one filler, the third
// neighbour has index 5 + 1 + 2 = 8.
struct RowsCase {
  const char* name;
  std::vector<Entry> top;
  std::vector<Entry> bottom;
  std::vector<std::string> numbers;  // of every row, fillers as "..."
  int ownRow;                        // -1: none
  std::string ownPlace;
};

std::ostream& operator<<(std::ostream& os, const RowsCase& c) { return os << c.name; }

class ProfileLeaderboard : public ProfileTest, public testing::WithParamInterface<RowsCase> {};

// The rows are the top list, a filler, the bottom list and a last filler, so there are two more
// rows than entries. The player's row is the one with active colours, wherever it falls.
TEST_P(ProfileLeaderboard, ListsTheTopAFillerTheNeighbourhoodAndAFiller) {
  const RowsCase& c = GetParam();
  store->LeaderboardTop.SetValue(c.top);
  store->LeaderboardBottom.SetValue(c.bottom);
  PlayerProfile* window = Open();
  ASSERT_NE(window, nullptr);
  const auto& rows = window->leaderboardRows();
  // Must hold before the rows are indexed below, including the filler at top.size().
  ASSERT_EQ(rows.size(), c.numbers.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->number->text, c.numbers[i]) << "row " << i;
    EXPECT_TRUE(rows[i]->gameObject()->activeSelf());
    const bool own = static_cast<int>(i) == c.ownRow;
    EXPECT_EQ(rows[i]->number->color(), own ? rows[i]->activeColor : rows[i]->inactiveColor) << "row " << i;
    EXPECT_EQ(rows[i]->playerName->color(), own ? rows[i]->activeColor : rows[i]->inactiveColor) << "row " << i;
  }
  // The first filler comes right after the top list, so its index equals the size of that list;
  // with empty lists it is row 0 and the closing filler is row 1.
  EXPECT_EQ(rows[c.top.size()]->playerName->text, ".....");
  EXPECT_EQ(rows.back()->rating->text, "....");
  EXPECT_EQ(window->playerRating->text, c.ownPlace);
  EXPECT_FALSE(window->leaderBoardItemDonor->gameObject()->activeSelf());
  // Expected for two empty lists as well: the data block is shown with just its fillers, not the
  // loading object.
  EXPECT_TRUE(window->ratingDataBlocks[0]->activeSelf());
  EXPECT_FALSE(window->ratingLoadingObjects[0]->activeSelf());
}

// Position 42 appears as "43." in its row and as "43. Me" in the own place line. Without an own
// entry that line is empty.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileLeaderboard,
    testing::Values(RowsCase{"AmongTheFirstTen",
                             Entries(0, 10, 3),
                             {},
                             {"1.", "2.", "3.", "4.", "5.", "6.", "7.", "8.", "9.", "10.", "...", "..."},
                             3,
                             "4. Me"},
                    RowsCase{"BeyondTheTen",
                             Entries(0, 5, -1),
                             Entries(40, 5, 42),
                             {"1.", "2.", "3.", "4.", "5.", "...", "41.", "42.", "43.", "44.", "45.", "..."},
                             8,
                             "43. Me"},
                    RowsCase{"NotLoaded", {}, {}, {"...", "..."}, -1, ""}),
    [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// Names come from players, so markup in them has to appear as typed. Rich text is therefore
// switched off for the name, or the tags would colour it and vanish from view.
TEST_F(ProfileTest, ARowShowsAnEmptyNameAsPlayerAndANameAsPlainText) {
  store->LeaderboardTop.SetValue(std::vector<Entry>{{0, "a", "", 7}, {1, "b", "<color=red>X</color>", 5}});
  PlayerProfile* window = Open();
  ASSERT_NE(window, nullptr);
  const auto& rows = window->leaderboardRows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0]->playerName->text, "Player");
  EXPECT_EQ(rows[0]->rating->text, "7");
  EXPECT_EQ(rows[1]->playerName->text, "<color=red>X</color>");
  EXPECT_FALSE(rows[1]->playerName->supportRichText());
}

TEST_F(ProfileTest, ShowsLevelExperienceAndTheStatusTime) {
  store->ExperienceData.SetValue(RPGController::ExperienceData{3, 0, 0});
  // 26 hours and 3 minutes read as 1d 2h 3m. The extra 30 seconds keep the minute from dropping to
  // 2 while the window opens, because the remainder is cut and not rounded.
  store->GoldStatusExpiration =
      std::chrono::system_clock::now() + std::chrono::hours(26) + std::chrono::minutes(3) + std::chrono::seconds(30);
  PlayerProfile* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->playerLevel->text, "3");
  EXPECT_EQ(window->playerExperience.label->text, "0 / 0");
  EXPECT_FLOAT_EQ(window->playerExperience.image->fillAmount(), PlayerProfile::kMinFill);
  EXPECT_EQ(window->statusObject.label.text->text, "1d 2h 3m");
  EXPECT_EQ(window->statusObject.icon.image->spriteName(), window->statusObject.icon.goldStatusSpriteName);
  store->GoldStatusExpiration = {};
  // The status is assigned without SetValue, so the window needs frames to notice that it has
  // ended.
  StepFrames(70);
  EXPECT_EQ(window->statusObject.label.text->text, "No status");
  EXPECT_EQ(window->statusObject.rim.image->spriteName(), window->statusObject.rim.noStatusSpriteName);
  store->ExperienceData.SetValue(RPGController::ExperienceData{4, 50, 200});
  // No frame is stepped after SetValue: the window takes a new record at once. 50 of 200 fills a
  // quarter of the bar.
  EXPECT_EQ(window->playerExperience.label->text, "50 / 200");
  EXPECT_FLOAT_EQ(window->playerExperience.image->fillAmount(), 0.25f);
}

TEST_F(ProfileTest, TheBackButtonRaisesTheNameEventAndCloses) {
  PlayerProfile* window = Open();
  ASSERT_NE(window, nullptr);
  int raised = 0;
  // The event is static and the listener refers to a local variable, so it is removed before the
  // test returns; a later raise would otherwise write to a dead variable.
  const int listener = PlayerProfile::onUpdateName.Add([&raised] { ++raised; });
  window->backButton->onClick.Invoke();
  StepFrames(3);
  PlayerProfile::onUpdateName.Remove(listener);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(ClientWindows::Find<PlayerProfile>(), nullptr);
  // The task returned by the manager completes when the window closes, which is what code awaiting
  // the window depends on.
  EXPECT_TRUE(closed.IsCompleted());
}

// Walks through an edit the way the input field sees it: activate, type, deactivate. The typed
// letters go after the existing text, so "Me" and "ry" make "Mery".
TEST_F(ProfileTest, AnEditedNameGoesToTheStoreAndIsMarkedAsEdited) {
  PlayerProfile* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->inputPlaceHolder->text, "Me");
  EXPECT_EQ(window->playerNameInput->text(), "Me");
  EXPECT_TRUE(window->mainDataBlocks[0]->activeSelf());
  EXPECT_FALSE(window->mainLoadingObjects[0]->activeSelf());
  window->playerNameInput->ActivateInputField();
  window->playerNameInput->Type("ry");
  window->playerNameInput->DeactivateInputField();
  // Checked without stepping a frame, so leaving the field must itself pass the name to the store,
  // update the placeholder and set the edited mark.
  EXPECT_EQ(store->ActualDisplayName.Value(), std::optional<std::string>("Mery"));
  EXPECT_EQ(window->inputPlaceHolder->text, "Mery");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayerNameEdited", 0), 1);
}

// The current time is an argument, so the results do not depend on the clock. 24 * 60 + 2 * 60 + 3
// minutes give 1d 2h 3m, 59 seconds contain no full minute, and a time in the past gives zeros
// instead of negative numbers.
TEST(RemainingStatusTime, ShowsDaysHoursAndMinutes) {
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(RemainingStatusTime(now + std::chrono::minutes(24 * 60 + 2 * 60 + 3), now), "1d 2h 3m");
  EXPECT_EQ(RemainingStatusTime(now + std::chrono::seconds(59), now), "0d 0h 0m");
  EXPECT_EQ(RemainingStatusTime(now - std::chrono::hours(1), now), "0d 0h 0m");
}

// ---------------------------------------------------------------- the leaderboard widget

struct NumberCase {
  int value;
  const char* shown;
};

class LeaderboardNumber : public testing::TestWithParam<NumberCase> {};

// Pins the limits of the short forms. Thousands are shortened from 10000 on, whereas millions and
// billions begin just above their round number: 1000000 is still "1000k" and 1000001 is "1M".
// Negative numbers stay as they are.
TEST_P(LeaderboardNumber, ShortensLargeValues) {
  EXPECT_EQ(LeaderboardRating::StringPlaceNumber(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Leaderboard, LeaderboardNumber,
                         testing::Values(NumberCase{9999, "9999"}, NumberCase{10000, "10k"},
                                         NumberCase{1000000, "1000k"}, NumberCase{1000001, "1M"},
                                         NumberCase{1000000000, "1000M"}, NumberCase{1000000001, "1B"},
                                         NumberCase{2000000000, "2B"}, NumberCase{-5, "-5"}),
                         [](const testing::TestParamInfo<NumberCase>& info) {
                           // The cases have no names, and a value such as -5 could not be part of
                           // a test name, so the index is used.
                           return "Value" + std::to_string(info.index);
                         });

// The widget is built directly on a canvas, so no templates or event system are needed. Tests set
// the store and the stored place before Make, because the widget compares the two when it starts.
class LeaderboardWidgetTest : public testsupport::AnalyticsTest {
 protected:
  LeaderboardWidgetTest() {
    engine::Debug::SetConsoleOutput(false);
    store = engine::GameObject::Create("[Player]")->AddComponent<ProfileStore>();
  }
  ~LeaderboardWidgetTest() override { engine::Debug::SetConsoleOutput(true); }

  LeaderboardRating* Make(bool tutorialDone) {
    // The tutorial state is filled before Build, so the widget finds it complete from its first
    // frame.
    if (tutorialDone) store->TutorialMainState.MutableValue().Add("TutorialCompleted");
    LeaderboardRating* widget = LeaderboardRating::Build(*engine::GameObject::Create("Canvas"));
    Step(0.05f);
    return widget;
  }
  void Advance(float seconds) {
    // Stops half a frame early to absorb rounding in t, so 0.7 seconds are 14 steps of 0.05.
    for (float t = 0.f; t + 0.025f < seconds; t += 0.05f) Step(0.05f);
  }

  ProfileStore* store = nullptr;
};

TEST_F(LeaderboardWidgetTest, StaysHiddenUntilTheTutorialIsCompleted) {
  store->LeaderboardRating.SetValue(30);
  LeaderboardRating* widget = Make(false);
  EXPECT_FALSE(widget->_background->activeSelf());
  EXPECT_FALSE(widget->_ratingText->gameObject()->activeSelf());
  // A hidden widget must not store the place either, or the first value shown later would be
  // compared with one the player has not seen.
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(LeaderboardRating::kPrefsPlace));
}

TEST_F(LeaderboardWidgetTest, StaysHiddenUntilAValueOtherThanZeroArrives) {
  LeaderboardRating* widget = Make(true);
  EXPECT_FALSE(widget->_background->activeSelf());
  // The value arrives after the first frame and the widget appears without another one. No place
  // was stored before, so there is nothing to slide and no arrow.
  store->LeaderboardRating.SetValue(25);
  EXPECT_TRUE(widget->_background->activeSelf());
  EXPECT_TRUE(widget->_ratingText->gameObject()->activeSelf());
  EXPECT_EQ(widget->_ratingText->text, "25");
  EXPECT_FALSE(widget->_upArrow->gameObject()->activeSelf());
  EXPECT_EQ(engine::PlayerPrefs::GetInt(LeaderboardRating::kPrefsPlace, 0), 25);
}

// A place stored earlier and the one that replaces it. A smaller number is a better place, so 50
// to 40 uses the up arrow.
struct ChangeCase {
  const char* name;
  int stored;
  int value;
  bool up;  // a lower value climbs
};

std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }

class LeaderboardChange : public LeaderboardWidgetTest, public testing::WithParamInterface<ChangeCase> {};

// Starts with the stored place equal to the store's value, so the change made after Make is the
// one that animates. It follows the old value sliding out, the new one fading in and the arrow
// between them.
TEST_P(LeaderboardChange, SlidesTheOldValueAwayAndFadesTheNewOneIn) {
  const ChangeCase& c = GetParam();
  engine::PlayerPrefs::SetInt(LeaderboardRating::kPrefsPlace, c.stored);
  store->LeaderboardRating.SetValue(c.stored);
  LeaderboardRating* widget = Make(true);
  store->LeaderboardRating.SetValue(c.value);
  engine::Image* arrow = c.up ? widget->_upArrow.get() : widget->_downArrow.get();
  engine::Image* other = c.up ? widget->_downArrow.get() : widget->_upArrow.get();
  // Start positions are read before time moves, because the animation changes them.
  const engine::Vector3 textStart = widget->_moveRatingText->transform()->position();
  const engine::Vector3 textEnd = c.up ? widget->upTextPos() : widget->downTextPos();
  // The arrow in use ends where the opposite arrow rests, so the position of the hidden one serves
  // as the target.
  const engine::Vector3 arrowEnd = other->transform()->position();
  EXPECT_EQ(widget->_moveRatingText->text, LeaderboardRating::StringPlaceNumber(c.stored));
  EXPECT_EQ(widget->_ratingText->text, LeaderboardRating::StringPlaceNumber(c.value));
  // Texts and stored place change as soon as the value arrives, before a frame passes; just the
  // fade and the movement take time.
  EXPECT_EQ(engine::PlayerPrefs::GetInt(LeaderboardRating::kPrefsPlace, 0), c.value);
  Advance(0.5f);
  EXPECT_TRUE(widget->_moveRatingText->gameObject()->activeSelf());
  EXPECT_TRUE(arrow->gameObject()->activeSelf());
  // Halfway through, both texts are partly visible. The bounds are wide because the test checks
  // that the fades are under way, not their exact curve.
  const float fadingOut = widget->_moveRatingText->color().a;
  EXPECT_GT(fadingOut, 0.2f);
  EXPECT_LT(fadingOut, 0.8f);
  EXPECT_GT(widget->_ratingText->color().a, 0.1f);
  EXPECT_LT(widget->_ratingText->color().a, 0.8f);
  const engine::Vector3 middle = widget->_moveRatingText->transform()->position();
  EXPECT_LT(std::abs(middle.y - textStart.y), std::abs(textEnd.y - textStart.y));
  // Now 1.2 seconds after the change, when the slide is over and the moving text and the arrows
  // are hidden again.
  Advance(0.7f);
  EXPECT_FALSE(widget->_moveRatingText->gameObject()->activeSelf());
  EXPECT_FALSE(arrow->gameObject()->activeSelf());
  EXPECT_FALSE(other->gameObject()->activeSelf());
  // The hidden arrow keeps its last position. A fifth of the distance plus one unit is allowed,
  // since movement in steps need not end exactly on the target.
  EXPECT_NEAR(arrow->transform()->position().y, arrowEnd.y, std::abs(arrowEnd.y - textStart.y) * 0.2f + 1.f);
  Advance(1.f);
  EXPECT_TRUE(widget->_ratingText->gameObject()->activeSelf());
  EXPECT_GT(widget->_ratingText->color().a, 0.8f);
}

INSTANTIATE_TEST_SUITE_P(Leaderboard, LeaderboardChange,
                         testing::Values(ChangeCase{"LowerClimbs", 50, 40, true},
                                         ChangeCase{"HigherFalls", 40, 50, false},
                                         ChangeCase{"LargeValues", 20000, 9000, true}),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Here the difference exists before the widget does. The texts slide as for a live change, but no
// arrow shows, although 50 to 40 would otherwise use the up arrow.
TEST_F(LeaderboardWidgetTest, AChangeFoundAtStartSlidesTheTextButHidesTheArrows) {
  engine::PlayerPrefs::SetInt(LeaderboardRating::kPrefsPlace, 50);
  store->LeaderboardRating.SetValue(40);
  LeaderboardRating* widget = Make(true);
  EXPECT_EQ(widget->_moveRatingText->text, "50");
  EXPECT_EQ(widget->_ratingText->text, "40");
  Advance(0.5f);
  EXPECT_TRUE(widget->_moveRatingText->gameObject()->activeSelf());
  EXPECT_FALSE(widget->_upArrow->gameObject()->activeSelf());
  EXPECT_FALSE(widget->_downArrow->gameObject()->activeSelf());
  Advance(1.5f);
  EXPECT_FALSE(widget->_moveRatingText->gameObject()->activeSelf());
  EXPECT_TRUE(widget->_ratingText->gameObject()->activeSelf());
}

// A display name and the text expected for it, where "before" means the label was left alone.
struct NameCase {
  const char* name;
  std::string displayName;
  std::string shown;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }

class LeaderboardName : public LeaderboardWidgetTest, public testing::WithParamInterface<NameCase> {};

TEST_P(LeaderboardName, CutsLongNames) {
  LeaderboardRating* widget = Make(true);
  // A known text makes the empty name testable: if it cleared the label or wrote a default,
  // "before" would be gone.
  widget->_nicknameText->text = "before";
  widget->ShowDisplayName(GetParam().displayName);
  EXPECT_EQ(widget->_nicknameText->text, GetParam().shown);
}

// Ten characters fit. An eleventh cuts the name to its first nine and adds three dots, so
// "abcdefghijk" becomes "abcdefghi...".
INSTANTIATE_TEST_SUITE_P(Leaderboard, LeaderboardName,
                         testing::Values(NameCase{"Ten", "abcdefghij", "abcdefghij"},
                                         NameCase{"Eleven", "abcdefghijk", "abcdefghi..."},
                                         NameCase{"Empty", "", "before"}),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// The buttons change the store, and the label follows through the store's value without a frame in
// between. 5000 + 1000 - 1 gives 5999, taking 1000 away gives 4999, and adding a million gives
// 1004999, shown as "1M".
TEST_F(LeaderboardWidgetTest, TheDeveloperButtonsChangeTheStoresValue) {
  store->LeaderboardRating.SetValue(5000);
  LeaderboardRating* widget = Make(true);
  widget->AddRating1000();
  widget->RemoveRating();
  EXPECT_EQ(store->LeaderboardRating.Value(), 5999);
  EXPECT_EQ(widget->_ratingText->text, "5999");
  widget->RemoveRating1000();
  EXPECT_EQ(widget->_ratingText->text, "4999");
  widget->AddRating1000000();
  EXPECT_EQ(store->LeaderboardRating.Value(), 1004999);
  EXPECT_EQ(widget->_ratingText->text, "1M");
}

}  // namespace
