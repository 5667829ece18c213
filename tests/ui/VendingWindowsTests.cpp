// The ammunition and medkit vending windows over the online store: the slots they show, the
// usable buttons, single and all-at-once refills, and the refusals (too few coins, a backend
// that refuses the booking).

#include "ui/VendingWindows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "player/CharacterHitPoints.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "tests/ui/CoinShopFixture.h"
#include "units/Damageable.h"

namespace {

using shoptest::CoinShopTest;

class VendingTest : public CoinShopTest {
 protected:
  VendingTest() {
    // A weapon's ammunition is sold under its name plus " Ammo", so these names have to match the
    // price list. The order here is also the order of the slots in the ammunition window, whatever
    // order MakeLoadout is given.
    Catalogue({{"Pistol", 0, 1}, {"AK", 1, 2}, {"M4", 2, 3}, {"Shotgun", 3, 4}});
    rig = engine::GameObject::Create("Rig");
    rig->AddComponent<Damageable>();
    hitPoints = rig->AddComponent<CharacterHitPoints>();
    rig->AddComponent<FirstPersonState>();
  }

  // A first-person weapon on the rig for the catalogue weapon; `full` leaves its pack full.
  FirstPersonWeaponController* RigWeapon(const std::string& id, bool full) {
    engine::GameObject* model = engine::GameObject::Create(id + "Model");
    // RigWeapon leaves the model inactive, so the window has to find weapons on inactive objects
    // too.
    model->SetActive(false);
    model->transform()->SetParent(rig->transform(), false);
    auto* weapon = model->AddComponent<FirstPersonWeaponController>();
    weapon->WeaponSettings = weapons[id].get();
    // The settings have to be set before the ammunition is initialised. A pack emptied to 0
    // afterwards is what makes the weapon count as not full.
    weapon->InitAmmo();
    weapon->RefreshWeaponAmmo();
    if (!full) weapon->SetAmmoInPack(0);
    rigWeapons[id] = weapon;
    return weapon;
  }

  // The result can be null when no window came up, so a test has to check it before use. The
  // window's task is kept in a member and so outlives this call, and the four frames give the
  // window time to appear.
  AmmoSlots* OpenAmmo() {
    closed = UIManager::AmmoShop();
    StepFrames(4);
    return ClientWindows::Find<AmmoSlots>();
  }
  MedicSlots* OpenMedic() {
    closed = UIManager::EquipmentsShop();
    StepFrames(4);
    return ClientWindows::Find<MedicSlots>();
  }

  static std::vector<std::string> SlotNames(const AmmoSlots& window) {
    std::vector<std::string> names;
    // An unset slot reads as "-". Captions has no such case and needs every slot to be set.
    for (const auto& slot : window._ammoSlots) names.push_back(slot ? slot->gameObject()->name() : "-");
    return names;
  }
  static std::vector<std::string> Captions(const AmmoSlots& window) {
    std::vector<std::string> texts;
    for (const auto& slot : window._ammoSlots) texts.push_back(slot->_priceText->text);
    return texts;
  }
  // A missing key or a value of another type throws, so a wrongly built event fails its test
  // instead of reading as a default.
  static std::string Text(const engine::AnalyticsParameters& parameters, const char* key) {
    return std::get<std::string>(parameters.at(key));
  }
  static long long Number(const engine::AnalyticsParameters& parameters, const char* key) {
    return std::get<long long>(parameters.at(key));
  }

  engine::GameObject* rig = nullptr;
  CharacterHitPoints* hitPoints = nullptr;
  std::map<std::string, FirstPersonWeaponController*> rigWeapons;
  engine::Task<void> closed;
};

// The tests rely on the sums: AK and M4 cost 80 together, AK and shotgun 50, and all three 100.
const std::vector<backend::StoreItem> kPrices = {{"Pistol Ammo", {{"SC", 10}}},
                                                 {"AK Ammo", {{"SC", 30}}},
                                                 {"M4 Ammo", {{"SC", 50}}},
                                                 {"Shotgun Ammo", {{"SC", 20}}},
                                                 {"Medkit", {{"SC", 25}}}};

TEST_F(VendingTest, SlotsFollowTheLoadoutThatHasARigWeaponAndPriceOnlyTheSlotsNotFull) {
  Account(100, kPrices);
  StartStore();
  MakeLoadout({"Pistol", "AK", "M4"});
  RigWeapon("AK", false);
  RigWeapon("M4", true);  // the pistol has no model on the rig
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SlotNames(*window), (std::vector<std::string>{"AK Ammo", "M4 Ammo"}));
  EXPECT_EQ(Captions(*window), (std::vector<std::string>{"30 \xC2\xA3", "FULL"}));
  // The full M4 keeps its slot but adds nothing to the total, which is 30 and not 80.
  EXPECT_EQ(window->_allPrice, 30u);
  EXPECT_TRUE(window->_allButton->gameObject()->activeSelf());
  EXPECT_EQ(window->_allPriceText->text, "Buy all 30");
  // A full slot's button follows the balance too, but shows no image and does nothing.
  engine::Button* full = window->_ammoSlots[1]->priceButton();
  EXPECT_FALSE(full->GetComponent<engine::Image>()->enabled());
  full->Press();
  StepFrames(3);
  EXPECT_TRUE(Purchases().empty());
  EXPECT_FALSE(window->_ammoSlotTemplate->gameObject()->activeSelf());
}

TEST_F(VendingTest, ALoadoutChangeRebuildsTheSlots) {
  Account(100, kPrices);
  StartStore();
  Inventory* loadout = MakeLoadout({"AK"});
  RigWeapon("AK", false);
  // On the rig but not yet in the loadout, so it has no slot at first: a slot needs both.
  RigWeapon("Shotgun", false);
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SlotNames(*window), (std::vector<std::string>{"AK Ammo"}));
  loadout->SetActiveWeapon(weapons["Shotgun"].get());
  // Read with no frame in between: the loadout change rebuilds the slots within the call. The
  // total follows, 30 + 20 = 50.
  EXPECT_EQ(SlotNames(*window), (std::vector<std::string>{"AK Ammo", "Shotgun Ammo"}));
  EXPECT_EQ(window->_allPrice, 50u);
}

TEST_F(VendingTest, EveryWeaponFullShowsNoBuyAllButton) {
  Account(100, kPrices);
  StartStore();
  MakeLoadout({"AK", "M4"});
  RigWeapon("AK", true);
  RigWeapon("M4", true);
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Captions(*window), (std::vector<std::string>{"FULL", "FULL"}));
  // With nothing left to buy the button is hidden, not just made unusable.
  EXPECT_FALSE(window->_allButton->gameObject()->activeSelf());
}

struct ButtonCase {
  const char* name;
  int coins;
  bool usable;  // the AK slot (30) and buy-all (30 + 50)
  bool allUsable;
};
// GoogleTest finds this overload by argument lookup and prints the case's name in a failure, in
// place of the raw bytes of the struct.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class VendingButtons : public VendingTest, public ::testing::WithParamInterface<ButtonCase> {};

// Equality is enough to buy: 29 is one short of the slot's 30, 30 covers the slot but not both,
// and 80 covers both.
TEST_P(VendingButtons, AreUsableExactlyWhileTheBalanceCoversThePrice) {
  const ButtonCase& c = GetParam();
  Account(0, kPrices);
  StartStore();
  MakeLoadout({"AK", "M4"});
  RigWeapon("AK", false);
  RigWeapon("M4", false);
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  // The balance changes after the window has opened, so the buttons have to follow it while it is
  // shown. Opening with this balance would test just the first drawing.
  store->StandardCoins.SetValue(c.coins);
  StepFrames(1);
  EXPECT_EQ(window->_ammoSlots[0]->priceButton()->interactable(), c.usable);
  EXPECT_EQ(window->_allButton->interactable(), c.allUsable);
}

INSTANTIATE_TEST_SUITE_P(Balances, VendingButtons,
                         ::testing::Values(ButtonCase{"Negative", -5, false, false},
                                           ButtonCase{"BelowTheSlot", 29, false, false},
                                           ButtonCase{"EqualToTheSlot", 30, true, false},
                                           ButtonCase{"EqualToAll", 80, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VendingTest, ASlotPurchaseRefillsAtOnceBooksItAndReportsIt) {
  Account(30, kPrices);
  StartStore();
  MakeLoadout({"AK", "M4"});
  FirstPersonWeaponController* ak = RigWeapon("AK", false);
  RigWeapon("M4", true);
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  window->_ammoSlots[0]->priceButton()->Press();
  // No frame has run yet: the refill and the payment happen inside the press, and the booking is
  // checked after the frames that follow.
  EXPECT_TRUE(ak->AmmoIsFull());
  EXPECT_EQ(Coins(), 0);  // a balance equal to the price buys
  StepFrames(5);
  EXPECT_EQ(Purchases(), (std::vector<std::string>{"AK Ammo"}));
  EXPECT_EQ(api->purchasePrices, (std::vector<std::uint32_t>{30}));
  EXPECT_EQ(Box(), nullptr);
  EXPECT_EQ(Captions(*window), (std::vector<std::string>{"FULL", "FULL"}));
  EXPECT_FALSE(window->_allButton->gameObject()->activeSelf());
  auto events = Events("AmmoShop.Purchase");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Number(events[0], "price"), 30);
  // This is the balance before the purchase, as Coins() is already 0.
  EXPECT_EQ(Number(events[0], "available money"), 30);
  EXPECT_EQ(Text(events[0], "product"), "AK Ammo");
  EXPECT_EQ(Text(events[0], "satus"), "NoStatus");
}

TEST_F(VendingTest, BuyAllBooksEverySlotNotFullInOrderAndReportsTheTotalWithEach) {
  Account(100, kPrices);
  StartStore();
  // This order differs from that of the slots; the bookings below follow the slots.
  MakeLoadout({"AK", "M4", "Shotgun", "Pistol"});
  RigWeapon("AK", false);
  RigWeapon("M4", false);
  RigWeapon("Shotgun", false);
  RigWeapon("Pistol", true);
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->_allPrice, 100u);
  EXPECT_EQ(window->_allPriceText->text, "Buy all 100");
  window->_allButton->Press();
  StepFrames(5);
  EXPECT_EQ(Coins(), 0);
  // Loadout slot order: pistol (full), AK, M4, shotgun.
  EXPECT_EQ(Purchases(), (std::vector<std::string>{"AK Ammo", "M4 Ammo", "Shotgun Ammo"}));
  auto events = Events("AmmoShop.Purchase");
  ASSERT_EQ(events.size(), 3u);
  // Each event carries the total, 30 + 50 + 20 = 100, and not the price of its own item.
  for (const auto& event : events) EXPECT_EQ(Number(event, "price"), 100);
  EXPECT_EQ(Text(events[2], "product"), "Shotgun Ammo");
  for (const auto& id : {"AK", "M4", "Shotgun"}) EXPECT_TRUE(rigWeapons[id]->AmmoIsFull()) << id;
  EXPECT_EQ(Captions(*window), (std::vector<std::string>{"FULL", "FULL", "FULL", "FULL"}));
  EXPECT_FALSE(window->_allButton->gameObject()->activeSelf());
}

TEST_F(VendingTest, TooFewCoinsShowTheMessageAndBuyNothing) {
  // 40 covers the AK at 30, but neither the M4 at 50 nor both at 80.
  Account(40, kPrices);
  StartStore();
  MakeLoadout({"AK", "M4"});
  FirstPersonWeaponController* ak = RigWeapon("AK", false);
  RigWeapon("M4", false);
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  // Called on the window and not through the button, which is not usable while the balance is
  // below the price. Buy has to check the balance itself.
  window->Buy(window->_ammoSlots[1].get());  // 50 for the M4
  StepFrames(4);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->Message(), "It costs 50, you have 40");
  CloseBox();
  // All or nothing: 40 would pay for the AK, yet it is not refilled either, as the last check
  // shows. The first box is closed before this call so that Box() gives the new message.
  window->BuyAll();  // 80
  StepFrames(4);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->Message(), "It costs 80, you have 40");
  CloseBox();
  EXPECT_EQ(Coins(), 40);
  EXPECT_TRUE(Purchases().empty());
  EXPECT_TRUE(Events("AmmoShop.Purchase").empty());
  EXPECT_FALSE(ak->AmmoIsFull());
}

TEST_F(VendingTest, ARefusedBookingShowsTheErrorAndKeepsTheRefill) {
  Account(100, kPrices);
  StartStore();
  MakeLoadout({"AK"});
  FirstPersonWeaponController* ak = RigWeapon("AK", false);
  AmmoSlots* window = OpenAmmo();
  ASSERT_NE(window, nullptr);
  api->purchaseGrants = false;
  window->_ammoSlots[0]->priceButton()->Press();
  StepFrames(5);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->Header(), "PURCHASE FAILED");
  // The refill was made at the press, before the backend's refusal, and the refusal does not take
  // it back.
  EXPECT_TRUE(ak->AmmoIsFull());
  CloseBox();
  EXPECT_EQ(Box(), nullptr);
}

// ---------------------------------------------------------------- medkits

TEST_F(VendingTest, AMedkitRefillFillsTheCountReportsItAndShowsFull) {
  Account(25, kPrices);
  StartStore();
  MedicSlots* window = OpenMedic();
  ASSERT_NE(window, nullptr);
  hitPoints->Medkits = 0;
  // The count is written straight into the field, so the window is told to read it again.
  window->Refresh();
  EXPECT_EQ(window->_priceText->text, "25 \xC2\xA3");
  EXPECT_TRUE(window->_buyButtonFX->activeSelf());
  window->_buyButton->Press();
  // One medkit is the full count here, which is why the caption turns to FULL and the button is
  // switched off.
  EXPECT_EQ(hitPoints->Medkits, 1);
  EXPECT_EQ(Coins(), 0);
  StepFrames(5);
  EXPECT_EQ(Purchases(), (std::vector<std::string>{"Medkit"}));
  EXPECT_EQ(window->_priceText->text, "FULL");
  EXPECT_FALSE(window->_buyButton->interactable());
  EXPECT_FALSE(window->_buyButtonFX->activeSelf());
  auto events = Events("MedicShop.Purchase");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Text(events[0], "product"), "Medkit");
  EXPECT_EQ(Number(events[0], "available money"), 25);
}

TEST_F(VendingTest, MedkitsFullAtThePressOnlyRefresh) {
  Account(100, kPrices);
  StartStore();
  MedicSlots* window = OpenMedic();
  ASSERT_NE(window, nullptr);
  hitPoints->Medkits = 0;
  window->Refresh();
  hitPoints->Medkits = 1;  // refilled meanwhile
  // No Refresh followed the change, so the window was last drawn with a medkit to sell. Buy reads
  // the count again, finds it full and redraws without taking coins.
  window->Buy();
  StepFrames(5);
  EXPECT_TRUE(Purchases().empty());
  EXPECT_EQ(Coins(), 100);
  EXPECT_EQ(window->_priceText->text, "FULL");
}

// 24 is one coin short of 25, so nothing changes: 24 coins and no medkit. With 25 the refusal
// comes after the payment and the refill, which leaves 0 coins and 1 medkit.
struct MedkitRefusal {
  const char* name;
  int coins;
  bool grants;
  const char* header;  // of the box shown
  int coinsAfter;
  int medkitsAfter;
};
void PrintTo(const MedkitRefusal& c, std::ostream* os) { *os << c.name; }

class MedkitRefusals : public VendingTest, public ::testing::WithParamInterface<MedkitRefusal> {};

TEST_P(MedkitRefusals, ShowTheirBox) {
  const MedkitRefusal& c = GetParam();
  Account(c.coins, kPrices);
  StartStore();
  MedicSlots* window = OpenMedic();
  ASSERT_NE(window, nullptr);
  hitPoints->Medkits = 0;
  api->purchaseGrants = c.grants;
  // Called on the window and not through the button, so that the case with too few coins reaches
  // the check inside Buy.
  window->Buy();
  StepFrames(5);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->Header(), c.header);
  EXPECT_EQ(Coins(), c.coinsAfter);
  EXPECT_EQ(hitPoints->Medkits, c.medkitsAfter);
  CloseBox();
}

INSTANTIATE_TEST_SUITE_P(Cases, MedkitRefusals,
                         ::testing::Values(MedkitRefusal{"TooFewCoins", 24, true, "NO COINS", 24, 0},
                                           MedkitRefusal{"BackendRefuses", 25, false, "PURCHASE FAILED", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
