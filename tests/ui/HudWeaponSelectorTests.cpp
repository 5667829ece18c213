// The HUD's weapon buttons on the manual clock: a touch or the slot's digit key takes the slot's
// weapon in hand, an empty slot hides its button, an empty weapon in hand pulses its label in
// the alert colour, and a loadout that drops the weapon in hand hands over to another slot. In a
// scene with the loadout (Inventory) the buttons show its slots and follow its changes.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "economy/Inventory.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Resources.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonState.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/player/WeaponTestRig.h"
#include "ui/ClientWindows.h"
#include "ui/GameplayHUD.h"
#include "ui/HudWeaponSelector.h"
#include "ui/WindowDump.h"

namespace {

using engine::GameObject;

class SelectorTest : public weapontest::WeaponTest {
 protected:
  SelectorTest() {
    engine::Debug::SetConsoleOutput(false);
    GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    GameObject* kept = GameObject::Create("Kept");
    engine::DontDestroyOnLoad(kept);
    kept->AddComponent<EmptyPlayerDataConroller>();
    rig = GameObject::Create("Player");
    rig->AddComponent<CharacterHitPoints>();
    rig->AddComponent<FirstPersonState>();
    // Weapons in slots 1, 2 and 3; slot 0 stays empty.
    for (int slot = 1; slot <= 3; ++slot) {
      auto settings = weapontest::Definition("Gun" + std::to_string(slot));
      settings->ShopSettings.SlotID = slot;
      settings->ShopSettings.MaxAmmoInMag = 10;
      models.push_back(Equip(settings, false, rig->transform()));
    }
    // The first weapon in hand, as the rig starts.
    models[1]->gameObject()->SetActive(false);
    models[2]->gameObject()->SetActive(false);
    hud = GameplayHUD::Build();
    Frame();
  }
  ~SelectorTest() override {
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  GUISelector* Selector(int slot) const {
    for (GUISelector* selector : hud->GetComponentsInChildren<GUISelector>(true)) {
      if (selector->SlotID == slot) return selector;
    }
    return nullptr;
  }
  // The slots whose weapon models are active.
  std::vector<int> InHand() const {
    std::vector<int> active;
    for (FirstPersonWeaponController* model : models) {
      if (model->gameObject()->activeSelf()) active.push_back(model->WeaponSettings->ShopSettings.SlotID);
    }
    return active;
  }
  void TapKey(engine::KeyCode key) {
    PressKey(key, true);
    Frame();
    PressKey(key, false);
    Frame();
  }

  GameObject* rig = nullptr;
  std::vector<FirstPersonWeaponController*> models;
  GameGUIManager* hud = nullptr;
};

TEST_F(SelectorTest, EachFilledSlotShowsItsWeaponAndAnEmptySlotHidesItsButton) {
  EXPECT_FALSE(Selector(0)->gameObject()->activeSelf());
  EXPECT_FALSE(Selector(7)->gameObject()->activeSelf());
  for (int slot = 1; slot <= 3; ++slot) {
    GUISelector* selector = Selector(slot);
    ASSERT_TRUE(selector->gameObject()->activeSelf()) << slot;
    EXPECT_EQ(selector->SelectedWeapon(), models[slot - 1]->WeaponSettings.get());
    EXPECT_EQ(selector->TextAmmo->text, "40") << "magazine and pack of slot " << slot;
  }
  EXPECT_EQ(InHand(), std::vector<int>{1}) << "the weapon in hand stays";
}

TEST_F(SelectorTest, ATouchOrTheSlotsDigitKeyTakesThatWeaponInHand) {
  ASSERT_TRUE(ClientWindows::Click(*Selector(2)->GetComponent<engine::Button>())) << WindowDump::Screen();
  EXPECT_EQ(InHand(), std::vector<int>{2});
  TapKey(engine::KeyCode::Alpha3);
  EXPECT_EQ(InHand(), std::vector<int>{3});
  TapKey(engine::KeyCode::Alpha1);
  EXPECT_EQ(InHand(), std::vector<int>{1});
  TapKey(engine::KeyCode::Alpha0);  // the empty slot's button is hidden and hears no key
  EXPECT_EQ(InHand(), std::vector<int>{1});
}

TEST_F(SelectorTest, AnEmptyWeaponInHandPulsesItsLabelAndOutOfHandKeepsTheAlertColourAtScaleOne) {
  GUISelector* selector = Selector(2);
  ASSERT_TRUE(ClientWindows::Click(*selector->GetComponent<engine::Button>()));
  selector->ammoLabel.animationCycleTime = 0.5f;
  FirstPersonWeaponController* gun = models[1];
  gun->SetCurrentAmmo(0);
  gun->SetAmmoInPack(0);
  Frame();
  EXPECT_TRUE(selector->noAmmo());
  float smallest = 10.f;
  float largest = 0.f;
  for (int i = 0; i < 16; ++i) {  // two half-pulses
    Frame();
    const float scale = selector->TextAmmo->transform()->localScale().x;
    smallest = std::min(smallest, scale);
    largest = std::max(largest, scale);
    EXPECT_EQ(selector->TextAmmo->color(), selector->ammoLabel.alertColor);
  }
  EXPECT_NEAR(largest, selector->ammoLabel.maxScale, 0.05f);
  EXPECT_NEAR(smallest, selector->ammoLabel.minScale, 0.05f);

  ASSERT_TRUE(ClientWindows::Click(*Selector(1)->GetComponent<engine::Button>()));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(selector->TextAmmo->color(), selector->ammoLabel.alertColor);
  EXPECT_FLOAT_EQ(selector->TextAmmo->transform()->localScale().x, 1.f);

  gun->SetAmmoInPack(20);
  Frame();
  Frame();
  EXPECT_FALSE(selector->noAmmo());
  EXPECT_EQ(selector->TextAmmo->color(), selector->ammoLabel.defaultColor);
}

TEST_F(SelectorTest, WhenTheLoadoutDropsTheWeaponInHandTheNextSelectorToHearTakesItsOwn) {
  ASSERT_TRUE(ClientWindows::Click(*Selector(3)->GetComponent<engine::Button>()));
  // Gun3 leaves the loadout (no slot holds it): the empty slot 0 hears first and puts every
  // weapon away, then slot 1 finds nothing in hand and takes its weapon.
  models[2]->WeaponSettings->ShopSettings.SlotID = 11;
  GUISelector::OnActiveWeaponsChanged.Invoke();
  EXPECT_FALSE(Selector(3)->gameObject()->activeSelf());
  EXPECT_EQ(InHand(), std::vector<int>{1});

  // Gun3 comes back in slot 5: the weapon in hand is still in the loadout, so it stays.
  models[2]->WeaponSettings->ShopSettings.SlotID = 5;
  GUISelector::OnActiveWeaponsChanged.Invoke();
  EXPECT_TRUE(Selector(5)->gameObject()->activeSelf());
  EXPECT_EQ(InHand(), std::vector<int>{1});
}

// The scene's loadout holds Gun1 and Gun2 of the rig's three weapons; the rig's Gun3 and two
// catalogue weapons without a model (Other in slot 2, Spare in slot 6) are not in it yet.
class LoadoutSelectorTest : public SelectorTest {
 protected:
  void SetUp() override {
    other = weapontest::Definition("Other");
    other->ShopSettings.SlotID = 2;
    spare = weapontest::Definition("Spare");
    spare->ShopSettings.SlotID = 6;
    auto shop = std::make_shared<ShopData>();
    for (FirstPersonWeaponController* model : models) shop->AllWeapons.emplace_back(model->WeaponSettings.get());
    shop->AllWeapons.emplace_back(other.get());
    shop->AllWeapons.emplace_back(spare.get());
    engine::Resources::Register(ShopData::kResourcePath, shop);
    auto* made = GameObject::Create("[Inventory]")->AddComponent<Inventory>();
    made->_activeWeapons = {"Gun1", "Gun2"};
    loadout = Inventory::Instanse();
    ASSERT_EQ(loadout, made);
    // The HUD of a scene with the loadout.
    engine::Destroy(hud->gameObject());
    Frame();
    hud = GameplayHUD::Build();
    Frame();
  }

  std::shared_ptr<WeaponSettings> other;
  std::shared_ptr<WeaponSettings> spare;
  Inventory* loadout = nullptr;
};

TEST_F(LoadoutSelectorTest, TheButtonsShowTheLoadoutsSlotsAndFollowItsChanges) {
  EXPECT_EQ(Selector(1)->SelectedWeapon(), models[0]->WeaponSettings.get());
  EXPECT_EQ(Selector(2)->SelectedWeapon(), models[1]->WeaponSettings.get());
  EXPECT_FALSE(Selector(3)->gameObject()->activeSelf()) << "the rig's Gun3 is not in the loadout";
  EXPECT_EQ(InHand(), std::vector<int>{1});

  // Gun3 joins the loadout: its button shows it with its ammunition, the weapon in hand stays.
  loadout->SetActiveWeapon(models[2]->WeaponSettings.get());
  ASSERT_TRUE(Selector(3)->gameObject()->activeSelf());
  EXPECT_EQ(Selector(3)->SelectedWeapon(), models[2]->WeaponSettings.get());
  EXPECT_EQ(Selector(3)->TextAmmo->text, "40");
  EXPECT_EQ(InHand(), std::vector<int>{1});

  // A weapon the rig has no model of shows the ammunition -1.
  loadout->TryAddWeapons("Spare");
  ASSERT_TRUE(Selector(6)->gameObject()->activeSelf());
  EXPECT_EQ(Selector(6)->TextAmmo->text, "-1");
}

TEST_F(LoadoutSelectorTest, ALoadoutChangeThatDropsTheWeaponInHandHandsOverToTheFirstFilledSlot) {
  ASSERT_TRUE(ClientWindows::Click(*Selector(2)->GetComponent<engine::Button>()));
  ASSERT_EQ(InHand(), std::vector<int>{2});
  // Other replaces Gun2 in slot 2: the empty slot 0 hears first and puts every weapon away,
  // then slot 1 finds nothing in hand and takes Gun1.
  loadout->SetActiveWeapon(other.get());
  EXPECT_EQ(Selector(2)->SelectedWeapon(), other.get());
  EXPECT_EQ(InHand(), std::vector<int>{1});
}

// In a level the local player's rig comes with the avatar, after the HUD has started.
class LateRigTest : public weapontest::WeaponTest {
 protected:
  LateRigTest() {
    engine::Debug::SetConsoleOutput(false);
    GameObject::Create("Kept")->AddComponent<EmptyPlayerDataConroller>();
  }
  ~LateRigTest() override { engine::Debug::SetConsoleOutput(true); }
};

TEST_F(LateRigTest, TheHudAndItsWeaponButtonsTakeTheRigWhenItArrives) {
  GameGUIManager* hud = GameplayHUD::Build();
  Frame();
  for (GUISelector* selector : hud->GetComponentsInChildren<GUISelector>(true)) {
    EXPECT_FALSE(selector->gameObject()->activeSelf()) << "no loadout yet: slot " << selector->SlotID;
  }
  GameObject* rig = GameObject::Create("Player");
  auto* hitPoints = rig->AddComponent<CharacterHitPoints>();
  rig->AddComponent<FirstPersonState>();
  auto settings = weapontest::Definition("Gun");
  settings->ShopSettings.SlotID = 4;
  Equip(settings, false, rig->transform());
  Frame();
  Frame();
  GUISelector* four = nullptr;
  for (GUISelector* selector : hud->GetComponentsInChildren<GUISelector>(true)) {
    if (selector->SlotID == 4) four = selector;
  }
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(four->gameObject()->activeSelf());
  EXPECT_EQ(four->SelectedWeapon(), settings.get());

  PlayerIndicatorsController::Instance()->LocalLevelState.LevelProgress.SetValue(
      PlayerIndicatorsController::LevelProgress::Playing);  // a death is mid-match
  hitPoints->HP.Health = 0;
  hitPoints->OnDead.Invoke(DamageImpact{});
  EXPECT_TRUE(hud->DeathScreen->gameObject()->activeSelf());
  EXPECT_FALSE(input->CanControl());
}

}  // namespace
