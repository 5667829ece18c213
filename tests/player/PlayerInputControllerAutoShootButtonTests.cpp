// The HUD's auto-shoot button over the weapon in hand: shown with a weapon, its icon following
// the weapon's switch, a click flipping the switch and its preference.

#include <memory>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "player/AutoShootButton.h"
#include "player/FirstPersonWeaponController.h"
#include "player/WeaponSettings.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;

class AutoShootButtonTest : public testsupport::EngineTest {
 protected:
  AutoShootButtonTest() {
    // Preferences outlive a single test. Clearing them here and in the destructor keeps a stored
    // switch from changing the default that the next test relies on.
    engine::PlayerPrefs::DeleteAll();
    GameObject* go = GameObject::Create("AutoShootButton");
    image = go->AddComponent<engine::Image>();
    button = go->AddComponent<engine::Button>();
    autoShoot = go->AddComponent<AutoShootButton>();
    autoShoot->EnabledIcon = &enabledIcon;
    autoShoot->DisabledIcon = &disabledIcon;
  }
  ~AutoShootButtonTest() override { engine::PlayerPrefs::DeleteAll(); }

  // A weapon of the rig, left inactive: only its switch is used here.
  FirstPersonWeaponController* MakeWeapon(const char* name) {
    auto settings = std::make_shared<WeaponSettings>(name);
    // The item name becomes the end of the preference key, so "rifle" is stored under
    // "AutoShootEnabledrifle".
    settings->ShopSettings.itemName = name;
    // The weapon receives a raw pointer to the settings; this list holds the shared ownership that
    // keeps them alive for the whole test.
    definitions.push_back(settings);
    GameObject* model = GameObject::Create(name);
    model->SetActive(false);
    auto* weapon = model->AddComponent<FirstPersonWeaponController>();
    weapon->WeaponSettings = settings.get();
    return weapon;
  }

  PlayerIndicatorsController& hud() { return *PlayerIndicatorsController::Instance(); }
  bool Shown() const { return autoShoot->gameObject()->activeSelf(); }

  // The button is given the addresses of these sprites, and the tests compare addresses, so both
  // have to live as long as the fixture.
  engine::Sprite enabledIcon{"AutoShootOn", "hud", {}};
  engine::Sprite disabledIcon{"AutoShootOff", "hud", {}};
  std::vector<std::shared_ptr<WeaponSettings>> definitions;
  engine::Image* image = nullptr;
  engine::Button* button = nullptr;
  AutoShootButton* autoShoot = nullptr;
};

TEST_F(AutoShootButtonTest, HiddenWithoutAWeaponAndShownWhenOneReportsItsSwitch) {
  Step();  // Start
  EXPECT_FALSE(Shown());
  FirstPersonWeaponController* rifle = MakeWeapon("rifle");
  // The weapon in hand is set before its switch is reported. No frame runs afterwards, so the
  // button has to react to the report itself.
  hud().SelectedWeapon.SetValue(rifle);
  hud().WeaponAutoShootChanged.SetValue(rifle);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(image->sprite(), &enabledIcon) << "auto-shoot is on by default";
}

TEST_F(AutoShootButtonTest, AClickFlipsTheSwitchOfTheWeaponInHandAndItsIcon) {
  FirstPersonWeaponController* rifle = MakeWeapon("rifle");
  // Selecting the weapon before the first frame is enough: the button is visible after it without
  // a separate report of the switch.
  hud().SelectedWeapon.SetValue(rifle);
  Step();
  ASSERT_TRUE(Shown());
  ASSERT_EQ(image->sprite(), &enabledIcon);

  ASSERT_TRUE(button->Press());
  EXPECT_FALSE(rifle->AutoShootEnabled());
  EXPECT_EQ(image->sprite(), &disabledIcon);
  // This key reads 1 although the click has just turned the switch off, so it does not hold the
  // switch's state. The key with the weapon's name does: 0 for off, 1 for on. The default of -1
  // tells a stored 0 from a missing entry.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("autoshoot"), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AutoShootEnabledrifle", -1), 0);

  ASSERT_TRUE(button->Press());
  EXPECT_TRUE(rifle->AutoShootEnabled());
  EXPECT_EQ(image->sprite(), &enabledIcon);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AutoShootEnabledrifle", -1), 1);
}

TEST_F(AutoShootButtonTest, AClickWithoutAWeaponInHandChangesNothing) {
  FirstPersonWeaponController* rifle = MakeWeapon("rifle");
  hud().SelectedWeapon.SetValue(rifle);
  Step();
  // The rifle still exists and the button has already shown it, so this checks that a click goes
  // by the weapon in hand and not by one remembered from before.
  hud().SelectedWeapon.SetValue(nullptr);
  ASSERT_TRUE(button->Press());
  EXPECT_TRUE(rifle->AutoShootEnabled());
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("autoshoot"));

  // A weapon destroyed in hand counts as none.
  hud().SelectedWeapon.SetValue(rifle);
  // The HUD keeps its reference to the destroyed weapon and no frame runs in between, so the click
  // itself has to notice that the weapon is gone.
  engine::DestroyImmediate(rifle->gameObject());
  ASSERT_TRUE(button->Press());
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("autoshoot"));
}

}  // namespace
