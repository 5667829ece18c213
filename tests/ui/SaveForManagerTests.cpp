// The save-for goal over the online store: which weapon it aims at, what its line says while
// saving and once the goal is reached, when it closes itself, its wait for the prices, and the
// reached goal's button that opens the weapon shop on that weapon.

#include "ui/SaveForManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/PlayerPrefs.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "tests/ui/CoinShopFixture.h"
#include "ui/WeaponShop.h"

namespace {

using shoptest::CoinShopTest;

// Places the save-for window in a hub canvas over a scripted store account and checks the single
// line it builds, or that it closes without one. A test calls Start to set the account, the
// loadout and the last match's reward, then Place to step until the window has loaded or gone. The
// goal is the cheapest priced weapon not owned, and the battles left are the missing coins divided
// by the last reward, rounded up. Windows are held by Ref, which turns false once the object is
// destroyed, so closing can be tested without touching a dead pointer.
class SaveForTest : public CoinShopTest {
 protected:
  SaveForTest() {
    // The order of this list is the catalogue order, which decides between two weapons of the same
    // price: AK stands before M4.
    Catalogue({{"Pistol", 0, 11}, {"AK", 1, 12}, {"M4", 1, 13}, {"Shotgun", 2, 14}});
    SaveForManager::RegisterTemplate();
    // The {x} is where the number of battles goes. The first text is in mixed case on purpose for
    // the tests, as the line is expected to show it in capitals.
    Localization::Instanse()->Rewrite(
        "SaveForWindow.SaveForWeapon|Saving for a weapon\n"
        "SaveForWindow.BattlesLeft|{x} battles to go\n"
        "SaveForWindow.Saved|Saved!\n");
    // The window is placed as a child of this object, so searching under the hub finds whatever
    // the window leaves behind.
    hub = engine::GameObject::Create("Hub");
    hub->AddComponent<engine::Canvas>();
    engine::RectTransform::Ensure(*hub);
  }
  ~SaveForTest() override {
    // A test may have opened the shop; it is closed and given two frames to go while the fixture's
    // store and loadout still exist.
    if (WeaponShop* shop = ClientWindows::Find<WeaponShop>()) {
      shop->Back();
      StepFrames(2);
    }
    // Stored preferences are not tied to the scene, so the reward would otherwise carry over into
    // the next test.
    engine::PlayerPrefs::DeleteKey("LastReward");
  }

  // The store with these coins, prices and owned weapons, a loadout of the pistol, and the
  // coin reward of the last match.
  void Start(int coins, std::vector<backend::StoreItem> prices, std::vector<std::string> owned, int lastReward) {
    // The account has to be filled in before StartStore, which brings the store up on it.
    Account(coins, std::move(prices), std::move(owned));
    StartStore();
    // Without a loadout in the scene the window finds no goal and closes, so this is needed even
    // where a test never looks at it.
    loadout = MakeLoadout({"Pistol"});
    OnlinePlayfabController::SetLastReward(lastReward);
  }
  // The window placed in the hub's layout, once it has built its lines (or closed itself).
  engine::Ref<SaveForManager> Place() {
    engine::Ref<SaveForManager> window(SaveForManager::Place(*hub));
    EXPECT_TRUE(window);
    // Ends on either outcome and gives up after 100 steps of 0.1 seconds, ten seconds in all. The
    // empty reference is tested first because loaded() may not be called on a window that has
    // gone.
    StepUntil([&] { return !window || window->loaded(); }, 100, 0.1f);
    StepFrames(1);  // a close destroys at the end of the frame
    return window;
  }
  // The template is a SaveForItem as well and sits under the window, so it is left out of the
  // result.
  static std::vector<SaveForItem*> Lines(const SaveForManager& window) {
    std::vector<SaveForItem*> lines;
    for (SaveForItem* item : window.gameObject()->GetComponentsInChildren<SaveForItem>()) {
      if (item != window.saveForTemplate.get()) lines.push_back(item);
    }
    return lines;
  }
  // Accepts null and answers false, so a missing part reads as hidden.
  static bool Shown(const engine::Component* part) {
    return part != nullptr && part->gameObject()->activeInHierarchy();
  }

  engine::GameObject* hub = nullptr;
  Inventory* loadout = nullptr;
};

// ---------------------------------------------------------------- the goal's line

struct GoalCase {
  const char* name;
  // A weapon left out of this list has no price, which is different from a price of zero.
  std::vector<backend::StoreItem> prices;
  std::vector<std::string> owned;
  int coins;
  int lastReward;
  const char* target;  // the weapon aimed at
  const char* progress;
  // Empty once the goal is reached, since there is nothing left to count.
  const char* battles;
  // One flag for the outline, the particles and the buy button, which must change together.
  bool reached;
};
void PrintTo(const GoalCase& c, std::ostream* os) { *os << c.name; }

class Goal : public SaveForTest, public ::testing::WithParamInterface<GoalCase> {};

// The same checks run for saving and for reached goals. For example, with 70 coins, a price of 100
// and a last reward of 30, the gap of 30 makes one battle, and the outline, particles and buy
// button stay off.
TEST_P(Goal, TheLineShowsHowFarTheCheapestWeaponNotOwnedIs) {
  const GoalCase& c = GetParam();
  auto sprite = std::make_shared<engine::Sprite>(std::string(c.target) + "Image", "icons", engine::Rect{});
  // Only the expected weapon gets this sprite, so finding it on the line proves which weapon was
  // chosen. It is set before Start, ahead of the window being built.
  weapons[c.target]->ShopSettings.imageSprite = sprite.get();
  Start(c.coins, c.prices, c.owned, c.lastReward);
  engine::Ref<SaveForManager> window = Place();
  ASSERT_TRUE(window) << "a goal to show keeps the window open";
  std::vector<SaveForItem*> lines = Lines(*window);
  ASSERT_EQ(lines.size(), 1u);
  const SaveForItem& line = *lines[0];
  EXPECT_TRUE(Shown(&line));
  EXPECT_FALSE(Shown(window->saveForTemplate.get()));
  EXPECT_EQ(line.type, ShopItemType::Weapon);
  EXPECT_EQ(line.targetIcon->sprite(), sprite.get()) << "the icon of " << c.target;
  EXPECT_EQ(line.saveFor->text, "SAVING FOR A WEAPON");
  EXPECT_EQ(line.progress.label->text, c.progress);
  EXPECT_EQ(line.battlesLeft->text, c.battles);
  EXPECT_EQ(line.progress.outline->enabled(), c.reached);
  EXPECT_EQ(line.progress.particle->activeSelf(), c.reached);
  EXPECT_EQ(Shown(line.buyButton.get()), c.reached);
}

// With the pistol owned, M4 at 100 is the cheapest; once M4 is owned too, Shotgun at 120 comes
// before AK at 150.
const std::vector<backend::StoreItem> kPrices = {
    {"Pistol", {{"SC", 10}}}, {"AK", {{"SC", 150}}}, {"M4", {{"SC", 100}}}, {"Shotgun", {{"SC", 120}}}};

// The cases walk the edges of the rounded-up division. A gap of 100 at 30 a battle gives 4, a gap
// of 60 gives exactly 2, and a gap of 1 at 500 still gives 1. In the last case the balance of -5
// makes the gap 2147483651, more than an int holds, so the subtraction needs a wider type and the
// result is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Balances, Goal,
    ::testing::Values(GoalCase{"FourBattlesFromNothing",
                               kPrices,
                               {"Pistol"},
                               0,
                               30,
                               "M4",
                               "0 \xC2\xA3  / 100 \xC2\xA3",
                               "4 battles to go",
                               false},
                      GoalCase{"ThirtyShortIsOneBattle",
                               kPrices,
                               {"Pistol"},
                               70,
                               30,
                               "M4",
                               "70 \xC2\xA3  / 100 \xC2\xA3",
                               "1 battles to go",
                               false},
                      GoalCase{"AnExactMultipleIsNotRoundedUp",
                               kPrices,
                               {"Pistol"},
                               40,
                               30,
                               "M4",
                               "40 \xC2\xA3  / 100 \xC2\xA3",
                               "2 battles to go",
                               false},
                      GoalCase{"OneCoinShortIsStillABattle",
                               kPrices,
                               {"Pistol"},
                               99,
                               500,
                               "M4",
                               "99 \xC2\xA3  / 100 \xC2\xA3",
                               "1 battles to go",
                               false},
                      GoalCase{"TheBalanceReachesThePrice", kPrices, {"Pistol"}, 100, 30, "M4", "Saved!", "", true},
                      GoalCase{"TheBalanceIsPastThePrice", kPrices, {"Pistol"}, 400, 30, "M4", "Saved!", "", true},
                      GoalCase{"OwnedWeaponsAreNoGoal",
                               kPrices,
                               {"Pistol", "M4"},
                               0,
                               40,
                               "Shotgun",
                               "0 \xC2\xA3  / 120 \xC2\xA3",
                               "3 battles to go",
                               false},
                      GoalCase{"ATieGoesToTheEarlierInTheCatalogue",
                               {{"Pistol", {{"SC", 10}}}, {"AK", {{"SC", 100}}}, {"M4", {{"SC", 100}}}},
                               {"Pistol"},
                               50,
                               25,
                               "AK",
                               "50 \xC2\xA3  / 100 \xC2\xA3",
                               "2 battles to go",
                               false},
                      // The shop cannot sell a weapon without a price, so it is no goal either.
                      GoalCase{"AnUnpricedWeaponIsNoGoal",
                               {{"Pistol", {{"SC", 10}}}, {"Shotgun", {{"SC", 120}}}},
                               {"Pistol"},
                               60,
                               30,
                               "Shotgun",
                               "60 \xC2\xA3  / 120 \xC2\xA3",
                               "2 battles to go",
                               false},
                      GoalCase{"BattlesStopAtTheLargestInt",
                               {{"Pistol", {{"SC", 10}}}, {"AK", {{"SC", INT_MAX - 1}}}},
                               {"Pistol"},
                               -5,
                               1,
                               "AK",
                               "-5 \xC2\xA3  / 2147483646 \xC2\xA3",
                               "2147483647 battles to go",
                               false}),
    [](const ::testing::TestParamInfo<GoalCase>& info) { return std::string(info.param.name); });

// The figures are the ones the battles are worked out from: a reward of 30, a balance of 70 and
// M4's price of 100.
TEST_F(SaveForTest, TheLogSaysTheRewardAndTheCoinsItCountsWith) {
  Start(70, kPrices, {"Pistol"}, 30);
  Place();
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Last reward = 30"));
  EXPECT_TRUE(HasLog(engine::LogType::Log, "current coins=70, target coins=100"));
}

// ---------------------------------------------------------------- nothing to show

struct NothingCase {
  const char* name;
  std::vector<backend::StoreItem> prices;
  std::vector<std::string> owned;
  int lastReward;
  // When true, the test empties the window's list of item kinds before the window has had a frame
  // to read it.
  bool noGoalKinds;
};
void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class Nothing : public SaveForTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(Nothing, TheWindowClosesAtOnce) {
  const NothingCase& c = GetParam();
  // A balance of 50 is below M4's 100, so a window that ignored the case's special condition would
  // find a goal and stay open.
  Start(50, c.prices, c.owned, c.lastReward);
  engine::Ref<SaveForManager> window(SaveForManager::Place(*hub));
  ASSERT_TRUE(window);
  // Must come between Place and the first step, while the window has not yet looked for a goal.
  if (c.noGoalKinds) window->shopItemTypes.clear();
  StepUntil([&] { return !window; }, 100, 0.1f);
  EXPECT_FALSE(window) << "the window is gone";
  // Passing true takes in inactive objects, so a hidden template left behind would be found as
  // well.
  EXPECT_TRUE(hub->GetComponentsInChildren<SaveForItem>(true).empty());
}

// A last reward of zero or less cannot be divided by, so there are no battles to show. In the
// price case AK costs INT_MAX and is no goal, whereas INT_MAX - 1 in the suite above still is:
// that pair marks the limit.
INSTANTIATE_TEST_SUITE_P(
    Accounts, Nothing,
    ::testing::Values(NothingCase{"NoLastReward", kPrices, {"Pistol"}, 0, false},
                      NothingCase{"ANegativeLastReward", kPrices, {"Pistol"}, -10, false},
                      NothingCase{"EveryWeaponOwned", kPrices, {"Pistol", "AK", "M4", "Shotgun"}, 30, false},
                      NothingCase{"OnlyUnpricedWeaponsLeft", {{"Pistol", {{"SC", 10}}}}, {"Pistol"}, 30, false},
                      NothingCase{"ThePriceIsPastAnyBalance",
                                  {{"Pistol", {{"SC", 10}}}, {"AK", {{"SC", static_cast<std::uint32_t>(INT_MAX)}}}},
                                  {"Pistol"},
                                  30,
                                  false},
                      NothingCase{"NoGoalKinds", kPrices, {"Pistol"}, 30, true}),
    [](const ::testing::TestParamInfo<NothingCase>& info) { return std::string(info.param.name); });

// Repeats Start's steps by hand without MakeLoadout. The balance of 50 and reward of 30 would
// otherwise give M4 as a goal, so the missing loadout is the sole reason to close.
TEST_F(SaveForTest, ASceneWithoutALoadoutHasNoGoal) {
  Account(50, kPrices, {"Pistol"});
  StartStore();
  OnlinePlayfabController::SetLastReward(30);
  engine::Ref<SaveForManager> window(SaveForManager::Place(*hub));
  StepUntil([&] { return !window; }, 100, 0.1f);
  EXPECT_FALSE(window);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "SaveForManager: no weapon loadout in the scene"));
}

// ---------------------------------------------------------------- waits

TEST_F(SaveForTest, TheLineWaitsForThePricesToLoad) {
  Start(0, kPrices, {"Pistol"}, 30);
  // A copy, so that clearing the store's prices on the next line leaves these to be put back
  // later.
  const auto prices = store->WeaponsPrices;
  store->WeaponsPrices.clear();  // the store refresh has not answered yet
  engine::Ref<SaveForManager> window(SaveForManager::Place(*hub));
  // Three seconds, many times the 0.2 seconds between two looks at the prices, so giving up early
  // would show.
  StepFrames(30, 0.1f);
  ASSERT_TRUE(window) << "still waiting, not closed";
  EXPECT_FALSE(window->loaded());
  EXPECT_TRUE(Lines(*window).empty());

  store->WeaponsPrices = prices;  // the refresh's answer
  ASSERT_TRUE(StepUntil([&] { return window->loaded(); }, 3, 0.1f)) << "looked at again within 0.2 s";
  ASSERT_EQ(Lines(*window).size(), 1u);
  EXPECT_EQ(Lines(*window)[0]->progress.label->text, "0 \xC2\xA3  / 100 \xC2\xA3");
}

// A catalogue that starts with a weapon nobody sells (the start weapon) still gets its goal
// once the prices are loaded: the window does not wait for ever over the home base.
TEST_F(SaveForTest, AnUnsoldFirstWeaponDoesNotHoldTheWindowUp) {
  // The pistol comes first in the catalogue and has no price here. A wait for the first weapon's
  // price would never end; a wait for any prices at all ends at once, with M4 at 100 as the goal.
  Start(0, {{"AK", {{"SC", 150}}}, {"M4", {{"SC", 100}}}}, {"Pistol"}, 30);
  engine::Ref<SaveForManager> window = Place();
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->loaded());
  ASSERT_EQ(Lines(*window).size(), 1u);
  EXPECT_EQ(Lines(*window)[0]->progress.label->text, "0 \xC2\xA3  / 100 \xC2\xA3");
}

TEST_F(SaveForTest, WithoutALastRewardTheWindowClosesWithoutWaitingForPrices) {
  Start(0, kPrices, {"Pistol"}, 0);
  // With the prices gone, a window that checked them before the last reward would still be waiting
  // after the two frames below.
  store->WeaponsPrices.clear();
  engine::Ref<SaveForManager> window(SaveForManager::Place(*hub));
  StepFrames(2, 0.1f);
  EXPECT_FALSE(window) << "nothing to count battles with: it is out of the way at once";
}

TEST_F(SaveForTest, AWindowGoneWhileItWaitsBuildsNothingLater) {
  Start(0, kPrices, {"Pistol"}, 30);
  const auto prices = store->WeaponsPrices;
  store->WeaponsPrices.clear();
  engine::Ref<SaveForManager> window(SaveForManager::Place(*hub));
  // Half a second, enough to have the window in the middle of its wait when it is closed.
  StepFrames(5, 0.1f);
  ASSERT_TRUE(window);
  window->Close();  // the player left the home base
  StepFrames(1, 0.1f);
  ASSERT_FALSE(window);
  store->WeaponsPrices = prices;
  // The prices are back for a full second, several looks long, so a wait that outlived its window
  // would have resumed and built a line or logged an error.
  StepFrames(10, 0.1f);
  EXPECT_TRUE(hub->GetComponentsInChildren<SaveForItem>(true).empty());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// ---------------------------------------------------------------- buttons

TEST_F(SaveForTest, AReachedGoalsButtonOpensTheWeaponShopOnTheGoalsWeapon) {
  // 130 coins are past M4's price of 100, which is what makes the buy button appear.
  Start(130, kPrices, {"Pistol"}, 30);
  engine::Ref<SaveForManager> window = Place();
  ASSERT_TRUE(window);
  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "BUY"));
  // Leaves time for both halves of the press: this window closing and the shop opening with its
  // items and selection.
  StepFrames(4);
  EXPECT_FALSE(window) << "the save-for window closed";
  WeaponShop* shop = ClientWindows::Find<WeaponShop>();
  ASSERT_NE(shop, nullptr);
  ASSERT_TRUE(shop->_selectedItem);
  EXPECT_EQ(shop->_selectedItem->Weapon->ShopSettings.itemName, "M4");
  // The balance could pay for M4, so an unchanged 130 and an empty purchase list show that the
  // player still has to confirm in the shop.
  EXPECT_EQ(Coins(), 130) << "opening the shop buys nothing";
  EXPECT_TRUE(Purchases().empty());
}

TEST_F(SaveForTest, TheCloseButtonClosesTheWindow) {
  Start(0, kPrices, {"Pistol"}, 30);
  engine::Ref<SaveForManager> window = Place();
  ASSERT_TRUE(window);
  EXPECT_EQ(ClientWindows::FindButton(*window->gameObject(), "BUY"), nullptr) << "no buy button while saving";
  ASSERT_TRUE(ClientWindows::Press(*window->gameObject(), "CLOSE"));
  StepFrames(1);
  EXPECT_FALSE(window);
  // Closing must not take the buy button's path, which closes the window too but opens the shop.
  EXPECT_EQ(ClientWindows::Find<WeaponShop>(), nullptr);
}

TEST_F(SaveForTest, PlacingWithoutTheTemplateSaysSo) {
  // Drops the template the fixture's constructor registered; Place is then expected to return null
  // and log the path it looked for.
  engine::Resources::Clear();
  EXPECT_EQ(SaveForManager::Place(*hub), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "SaveForManager: no window template \"UI/SaveForWindow\""));
}

}  // namespace
