// The home-base badge on the manual clock: the experience bar's level-up, level-down and
// same-level sequences from the stored previous values, the coin count with and without its
// flight, a restart during a flight, the wait for the player's controls, the least bar fill and
// the first rating value of the run.

#include "ui/PlayerBadgeView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/ui/EventSystem.h"
#include "player/PlayerInputController.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/AnalyticsFixture.h"
#include "ui/ClientWindows.h"
#include "ui/PlayerProfile.h"
#include "ui/UIManager.h"

namespace {

// Length in seconds of one simulated frame. Advance moves time in whole steps of it, so the times
// in these tests are multiples of 0.05.
constexpr float kFrame = 0.05f;

// One state of the experience bar, used both as a test's input and as what Shown reads back. The
// defaults match a badge with nothing stored: level 1 and "0 / 0".
struct Bar {
  int xp = 0;
  int max = 0;
  int level = 1;
};

// Gives each test a fresh store and no badge, because the badge compares the values stored by the
// Save calls with those in the store, and a test has to choose both before Build. Most tests go
// through Settle, change the store, move the clock with Advance and then read the badge's texts.
class PlayerBadgeViewTest : public testsupport::AnalyticsTest {
 protected:
  PlayerBadgeViewTest() {
    engine::Debug::SetConsoleOutput(false);
    // The path types and the rating count are static, so they outlive the objects of a test. They
    // are reset here and again in the destructor, which keeps both this test and later ones
    // independent of run order.
    ResetStatics();
    store = engine::GameObject::Create("[Player]")->AddComponent<EmptyPlayerDataConroller>();
  }
  ~PlayerBadgeViewTest() override {
    ResetStatics();
    engine::Debug::SetConsoleOutput(true);
  }
  // Other is the path without a flight, so a test that wants one has to choose its path
  // explicitly.
  static void ResetStatics() {
    PlayerBadgeView::ResetRatingLoadCount();
    PlayerBadgePaths::coinsParticlesPathType = ParticlePathType::Other;
    PlayerBadgePaths::experienceParticlesPathType = ParticlePathType::Other;
  }

  // A badge that has shown `shown` and `coins` (stored and in the store) and is done animating.
  void Settle(Bar shown, int coins = 0) {
    // The previous values are written before Build and equal the store's, so the new badge finds
    // no difference to animate. Saving them after Build could let it start a sequence from older
    // values.
    PlayerBadgeView::SavePlayerXP(shown.xp);
    PlayerBadgeView::SaveLevelMaxXP(shown.max);
    PlayerBadgeView::SavePlayerLevel(shown.level);
    PlayerBadgeView::SavePlayerCoins(coins);
    store->ExperienceData.SetValue(RPGController::ExperienceData{shown.level, shown.xp, shown.max});
    store->StandardCoins.SetValue(coins);
    badge = PlayerBadgeView::Build(*engine::GameObject::Create("HUD"));
    // Longer than the two seconds a coin change waits before counting, so the routines started by
    // Build are over before a test makes its own change.
    Advance(3.f);
  }
  void Advance(float seconds) {
    // Comparing from the middle of a frame absorbs the rounding error that builds up in t. For 0.5
    // seconds the last step starts near 0.45 (0.475 < 0.5) and the next is refused (0.525), giving
    // ten steps. Zero or a negative time makes no step.
    for (float t = 0.f; t + kFrame / 2.f < seconds; t += kFrame) Step(kFrame);
  }

  // The shown points and maximum, read back from the label.
  Bar Shown() const {
    Bar bar;
    // A label that does not match the pattern leaves xp and max at Bar's zeros, while std::stoi
    // below throws if the level text does not begin with a number.
    std::sscanf(badge->playerExperience.label->text.c_str(), "%d / %d", &bar.xp, &bar.max);
    bar.level = std::stoi(badge->playerLevel->text);
    return bar;
  }

  EmptyPlayerDataConroller* store = nullptr;
  PlayerBadgeView* badge = nullptr;
};

// What the bar shows at a time after the new record arrived: the level, the maximum and the
// points within a range (the counts ease, so their middles are ranges).
struct Sample {
  float at = 0.f;
  int level = 0;
  int max = 0;
  int xpLow = 0;
  int xpHigh = 0;
};

// A change from one settled bar to another, with the flight path in force when it arrives. Samples
// must be in rising order of time, because the clock cannot go back.
struct SequenceCase {
  const char* name;
  Bar before;
  Bar after;
  ParticlePathType path;
  std::vector<Sample> samples;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the output
// would be the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SequenceCase& c) { return os << c.name; }

class BadgeExperienceSequence : public PlayerBadgeViewTest, public testing::WithParamInterface<SequenceCase> {};

// Settles the badge on the old record, lets the store publish the new one and samples the bar
// along the way. Ranges for the moving parts leave out both ends of the count, so a count that has
// not begun, or has already finished, fails the sample.
TEST_P(BadgeExperienceSequence, RunsFromTheStoredValuesToTheStoresRecord) {
  const SequenceCase& c = GetParam();
  Settle(c.before);
  // Set after Settle, whose own routines could replace the path, and before SetValue, which starts
  // the sequence that uses it.
  PlayerBadgePaths::experienceParticlesPathType = c.path;
  store->ExperienceData.SetValue(RPGController::ExperienceData{c.after.level, c.after.xp, c.after.max});
  float now = 0.f;
  for (const Sample& s : c.samples) {
    // Sample times are absolute, so just the difference is stepped: from 0.5 to 1.5 this adds one
    // second.
    Advance(s.at - now);
    now = s.at;
    const Bar shown = Shown();
    EXPECT_EQ(shown.level, s.level) << "at " << s.at;
    EXPECT_EQ(shown.max, s.max) << "at " << s.at;
    EXPECT_GE(shown.xp, s.xpLow) << "at " << s.at;
    EXPECT_LE(shown.xp, s.xpHigh) << "at " << s.at;
  }
  // The record is stored for the next badge, and the next flight starts from the play button.
  EXPECT_EQ(PlayerBadgeView::GetOldPlayerXP(), c.after.xp);
  EXPECT_EQ(PlayerBadgeView::GetOldLevelMaxXP(), c.after.max);
  EXPECT_EQ(PlayerBadgeView::GetOldPlayerLevel(), c.after.level);
  // Holds for the cases that began with another path too, so a path chosen for one change does not
  // carry over to the next.
  EXPECT_EQ(PlayerBadgePaths::experienceParticlesPathType, ParticlePathType::FromPlayToBadge);
}

// A level change takes one second to reach the end of the old bar and about one more on the new
// bar. Without a flight, 50 of 100 at level 3 is between 51 and 99 after 0.5 seconds, between 1
// and 29 of 200 at level 4 after 1.5, and at 30 after 2.5; a flight moves this one second later.
// Within a level the count lasts longer than a second: the loss from 60 to 20 is still under way
// at 1.0. The last argument turns names into test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Badge, BadgeExperienceSequence,
    testing::Values(
        // The flight takes the first second; the bar fills to the old maximum, then from empty.
        SequenceCase{"LevelUpAfterAFlight",
                     {50, 100, 3},
                     {30, 200, 4},
                     ParticlePathType::FromTasksToBadge,
                     {{0.5f, 3, 100, 50, 50}, {1.5f, 3, 100, 51, 99}, {2.5f, 4, 200, 1, 29}, {3.5f, 4, 200, 30, 30}}},
        SequenceCase{"LevelUpWithoutAFlight",
                     {50, 100, 3},
                     {30, 200, 4},
                     ParticlePathType::Other,
                     {{0.5f, 3, 100, 51, 99}, {1.5f, 4, 200, 1, 29}, {2.5f, 4, 200, 30, 30}}},
        SequenceCase{"SeveralLevelsUpAsOneStep",
                     {10, 100, 2},
                     {40, 400, 6},
                     ParticlePathType::Other,
                     {{0.5f, 2, 100, 11, 99}, {1.5f, 6, 400, 1, 39}, {2.5f, 6, 400, 40, 40}}},
        // A loss never flies: the bar empties under the old maximum, then falls from full.
        SequenceCase{"LevelDown",
                     {30, 200, 4},
                     {80, 100, 3},
                     ParticlePathType::FromPlayToBadge,
                     {{0.5f, 4, 200, 1, 29}, {1.5f, 3, 100, 81, 99}, {2.5f, 3, 100, 80, 80}}},
        SequenceCase{"SameLevelGain",
                     {20, 100, 5},
                     {60, 100, 5},
                     ParticlePathType::FromPlayToBadge,
                     {{0.5f, 5, 100, 20, 20}, {2.0f, 5, 100, 21, 59}, {3.5f, 5, 100, 60, 60}}},
        SequenceCase{"SameLevelLoss",
                     {60, 100, 5},
                     {20, 100, 5},
                     ParticlePathType::FromPlayToBadge,
                     {{1.0f, 5, 100, 21, 59}, {2.5f, 5, 100, 20, 20}}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// Does not use Settle, which would store the previous values this test needs to be missing.
TEST_F(PlayerBadgeViewTest, FirstStartCountsFromLevelOneAndTheBarShowsItsLeastFill) {
  store->ExperienceData.SetValue(RPGController::ExperienceData{2, 40, 200});
  badge = PlayerBadgeView::Build(*engine::GameObject::Create("HUD"));
  Advance(0.3f);
  EXPECT_EQ(badge->playerLevel->text, "1");
  // Both numbers come from the missing record, not from the store, which already holds 40 of 200
  // at level 2.
  EXPECT_EQ(badge->playerExperience.label->text, "0 / 0");
  // A maximum of 0 has no share to compute, so the bar falls back to its least fill.
  EXPECT_FLOAT_EQ(badge->playerExperience.image->fillAmount(), PlayerBadgeView::kMinFill);
  Advance(4.f);
  EXPECT_EQ(badge->playerExperience.label->text, "40 / 200");
  EXPECT_EQ(badge->playerLevel->text, "2");
}

struct FillCase {
  const char* name;
  int xp;
  int max;
  float fill;
};

std::ostream& operator<<(std::ostream& os, const FillCase& c) { return os << c.name; }

// Reuses the fixture to get a settled badge, then calls ShowXP directly, so no time has to pass.
class BadgeBarFill : public PlayerBadgeViewTest, public testing::WithParamInterface<FillCase> {};

TEST_P(BadgeBarFill, IsTheShareClampedToTheLeastFill) {
  const FillCase& c = GetParam();
  Settle({0, 100, 1});
  badge->ShowXP(c.xp, c.max);
  EXPECT_FLOAT_EQ(badge->playerExperience.image->fillAmount(), c.fill);
}

// 50 of 100 gives 0.5, and 150 of 100 would be 1.5 but stops at 1. An empty bar still shows 0.03,
// and so does a maximum of zero or below, where the division would be undefined or negative.
INSTANTIATE_TEST_SUITE_P(Badge, BadgeBarFill,
                         testing::Values(FillCase{"Half", 50, 100, 0.5f}, FillCase{"Empty", 0, 100, 0.03f},
                                         FillCase{"Over", 150, 100, 1.f}, FillCase{"NoMaximum", 0, 0, 0.03f},
                                         FillCase{"PointsWithoutMaximum", 10, 0, 0.03f},
                                         FillCase{"NegativeMaximum", 10, -5, 0.03f}),
                         [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

struct CoinCase {
  const char* name;
  int before;
  int after;
  ParticlePathType path;
  // Two seconds of waiting, plus one for the flight when the balance grows and a path is set: 3
  // for 100 to 500 with FromPlayToBadge, 2 for the same gain with Other or for a loss.
  float countStarts;  // seconds after the value arrived
};

std::ostream& operator<<(std::ostream& os, const CoinCase& c) { return os << c.name; }

class BadgeCoins : public PlayerBadgeViewTest, public testing::WithParamInterface<CoinCase> {};

// Looks at the text shortly before the count should start, shortly after it, and once it is over.
// With a start at 3 seconds these moments are 2.8, 3.3 and 5.3.
TEST_P(BadgeCoins, ShowTheStoredBalanceThenCount) {
  const CoinCase& c = GetParam();
  Settle({0, 100, 1}, c.before);
  PlayerBadgePaths::coinsParticlesPathType = c.path;
  store->StandardCoins.SetValue(c.after);
  Advance(c.countStarts - 0.2f);
  EXPECT_EQ(badge->playerCoins->text, std::to_string(c.before));
  // Stored once the count starts, not when it ends.
  Advance(0.5f);
  EXPECT_EQ(PlayerBadgeView::GetOldPlayerCoins(), c.after);
  // An unchanged balance has no values in between, so the text rightly equals both ends and these
  // two checks would fail.
  if (c.before != c.after) {
    EXPECT_NE(badge->playerCoins->text, std::to_string(c.before));
    EXPECT_NE(badge->playerCoins->text, std::to_string(c.after));
  }
  Advance(2.f);
  EXPECT_EQ(badge->playerCoins->text, std::to_string(c.after));
  EXPECT_EQ(PlayerBadgePaths::coinsParticlesPathType, ParticlePathType::FromPlayToBadge);
}

INSTANTIATE_TEST_SUITE_P(Badge, BadgeCoins,
                         testing::Values(CoinCase{"GainFliesForASecond", 100, 500, ParticlePathType::FromPlayToBadge,
                                                  3.f},
                                         CoinCase{"GainWithoutAPath", 100, 500, ParticlePathType::Other, 2.f},
                                         CoinCase{"LossNeverFlies", 500, 100, ParticlePathType::FromTasksToBadge, 2.f},
                                         CoinCase{"Unchanged", 300, 300, ParticlePathType::FromPlayToBadge, 2.f}),
                         [](const testing::TestParamInfo<CoinCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerBadgeViewTest, ANewBalanceDuringAFlightStartsAgainFromTheStoredBalance) {
  Settle({0, 100, 1}, 100);
  PlayerBadgePaths::coinsParticlesPathType = ParticlePathType::FromPlayToBadge;
  store->StandardCoins.SetValue(500);
  // The wait ends at 2 seconds and the flight at 3, so the count has not started and the stored
  // balance is still 100.
  Advance(2.5f);  // in the flight
  EXPECT_EQ(PlayerBadgeView::GetOldPlayerCoins(), 100);
  store->StandardCoins.SetValue(700);
  // The first routine would have begun counting half a second ago, so a text of 100 shows that it
  // was stopped and that the wait began anew.
  Advance(1.f);
  EXPECT_EQ(badge->playerCoins->text, "100");
  Advance(5.f);
  EXPECT_EQ(badge->playerCoins->text, "700");
  EXPECT_EQ(PlayerBadgeView::GetOldPlayerCoins(), 700);
}

TEST_F(PlayerBadgeViewTest, ANewBalanceDuringACountEndsTheOldCount) {
  Settle({0, 100, 1}, 100);
  PlayerBadgePaths::coinsParticlesPathType = ParticlePathType::Other;
  store->StandardCoins.SetValue(1000);
  // Without a flight the count began at 2 seconds, and 1000 was stored at that moment although the
  // text has not reached it.
  Advance(2.5f);  // counting towards 1000
  store->StandardCoins.SetValue(200);
  // The new routine shows the stored 1000 and waits; the old count must not write over it.
  Advance(1.5f);
  EXPECT_EQ(badge->playerCoins->text, "1000");
  Advance(3.f);
  EXPECT_EQ(badge->playerCoins->text, "200");
}

TEST_F(PlayerBadgeViewTest, NothingAnimatesWhileAWindowHoldsTheControls) {
  auto* input = engine::GameObject::Create("Input")->AddComponent<PlayerInputController>();
  engine::GameObject* window = engine::GameObject::Create("Window");
  Settle({20, 100, 1}, 100);
  // Done after Settle, so the badge is at rest before the window takes the controls. The same
  // window object has to be passed to EnableControl to give them back.
  input->DisableControl(window);
  store->StandardCoins.SetValue(400);
  store->ExperienceData.SetValue(RPGController::ExperienceData{2, 10, 200});
  // Longer than either animation needs when the controls are free, so unchanged texts mean the
  // routines are waiting rather than slow.
  Advance(6.f);
  EXPECT_EQ(badge->playerCoins->text, "100");
  EXPECT_EQ(badge->playerExperience.label->text, "20 / 100");
  EXPECT_EQ(PlayerBadgeView::GetOldPlayerCoins(), 100);
  input->EnableControl(window);
  Advance(6.f);
  EXPECT_EQ(badge->playerCoins->text, "400");
  EXPECT_EQ(badge->playerExperience.label->text, "10 / 200");
  EXPECT_EQ(badge->playerLevel->text, "2");
}

// Relies on the fixture having reset the static rating count; otherwise a badge of an earlier test
// would have used up the first value.
TEST_F(PlayerBadgeViewTest, TheFirstRatingOfTheRunShowsTheLoadingObjectAndLaterOnesTheNumber) {
  store->LeaderboardRating.SetValue(12);
  Settle({0, 100, 1});
  EXPECT_TRUE(badge->playerRatingLoadingObject->activeSelf());
  EXPECT_FALSE(badge->playerRating->gameObject()->activeSelf());
  store->LeaderboardRating.SetValue(40);
  EXPECT_FALSE(badge->playerRatingLoadingObject->activeSelf());
  EXPECT_TRUE(badge->playerRating->gameObject()->activeSelf());
  EXPECT_EQ(badge->playerRating->text, "40");
  // A badge of a later scene shows its first value at once.
  PlayerBadgeView* later = PlayerBadgeView::Build(*engine::GameObject::Create("LaterHUD"));
  // Two frames instead of a Settle, since the later badge has to show the number without a loading
  // phase. It gets the 40 already in the store, with no new SetValue.
  Step(kFrame);
  Step(kFrame);
  EXPECT_TRUE(later->playerRating->gameObject()->activeSelf());
  EXPECT_EQ(later->playerRating->text, "40");
}

TEST_F(PlayerBadgeViewTest, TheStatusPictureFollowsTheStore) {
  Settle({0, 100, 1});
  EXPECT_FALSE(badge->statusObject.root->activeSelf());
  store->GoldStatusExpiration = std::chrono::system_clock::now() + std::chrono::hours(5);
  // The expiry times are assigned without SetValue, and the badge gets a little over a second to
  // pick them up.
  Advance(1.2f);
  EXPECT_TRUE(badge->statusObject.root->activeSelf());
  EXPECT_EQ(badge->statusObject.iconImage->spriteName(), badge->statusObject.goldIconName);
  // Gold is cleared before silver is set, so one status is valid at a time and the test says
  // nothing about which would win.
  store->GoldStatusExpiration = {};
  store->SilverStatusExpiration = std::chrono::system_clock::now() + std::chrono::hours(5);
  Advance(1.2f);
  EXPECT_EQ(badge->statusObject.iconImage->spriteName(), badge->statusObject.silverIconName);
  EXPECT_EQ(badge->statusObject.frameImage->spriteName(), badge->statusObject.silverFrameName);
}

TEST_F(PlayerBadgeViewTest, TheCardOpensTheProfileWindow) {
  engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
  // The window is made from a registered template, so this must come before the click.
  UIManager::RegisterTemplates();
  Settle({0, 100, 1});
  ASSERT_FALSE(badge->openProfileButtons.empty());
  EXPECT_EQ(ClientWindows::Find<PlayerProfile>(), nullptr);
  badge->openProfileButtons[0]->onClick.Invoke();
  // Opening takes some frames, so the window is looked up after them and not straight after the
  // click.
  StepFrames(4);
  EXPECT_NE(ClientWindows::Find<PlayerProfile>(), nullptr);
  // The fixture's destructor leaves the resources alone, so the test that registered the templates
  // removes them.
  engine::Resources::Clear();
}

}  // namespace
