// The loadout's ten slots: the start weapons, then the weapons the player owns and has selected,
// saving the selection back, and the accessor that finds and sets up the scene's loadout.

#include "economy/Inventory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundations/Role.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/seams/ClientPerformance.h"

namespace {

// Stands in for the player's store: a save only raises a counter and a purchase only records the
// item id, so a test can check what the loadout asked of it.
class SavingStore : public EmptyPlayerDataConroller {
 public:
  int saves = 0;
  std::vector<std::string> bought;
  void SaveSelectedWeapons() override { ++saves; }
  // The returned task is already completed, so a caller can read its result without stepping a
  // frame.
  engine::Task<bool> BuyWeapon(std::string itemId) override {
    bought.push_back(itemId);
    return engine::FromResult(true);
  }
};

class InventoryTest : public testsupport::EngineTest {
 protected:
  // The catalogue has to be registered before a loadout takes its first frame, because that is
  // when the loadout looks it up.
  InventoryTest() {
    engine::Debug::SetConsoleOutput(false);
    auto shop = std::make_shared<ShopData>();
    // Item id, asset name, slot; two rifles share slot 1.
    for (auto [id, asset, slot] : {std::tuple{"Pistol", "PistolAsset", 0}, std::tuple{"AK", "AK47", 1},
                                   std::tuple{"M4", "M4A1", 1}, std::tuple{"Shotgun", "Remington870", 2}}) {
      // Item id and asset name differ on purpose: a start weapon may be given by either, so "AK"
      // and "AK47" must both lead to the same definition.
      auto weapon = std::make_shared<WeaponSettings>(asset);
      weapon->ShopSettings.itemName = id;
      weapon->ShopSettings.SlotID = slot;
      weapons[id] = weapon;
      shop->AllWeapons.emplace_back(weapon.get());
    }
    engine::Resources::Register(ShopData::kResourcePath, shop);
    store = engine::GameObject::Create("[Player]")->AddComponent<SavingStore>();
  }
  ~InventoryTest() override {
    engine::Resources::Clear();
    testsupport::RestoreClientPerformance();
    engine::Debug::SetConsoleOutput(true);
  }

  // The fields are filled in after the component is added but before the next frame, and the
  // loadout reads them when it starts. A test therefore has to call Step() before it looks at the
  // slots. The callback counts into the fixture's own counter.
  Inventory* Make(std::vector<std::string> startWeapons, bool fromStore = true) {
    engine::GameObject* object = engine::GameObject::Create("Inventory");
    auto* loadout = object->AddComponent<Inventory>();
    loadout->_activeWeapons = std::move(startWeapons);
    loadout->LoadingFromPlayerPrefs = fromStore;
    loadout->OnActiveWeaponsChanged.Add([this] { ++changes; });
    return loadout;
  }
  // Replaces the whole owned set instead of adding to it, so a second call drops what the first
  // one gave.
  void Own(const std::vector<std::string>& ids) {
    OrderedKeySet owned;
    for (const std::string& id : ids) owned.Add(id);
    store->PurchasedWeapons.SetValue(owned);
  }
  // Edits the selection in place and invokes nothing, so a running loadout takes the change up
  // only at its next refresh, for example when PurchasedWeapons is invoked.
  void Select(int slot, std::string id) { store->SelectedWeapons.MutableValue()[slot] = std::move(id); }
  // The item id per slot, "" for an empty one.
  static std::vector<std::string> Slots(const Inventory& loadout) {
    std::vector<std::string> ids;
    for (const engine::Ref<WeaponSettings>& weapon : loadout.ActiveWeapons)
      ids.push_back(weapon ? weapon->ShopSettings.itemName : "");
    return ids;
  }
  // Pads with empty ids up to the slot count, so an expectation only spells out its leading slots:
  // {"", "AK"} means AK in slot 1 and the other slots empty.
  static std::vector<std::string> Ten(std::vector<std::string> first) {
    first.resize(Inventory::kSlots);
    return first;
  }

  std::map<std::string, std::shared_ptr<WeaponSettings>> weapons;
  SavingStore* store = nullptr;
  int changes = 0;
};

// One row of the slot table: what the player starts with, owns and has selected, and what the
// slots must then hold.
struct SlotCase {
  const char* name;
  std::vector<std::string> start;
  std::vector<std::string> owned;
  std::map<int, std::string> selected;
  bool fromStore;
  std::vector<std::string> slots;  // the first slots; the rest are empty
  // Counts the start names found in the catalogue, not those that got a slot: Pistol, AK and M4
  // give 3 although M4 finds slot 1 taken, while Nope, AK47 and Shotgun give 2.
  std::size_t startWeapons;
};
// GoogleTest finds this overload by the argument's type and prints the case name when a case
// fails, not the raw bytes of the struct.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class LoadoutSlots : public InventoryTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(LoadoutSlots, FollowTheStartWeaponsThenTheOwnedAndSelectedOnes) {
  const SlotCase& c = GetParam();
  // Ownership and selection are in the store before the loadout exists, so its first frame already
  // sees them.
  Own(c.owned);
  for (const auto& [slot, id] : c.selected) Select(slot, id);
  Inventory* loadout = Make(c.start, c.fromStore);
  Step();
  // Stops here when the catalogue was not found, since the slot comparison after it would then say
  // nothing about the rules.
  ASSERT_TRUE(loadout->ShopData);
  EXPECT_EQ(Slots(*loadout), Ten(c.slots));
  EXPECT_EQ(loadout->StartWeapons.size(), c.startWeapons);
}

// A store weapon takes its slot only when it is owned, selected for that slot and the loadout
// follows the store. With AK as start weapon and M4 owned, selecting M4 turns slot 1 into M4,
// while selecting Scar, which the catalogue lacks, leaves AK there. The case names become part of
// the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadoutSlots,
    ::testing::Values(
        SlotCase{"TwoStartWeaponsForOneSlotTheFirstStays", {"Pistol", "AK", "M4"}, {}, {}, true, {"Pistol", "AK"}, 3},
        SlotCase{"AStartNameByAssetNameAndAnUnknownOneDropped",
                 {"Nope", "AK47", "Shotgun"},
                 {},
                 {},
                 true,
                 {"", "AK", "Shotgun"},
                 2},
        SlotCase{"AnOwnedSelectedWeaponReplacesTheStartWeapon", {"AK"}, {"M4"}, {{1, "M4"}}, true, {"", "M4"}, 1},
        SlotCase{"AnOwnedWeaponWithAnotherOneSelectedLeavesTheStartWeapon",
                 {"AK"},
                 {"M4"},
                 {{1, "Scar"}},
                 true,
                 {"", "AK"},
                 1},
        SlotCase{"ASelectedWeaponNotOwnedLeavesTheStartWeapon",
                 {"AK"},
                 {"Pistol"},
                 {{1, "M4"}, {0, "Pistol"}},
                 true,
                 {"Pistol", "AK"},
                 1},
        SlotCase{
            "AnOwnedSelectedWeaponFillsAnEmptySlot", {}, {"Shotgun"}, {{2, "Shotgun"}}, true, {"", "", "Shotgun"}, 0},
        SlotCase{"NotFollowingTheStoreKeepsTheStartWeapons", {"AK"}, {"M4"}, {{1, "M4"}}, false, {"", "AK"}, 1}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST_F(InventoryTest, APurchaseRefreshesTheSlotsAndTheNewWeaponIsActiveOnlyWhenSelected) {
  Own({"AK"});
  Select(1, "AK");
  Inventory* loadout = Make({"Pistol"});
  Step();
  EXPECT_EQ(Slots(*loadout), Ten({"Pistol", "AK"}));
  // Pistol placed, then AK placed, then the closing one.
  EXPECT_EQ(changes, 3);

  // The counter starts again from zero so that each refresh is measured alone.
  changes = 0;
  store->PurchasedWeapons.MutableValue().Add("Shotgun");
  store->PurchasedWeapons.Invoke();
  EXPECT_EQ(Slots(*loadout), Ten({"Pistol", "AK"})) << "bought, but not selected";
  EXPECT_EQ(changes, 2) << "the selected AK placed again, and the closing one";

  changes = 0;
  // The selection has to be written before the invoke, as the refresh reads it. The three changes
  // are then AK, Shotgun and the closing one.
  Select(2, "Shotgun");
  store->PurchasedWeapons.Invoke();
  EXPECT_EQ(Slots(*loadout), Ten({"Pistol", "AK", "Shotgun"}));
  EXPECT_EQ(changes, 3);
}

TEST_F(InventoryTest, SavingWritesOnlyOwnedWeaponsIntoTheSelectionInPlace) {
  Own({"M4", "Shotgun"});
  Select(2, "Shotgun");
  Inventory* loadout = Make({"Pistol", "AK"});  // neither owned
  Step();
  // M4 belongs to slot 1, so it takes the place of the start weapon AK there.
  loadout->SetActiveWeapon(weapons["M4"].get());
  // Written after the loadout has started, so slot 0 holds Pistol in the loadout and OldPistol in
  // the store. Pistol is not owned, so the save must leave OldPistol standing.
  Select(0, "OldPistol");
  int selectionCalls = 0;
  // Subscribing runs the listener once at once, so a count still at 1 after the save shows that
  // the save edits the selection without notifying.
  store->SelectedWeapons.AddListenerAndRun(loadout, [&](const auto&) { ++selectionCalls; });

  loadout->SaveSelectedWeapons();
  EXPECT_EQ(store->SelectedWeapons.Value(), Ten({"OldPistol", "M4", "Shotgun"}));
  EXPECT_EQ(store->saves, 1);
  EXPECT_EQ(selectionCalls, 1) << "only the call at subscription";
}

TEST_F(InventoryTest, TheAccessorFindsAndSetsUpTheScenesLoadoutAndIsNoneWithout) {
  EXPECT_EQ(Inventory::Instanse(), nullptr);
  // On the dedicated server the loadout stays unset when it starts; the accessor sets it up.
  Role::SetProcess(Role::Process::DedicatedServer);
  Inventory* loadout = Make({"AK"});
  Step();
  EXPECT_FALSE(loadout->ShopData);
  EXPECT_EQ(Slots(*loadout), Ten({}));
  // This call has a side effect: it sets the loadout up. The checks for an unset loadout must stay
  // before it, and those for the filled slots after it.
  EXPECT_EQ(Inventory::Instanse(), loadout);
  EXPECT_TRUE(loadout->ShopData);
  EXPECT_EQ(Slots(*loadout), Ten({"", "AK"}));
  EXPECT_EQ(WeaponLoadout::Find(), loadout) << "the first-person weapons find it as their loadout";
}

TEST_F(InventoryTest, AMissingCatalogueLeavesTheLoadoutUnsetAndSaysSo) {
  // Takes away the catalogue the fixture registered, before the loadout's first frame can look for
  // it.
  engine::Resources::Clear();
  Inventory* loadout = Make({"AK"});
  Step();
  EXPECT_FALSE(loadout->ShopData);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "\"ShopData\" is missing"));
  // Without a catalogue no name can be resolved, so the call must return with the slots still
  // empty.
  loadout->TryAddWeapons("AK");
  EXPECT_EQ(Slots(*loadout), Ten({}));
}

TEST_F(InventoryTest, TryAddFillsOnlyAnEmptySlotAndPricesAndOwnershipComeFromTheStore) {
  Inventory* loadout = Make({"AK"});
  Step();
  // M4 finds slot 1 held by AK and is ignored, Unknown is not in the catalogue, and Remington870
  // is the asset name of Shotgun, whose slot 2 is free.
  loadout->TryAddWeapons("M4");
  loadout->TryAddWeapons("Unknown");
  loadout->TryAddWeapons("Remington870");
  EXPECT_EQ(Slots(*loadout), Ten({"", "AK", "Shotgun"}));
  EXPECT_TRUE(loadout->IsActiveWeapon(weapons["AK"].get()));
  EXPECT_FALSE(loadout->IsActiveWeapon(weapons["M4"].get()));

  // Prices are looked up by item id, and a weapon without an entry, here M4, costs 0.
  store->WeaponsPrices = {{"AK", 120}};
  EXPECT_EQ(loadout->GetPrice(weapons["AK"].get()), 120u);
  EXPECT_EQ(loadout->GetPrice(weapons["M4"].get()), 0u);
  Own({"M4"});
  EXPECT_TRUE(loadout->IsPurchased(weapons["M4"].get()));
  EXPECT_FALSE(loadout->IsPurchased(weapons["AK"].get()));
  engine::Task<bool> bought = loadout->BuyWeapon(weapons["AK"].get());
  EXPECT_TRUE(bought.IsCompleted() && bought.Result());
  // The store receives the item id "AK", not the asset name "AK47".
  EXPECT_EQ(store->bought, std::vector<std::string>{"AK"});
}

}  // namespace
