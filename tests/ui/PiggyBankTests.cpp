// The pending-coins counter and the booster block over the offline store, on the manual clock:
// what the counter shows when the pending coins grow or shrink, the pop of its scale, and the
// block's count and colour as the boosters change.

#include "ui/PiggyBank.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Transform.h"
#include "platform/ui/RectTransform.h"
#include "seams/PlayerDataController.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/BoosterBlock.h"

namespace {

using uikit::kFrame;

// The tests drive the widgets through the store alone: they assign a value there and look at what
// the widget shows, without calling the widget's own methods.
class PiggyBankTest : public uikit::KitTest {
 protected:
  PiggyBankTest() {
    store = PlayerDataController::Instanse();
    hud = engine::GameObject::Create("Hud");
    engine::RectTransform::Ensure(*hud);
  }

  // The counter, started with the pending coins the store holds.
  PiggyBank* StartBank(int pending) {
    // Set before the counter is built, so it is taken as the starting balance and not as a gain:
    // StartBank(50) begins at 50 with nothing on screen.
    store->PendingCoins.SetValue(pending);
    PiggyBank* bank = PiggyBank::Build(*hud);
    Step(kFrame);
    return bank;
  }
  // What the screen shows of the counter: none for a hidden text.
  static std::optional<std::string> Seen(const engine::Ref<engine::Text>& text) {
    // Hidden also covers a text under an inactive parent. A text can hold "50" and still give none
    // here; tests that want the bare content read the text field directly.
    if (!text || !text->gameObject()->activeInHierarchy()) return std::nullopt;
    return text->text;
  }
  static bool Seen(const engine::Ref<engine::GameObject>& object) { return object && object->activeInHierarchy(); }

  PlayerDataController* store = nullptr;
  engine::GameObject* hud = nullptr;
};

TEST_F(PiggyBankTest, AtStartEverythingIsHiddenAndTheCountIsTheStoresBalance) {
  PiggyBank* bank = StartBank(50);
  EXPECT_EQ(bank->_currentValue, 50);
  EXPECT_EQ(bank->_countText->text, "50");
  EXPECT_FALSE(Seen(bank->_countText));
  EXPECT_FALSE(Seen(bank->_increaseText));
  EXPECT_FALSE(Seen(bank->_decreaseText));
  EXPECT_FALSE(Seen(bank->_icon));
  store->PendingCoins.SetValue(50);  // an equal assignment is no change
  AdvanceTo(1.f);
  EXPECT_FALSE(Seen(bank->_countText));
}

TEST_F(PiggyBankTest, AnIncreaseShowsTheGainThenTheNewBalanceThenHides) {
  PiggyBank* bank = StartBank(50);
  // Taken before the assignment, so the checks below are offsets from the moment of the gain.
  const float start = now();
  store->PendingCoins.SetValue(80);
  // The stored value jumps to 80 at once and the text lags behind it, so the next gain is measured
  // from the right balance even while the old one is on screen.
  EXPECT_EQ(bank->_currentValue, 80);
  EXPECT_EQ(Seen(bank->_countText), "50") << "the old balance until the gain has shown";
  EXPECT_TRUE(Seen(bank->_icon));
  EXPECT_FALSE(Seen(bank->_increaseText)) << "the gain comes 0.1 s later";

  // The checks sit on either side of each change: the gain appears after 0.1 s, the new balance
  // replaces it between 2.5 and 2.7 s, and the counter hides between 7.5 and 7.7 s.
  AdvanceTo(start + 0.2f);
  EXPECT_EQ(Seen(bank->_increaseText), "+30");
  EXPECT_EQ(Seen(bank->_countText), "50");
  AdvanceTo(start + 2.5f);
  EXPECT_EQ(Seen(bank->_increaseText), "+30");

  AdvanceTo(start + 2.7f);
  EXPECT_EQ(Seen(bank->_countText), "80");
  EXPECT_FALSE(Seen(bank->_increaseText));
  EXPECT_TRUE(Seen(bank->_icon));
  AdvanceTo(start + 7.5f);
  EXPECT_EQ(Seen(bank->_countText), "80");

  AdvanceTo(start + 7.7f);
  EXPECT_FALSE(Seen(bank->_countText));
  EXPECT_FALSE(Seen(bank->_icon));
  EXPECT_FALSE(Seen(bank->_decreaseText)) << "never shown";
}

TEST_F(PiggyBankTest, ADecreaseShowsNothingAndTheNextGainCountsFromIt) {
  PiggyBank* bank = StartBank(80);
  store->PendingCoins.SetValue(0);  // the match's coins were booked
  AdvanceTo(now() + 3.f);
  EXPECT_EQ(bank->_currentValue, 0);
  EXPECT_FALSE(Seen(bank->_countText));
  EXPECT_FALSE(Seen(bank->_icon));
  EXPECT_FALSE(Seen(bank->_decreaseText));

  const float start = now();
  // The drop to 0 moved the stored value without touching the text. The gain is thus 25 - 0 =
  // "+25", beside a text that still reads "80".
  store->PendingCoins.SetValue(25);
  AdvanceTo(start + 0.2f);
  EXPECT_EQ(Seen(bank->_increaseText), "+25");
  EXPECT_EQ(Seen(bank->_countText), "80") << "the text still holds what it showed last";
  AdvanceTo(start + 2.7f);
  EXPECT_EQ(Seen(bank->_countText), "25");
}

TEST_F(PiggyBankTest, TheWaitsStandStillWhileGameTimeDoes) {
  PiggyBank* bank = StartBank(0);
  store->PendingCoins.SetValue(10);
  // The waits run on scaled time: five seconds at scale 0 don't use up the 0.1 s before the gain,
  // and 0.2 s at scale 1 do.
  engine::Time::SetTimeScale(0.f);
  AdvanceTo(now() + 5.f);
  EXPECT_FALSE(Seen(bank->_increaseText));
  engine::Time::SetTimeScale(1.f);
  AdvanceTo(now() + 0.2f);
  EXPECT_EQ(Seen(bank->_increaseText), "+10");
}

TEST_F(PiggyBankTest, EachIncreaseHidesTheCounterItsOwnTimeAfterItBegan) {
  PiggyBank* bank = StartBank(0);
  const float first = now();
  store->PendingCoins.SetValue(10);
  AdvanceTo(first + 3.f);
  // The second gain comes 3 s in and is counted from 10, hence "+30". Its balance is up by 5.7 s,
  // but the first gain's hide at 7.6 s cuts it short.
  store->PendingCoins.SetValue(40);
  AdvanceTo(first + 3.2f);
  EXPECT_EQ(Seen(bank->_increaseText), "+30");
  AdvanceTo(first + 5.7f);
  EXPECT_EQ(Seen(bank->_countText), "40");
  AdvanceTo(first + 7.7f);
  EXPECT_FALSE(Seen(bank->_countText)) << "the first increase hides the counter 7.6 s after it began";
  EXPECT_FALSE(Seen(bank->_icon));
  // Past the second gain's own hide at 3 + 7.6 = 10.6 s: hiding what is already hidden brings
  // nothing back.
  AdvanceTo(first + 3.f + 7.7f);
  EXPECT_FALSE(Seen(bank->_countText));
  EXPECT_FALSE(Seen(bank->_increaseText));
}

// The icon's scale, frame by frame from an increase: it pops from 0 past 1.5, falls back to 0.8
// or less, and settles at exactly 1.
TEST_F(PiggyBankTest, TheIconPopsAndSettlesAtItsOwnSize) {
  PiggyBank* bank = StartBank(0);
  engine::Transform* icon = bank->_icon->transform();
  store->PendingCoins.SetValue(5);
  // The scale is 0 within the assignment itself, before a frame has passed, so the icon doesn't
  // flash at full size.
  EXPECT_FLOAT_EQ(icon->localScale().x, 0.f);
  std::vector<float> scales;
  for (float t = kFrame; t < 1.5f; t += kFrame) {
    Step(kFrame);
    scales.push_back(icon->localScale().x);
  }
  float peak = 0.f;
  std::size_t peakAt = 0;
  for (std::size_t i = 0; i < scales.size(); ++i) {
    if (scales[i] > peak) {
      peak = scales[i];
      peakAt = i;
    }
  }
  // The scale moves a frame's worth at a time and may run past 1.5 before it turns; 1.6 limits the
  // overshoot.
  EXPECT_GE(peak, 1.5f);
  EXPECT_LE(peak, 1.6f);
  for (std::size_t i = 1; i <= peakAt; ++i) {
    // The small extra allows for float rounding in the differences.
    EXPECT_LE(scales[i] - scales[i - 1], 3.f * kFrame + 1e-4f) << "at most 3 a second, frame " << i;
  }
  float low = peak;
  // Starts at the peak, since the climb from 0 would otherwise count as the lowest point.
  for (std::size_t i = peakAt; i < scales.size(); ++i) low = std::min(low, scales[i]);
  EXPECT_LE(low, 0.8f);
  EXPECT_GE(low, 0.7f);
  // Compared without tolerance: the animation has to end by setting 1, not by coming close to it.
  EXPECT_EQ(scales.back(), 1.f) << "exactly its own size at the end";
  EXPECT_EQ(icon->localScale(), engine::Vector3(1.f));
}

// ---------------------------------------------------------------- booster block

struct BoosterCase {
  const char* name;
  int count;
  const char* text;
  bool negative;
};
// GoogleTest finds this overload by argument type and prints the case's name on failure in place
// of its raw bytes.
void PrintTo(const BoosterCase& c, std::ostream* os) { *os << c.name; }

class Boosters : public PiggyBankTest, public ::testing::WithParamInterface<BoosterCase> {};

TEST_P(Boosters, TheBlockShowsTheCountInItsColour) {
  const BoosterCase& c = GetParam();
  // Set before the block is built, and no step follows: the block reads the count while it wakes.
  store->AntiDeathBooster.SetValue(c.count);
  BoosterBlock* block = BoosterBlock::Build(*hud, BoosterBlock::kAntiDeath);
  EXPECT_EQ(block->countText->text, c.text);
  // The colours are read from the block, so the test fixes which of the two is chosen and not
  // their values. The border lies between 0, still negative, and 1.
  EXPECT_EQ(block->countText->color(), c.negative ? block->negativeColor : block->positiveColor);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Counts, Boosters,
    ::testing::Values(BoosterCase{"NoneIsNegative", 0, "x0", true}, BoosterCase{"BelowZeroIsNegative", -1, "x-1", true},
                      BoosterCase{"OneIsPositive", 1, "x1", false}, BoosterCase{"ManyArePositive", 12, "x12", false}),
    [](const ::testing::TestParamInfo<BoosterCase>& info) { return std::string(info.param.name); });

TEST_F(PiggyBankTest, TheBoosterBlockFollowsTheAntiDeathBoosters) {
  store->AntiDeathBooster.SetValue(2);
  BoosterBlock* block = BoosterBlock::Build(*hud, BoosterBlock::kAntiDeath);
  EXPECT_EQ(block->countText->text, "x2") << "shown as it wakes";
  EXPECT_EQ(block->countText->color(), block->positiveColor);
  // The block changes within SetValue, without a step, and in both directions: 2 to 0 turns the
  // colour negative, 0 to 3 turns it back.
  store->AntiDeathBooster.SetValue(0);  // the last one used on the death screen
  EXPECT_EQ(block->countText->text, "x0");
  EXPECT_EQ(block->countText->color(), block->negativeColor);
  store->AntiDeathBooster.SetValue(3);
  EXPECT_EQ(block->countText->text, "x3");
  EXPECT_EQ(block->countText->color(), block->positiveColor);
}

TEST_F(PiggyBankTest, ABlockOfAnotherKindNeverHearsTheAntiDeathBoosters) {
  store->AntiDeathBooster.SetValue(2);
  BoosterBlock* block = BoosterBlock::Build(*hud, "doublecoins");
  store->AntiDeathBooster.SetValue(5);
  // The text stays empty both when the block wakes with 2 in the store and after the change to 5.
  EXPECT_EQ(block->countText->text, "");
}

}  // namespace
