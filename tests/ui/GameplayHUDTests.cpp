// The gameplay HUD on the manual clock: the buttons of each place the player stands in, the
// counters as the player reads them, the death lock and the respawn, the red flash, quick play's
// choice, the application-state events and the fair shuffle.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/MapsConfig.h"
#include "content/PlayerConfig.h"
#include "flow/LoadScene.h"
#include "flow/MatchmakingStart.h"
#include "foundations/AtackWavesEvents.h"
#include "foundations/Localization.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Resources.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "platform/ui/EventSystem.h"
#include "player/CharacterHitPoints.h"
#include "player/DesktopGUIActivator.h"
#include "player/FirstPersonState.h"
#include "rules/Arrangement.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"
#include "tests/support/player/WeaponTestRig.h"
#include "tests/ui/HudFixture.h"
#include "ui/ClientWindows.h"
#include "ui/GameplayHUD.h"
#include "ui/MatchHudWidgets.h"
#include "ui/MissionsWindow.h"
#include "ui/UIManager.h"
#include "ui/WindowDump.h"

namespace {

using engine::GameObject;
using Location = PlayerIndicatorsController::TriggerLocationType;

// Matchmaking that records what quick play asked for and finds nothing.
class RecordingMatchmaking final : public MatchmakingStart {
 public:
  // Kept in call order; the quick play tests check that it stays empty when the click must not
  // reach matchmaking.
  std::vector<Request> requests;
  engine::Task<bool> Ping() override { return engine::FromResult(true); }
  // The reply is default-made and already finished, so a caller awaiting it never hangs on a
  // server.
  engine::Task<Reply> StartGame(Request request) override {
    requests.push_back(request);
    return engine::FromResult(Reply{});
  }
  void PlayOfflineAfterFailedStart(std::function<void()>) override {}
};

// The local player's rig with hit points and a HUD built over it.
class HudTest : public weapontest::WeaponTest {
 protected:
  HudTest() {
    engine::Debug::SetConsoleOutput(false);
    // The map configuration sits on the same object as the client basics, and tests add their
    // chapters and PlayerConfig there.
    maps = hudtest::ClientBasics<EmptyPlayerDataConroller>()->gameObject()->AddComponent<MapsConfig>();
    UIManager::RegisterTemplates();
    ClientWindows::RegisterTemplates();
    // The service is a raw pointer to a member of the fixture, so the destructor has to clear it
    // before the member dies.
    MatchmakingStart::Service = &matchmaking;
    // The content set is static and would carry over from an earlier test. It is forgotten here
    // and again in the destructor, so each HUD works it out afresh.
    GameGUIManager::ForgetActualDLCForTests();
    Localization::Instanse()->Rewrite("Alerts.NewWave|New wave\nAlerts.LastWaveStart|Last wave\n");

    // The player and its hit points exist before any HUD is built. Tests invoke the hit point
    // events directly instead of dealing damage.
    player = GameObject::Create("Player");
    hitPoints = player->AddComponent<CharacterHitPoints>();
    player->AddComponent<FirstPersonState>();
  }
  ~HudTest() override {
    MatchmakingStart::Service = nullptr;
    TutorialLevelLoader::Play = nullptr;
    GameGUIManager::ForgetActualDLCForTests();
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // Builds the HUD, swaps its alert display for a recorder and runs one frame. The recorder goes
  // in before that frame, so alerts raised during it are caught too. Model values a test wants the
  // HUD to find at its start must be set before this call.
  GameGUIManager* MakeHud() {
    hud = GameplayHUD::Build();
    hud->ShowAlert = [this](const std::string& mode) { alerts.push_back(mode); };
    Frame();
    return hud;
  }
  PlayerIndicatorsController& model() { return *PlayerIndicatorsController::Instance(); }
  // Only the names, in the order they were sent, so a test can compare the whole list or search it
  // for one entry.
  std::vector<std::string> Events() const {
    std::vector<std::string> names;
    for (const auto& event : analytics->events()) names.push_back(event.name);
    return names;
  }
  // Asks for activity in the hierarchy, so a widget under a hidden parent counts as hidden, and so
  // does a missing widget.
  static bool Shown(const engine::Component* widget) {
    return widget != nullptr && widget->gameObject()->activeInHierarchy();
  }

  hudtest::RecordedAnalytics _analytics;
  // Initialised from the member above, so the declaration order of these two must stay.
  std::shared_ptr<engine::RecordingAnalyticsService> analytics = _analytics.service;
  RecordingMatchmaking matchmaking;
  MapsConfig* maps = nullptr;
  CharacterHitPoints* hitPoints = nullptr;
  GameGUIManager* hud = nullptr;
  std::vector<std::string> alerts;
};

// ---- the place buttons

struct PlaceCase {
  std::string name;
  Location location;
  std::set<std::string> buttons;  // the place buttons shown
  // Stands for three expectations at once: firing allowed, aim cross kept and player badge hidden.
  // False reverses all three.
  bool battle;
};

class HudPlaceTest : public HudTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(HudPlaceTest, EachPlaceShowsItsButtonsAndAllowsFiringOnlyOnTheBattlefield) {
  MakeHud();
  // Switched on beforehand, so that finding it off afterwards proves the place hid it.
  hud->aimCross->SetActive(true);
  model().CurrentTriggerLocation.SetValue(GetParam().location);
  std::set<std::string> shown;
  // Collects the object names of the visible buttons, which differ from the member names:
  // ButtonAutomaticShopAmmo is "AmmoShop". Comparing whole sets catches a button that should be
  // hidden as well as one that is missing.
  for (engine::Button* button :
       {hud->ButtonShop.get(), hud->ButtonMap.get(), hud->ButtonPlay.get(), hud->ButtonGetGun.get(),
        hud->ButtonSkins.get(), hud->ButtonAutomaticShopAmmo.get(), hud->ButtonAutomaticShopEquipments.get(),
        hud->BattleMenuButton.get(), hud->UseMedkitButton.get()}) {
    if (Shown(button)) shown.insert(button->gameObject()->name());
  }
  EXPECT_EQ(shown, GetParam().buttons);
  EXPECT_EQ(input->CanShoot(), GetParam().battle);
  EXPECT_EQ(hud->PlayerBadge->activeSelf(), !GetParam().battle);
  EXPECT_EQ(hud->aimCross->activeSelf(), GetParam().battle) << "the hub hides the aim cross";
}

// The equipment and ammo shops count as part of the battlefield: firing, Pause and UseMedkit stay
// and the shop's own button is added. The other five places are the hub, where Play is shown and
// firing is off.
INSTANTIATE_TEST_SUITE_P(
    Places, HudPlaceTest,
    ::testing::Values(PlaceCase{"Battlefield", Location::Battlefield, {"Pause", "UseMedkit"}, true},
                      PlaceCase{
                          "EquipmentShop", Location::EquipmentShop, {"Pause", "UseMedkit", "EquipmentShop"}, true},
                      PlaceCase{"AmmoShop", Location::AmmoShop, {"Pause", "UseMedkit", "AmmoShop"}, true},
                      PlaceCase{"Base", Location::Base, {"Play"}, false},
                      PlaceCase{"WeaponShop", Location::WeaponShop, {"Play", "Shop"}, false},
                      PlaceCase{"SkinsShop", Location::SkinsShop, {"Play", "Skins"}, false},
                      PlaceCase{"ShootingGallery", Location::ShootingGallery, {"Play", "GetGun"}, false},
                      PlaceCase{"MapsShop", Location::MapsShop, {"Play", "Map"}, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

TEST_F(HudTest, BeforeAnyPlaceIsKnownThePlaceButtonsAreHiddenAndWalkingBackToTheFieldRestoresFiring) {
  // Built directly and not through MakeHud, because the first checks look at the HUD before any
  // frame has run.
  hud = GameplayHUD::Build();
  EXPECT_FALSE(Shown(hud->ButtonPlay.get())) << "hidden when the HUD is made";
  EXPECT_FALSE(hud->PlayerBadge->activeSelf());
  Frame();
  // Goes through a hub place first, so the return to the battlefield has a firing lock to lift and
  // a Play button to hide.
  model().CurrentTriggerLocation.SetValue(Location::MapsShop);
  EXPECT_FALSE(input->CanShoot());
  model().CurrentTriggerLocation.SetValue(Location::Battlefield);
  EXPECT_TRUE(input->CanShoot());
  EXPECT_TRUE(Shown(hud->BattleMenuButton.get()));
  EXPECT_FALSE(Shown(hud->ButtonPlay.get()));
}

TEST_F(HudTest, TheMapButtonOpensTheMapWindowByTouch) {
  MakeHud();
  model().CurrentTriggerLocation.SetValue(Location::MapsShop);
  // Stops the test if the click does not land, and prints the screen to show what was there
  // instead.
  ASSERT_TRUE(ClientWindows::Click(*hud->ButtonMap)) << WindowDump::Screen();
  StepFrames(3);
  EXPECT_NE(ClientWindows::Find<MapWindow>(), nullptr) << WindowDump::Screen();
  const std::vector<std::string> events = Events();
  // Searched for rather than compared as a full list, since opening the window may send other
  // events as well.
  EXPECT_NE(std::find(events.begin(), events.end(), "GUI.OpenWindow.MapWindow"), events.end());
}

// ---- the counters

struct CounterCase {
  std::string name;
  // The model holds the enemies still left, while the label shows those killed: 12 enemies with 5
  // remaining read as 7/12.
  int enemies, remained, timer;
  std::string count, message;
};

class HudCounterTest : public HudTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(HudCounterTest, TheKillCounterOrTheCountdownFollowsTheModel) {
  MakeHud();
  model().EnemiesCount.SetValue(GetParam().enemies);
  model().RemainedEnemies.SetValue(GetParam().remained);
  // Set last, after the enemy numbers, so a countdown has to replace a kill counter that was
  // already valid.
  model().StartTimer.SetValue(GetParam().timer);
  EXPECT_EQ(hud->EnemiesCount->text, GetParam().count);
  EXPECT_EQ(hud->MessageForPlayer->text, GetParam().message);
}

// In the countdown case 12 enemies with 0 remaining would read 12/12, but the timer of 9 takes the
// label over and brings the waiting message. With the timer at 0 the message is empty.
INSTANTIATE_TEST_SUITE_P(Counters, HudCounterTest,
                         ::testing::Values(CounterCase{"Killed", 12, 5, 0, "Убито  7/12", ""},
                                           CounterCase{"NoneKilled", 8, 8, 0, "Убито  0/8", ""},
                                           CounterCase{"Countdown", 12, 0, 9, "9", "Ожидание новой волны"}),
                         [](const ::testing::TestParamInfo<CounterCase>& info) { return info.param.name; });

TEST_F(HudTest, WaveAmmunitionMedkitsAndBannerTextsAreWrittenAsTheyChange) {
  // Set before the HUD exists, to prove that it reads the current value and does not wait for the
  // next change.
  model().CurrentWave.SetValue(2);
  MakeHud();
  EXPECT_EQ(hud->CurrentWave->text, "Волна  2") << "the current value at the start";
  model().CurrentWave.SetValue(3);
  EXPECT_EQ(hud->CurrentWave->text, "Волна  3");

  model().AmmoInMag.SetValue(0);
  model().AmmoInPack.SetValue(0);
  EXPECT_EQ(hud->Ammo.AmmoText->text, "0/0");
  EXPECT_EQ(hud->Ammo.AmmoText->color(), hud->Ammo.noAmmoColor);
  // One filled magazine is enough for the normal colour even with an empty pack: 30/0 is default,
  // while 0/0 has the no-ammo colour.
  model().AmmoInMag.SetValue(30);
  EXPECT_EQ(hud->Ammo.AmmoText->text, "30/0");
  EXPECT_EQ(hud->Ammo.AmmoText->color(), hud->Ammo.defaultColor);

  model().MedkitsCountChanged.SetValue(2);
  EXPECT_EQ(hud->MedkitCount->text, "2");
  // The fixture's text is "New wave", so the banner puts it in capitals; the last wave event swaps
  // in the other text the same way.
  EXPECT_EQ(hud->NewWaveText->text, "NEW WAVE");
  AtackWavesIndicatorEvents::LastWaveStarted.Invoke();
  EXPECT_EQ(hud->NewWaveText->text, "LAST WAVE");
}

TEST_F(HudTest, TheScreenIsReadBackFromTheLabelsAsThePlayerSeesThem) {
  MakeHud();
  model().CurrentWave.SetValue(4);
  model().EnemiesCount.SetValue(12);
  model().RemainedEnemies.SetValue(5);
  model().AmmoInMag.SetValue(17);
  model().AmmoInPack.SetValue(90);
  hud->HPBar->SetProgress(63.f);
  // Reads the labels back into numbers. With 12 enemies and 5 remaining the label says 7/12, from
  // which enemiesLeft works out 12 - 7 = 5 again.
  GameplayHUD::Reading reading = GameplayHUD::Read(*hud);
  EXPECT_EQ(reading.wave, 4);
  EXPECT_EQ(reading.killed, 7);
  EXPECT_EQ(reading.enemies, 12);
  EXPECT_EQ(reading.enemiesLeft(), 5);
  EXPECT_EQ(reading.countdown, std::nullopt);
  EXPECT_EQ(reading.ammoInMag, 17);
  EXPECT_EQ(reading.ammoInPack, 90);
  EXPECT_EQ(reading.health, 63);

  // The countdown uses the kill counter's label, so the new reading has a countdown of 8 and no
  // enemy numbers to subtract.
  model().StartTimer.SetValue(8);
  reading = GameplayHUD::Read(*hud);
  EXPECT_EQ(reading.countdown, 8);
  EXPECT_EQ(reading.enemiesLeft(), std::nullopt) << "the countdown shows no enemies";

  hud->CurrentWave->gameObject()->SetActive(false);
  EXPECT_EQ(GameplayHUD::Read(*hud).wave, std::nullopt) << "a hidden label is not read";
}

// ---- death, respawn and the red flash

TEST_F(HudTest, DeathLocksControlAndShowsTheDeathScreenUntilTheRespawn) {
  MakeHud();
  int opened = 0;
  int closed = 0;
  TutorialAPI::Instance()->Events.DeathScreenActivated.Add([&] { ++opened; });
  TutorialAPI::Instance()->Events.DeathScreenClosed.Add([&] { ++closed; });
  // The level is put into play before the death, since the death screen is tested here for a
  // running match.
  model().LocalLevelState.LevelProgress.SetValue(PlayerIndicatorsController::LevelProgress::Playing);
  hitPoints->OnHPChanged.Invoke({50, 0});
  // Health is set to 0 before OnDead is invoked, so listeners that look at the hit points see a
  // dead player. The respawn below keeps the same order: health first, then the event.
  hitPoints->HP.Health = 0;
  hitPoints->OnDead.Invoke(DamageImpact{});
  EXPECT_TRUE(hud->DeathScreen->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(hud->DeathScreen->alpha(), 1.f);
  EXPECT_FALSE(input->CanControl());
  EXPECT_EQ(opened, 1);
  // Control locks belong to their owner. Releasing one under the input's own name must not lift
  // the lock the HUD holds for the death screen.
  input->EnableControl(input);  // another owner's release leaves the HUD's lock
  EXPECT_FALSE(input->CanControl());
  EXPECT_EQ(hud->GetState().begin()->first, "DeathScreen");

  // At 8 frames to half a second, 32 frames are two seconds, twice the time in which the flash
  // would fade for a living player.
  for (int i = 0; i < 32; ++i) Frame();
  EXPECT_FLOAT_EQ(hud->RedScreen->alpha(), 1.f) << "the flash holds while the player is dead";

  hitPoints->HP.Health = 100;
  hitPoints->OnRespawn.Invoke();
  EXPECT_TRUE(input->CanControl());
  EXPECT_FALSE(hud->DeathScreen->gameObject()->activeSelf());
  EXPECT_FALSE(hud->RedScreen->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(hud->RedScreen->alpha(), 0.f);
  EXPECT_EQ(closed, 1);

  // The first change after the respawn flashes, even a rise.
  hitPoints->OnHPChanged.Invoke({100, 0});
  EXPECT_FLOAT_EQ(hud->RedScreen->alpha(), 1.f);
  // Health went from 50 through death to 100, yet no healing alert came: a respawn starts the
  // comparison anew.
  EXPECT_TRUE(alerts.empty());
}

TEST_F(HudTest, ADropFlashesRedAndFadesInASecondAndARiseShowsTheHealingAlert) {
  MakeHud();
  hitPoints->OnHPChanged.Invoke({80, 0});  // the first change always flashes
  EXPECT_TRUE(hud->RedScreen->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(hud->RedScreen->alpha(), 1.f);
  for (int i = 0; i < 8; ++i) Frame();  // half a second
  // The fade is linear over one second, so after 8 frames, half a second, alpha is 1 - 0.5 = 0.5,
  // and after 8 more it is 0.
  EXPECT_NEAR(hud->RedScreen->alpha(), 0.5f, 1e-4f);
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_NEAR(hud->RedScreen->alpha(), 0.f, 1e-4f);

  // From 80 to 100 is a rise: one alert and no flash. The next change, from 100 to 60, is a drop
  // and brings the red screen back to full.
  hitPoints->OnHPChanged.Invoke({100, 0});
  EXPECT_NEAR(hud->RedScreen->alpha(), 0.f, 1e-4f) << "a rise does not flash";
  EXPECT_EQ(alerts, std::vector<std::string>{"Healing"});
  hitPoints->OnHPChanged.Invoke({60, 0});
  EXPECT_FLOAT_EQ(hud->RedScreen->alpha(), 1.f);
}

// ---- the action, jump and zoom buttons, carried items and the control widgets

TEST_F(HudTest, TheActionButtonShowsTheTakeOrDropSpriteAndHidesWithoutAnAction) {
  using Action = PlayerIndicatorsController::ButtonPlayerAction;
  MakeHud();
  auto* image = hud->ActionButton->GetComponent<engine::AtlasImage>();
  ASSERT_NE(image, nullptr);
  model().ActionButtonVisible.SetValue(Action::DropObject);
  EXPECT_TRUE(hud->ActionButton->activeSelf());
  EXPECT_EQ(image->spriteName(), "btn-gruz@2x");
  model().ActionButtonVisible.SetValue(Action::TakeObject);
  EXPECT_EQ(image->spriteName(), "btn-hand@2x");
  // Comes last, when the button is known to be visible, so the check shows that Null hides it.
  model().ActionButtonVisible.SetValue(Action::Null);
  EXPECT_FALSE(hud->ActionButton->activeSelf());
}

struct CarryCase {
  std::string name;
  Arrangement::Goal goal;
  int count;
  // The alert modes expected after the count is set, in order; an empty list means the goal
  // ignores carried items.
  std::vector<std::string> alerts;
  bool jumpShown;  // without the desktop marker
};

class HudCarryTest : public HudTest, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(HudCarryTest, CarriedItemsFlashTheirGoalsColourAndADeliveryLoadTakesTheJump) {
  auto rules = std::make_shared<Arrangement::GameRulesConfig>();
  rules->Goal = GetParam().goal;
  // The rules are in the model before the HUD is made, so the goal is already known when the item
  // count changes.
  model().GameRules.SetValue(rules);
  MakeHud();
  model().PortableItems.CountTakenItems.SetValue(GetParam().count);
  EXPECT_EQ(alerts, GetParam().alerts);
  EXPECT_EQ(hud->JumpButton->activeSelf(), GetParam().jumpShown);
}

// Taking a supply hides the jump button, and a count of 0 brings the same alert but leaves the
// button shown. Samples raise their own alert without touching the jump, and with KillAll even 2
// items do nothing.
INSTANTIATE_TEST_SUITE_P(
    Goals, HudCarryTest,
    ::testing::Values(CarryCase{"SamplePicked", Arrangement::Goal::Samples, 1, {"Samples"}, true},
                      CarryCase{"SupplyTaken", Arrangement::Goal::DeliveredObjects, 1, {"Supplies"}, false},
                      CarryCase{"SupplyHandedIn", Arrangement::Goal::DeliveredObjects, 0, {"Supplies"}, true},
                      CarryCase{"ClearingIgnoresItems", Arrangement::Goal::KillAll, 2, {}, true}),
    [](const ::testing::TestParamInfo<CarryCase>& info) { return info.param.name; });

TEST_F(HudTest, TheDesktopMarkerHidesTheJumpButtonWhateverIsCarried) {
  // The marker is there before the HUD is built, so the button must be hidden from the start.
  GameObject::Create("Desktop")->AddComponent<DesktopGUIActivator>();
  auto rules = std::make_shared<Arrangement::GameRulesConfig>();
  rules->Goal = Arrangement::Goal::DeliveredObjects;
  model().GameRules.SetValue(rules);
  MakeHud();
  EXPECT_FALSE(hud->JumpButton->activeSelf());
  model().PortableItems.CountTakenItems.SetValue(1);
  // Going back to 0 is the step that shows the jump button without the marker, so it is the one
  // that could wrongly bring it back here.
  model().PortableItems.CountTakenItems.SetValue(0);
  EXPECT_FALSE(hud->JumpButton->activeSelf());
}

TEST_F(HudTest, TheZoomButtonFollowsWhetherTheWeaponInHandCanAim) {
  MakeHud();
  auto aiming = weapontest::Definition("Sniper");
  aiming->ShootSettings.enableAim = true;
  auto plain = weapontest::Definition("Pistol");
  // The event passes a raw pointer, so the two definitions are held in locals until the test ends.
  FirstPersonWeaponController::onWeaponChanged.Invoke(aiming.get());
  EXPECT_TRUE(hud->ZoomButton->activeSelf());
  FirstPersonWeaponController::onWeaponChanged.Invoke(plain.get());
  EXPECT_FALSE(hud->ZoomButton->activeSelf());
  // Brings the button back first; otherwise the null weapon would be tested on a button that is
  // already hidden.
  FirstPersonWeaponController::onWeaponChanged.Invoke(aiming.get());
  FirstPersonWeaponController::onWeaponChanged.Invoke(nullptr);
  EXPECT_FALSE(hud->ZoomButton->activeSelf());
}

TEST_F(HudTest, ControlWidgetsShowWhileThePlayerHasControlOrATutorialRuns) {
  MakeHud();
  GameObject* control = GameObject::Create("Stick");
  GameObject* battle = GameObject::Create("Fire");
  // Plain objects take the place of the real stick and fire button, so the test sees just what the
  // HUD does with its two lists.
  hud->ControlGUI = {control};
  hud->BatleControlGUI = {battle};
  Frame();
  EXPECT_TRUE(control->activeSelf());
  EXPECT_TRUE(battle->activeSelf());
  // The HUD is named as the owner of this lock. Moving to the base as well takes away firing, so
  // both lists have a reason to be hidden.
  input->DisableControl(hud);  // a window is open
  model().CurrentTriggerLocation.SetValue(Location::Base);
  Frame();
  EXPECT_FALSE(control->activeSelf());
  EXPECT_FALSE(battle->activeSelf()) << "no firing in the home base";
  GameObject::Create("Tutorial")->AddComponent<Tutorial::TutorialManager>();
  Frame();
  // Only the movement widget is checked here; the tutorial is added while the control lock is
  // still in force.
  EXPECT_TRUE(control->activeSelf()) << "a running tutorial keeps the control widgets";
}

// ---- quick play

TEST_F(HudTest, QuickPlayPlaysATutorialLevelWhenTheTutorialTakesIt) {
  MakeHud();
  std::vector<std::string> modes;
  // Returning true tells quick play that the tutorial has taken the click, so it must go no
  // further.
  TutorialLevelLoader::Play = [&](const std::string& mode) {
    modes.push_back(mode);
    return true;
  };
  // The task is kept in a local while the frames below carry it on.
  engine::Task<void> play = hud->ButtonPlayClick();
  StepFrames(2);
  EXPECT_EQ(modes, std::vector<std::string>{""});
  EXPECT_TRUE(matchmaking.requests.empty());
  // The full list is compared: a single click event proves that the multiplayer branch was not
  // entered.
  EXPECT_EQ(Events(), std::vector<std::string>{"GUI.FastPlay.Click"});
}

TEST_F(HudTest, QuickPlayWithNoContentToWaitForGoesToMatchmakingAtOnce) {
  MakeHud();
  // An absent set and an empty one differ: absent means not worked out yet, empty means there is
  // nothing to wait for. Only the second lets the click go straight on.
  ASSERT_TRUE(GameGUIManager::actualDLC().has_value()) << "built once the player is logged in";
  EXPECT_TRUE(GameGUIManager::actualDLC()->empty());
  engine::Task<void> play = hud->ButtonPlayClick();
  StepFrames(4);
  // The offline store offers no playable mission, so the mission start starts nothing.
  EXPECT_EQ(Events(), (std::vector<std::string>{"GUI.FastPlay.Click", "GUI.FastPlay.Multiplayer"}));
  EXPECT_TRUE(matchmaking.requests.empty());
  EXPECT_EQ(ClientWindows::Find<MapWindow>(), nullptr);
  EXPECT_FALSE(hud->ButtonPlayLoadingDLC->activeSelf()) << "an empty set never shows the overlay";
}

struct WaitingCase {
  std::string name;
  bool tutorialRunner;
  bool tutorialCompleted;
  bool mapOpened;
};

class QuickPlayWaitingTest : public HudTest, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(QuickPlayWaitingTest, MissingContentOpensTheMapUnlessAnUnfinishedTutorialRuns) {
  // A mission of an opened mode needs a bundle the content manager does not have.
  MapsConfig::Mission mission;
  mission.Name = "Harbour";
  mission.Scene = "LVL_HARBOUR";
  mission.DLCList = {"harbour"};
  mission.GameModes = {{"Clearing", {{"A", {"1"}}}}};
  // The scene and mode names tie the mission to the reward below: "LVL_HARBOUR" and "Clearing"
  // must match in both places, or the mission would not count as opened.
  maps->Chapters = {{"Swamp", {mission}}};
  PlayerConfig::LevelItem opening;
  opening.rewards.maps = {{"LVL_HARBOUR", {"Clearing"}}};
  maps->gameObject()->AddComponent<PlayerConfig>()->playerLevels = {opening};
  // The tutorial runner has to exist before the HUD's first frame and the click.
  if (GetParam().tutorialRunner) {
    GameObject::Create("Tutorial")->AddComponent<Tutorial::TutorialManager>();
  }
  MakeHud();
  std::vector<int> shownProgress;
  // Added after MakeHud has already run a frame, so the single 0 recorded below comes from the
  // frame that follows.
  hud->onPlayDownloadProgress.Add([&](int progress) { shownProgress.push_back(progress); });
  Frame();
  // The content manager is not there yet: 0 %.
  EXPECT_TRUE(hud->ButtonPlayLoadingDLC->activeSelf());
  EXPECT_EQ(shownProgress, std::vector<int>{0});
  // The argument true includes inactive children in the search.
  auto* overlay = hud->ButtonPlayLoadingDLC->GetComponentInChildren<UI::LoadingButtonView>(true);
  ASSERT_NE(overlay, nullptr);
  EXPECT_FLOAT_EQ(overlay->buttonImage->fillAmount(), 0.f);
  EXPECT_EQ(overlay->loadingText->text, "DOWNLOADING 0%") << "the overlay shows the progress it hears";
  EXPECT_TRUE(hud->downloadingDLC());
  EXPECT_EQ(hud->GetState().begin()->first, "WaitingDLC");
  engine::Task<void> play = hud->ButtonPlayClick();
  StepFrames(3);
  // One comparison serves both cases: the window must be there without a tutorial runner and
  // absent with one. The waiting event is expected either way.
  EXPECT_EQ(ClientWindows::Find<MapWindow>() != nullptr, GetParam().mapOpened) << WindowDump::Screen();
  EXPECT_TRUE(matchmaking.requests.empty());
  const std::vector<std::string> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "GUI.FastPlay.WaitingForDownload"), events.end());
}

INSTANTIATE_TEST_SUITE_P(Tutorial, QuickPlayWaitingTest,
                         ::testing::Values(WaitingCase{"NoTutorialRunner", false, false, true},
                                           WaitingCase{"UnfinishedTutorial", true, false, false}),
                         [](const ::testing::TestParamInfo<WaitingCase>& info) { return info.param.name; });

// ---- application state and the shuffle

struct TimeCase {
  std::string name;
  float seconds;
  int reported;
};

class HudTimeTest : public HudTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(HudTimeTest, ElapsedSecondsAreWholeAndEvenAboveTen) {
  StepFrames(3, 0.5f);
  // The start is given backwards from the current time, so the elapsed seconds equal the case's
  // value wherever the clock stands.
  EXPECT_EQ(GameGUIManager::GetTime(engine::Time::time() - GetParam().seconds), GetParam().reported);
}

// Fractions are cut first, then odd numbers above ten go down to the even one: 11.2 becomes 11 and
// then 10, and 13 becomes 12. At ten or below the whole number stays, so 7.9 gives 7.
INSTANTIATE_TEST_SUITE_P(Times, HudTimeTest,
                         ::testing::Values(TimeCase{"SevenPointNine", 7.9f, 7}, TimeCase{"TenPointFive", 10.5f, 10},
                                           TimeCase{"ElevenPointTwo", 11.2f, 10}, TimeCase{"Thirteen", 13.f, 12}),
                         [](const ::testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

TEST_F(HudTest, ThePauseAndFocusEventsSayWhyThePlayerMayHaveLeft) {
  // Scene and scenario are static and make up the end of the parameter's key, "LVL_HARBOUR.2";
  // they are cleared again at the end for the tests that follow.
  LoadScene::CurrentScene = "LVL_HARBOUR";
  LoadScene::CurrentScenario = "2";
  MakeHud();
  hud->OnApplicationPause(true);
  hud->OnApplicationFocus(false);
  // Checked before the index below, where size() - 2 on an unsigned count would wrap round if
  // fewer than two events were there.
  ASSERT_GE(analytics->events().size(), 2u);
  const auto& pause = analytics->events()[analytics->events().size() - 2];
  EXPECT_EQ(pause.name, "Game.OnApplicationPause");
  ASSERT_EQ(pause.parameters.size(), 1u);
  EXPECT_EQ(pause.parameters.begin()->first, "UnknownCause.LVL_HARBOUR.2");
  EXPECT_EQ(analytics->events().back().name, "Game.OnApplicationLoseFocus");
  LoadScene::CurrentScene.clear();
  LoadScene::CurrentScenario.clear();
}

TEST(RandomizeListTest, EveryOrderOfThreeComesUpEquallyOften) {
  // A fixed seed makes the counts the same on each run with the same generator, so the test does
  // not fail by chance now and then.
  engine::Random::Generator().seed(7);
  std::map<std::vector<int>, int> seen;
  constexpr int kRuns = 60000;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<int> list{1, 2, 3};
    GameGUIManager::RandomizeList(list);
    ++seen[list];
  }
  // The loop below only visits orders that came up, so one that never appears has to be caught
  // here.
  ASSERT_EQ(seen.size(), 6u);
  // A swap with any place of the whole list gives some orders 5/27 and others 4/27 of the time
  // (11111 and 8889 runs); a fair shuffle gives each 1/6 (10000).
  for (const auto& [order, count] : seen) EXPECT_NEAR(count, kRuns / 6, 400) << order[0] << order[1] << order[2];
}

}  // namespace
