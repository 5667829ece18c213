// The weapon shop over the online store: which weapon it opens on, what the focused card's
// button offers, a purchase the backend grants (the demo, the tutorial, task and analytics
// hooks) and one it refuses (the slot, the coins and the owned set come back), and the save of
// the loadout when the shop closes.

#include "ui/WeaponShop.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/physics/PhysicsLayers.h"
#include "player/WeaponItemAssetList.h"
#include "seams/PlayerTaskManager.h"
#include "seams/TutorialAPI.h"
#include "tests/ui/CoinShopFixture.h"
#include "ui/ShopTabs.h"

namespace {

using shoptest::CoinShopTest;

// Counts the task hook, so that a test can tell a granted purchase (one call) from a refused one
// (none).
class CountingTasks : public PlayerTaskManager {
 public:
  int bought = 0;
  void OnBuyWeapon() override { ++bought; }
};

// A test calls Start first, which sets up the account, the store and the loadout, then Open, and
// works on the window it returns. Opening before Start would leave loadout null, and Slot would
// dereference it.
class WeaponShopTest : public CoinShopTest {
 protected:
  // Each catalogue entry is a name, a slot and a shop item id: {"M4", 1, 13} goes into slot 1, and
  // its purchase is announced as 13.
  WeaponShopTest() {
    // Shop item ids 11.. in catalogue order; two rifles and two heavy weapons.
    Catalogue({{"Pistol", 0, 11}, {"AK", 1, 12}, {"M4", 1, 13}, {"Shotgun", 2, 14}, {"Sniper", 2, 15}});
    tasks = engine::GameObject::Create("Tasks")->AddComponent<CountingTasks>();
    // The handlers capture this, so their ids are kept for the destructor. A handler that stayed
    // on an instance outliving the fixture would write into a destroyed object at the next event.
    _purchased = TutorialAPI::Instance()->Events.PurchasedWeapon.Add([this](int id) { purchasedIds.push_back(id); });
    _shopOpened = TutorialAPI::Instance()->Events.WeaponsStoreScreenActivated.Add([this] { ++shopOpened; });
    // The id is static and keeps its value between tests. 7 belongs to no weapon of the catalogue,
    // so a 13 found here later must come from the purchase of the M4.
    WeaponPurchaseAnimationController::weaponIdToShow = 7;
  }
  ~WeaponShopTest() override {
    // Closing saves the loadout: while the backend is still there.
    if (WeaponShop* shop = ClientWindows::Find<WeaponShop>()) {
      // Back only starts the closing; the frames after it let the close and its save run before
      // the base class is torn down.
      shop->Back();
      StepFrames(2);
    }
    // Taken off after the shop has closed, so events raised while closing still find a live
    // fixture.
    TutorialAPI::Instance()->Events.PurchasedWeapon.Remove(_purchased);
    TutorialAPI::Instance()->Events.WeaponsStoreScreenActivated.Remove(_shopOpened);
  }

  // The store with these prices and owned weapons, and a loadout of the pistol.
  void Start(int coins, std::vector<backend::StoreItem> prices, std::vector<std::string> owned = {},
             std::vector<std::string> loadout = {"Pistol"}) {
    Account(coins, std::move(prices), std::move(owned));
    StartStore();
    // The parameter hides the member of the same name, hence this->.
    this->loadout = MakeLoadout(std::move(loadout));
  }
  // Returns null if no shop window came up within the four frames, which is why tests assert the
  // result before using it. The task stays in closed while the window is open.
  WeaponShop* Open() {
    closed = UIManager::WeaponShop();
    StepFrames(4);
    return ClientWindows::Find<WeaponShop>();
  }
  // Names the cards in the order the shop holds them. They are the weapons of one slot, so this
  // also tells which slot is shown.
  static std::vector<std::string> Cards(const WeaponShop& shop) {
    std::vector<std::string> ids;
    for (const auto& item : shop._currentItems) ids.push_back(item->Weapon->ShopSettings.itemName);
    return ids;
  }
  // An empty string means that no card is selected.
  static std::string Focused(const WeaponShop& shop) {
    return shop._selectedItem ? shop._selectedItem->Weapon->ShopSettings.itemName : "";
  }
  // Takes the overload for weapon settings; the one for a number looks up a shop item id instead.
  // The frame lets the newly focused card settle before a test reads it or the button.
  void Focus(WeaponShop& shop, const std::string& id) {
    shop.SelectWeapon(weapons[id].get());
    StepFrames(1);
  }
  // An empty string stands for an empty slot, the same form the store uses for its saved slots.
  std::string Slot(int slot) const {
    const auto& weapon = loadout->ActiveWeapons[slot];
    return weapon ? weapon->ShopSettings.itemName : "";
  }

  Inventory* loadout = nullptr;
  CountingTasks* tasks = nullptr;
  // Shop item ids in the order the event announced them; empty as long as nothing was bought.
  std::vector<int> purchasedIds;
  int shopOpened = 0;
  engine::Task<void> closed;

 private:
  // Subscription ids from Add, needed by Remove in the destructor.
  int _purchased = 0;
  int _shopOpened = 0;
};

// ---------------------------------------------------------------- the weapon it opens on

struct CheapestCase {
  const char* name;
  std::vector<backend::StoreItem> prices;
  std::vector<std::string> owned;
  std::vector<std::string> loadout;
  const char* cheapest;  // "" for none
  // The cards of the slot it opens on, with owned and unpriced weapons among them: in
  // AnUnpricedWeaponIsNotOffered the M4 has no price, yet its card is listed.
  std::vector<std::string> cards;
};
// GoogleTest finds this overload by argument type and prints the case's name in a failure, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const CheapestCase& c, std::ostream* os) { *os << c.name; }

class Cheapest : public WeaponShopTest, public ::testing::WithParamInterface<CheapestCase> {};

TEST_P(Cheapest, TheShopOpensOnTheCheapestWeaponNotOwned) {
  const CheapestCase& c = GetParam();
  Start(100, c.prices, c.owned, c.loadout);
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  // Null when every weapon is owned; the next line maps that to the empty string of the table.
  WeaponSettings* cheapest = shop->GetCheapestWeapon();
  EXPECT_EQ(cheapest != nullptr ? cheapest->ShopSettings.itemName : "", c.cheapest);
  EXPECT_EQ(Cards(*shop), c.cards);
  // Without a cheapest weapon there is no name to compare, so the cards alone show where the shop
  // opened, such as slot 0 by the single Pistol card.
  if (*c.cheapest != '\0') {
    EXPECT_EQ(Focused(*shop), c.cheapest);
  }
  // One opening raises the tutorial's event once, however many cards were set up.
  EXPECT_EQ(shopOpened, 1);
}

// The M4 comes after the AK but costs less. With the Pistol owned, the lowest price left is
// therefore 40 and not the 50 met first, which tells a real comparison from taking the first
// weapon not owned.
const std::vector<backend::StoreItem> kAllPriced = {{"Pistol", {{"SC", 10}}},
                                                    {"AK", {{"SC", 50}}},
                                                    {"M4", {{"SC", 40}}},
                                                    {"Shotgun", {{"SC", 60}}},
                                                    {"Sniper", {{"SC", 90}}}};

// In OwnedAreSkipped the Pistol, M4 and AK drop out and the Shotgun at 60 beats the Sniper at 90.
// In the last case the only loadout weapon sits in slot 2, yet the shop shows slot 1: an empty
// slot 0 leads to the next slot, not to the one that is filled.
INSTANTIATE_TEST_SUITE_P(
    Catalogues, Cheapest,
    ::testing::Values(
        CheapestCase{"LowestPrice", kAllPriced, {"Pistol"}, {"Pistol"}, "M4", {"AK", "M4"}},
        CheapestCase{"TieGoesToTheEarlier",
                     {{"AK", {{"SC", 40}}}, {"M4", {{"SC", 40}}}, {"Shotgun", {{"SC", 40}}}},
                     {"Pistol"},
                     {"Pistol"},
                     "AK",
                     {"AK", "M4"}},
        CheapestCase{
            "OwnedAreSkipped", kAllPriced, {"Pistol", "M4", "AK"}, {"Pistol"}, "Shotgun", {"Shotgun", "Sniper"}},
        CheapestCase{"AnUnpricedWeaponIsNotOffered",
                     {{"Pistol", {{"SC", 10}}}, {"AK", {{"SC", 50}}}, {"Shotgun", {{"SC", 60}}}},
                     {"Pistol"},
                     {"Pistol"},
                     "AK",
                     {"AK", "M4"}},
        CheapestCase{"EveryWeaponOwnedOpensOnTheSlotZeroWeapon",
                     kAllPriced,
                     {"Pistol", "AK", "M4", "Shotgun", "Sniper"},
                     {"Pistol"},
                     "Pistol",
                     {"Pistol"}},
        CheapestCase{"EveryWeaponOwnedAndSlotZeroEmptyOpensOnSlotOne",
                     kAllPriced,
                     {"Pistol", "AK", "M4", "Shotgun", "Sniper"},
                     {"Shotgun"},
                     "",
                     {"AK", "M4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponShopTest, AShopItemIdSelectsTheLastWeaponWithItElseTheSlotZeroWeapon) {
  Start(100, kAllPriced, {"Pistol"});
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  shop->SelectWeapon(14);
  EXPECT_EQ(Focused(*shop), "Shotgun");
  EXPECT_EQ(Cards(*shop), (std::vector<std::string>{"Shotgun", "Sniper"}));
  // The catalogue's ids run from 11 to 15, so 99 matches nothing and the selection falls back to
  // the loadout's Pistol.
  shop->SelectWeapon(99);
  EXPECT_EQ(Focused(*shop), "Pistol");
  shop->SelectCategory(1);  // a slot without its weapon in the loadout starts on its first card
  EXPECT_EQ(Focused(*shop), "AK");
}

TEST_F(WeaponShopTest, SelectingAWeaponSelectsTheTabOfItsSlot) {
  Start(100, kAllPriced, {"Pistol"});
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  // Tabs for slots 1 to 3.
  engine::GameObject* root = engine::GameObject::Create("Tabs");
  // The strip is put together while its object is inactive, so that it becomes active with its tab
  // list already complete.
  root->SetActive(false);
  auto* strip = root->AddComponent<ShopTabsViewController>();
  // The position in the list decides the slot: the first tab, Rifles, belongs to slot 1, where the
  // AK is.
  for (const char* name : {"Rifles", "Heavy", "Special"}) {
    auto* tab = engine::GameObject::Create(name)->AddComponent<WeaponShopTabView>();
    tab->nameId = name;
    strip->shopTabList.emplace_back(tab);
  }
  root->SetActive(true);
  shop->shopTabsViewController = strip;
  StepFrames(2);
  // Makes sure the strip does not start on Rifles; otherwise the check after selecting the AK
  // would pass without any switch.
  ASSERT_EQ(strip->CurrentView->nameId, "Heavy");  // the strip's default
  shop->SelectWeapon(weapons["AK"].get());
  StepFrames(6, 0.1f);
  EXPECT_EQ(strip->CurrentView->nameId, "Rifles");
  shop->SelectWeapon(weapons["Pistol"].get());  // slot 0 has no tab
  StepFrames(6, 0.1f);
  EXPECT_EQ(strip->CurrentView->nameId, "Rifles");
  // The cards follow the weapon even where the strip cannot: they show slot 0 while the strip
  // stays on Rifles.
  EXPECT_EQ(Cards(*shop), (std::vector<std::string>{"Pistol"}));
}

TEST_F(WeaponShopTest, ACardShowsTheWeaponsFigures) {
  weapons["AK"]->ShootSettings.fireRate = 602.5f;  // halves go to even
  // 0.125 is 12.5 percent, another exact half, so the card shows the even 12 and not 13.
  weapons["AK"]->ShopSettings.DamageArmorK = 0.125f;
  weapons["AK"]->ShopSettings.Damage = 33;
  Start(100, kAllPriced, {"Pistol"});
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  Focus(*shop, "AK");
  const WeaponShopItem& card = *shop->_selectedItem;
  EXPECT_EQ(card._firerate->text, "602");
  EXPECT_EQ(card._power->text, "12%");
  EXPECT_EQ(card._damage->text, "33");
  // The clip figures are not set in this test; the 10 and the 4 come with the weapons the fixture
  // makes.
  EXPECT_EQ(card._clipSize->text, "10");
  EXPECT_EQ(card._maxClipCount->text, "MAX X4");
}

// ---------------------------------------------------------------- the focused card's button

struct ButtonCase {
  const char* name;
  const char* focus;
  int coins;
  bool owned;   // the focused weapon
  bool priced;  // its price (50) is in the table
  bool shown;   // the buy button, else the active panel
  // Covers both the button's interactable state and its effect, which have to go together.
  bool usable;
  // Compared only when the button is shown, so a case with the active panel leaves it empty.
  const char* caption;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class BuyButton : public WeaponShopTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(BuyButton, OffersWhatTheFocusedWeaponAllows) {
  const ButtonCase& c = GetParam();
  std::vector<backend::StoreItem> prices = {{"Pistol", {{"SC", 10}}}};
  if (c.priced) prices.push_back({"AK", {{"SC", 50}}});
  std::vector<std::string> owned = {"Pistol"};
  if (c.owned) owned.push_back("AK");
  Start(0, prices, owned);
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  // The shop opens with 0 coins and the balance is written into the store afterwards, so the
  // button has to follow the store's present value and not the one it opened with.
  store->StandardCoins.SetValue(c.coins);
  Focus(*shop, c.focus);
  EXPECT_EQ(shop->_buyButton->gameObject()->activeSelf(), c.shown);
  // Exactly one of the button and the active panel is visible.
  EXPECT_EQ(shop->_activePanel->activeSelf(), !c.shown);
  if (!c.shown) return;
  EXPECT_EQ(shop->_buyButton->interactable(), c.usable);
  EXPECT_EQ(shop->_buyButtonFX->activeSelf(), c.usable);
  EXPECT_EQ(shop->_buyButtonText->text, c.caption);
}

// At a price of 50, a balance of 50 can buy and 49 cannot. An owned AK can be selected with 0
// coins because nothing is paid, while without a known price even 1000 coins leave the button
// unusable.
INSTANTIATE_TEST_SUITE_P(
    Cards, BuyButton,
    ::testing::Values(ButtonCase{"InTheLoadout", "Pistol", 0, true, true, false, false, ""},
                      ButtonCase{"OwnedWithoutCoins", "AK", 0, true, true, true, true, "SELECT"},
                      ButtonCase{"BalanceEqualToThePrice", "AK", 50, false, true, true, true, "50 \xC2\xA3"},
                      ButtonCase{"BalanceBelowThePrice", "AK", 49, false, true, true, false, "50 \xC2\xA3"},
                      ButtonCase{"NegativeBalance", "AK", -1, false, true, true, false, "50 \xC2\xA3"},
                      ButtonCase{"PriceUnknown", "AK", 1000, false, false, true, false, "PRICE UNKNOWN"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponShopTest, AnUnpricedWeaponIsNeverBooked) {
  Start(1000, {{"Pistol", {{"SC", 10}}}}, {"Pistol"});
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  Focus(*shop, "AK");
  // Called directly, since the button of an unpriced weapon is not interactable. The purchase
  // itself must refuse: its task ends without a booking, and the coins, the slot and the owned set
  // stay as they were.
  engine::Task<void> purchase = shop->Purchase();
  StepFrames(5);
  EXPECT_TRUE(purchase.IsCompleted());
  EXPECT_TRUE(Purchases().empty());
  EXPECT_EQ(Coins(), 1000);
  EXPECT_EQ(Slot(1), "");
  EXPECT_FALSE(store->PurchasedWeapons.Value().Contains("AK"));
}

// ---------------------------------------------------------------- purchases

TEST_F(WeaponShopTest, AGrantedPurchaseShowsAtOnceThenTellsTheHooksAndOpensTheDemo) {
  // Slot 1 starts with the AK, so the M4 visibly replaces something. 50 coins less the price of 40
  // leave 10.
  Start(50, kAllPriced, {"Pistol", "AK"}, {"Pistol", "AK"});
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  Focus(*shop, "M4");
  // No frame is stepped between the press and the next four checks, so they see what the shop
  // shows before the backend has been given time to answer.
  shop->_buyButton->Press();
  // At once: the coins, the loadout and the active panel.
  EXPECT_EQ(Coins(), 10);
  EXPECT_EQ(shop->_money->text, "10");
  EXPECT_EQ(Slot(1), "M4");
  EXPECT_TRUE(shop->_activePanel->activeSelf());
  StepFrames(6);
  EXPECT_EQ(Purchases(), (std::vector<std::string>{"M4"}));
  // The price goes to the backend along with the weapon's name, as the table's 40.
  EXPECT_EQ(api->purchasePrices, (std::vector<std::uint32_t>{40}));
  EXPECT_EQ(purchasedIds, (std::vector<int>{13}));
  EXPECT_EQ(tasks->bought, 1);
  // The id left for the demo, in place of the 7 set by the constructor.
  EXPECT_EQ(WeaponPurchaseAnimationController::weaponIdToShow, 13);
  auto events = Events("WeaponShop.Purchase");
  // An ASSERT, because the lines below index the first event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<long long>(events[0].at("price")), 40);
  // The balance before the purchase, 50, and not the 10 that is left by the time the event is
  // sent.
  EXPECT_EQ(std::get<long long>(events[0].at("available money")), 50);
  EXPECT_EQ(std::get<std::string>(events[0].at("product")), "M4");
  EXPECT_EQ(std::get<std::string>(events[0].at("satus")), "NoStatus");
  EXPECT_EQ(Events("GUI.OpenWindow.WeaponPurchaseDemo").size(), 1u);
  EXPECT_EQ(Box(), nullptr);
}

TEST_F(WeaponShopTest, ARefusedPurchaseShowsTheErrorAndPutsBackTheSlotCoinsAndOwnedSet) {
  Start(100, kAllPriced, {"Pistol", "AK"}, {"Pistol", "AK"});
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  Focus(*shop, "M4");
  // Set after the shop is open, so that just the purchase is refused. The shop first shows the M4
  // as bought and then has to undo it.
  api->purchaseGrants = false;
  shop->_buyButton->Press();
  StepFrames(8);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->Header(), "PURCHASE FAILED");
  // Back to the AK that was in the slot before the press, not to an empty slot.
  EXPECT_EQ(Slot(1), "AK");
  EXPECT_EQ(Coins(), 100);  // as the backend reads them again
  EXPECT_EQ(shop->_money->text, "100");
  EXPECT_FALSE(store->PurchasedWeapons.Value().Contains("M4"));
  // A lower bound, so further reads of the inventory do not break the test.
  EXPECT_GE(api->Count("GetUserInventory"), 1);
  // The M4 is still focused but no longer owned or in the loadout, so the button offers it at its
  // price again.
  EXPECT_EQ(shop->_buyButtonText->text, "40 \xC2\xA3");
  EXPECT_TRUE(purchasedIds.empty());
  EXPECT_EQ(tasks->bought, 0);
  EXPECT_TRUE(Events("WeaponShop.Purchase").empty());
  EXPECT_TRUE(Events("GUI.OpenWindow.WeaponPurchaseDemo").empty());
  CloseBox();
  EXPECT_EQ(Box(), nullptr);
}

TEST_F(WeaponShopTest, TooFewCoinsShowTheMessageAndBuyNothing) {
  Start(30, kAllPriced, {"Pistol"});
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  Focus(*shop, "AK");
  // Called directly because the button is not usable at 30 coins against a price of 50; this
  // reaches the purchase's own check of the balance.
  shop->Purchase();
  StepFrames(4);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->Message(), "It costs 50, you have 30");
  CloseBox();
  EXPECT_EQ(Coins(), 30);
  EXPECT_EQ(Slot(1), "");
  EXPECT_TRUE(Purchases().empty());
  EXPECT_TRUE(purchasedIds.empty());
}

TEST_F(WeaponShopTest, SelectingAnOwnedWeaponPutsItIntoTheLoadoutAndClosingSavesTheOwnedSlots) {
  Start(0, kAllPriced, {"Pistol", "AK"}, {"Pistol", "M4"});  // the M4 in the loadout is not owned
  WeaponShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  Focus(*shop, "Shotgun");
  // Put in past the shop, so the loadout now holds unowned weapons in slots 1 and 2 when the AK is
  // selected.
  loadout->SetActiveWeapon(weapons["Shotgun"].get());  // not owned either
  Focus(*shop, "AK");
  // With 0 coins this can only be a selection. It takes effect at once, with no frame stepped
  // before the checks.
  shop->_buyButton->Press();
  EXPECT_EQ(Slot(1), "AK");
  EXPECT_TRUE(shop->_activePanel->activeSelf());
  shop->Back();
  StepFrames(3);
  const std::vector<std::string>& selected = store->SelectedWeapons.Value();
  EXPECT_EQ(selected[0], "Pistol");
  EXPECT_EQ(selected[1], "AK");
  // The Shotgun is still in the loadout, but a weapon that is not owned is saved as an empty slot.
  // The M4 needed no such filter, since the AK had replaced it.
  EXPECT_EQ(selected[2], "");
}

// ---------------------------------------------------------------- the demo

TEST_F(WeaponShopTest, TheDemoShowsTheBoughtWeaponsModelOrClosesWithoutOne) {
  engine::GameObject* model = engine::GameObject::CreateTemplate("M4Model");
  // Gives the model a child, so the test can see whether the UI layer reaches the whole tree and
  // not just its root.
  engine::GameObject::CreateTemplate("Sight")->transform()->SetParent(model->transform(), false);
  auto list = std::make_shared<WeaponItemAssetList>("Showcase");
  auto entry = std::make_shared<WeaponItemAsset>("M4");
  entry->weaponSettings = weapons["M4"].get();
  entry->weaponModel = model;
  entry->modelScale = 2.f;
  list->weaponList.push_back(entry);
  // Registered before the demo opens, since the demo finds the model through this list.
  engine::Resources::Register(WeaponPurchaseAnimationController::kShowcasePath, list);
  Start(0, kAllPriced);

  // The static id is how the demo learns what to show; 13 is the M4's shop item id.
  WeaponPurchaseAnimationController::weaponIdToShow = 13;
  engine::Task<void> shown = UIManager::WeaponPurchaseDemo();
  StepFrames(4);
  auto* demo = ClientWindows::Find<WeaponPurchaseAnimationController>();
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->textList[0]->text, "M4");
  ASSERT_EQ(demo->weaponRoot->children().size(), 1u);
  engine::Transform* clone = demo->weaponRoot->children()[0];
  // The scale of the list entry is applied to the clone.
  EXPECT_EQ(clone->localScale(), engine::Vector3(2.f));
  EXPECT_EQ(clone->gameObject()->layer(), engine::Layers::NameToLayer("UI"));
  EXPECT_EQ(clone->children()[0]->gameObject()->layer(), engine::Layers::NameToLayer("UI"));
  demo->Close();
  StepFrames(3);
  EXPECT_TRUE(shown.IsCompleted());

  WeaponPurchaseAnimationController::weaponIdToShow = 14;  // no model for the shotgun
  engine::Task<void> closedAtOnce = UIManager::WeaponPurchaseDemo();
  StepFrames(4);
  // No one closes this window: finding no model, it ends by itself, so code waiting on the task
  // goes on.
  EXPECT_TRUE(closedAtOnce.IsCompleted());
  EXPECT_EQ(ClientWindows::Find<WeaponPurchaseAnimationController>(), nullptr);
}

}  // namespace
