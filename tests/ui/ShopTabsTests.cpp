// The shop screens' tab strip (its first tab, the highlight, the delayed select, the click
// actions it owns) and the weapon showcase that equips any catalogue weapon.

#include "ui/ShopTabs.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "economy/Inventory.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "player/WeaponSettings.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"

namespace {

// Fixture with a silent console and a player, both set up before a strip wakes. The default tab id
// is static and outlives a test, so it is set on both sides, because some cases change it.
class ShopTabsTest : public testsupport::EngineTest {
 protected:
  ShopTabsTest() {
    engine::Debug::SetConsoleOutput(false);
    ShopTabsViewController::defaultActiveViewId = 1;
    player = engine::GameObject::Create("[Player]")->AddComponent<EmptyPlayerDataConroller>();
  }
  ~ShopTabsTest() override {
    ShopTabsViewController::defaultActiveViewId = 1;
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // A strip of `count` tabs named "Tab<i>", made inactive so that its lists are set before it
  // wakes; `ownAction` gives the first tab a click action of its own.
  ShopTabsViewController* Strip(int count, bool ownAction = false) {
    engine::GameObject* root = engine::GameObject::Create("Tabs");
    root->SetActive(false);
    auto* strip = root->AddComponent<ShopTabsViewController>();
    for (int i = 0; i < count; ++i) {
      engine::GameObject* object = engine::GameObject::Create("Tab" + std::to_string(i));
      object->transform()->SetParent(root->transform(), false);
      auto* tab = object->AddComponent<WeaponShopTabView>();
      tab->nameId = "Tab" + std::to_string(i);
      tab->activeIconName = "on";
      tab->inactiveIconName = "off";
      tab->buttonImage = object->AddComponent<engine::AtlasImage>();
      tab->buttonText = engine::GameObject::Create("Text")->AddComponent<engine::Text>();
      strip->shopTabList.emplace_back(tab);
    }
    // Set while the root is inactive, so that the strip finds the action already there when it
    // wakes and leaves it in place.
    if (ownAction) strip->shopTabList[0]->onClick = [this](AbstractTabView*) { ++ownClicks; };
    // Added before the root is activated, so that the update raised on waking is counted too.
    strip->onUpdateView.Add([this] { ++updates; });
    root->SetActive(true);
    return strip;
  }
  // The highlighted tabs, by their icons.
  static std::string Highlights(const ShopTabsViewController& strip) {
    std::string marks;
    for (const auto& tab : strip.shopTabList) {
      auto* look = static_cast<WeaponShopTabView*>(tab.get());
      // A tab counts as lit only when its icon and its flag agree. With the second of three lit
      // the result is ".*.", and a tab with just one of the two shows as a dot.
      marks += look->buttonImage->spriteName() == "on" && look->_active ? '*' : '.';
    }
    return marks;
  }

  EmptyPlayerDataConroller* player = nullptr;
  int updates = 0;
  int ownClicks = 0;
};

struct FirstTabCase {
  const char* name;
  int defaultId;
  bool freeStatusHeld;
  const char* highlights;
};
void PrintTo(const FirstTabCase& c, std::ostream* os) { *os << c.name; }

class FirstTab : public ShopTabsTest, public ::testing::WithParamInterface<FirstTabCase> {};

TEST_P(FirstTab, IsTheDefaultClampedToTheStrip) {
  const FirstTabCase& c = GetParam();
  // The id and the container below must be in place before Strip, which wakes the strip before it
  // returns; the first tab is chosen from them.
  ShopTabsViewController::defaultActiveViewId = c.defaultId;
  if (c.freeStatusHeld) player->TutorialContainers.MutableValue().Add(TutorialAPI::kFreeStatusContainer);
  ShopTabsViewController* strip = Strip(3);
  StepFrames(2);
  EXPECT_EQ(Highlights(*strip), c.highlights);
  ASSERT_TRUE(strip->CurrentView);
  EXPECT_EQ(static_cast<WeaponShopTabView*>(strip->CurrentView.get())->buttonText->color(),
            static_cast<WeaponShopTabView*>(strip->CurrentView.get())->activeColor);
  EXPECT_EQ(updates, 2);  // when made, and the start's click
}

// With three tabs the valid ids are 0 to 2, so 7 becomes 2 and -3 becomes 0. The last case asks
// for 0, which alone would light the first tab; the held container moves the choice to the last.
INSTANTIATE_TEST_SUITE_P(Defaults, FirstTab,
                         ::testing::Values(FirstTabCase{"TheSecondTab", 1, false, ".*."},
                                           FirstTabCase{"AboveTheLastIsTheLast", 7, false, "..*"},
                                           FirstTabCase{"BelowZeroIsTheFirst", -3, false, "*.."},
                                           FirstTabCase{"TheFreeStatusHeldOpensTheStatusTab", 0, true, "..*"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopTabsTest, SelectingClicksTheTabHalfASecondOfGameTimeLaterAndOnlyInsideTheStrip) {
  ShopTabsViewController* strip = Strip(3);
  StepFrames(2);
  strip->SelectTab(0);
  // Four steps make 0.4 s, short of the half second, so the default tab is still lit; the two
  // steps after them reach 0.6 s, and the click has happened.
  StepFrames(4, 0.1f);
  EXPECT_EQ(Highlights(*strip), ".*.");
  StepFrames(2, 0.1f);
  EXPECT_EQ(Highlights(*strip), "*..");
  EXPECT_EQ(strip->CurrentView->nameId, "Tab0");
  // Index 3 is one past the last of three tabs. A whole second passes, twice the delay, and the
  // selection stays.
  strip->SelectTab(3);
  StepFrames(10, 0.1f);
  EXPECT_EQ(Highlights(*strip), "*..");
}

TEST_F(ShopTabsTest, ATabsOwnClickActionIsKeptAndOnlyTheStripsAreRemovedWithIt) {
  ShopTabsViewController* strip = Strip(2, true);
  StepFrames(2);
  // Taken before the strip goes, since its list goes with it. The tabs are components of their own
  // objects, so destroying the strip component leaves them alive.
  AbstractTabView* first = strip->shopTabList[0].get();
  AbstractTabView* second = strip->shopTabList[1].get();
  // The first tab runs its own action in place of the strip's, so the click is counted and the
  // highlight stays on the second tab, the default.
  first->SendClick();
  EXPECT_EQ(ownClicks, 1);
  EXPECT_EQ(Highlights(*strip), ".*");
  engine::DestroyImmediate(strip);
  EXPECT_TRUE(first->onClick);
  EXPECT_FALSE(second->onClick);
}

// ---------------------------------------------------------------- the showcase

class ShowcaseTest : public ShopTabsTest {
 protected:
  ShowcaseTest() {
    auto shop = std::make_shared<ShopData>();
    // AK and M4 share slot 1, so that equipping one has to displace the other.
    for (auto [id, slot] : {std::pair{"Pistol", 0}, std::pair{"AK", 1}, std::pair{"M4", 1}}) {
      auto weapon = std::make_shared<WeaponSettings>(id);
      weapon->ShopSettings.itemName = id;
      weapon->ShopSettings.SlotID = slot;
      // The catalogue below is filled from plain pointers; this list keeps the settings alive
      // through the test body and lets a test compare them by identity.
      weapons.push_back(weapon);
      shop->AllWeapons.emplace_back(weapon.get());
    }
    engine::Resources::Register(ShopData::kResourcePath, shop);
  }
  WeaponSelectorShowcase* Showcase() {
    engine::GameObject* root = engine::GameObject::Create("Showcase");
    root->SetActive(false);
    auto* showcase = root->AddComponent<WeaponSelectorShowcase>();
    engine::GameObject* button = engine::GameObject::Create("Button");
    // The template stays inactive and is still a child of the showcase. The search in Buttons
    // passes over it, so a showcase with nothing to list gives an empty result.
    button->SetActive(false);
    button->transform()->SetParent(root->transform(), false);
    auto* select = button->AddComponent<SelectWeaponButton>();
    select->_button = button->AddComponent<engine::Button>();
    select->WeaponName = engine::GameObject::Create("Name")->AddComponent<engine::Text>();
    select->WeaponName->transform()->SetParent(button->transform(), false);
    engine::GameObject* frame = engine::GameObject::Create("Frame");
    frame->transform()->SetParent(button->transform(), false);
    select->SelectedFrame = frame;
    showcase->Template = select;
    root->SetActive(true);
    return showcase;
  }
  std::vector<SelectWeaponButton*> Buttons(WeaponSelectorShowcase& showcase) {
    std::vector<SelectWeaponButton*> buttons;
    for (auto* button : showcase.gameObject()->GetComponentsInChildren<SelectWeaponButton>()) buttons.push_back(button);
    return buttons;
  }
  std::vector<std::shared_ptr<WeaponSettings>> weapons;
};

TEST_F(ShowcaseTest, ListsEveryCatalogueWeaponAndEquipsTheClickedOneOwnedOrNot) {
  auto* loadout = engine::GameObject::Create("Inventory")->AddComponent<Inventory>();
  loadout->_activeWeapons = {"Pistol", "AK"};
  // With this off the loadout starts from the two names above, which is why the first two frames
  // are expected to be lit.
  loadout->LoadingFromPlayerPrefs = false;
  WeaponSelectorShowcase* showcase = Showcase();
  StepFrames(2);
  std::vector<SelectWeaponButton*> buttons = Buttons(*showcase);
  ASSERT_EQ(buttons.size(), 3u);
  std::vector<std::string> names;
  std::vector<bool> frames;
  for (auto* button : buttons) {
    names.push_back(button->WeaponName->text);
    frames.push_back(button->SelectedFrame->activeSelf());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Pistol", "AK", "M4"}));
  EXPECT_EQ(frames, (std::vector<bool>{true, true, false}));
  // M4 goes to slot 1 and takes the place of AK: the slot then holds the very catalogue object,
  // AK's frame goes out and M4's lights, all within the press, with no frame stepped.
  buttons[2]->_button->Press();
  EXPECT_EQ(loadout->ActiveWeapons[1].get(), weapons[2].get());
  EXPECT_FALSE(buttons[1]->SelectedFrame->activeSelf());
  EXPECT_TRUE(buttons[2]->SelectedFrame->activeSelf());
}

TEST_F(ShowcaseTest, WithoutALoadoutItSaysSoAndShowsNothing) {
  WeaponSelectorShowcase* showcase = Showcase();
  StepFrames(2);
  EXPECT_TRUE(Buttons(*showcase).empty());
  EXPECT_GE(logs().Count(engine::LogType::Error, "Inventory not found"), 1);
}

}  // namespace
