// The weapons the game ships: every definition loads clean, every kind of weapon is there, the
// showcase list finds each of them, and the animator controllers give the reload and fire gates
// the states they wait on.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/anim/AnimationEvents.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioAssets.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/render/Sprite.h"
#include "player/WeaponItemAssetList.h"
#include "player/WeaponSettings.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogType;

const fs::path kWeapons = fs::path(TARNBY_ASSETS) / "Resources" / "Weapons";

// Counts shells as the weapon model's receiver does: each "CompleteInsert" adds its shells to
// the animator's count and takes them off the shells still needed.
class ShellCounter : public engine::Component, public engine::AnimationEventReceiver {
 public:
  const engine::AnimationEventTable& animationEvents() const override {
    // The table is built on the first call and shared by every counter. The name must match the
    // event name in the reload clip, or no shell is counted.
    static const auto table = engine::AnimationEventTable().Add("CompleteInsert", &ShellCounter::CompleteInsert);
    return table;
  }
  // One event may carry several shells in its int parameter. With NeedInsert at 3, an event of 1
  // leaves 2 needed and raises the CompleteInsert count by 1.
  void CompleteInsert(const engine::AnimationEvent& event) {
    auto* animator = GetComponent<engine::Animator>();
    animator->SetInteger("CompleteInsert", animator->GetInteger("CompleteInsert") + event.intParameter);
    animator->SetInteger("NeedInsert", animator->GetInteger("NeedInsert") - event.intParameter);
    // This counts events rather than shells, and nothing resets it, so it still holds the total
    // after a test has set the animator's own count back to zero.
    ++inserted;
  }
  int inserted = 0;
};

class ShippedWeaponsTest : public testsupport::EngineTest {
 protected:
  // The loaders and the data path have to be in place before a test body loads its first asset, so
  // they are set here and not in the tests. The destructor clears the loaded assets and the path,
  // so that the next fixture does not inherit them.
  ShippedWeaponsTest() {
    engine::Resources::Clear();
    engine::RegisterAudioFileLoaders();
    engine::SpriteAtlas::RegisterFileLoaders();
    engine::AnimatorController::RegisterFileLoader();
    WeaponSettings::RegisterFileLoader();
    WeaponItemAssetList::RegisterFileLoader();
    engine::Application::SetDataPath(TARNBY_ASSETS);
  }
  ~ShippedWeaponsTest() override {
    engine::Resources::Clear();
    engine::Application::SetDataPath({});
  }

  static std::vector<std::string> WeaponPaths() {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(kWeapons)) {
      // Resource paths carry no extension and are relative to the Resources folder: "AK47.weapon"
      // becomes "Weapons/AK47".
      if (entry.path().extension() == ".weapon") paths.push_back("Weapons/" + entry.path().stem().string());
    }
    // Directory iteration has no specified order, so sorting keeps the order of loads and failure
    // messages the same on every machine.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  std::vector<WeaponSettings*> LoadWeapons() {
    std::vector<WeaponSettings*> weapons;
    for (const std::string& path : WeaponPaths()) {
      WeaponSettings* weapon = engine::Resources::Load<WeaponSettings>(path);
      // A fatal ASSERT cannot be used in a function that returns a value. The failure is recorded
      // here and the null is left out of the list, so callers can dereference every entry.
      EXPECT_NE(weapon, nullptr) << path;
      if (weapon != nullptr) weapons.push_back(weapon);
    }
    return weapons;
  }

  // Builds an object with a shell counter and an animator running the named controller. The two
  // share one object because the counter looks up its animator with GetComponent. Each call points
  // `counter` at the newest model's counter, so a test that makes two models can only read the
  // second one's count.
  engine::Animator* Model(const char* controller) {
    auto* asset = engine::Resources::Load<engine::AnimatorController>(std::string("Weapons/Animators/") + controller);
    EXPECT_NE(asset, nullptr) << controller;
    engine::GameObject* model = engine::GameObject::Create(controller);
    counter = model->AddComponent<ShellCounter>();
    auto* animator = model->AddComponent<engine::Animator>();
    animator->SetRuntimeAnimatorController(asset);
    return animator;
  }

  static bool In(engine::Animator* animator, const char* state) {
    return animator->GetCurrentAnimatorStateInfo(0).IsName(state);
  }
  // Game time until the animator is in `state`, stepping 1/60 s frames; -1 if not within 10 s.
  float SecondsUntil(engine::Animator* animator, const char* state) {
    for (int frame = 0; frame <= 600; ++frame) {
      // The state is checked before stepping, so an animator already in it gives 0, and one that
      // arrives after 30 steps gives 0.5.
      if (In(animator, state)) return frame / 60.f;
      Step(1.f / 60.f);
    }
    // No real time is negative, so callers that only care about arrival check that the result is
    // at least 0.
    return -1.f;
  }

  ShellCounter* counter = nullptr;
};

TEST_F(ShippedWeaponsTest, EveryDefinitionLoadsWithAllItsSoundsAndIcons) {
  std::vector<WeaponSettings*> weapons = LoadWeapons();
  // Without a minimum, an empty or wrongly set folder would pass every check in the loop.
  ASSERT_GE(weapons.size(), 6u);
  std::set<std::string> names;
  std::set<int> ids;
  for (WeaponSettings* weapon : weapons) {
    SCOPED_TRACE(weapon->name());
    // insert() reports false in `second` when the value is already there, so a repeated name fails
    // on the later weapon of the pair.
    EXPECT_TRUE(names.insert(weapon->ShopSettings.itemName).second) << "item names are the loadout's keys";
    EXPECT_TRUE(ids.insert(weapon->ShopSettings.itemID).second);
    EXPECT_NE(weapon->ShopSettings.imageSprite.get(), nullptr);
    EXPECT_NE(weapon->AudioClips.shootSound(), nullptr);
    EXPECT_GT(weapon->ShootSettings.fireRate, 0.f);
    EXPECT_GT(weapon->ShopSettings.MaxAmmoInMag, 0);
  }
  // No reference of a shipped definition is broken, and no field misspelt.
  EXPECT_EQ(logs().ErrorCount(), 0) << testing::PrintToString(logs().messages());
  EXPECT_EQ(logs().Count(LogType::Warning, "Weapon"), 0) << testing::PrintToString(logs().messages());
}

TEST_F(ShippedWeaponsTest, EveryKindOfWeaponIsShipped) {
  using Kind = std::function<bool(const WeaponSettings&)>;
  // A plain gun is defined by exclusion: none of the special flags is set. A new special kind of
  // weapon needs its flag added here, or it would count as a rifle or an automatic.
  auto gun = [](const WeaponSettings& w) {
    const auto& s = w.ShootSettings;
    return !w.MeleeSettings.isMeleeWeapon && !s.useShotgunSpread && !s.projectileWeapon && !s.grenadeLauncher &&
           !s.grenade && !s.flamethrower && !s.minigun;
  };
  const std::map<std::string, Kind> kinds = {
      {"magazine rifle",
       [&](const WeaponSettings& w) {
         // More than one round in the magazine and no shell-by-shell insert keep single-shot and
         // shell-fed guns out of this kind.
         return gun(w) && !w.ShootSettings.automaticFire && w.ShopSettings.MaxAmmoInMag > 1 &&
                !w.ReloadSettings.usesInsert;
       }},
      {"automatic", [&](const WeaponSettings& w) { return gun(w) && w.ShootSettings.automaticFire; }},
      {"shell-by-shell shotgun",
       [](const WeaponSettings& w) {
         return w.ShootSettings.useShotgunSpread && w.ReloadSettings.usesInsert && w.ShootSettings.pellets > 1;
       }},
      {"melee", [](const WeaponSettings& w) { return w.MeleeSettings.isMeleeWeapon; }},
      {"hand grenade",
       [](const WeaponSettings& w) { return w.ShootSettings.grenade && !w.ShootSettings.projectile.path().empty(); }},
      {"minigun", [](const WeaponSettings& w) { return w.ShootSettings.minigun; }},
  };
  std::vector<WeaponSettings*> weapons = LoadWeapons();
  for (const auto& [kind, is] : kinds) {
    // One matching weapon is enough for a kind, and the same weapon may satisfy several kinds.
    EXPECT_TRUE(std::any_of(weapons.begin(), weapons.end(), [&](WeaponSettings* w) { return is(*w); })) << kind;
  }
}

TEST_F(ShippedWeaponsTest, TheShowcaseListFindsEveryShippedWeaponByItsName) {
  auto* list = engine::Resources::Load<WeaponItemAssetList>("Weapons/WeaponItemAssetList");
  ASSERT_NE(list, nullptr);
  std::vector<WeaponSettings*> weapons = LoadWeapons();
  // Equal sizes together with the lookups below show that the list has no entries beyond the
  // shipped weapons, given that item names are unique.
  EXPECT_EQ(list->weaponList.size(), weapons.size());
  for (WeaponSettings* weapon : weapons) {
    WeaponItemAsset* item = list->GetWeapon(weapon->ShopSettings.itemName);
    ASSERT_NE(item, nullptr) << weapon->name();
    // This compares addresses: the list must refer to the very object that loading by path
    // returns, not to an equal copy.
    EXPECT_EQ(item->weaponSettings.get(), weapon);
    EXPECT_GT(item->modelScale, 0.f);
  }
  EXPECT_EQ(list->GetWeapon("NoSuchWeapon"), nullptr);
  EXPECT_EQ(logs().ErrorCount(), 0) << testing::PrintToString(logs().messages());
}

TEST_F(ShippedWeaponsTest, EveryControllerLoadsWithTheStatesTheWeaponReads) {
  const std::map<std::string, std::vector<std::string>> states = {
      {"Rifle", {"Draw", "Idle", "Run", "Jump", "Fire", "Aim Fire", "Reload"}},
      {"Shotgun", {"Draw", "Idle", "Run", "Jump", "Fire", "Aim Fire", "Reload"}},
      {"Minigun", {"Draw", "Idle", "Run", "Jump", "Fire", "Aim Fire", "Spin", "Reload"}},
      {"Melee", {"Draw", "Idle", "Run", "Jump", "Attack 1", "Attack 2", "Attack 3"}},
      {"Grenade", {"Draw", "Idle", "Run", "Jump", "Throw"}},
  };
  for (const auto& [name, needed] : states) {
    auto* controller = engine::Resources::Load<engine::AnimatorController>("Weapons/Animators/" + name);
    ASSERT_NE(controller, nullptr) << name;
    std::set<std::string> has;
    for (const auto& state : controller->definition()->states) has.insert(state.name);
    for (const std::string& state : needed) EXPECT_TRUE(has.count(state)) << name << " lacks " << state;
    std::set<std::string> parameters;
    for (const auto& parameter : controller->parameters()) parameters.insert(parameter.name);
    // Every controller must declare all of these, even those for weapons that never insert shells,
    // such as Melee and Grenade.
    for (const char* parameter : {"isAiming", "NeedInsert", "CompleteInsert", "StopReload", "Run", "Shoot"}) {
      EXPECT_TRUE(parameters.count(parameter)) << name << " lacks " << parameter;
    }
  }
  EXPECT_EQ(logs().ErrorCount(), 0) << testing::PrintToString(logs().messages());
  EXPECT_EQ(logs().Count(LogType::Warning, "Animator controller"), 0) << testing::PrintToString(logs().messages());
}

TEST_F(ShippedWeaponsTest, ADrawnWeaponComesToIdleAndAWholeMagazineReloadEnds) {
  engine::Animator* rifle = Model("Rifle");
  EXPECT_TRUE(In(rifle, "Draw"));
  EXPECT_NEAR(SecondsUntil(rifle, "Idle"), 0.5f, 0.05f);
  rifle->Play("Reload");
  // One frame lets the reload begin before the state is read. It is not part of the time measured
  // below, but at about 0.017 s it fits within the 0.05 s tolerance.
  Step(1.f / 60.f);
  EXPECT_TRUE(In(rifle, "Reload"));
  EXPECT_NEAR(SecondsUntil(rifle, "Idle"), 2.f, 0.05f);
  // A whole-magazine reload must send no CompleteInsert events, as they would be counted as single
  // shells.
  EXPECT_EQ(counter->inserted, 0);
}

// An automatic weapon's "Fire" state closes the fire gate: it must end before the next shot is
// due, or the state and not the rate would set how fast the weapon fires.
TEST_F(ShippedWeaponsTest, FireStatesEndBeforeTheNextShotIsDue) {
  // The pairs are listed by hand, so another automatic weapon is only covered once it is added
  // here with its controller.
  const std::map<std::string, std::string> controllerOf = {{"AK47", "Rifle"}, {"M134", "Minigun"}};
  for (const auto& [weaponName, controllerName] : controllerOf) {
    auto* weapon = engine::Resources::Load<WeaponSettings>("Weapons/" + weaponName);
    ASSERT_NE(weapon, nullptr);
    auto* controller = engine::Resources::Load<engine::AnimatorController>("Weapons/Animators/" + controllerName);
    ASSERT_NE(controller, nullptr);
    const auto& definition = *controller->definition();
    for (const char* fire : {"Fire", "Aim Fire"}) {
      auto state = std::find_if(definition.states.begin(), definition.states.end(),
                                [&](const auto& s) { return s.name == fire; });
      ASSERT_NE(state, definition.states.end());
      // The clip is an index into the definition's clips, and a negative one must stop the test
      // before it is used below.
      ASSERT_GE(state->clip, 0);
      // fireRate is in shots per minute, so 60 / fireRate is the gap between shots in seconds. At
      // 600 the gap is 0.1 s, and the clip must be strictly shorter.
      EXPECT_LT(definition.clips[state->clip]->length(), 60.f / weapon->ShootSettings.fireRate)
          << weaponName << " " << fire;
    }
  }
}

TEST_F(ShippedWeaponsTest, AShellByShellReloadInsertsTheShellsNeededAndEndsInIdle) {
  engine::Animator* shotgun = Model("Shotgun");
  ASSERT_GE(SecondsUntil(shotgun, "Idle"), 0.f);
  shotgun->SetInteger("NeedInsert", 3);
  shotgun->Play("Reload");
  int completed = 0;
  // Idle is tested before the first step, so Play must already have left it or the loop would not
  // run at all. The limit of 600 frames, 10 s, ends the test if the reload never finishes.
  for (int frame = 0; frame < 600 && !In(shotgun, "Idle"); ++frame) {
    Step(1.f / 60.f);
    // What the weapon does each frame while reloading: take the shells counted in.
    completed += shotgun->GetInteger("CompleteInsert");
    // Taking the count must also clear it. Otherwise a shell counted in one frame would be added
    // again in every later frame, and `completed` would run far past 3.
    shotgun->SetInteger("CompleteInsert", 0);
  }
  EXPECT_TRUE(In(shotgun, "Idle"));
  EXPECT_EQ(counter->inserted, 3);
  // The events and the polled parameter are two separate tallies. Both reaching 3 shows that no
  // shell was lost or taken twice between them.
  EXPECT_EQ(completed, 3);
  EXPECT_EQ(shotgun->GetInteger("NeedInsert"), 0);
}

TEST_F(ShippedWeaponsTest, FiringDuringAShellByShellReloadStopsItAfterTheShellInHand) {
  engine::Animator* shotgun = Model("Shotgun");
  ASSERT_GE(SecondsUntil(shotgun, "Idle"), 0.f);
  // Five shells leave plenty still to insert when the stop comes after the first, so an ignored
  // stop would show up as a count above 2.
  shotgun->SetInteger("NeedInsert", 5);
  shotgun->Play("Reload");
  StepUntil([&] { return counter->inserted == 1; });
  shotgun->SetBool("StopReload", true);
  EXPECT_GE(SecondsUntil(shotgun, "Idle"), 0.f);
  // One shell was in before the stop, and at most the one then being inserted may follow.
  EXPECT_LE(counter->inserted, 2);
  // Shells inserted and shells still needed must add up to the original 5: stopping after 2 leaves
  // 3.
  EXPECT_EQ(shotgun->GetInteger("NeedInsert"), 5 - counter->inserted);
}

TEST_F(ShippedWeaponsTest, AMinigunShootsOnlyOnceSpunUpAndSpinsDownWhenReleased) {
  engine::Animator* minigun = Model("Minigun");
  ASSERT_GE(SecondsUntil(minigun, "Idle"), 0.f);
  minigun->SetBool("Spin Up", true);
  float spinUp = SecondsUntil(minigun, "Spin");
  // A failed wait returns -1, which this range also rejects.
  EXPECT_NEAR(spinUp, 0.6f, 0.05f);
  minigun->Play("Fire");
  Step(1.f / 60.f);
  EXPECT_TRUE(In(minigun, "Fire"));
  // "Spin Up" is still set, so a finished shot must fall back to Spin and not to Idle, ready for
  // the next shot without spinning up again.
  EXPECT_GE(SecondsUntil(minigun, "Spin"), 0.f);
  minigun->SetBool("Spin Up", false);
  Step(1.f / 60.f);
  // Releasing must take effect within a single frame, while the way back to Idle may take longer.
  EXPECT_FALSE(In(minigun, "Spin"));
  EXPECT_GE(SecondsUntil(minigun, "Idle"), 0.f);
}

TEST_F(ShippedWeaponsTest, MeleeAttacksAndGrenadeThrowsComeBackToIdle) {
  engine::Animator* machete = Model("Melee");
  ASSERT_GE(SecondsUntil(machete, "Idle"), 0.f);
  for (const char* attack : {"Attack 1", "Attack 2", "Attack 3"}) {
    // Each attack is triggered from Idle, which the wait at the end of the previous round
    // guarantees.
    machete->SetTrigger(attack);
    Step(1.f / 60.f);
    EXPECT_TRUE(In(machete, attack));
    EXPECT_GE(SecondsUntil(machete, "Idle"), 0.f);
  }
  engine::Animator* grenade = Model("Grenade");
  ASSERT_GE(SecondsUntil(grenade, "Idle"), 0.f);
  grenade->SetTrigger("Throw");
  // This frame passes before the measurement below starts, which is why 1/60 s is added back
  // there. The 0.02 s allowance covers about one frame of rounding.
  Step(1.f / 60.f);
  EXPECT_TRUE(In(grenade, "Throw"));
  auto* f1 = engine::Resources::Load<WeaponSettings>("Weapons/F1Grenade");
  ASSERT_NE(f1, nullptr);
  // The next throw waits for Idle: not before the held grenade is shown again.
  EXPECT_GE(SecondsUntil(grenade, "Idle") + 1.f / 60.f,
            f1->ShootSettings.hideGrenadeTimer + f1->ShootSettings.showGrenadeTimer - 0.02f);
}

}  // namespace
