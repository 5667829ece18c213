/*
 * Checks what the local player's state reports and what it passes on to others. Rig() builds a
 * player with hit points, a head and optionally a weapon, and the getters are compared with those
 * sources. For the forwarding path, Forward() registers a view with the state's observer; the view
 * writes each call as a line into the fixture's log, and Take() empties that log between steps.
 * Rig() has to come before Forward(), which needs the state.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "player/FirstPersonController.h"
#include "player/FirstPersonState.h"
#include "player/PersonObserver.h"
#include "seams/PlayerDataController.h"
#include "tests/support/player/WeaponTestRig.h"
#include "units/AbstractHitPoints.h"

namespace weapontest {
namespace {

using Lines = std::vector<std::string>;

// Compares each axis on its own with a tolerance of 1e-4, so a failure names the axis as well as
// the label.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Writes what the avatar would forward, one line per call.
class ForwardingView : public engine::Component, public IPersonView {
 public:
  // Borrowed, not owned: it points at the fixture's log and must be set before the first call
  // arrives, since no method checks it for null.
  Lines* out = nullptr;
  void CmdWeaponChanged(int weaponIndex) override { out->push_back("Weapon " + std::to_string(weaponIndex)); }
  void CmdAutoShooting(bool state) override { out->push_back(std::string("AutoShooting ") + (state ? "on" : "off")); }
  void CmdSpin(bool state) override { out->push_back(std::string("Spin ") + (state ? "on" : "off")); }
  void CmdAtack() override { out->push_back("Atack"); }
  void CmdReload() override { out->push_back("Reload"); }
  void CmdSetPosition(Vector3) override { out->push_back("Position"); }
  // One decimal is kept, so small float errors in the aim do not change the logged line.
  void CmdSetTarget(Vector3 target) override {
    out->push_back(engine::Format("Target {0:.1f} {1:.1f} {2:.1f}", target.x, target.y, target.z));
  }
  void CmdSetCrouching(bool state) override { out->push_back(std::string("Crouching ") + (state ? "on" : "off")); }
  void CmdSetHealth(int state) override { out->push_back("Health " + std::to_string(state)); }
  void CmdSetArmor(int state) override { out->push_back("Armor " + std::to_string(state)); }
  void CmdDisplayName(const std::optional<std::string>& name) override {
    out->push_back("Name " + name.value_or("none"));
  }
};

// The local rig: the weapon fixture's player with hit points, a head 1.6 m up and the state.
class FirstPersonStateTest : public WeaponTest {
 protected:
  // Both branches must leave player set, since everything below is attached to it. The weapon's
  // settings are complete before Equip(), and the head and walker are assigned before the first
  // frame runs.
  FirstPersonState* Rig(bool withWeapon) {
    if (withWeapon) {
      auto settings = Definition("AK47");
      settings->ShopSettings.itemID = 17;
      settings->ShopSettings.MaxAmmoInMag = 30;
      Equip(settings);
    } else {
      player = GameObject::Create("Player");
    }
    player->transform()->SetPosition(Vector3(2.f, 0.f, 0.f));
    hitPoints = player->AddComponent<SimpleHitPoints>();
    hitPoints->SetHealth(80);
    hitPoints->SetArmor(25);
    GameObject* head = GameObject::Create("Head", player->transform());
    head->transform()->SetLocalPosition(Vector3(0.f, 1.6f, 0.f));
    state = player->AddComponent<FirstPersonState>();
    state->PlayerHead = head->transform();
    // The walker only provides its crouch flag here.
    GameObject* legs = GameObject::Create("Legs");
    // Switched off before the walker is added, so no update of its own competes with the crouch
    // value a test writes.
    legs->SetActive(false);
    walker = legs->AddComponent<FirstPersonController>();
    state->LocalPlayer = walker;
    Frame();
    return state;
  }
  // Copies the log and then clears it, so each check sees only the calls made since the previous
  // Take().
  Lines Take() {
    Lines lines = calls();
    calls().clear();
    return lines;
  }
  ForwardingView* Forward() {
    auto* view = GameObject::Create("Avatar")->AddComponent<ForwardingView>();
    // Set before the view is registered, so a call made during registration already has a log to
    // write to.
    view->out = &calls();
    state->GetPersonObserver()->AddPersonView(view);
    return view;
  }

  // Null until a test builds its rig. The automatic fire test fills in the first two itself and
  // leaves the walker null.
  SimpleHitPoints* hitPoints = nullptr;
  FirstPersonState* state = nullptr;
  FirstPersonController* walker = nullptr;
};

TEST_F(FirstPersonStateTest, WithoutAWeaponTheStateAimsOneUnitAheadOfTheHead) {
  Rig(false);
  EXPECT_EQ(state->WeaponID(), 0);
  EXPECT_EQ(state->AtackIndex(), 0);
  EXPECT_EQ(state->ReloadIndex(), 0);
  EXPECT_FALSE(state->Shooting());
  EXPECT_FALSE(state->SpinUp());
  ExpectNear(state->LastTarget(), Vector3(0.f), "no last target");
  // The rig stands at (2, 0, 0) with the head 1.6 up, and facing +z adds 1 to z. After the 90
  // degree turn the unit goes to x instead, giving (3, 1.6, 0).
  ExpectNear(state->Target(), Vector3(2.f, 1.6f, 1.f), "ahead of the head");
  player->transform()->SetEulerAngles(Vector3(0.f, 90.f, 0.f));
  ExpectNear(state->Target(), Vector3(3.f, 1.6f, 0.f), "the head turned with the body");
  state->PlayerHead = nullptr;
  ExpectNear(state->Target(), Vector3(3.f, 0.f, 0.f), "a rig without a head looks ahead of the body");
}

TEST_F(FirstPersonStateTest, ItReadsHealthArmourCrouchPositionAndTheName) {
  Rig(false);
  PlayerDataController::Instanse()->ActualDisplayName.SetValue(std::string("Ann"));
  EXPECT_EQ(state->Health(), 80);
  EXPECT_EQ(state->Armor(), 25);
  EXPECT_EQ(state->GetHitpoints(), hitPoints);
  EXPECT_EQ(state->DisplayName(), std::optional<std::string>("Ann"));
  ExpectNear(state->Position(), Vector3(2.f, 0.f, 0.f), "the rig's position");
  EXPECT_FALSE(state->Crouching());
  // Read back without a frame in between, so the state must look at the walker's flag directly and
  // not at a copy from its last update.
  walker->crouch = true;
  EXPECT_TRUE(state->Crouching());
}

TEST_F(FirstPersonStateTest, TheWeaponInHandGivesItsIdCountersAndAim) {
  Rig(true);
  EXPECT_EQ(state->SelectedWeapon(), weapon);
  EXPECT_EQ(state->WeaponID(), 17);
  ExpectNear(state->Target(), weapon->GetTarget(), "aims where the weapon aims");

  MakeEnemy(Vector3(2.f, 0.f, 10.f));
  HoldFire(true);
  Frames(4);
  HoldFire(false);
  Frame();
  EXPECT_EQ(state->AtackIndex(), weapon->AtackIndex());
  EXPECT_GT(state->AtackIndex(), 0);
  ExpectNear(state->LastTarget(), weapon->LastTarget(), "the last shot's point");
  // The enemy stands at z = 10, so 9.5 shows that the last target is the point that was hit and
  // not the enemy's position.
  EXPECT_NEAR(state->LastTarget().z, 9.5f, 1e-3f) << "on the enemy's torso";

  // The counter was above zero a moment ago. Once the weapon is put away, the id and the counter
  // must both drop to 0 and not keep their last values.
  weapon->gameObject()->SetActive(false);
  Frame();
  EXPECT_EQ(state->SelectedWeapon(), nullptr);
  EXPECT_EQ(state->WeaponID(), 0);
  EXPECT_EQ(state->AtackIndex(), 0);
}

TEST_F(FirstPersonStateTest, UnderAutomaticFireOthersAimAtTheLastShot) {
  auto settings = Definition("AK47");
  settings->ShopSettings.itemID = 17;
  settings->ShopSettings.MaxAmmoInMag = 30;
  settings->ShootSettings.automaticFire = true;
  Equip(settings);
  hitPoints = player->AddComponent<SimpleHitPoints>();
  state = player->AddComponent<FirstPersonState>();
  MakeEnemy(Vector3(0.f, 0.f, 10.f));
  Frame();
  HoldFire(true);
  Frames(3);
  ASSERT_TRUE(state->Shooting());
  // The aim moves off the enemy; between two shots the aim point and the last shot differ.
  player->transform()->SetEulerAngles(Vector3(0.f, 30.f, 0.f));
  bool between = false;
  for (int i = 0; i < 3 && !between; ++i) {
    Frame();
    const Vector3 apart = weapon->GetTarget() - weapon->LastTarget();
    // A squared distance, so the two points must be more than one unit apart. Without that gap the
    // check below could not tell which of them Target() returned.
    between = glm::dot(apart, apart) > 1.f;
  }
  ASSERT_TRUE(between);
  // Checked again because up to three more frames have run, and Target() follows the last shot
  // only while shooting.
  ASSERT_TRUE(state->Shooting());
  ExpectNear(state->Target(), weapon->LastTarget(), "the last shot's point");
  HoldFire(false);
  Frame();
  ExpectNear(state->Target(), weapon->GetTarget(), "the aim point once the fire stops");
}

TEST_F(FirstPersonStateTest, ItIsFoundOnceAndItsObserverIsMadeOnce) {
  EXPECT_EQ(FirstPersonState::Instanse(), nullptr);
  Rig(false);
  EXPECT_EQ(FirstPersonState::Instanse(), state);
  IPersonObserver* observer = state->GetPersonObserver();
  ASSERT_NE(observer, nullptr);
  EXPECT_EQ(state->GetPersonObserver(), observer);
  auto* component = player->GetComponent<PersonObserver>();
  EXPECT_EQ(component, observer) << "on the rig's own object";
  EXPECT_EQ(component->PersonState(), state);
  // Destruction is given a frame to take effect, after which the lookup must return null and not
  // the destroyed state.
  engine::Destroy(player);
  Frame();
  EXPECT_EQ(FirstPersonState::Instanse(), nullptr);
}

TEST_F(FirstPersonStateTest, TheAvatarHearsTheWeaponHealthAimAndEachShotAfterTheFirst) {
  PlayerDataController::Instanse()->ActualDisplayName.SetValue(std::string("Ann"));
  Rig(true);
  Forward();
  Frame();
  EXPECT_EQ(Take(), (Lines{"Weapon 17", "Health 80", "Armor 25", "Name Ann"}));
  // The rig stands at x = 2.
  Frames(2);
  Lines lines = Take();
  // Guards the two index accesses below, which would read past the end of a shorter list.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Position");
  EXPECT_EQ(lines[1], "Target 2.0 0.0 100.0") << "aiming at open sky, 100 ahead of the weapon";

  MakeEnemy(Vector3(2.f, 0.f, 10.f));
  HoldFire(true);
  Frame();  // the first shot only sets the baseline
  Frames(3);
  HoldFire(false);
  Frames(4);
  lines = Take();
  // The first shot is not forwarded, so three shots give two "Atack" lines.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Atack"), weapon->AtackIndex() - 1);
  // With a single shot the count above would compare 0 with 0 and pass without any call forwarded.
  EXPECT_GE(weapon->AtackIndex(), 2);

  hitPoints->SetHealth(55);
  Frame();
  // The whole log is compared, so this also proves that unchanged values such as armour, name and
  // position are not sent again.
  EXPECT_EQ(Take(), (Lines{"Health 55"}));
  weapon->gameObject()->SetActive(false);
  Frame();
  EXPECT_EQ(Take(), (Lines{"Weapon 0"}));
}

}  // namespace
}  // namespace weapontest
