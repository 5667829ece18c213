// The HUD's alerts on the manual clock: the colour flash's colours and fade, the low-health
// vignette, the death screen's countdown, booster respawn and level end, the hub button lock and
// the exclamation mark over an alerted enemy.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonState.h"
#include "player/LocalPlayer.h"
#include "player/PlayerInputController.h"
#include "rules/Arrangement.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/player/PlayerState.h"
#include "tests/ui/HudFixture.h"
#include "ui/ClientWindows.h"
#include "ui/GameplayHUD.h"
#include "ui/HudAlerts.h"
#include "units/Damageable.h"
#include "zombies/UnitState.h"

namespace {

using engine::GameObject;
using Progress = PlayerIndicatorsController::LevelProgress;

// The offline store with boosters that a respawn spends, and a login that ends when told.
class BoosterStore final : public EmptyPlayerDataConroller {
 public:
  // Counts the calls as well as lowering the balance, so a test can tell a single spend from none
  // or from two.
  void SubtractAntiDeathBooster(int amount) override {
    ++subtracted;
    AntiDeathBooster.SetValue(AntiDeathBooster.Value() - amount);
  }
  engine::Task<void> AuthenticatedTask() override {
    if (loggedIn) return engine::CompletedTask();
    return WaitForLogin(this);
  }
  // Polls the flag, so setting loggedIn is noticed at the next wake-up and not at once. The store
  // is passed as a plain pointer and must outlive the wait.
  static engine::Task<void> WaitForLogin(BoosterStore* store) {
    while (!store->loggedIn) co_await engine::Delay(10);
  }
  // The value is edited in place through MutableValue, and the Invoke after it tells the listeners
  // about the change.
  void CompleteTutorial() {
    TutorialMainState.MutableValue().Add("TutorialCompleted");
    TutorialMainState.Invoke();
  }

  int subtracted = 0;
  // True by default, so AuthenticatedTask completes at once. A test about waiting for the login
  // clears it before it creates the lock.
  bool loggedIn = true;
};

class AlertsTest : public testsupport::EngineTest {
 protected:
  AlertsTest() {
    engine::Debug::SetConsoleOutput(false);
    store = hudtest::ClientBasics<BoosterStore>();
    GameObject::Create("Input")->AddComponent<PlayerInputController>();
  }
  ~AlertsTest() override {
    // The first-load flag is static and outlives the fixture; without the reset, a later test's
    // first lock would be treated as a repeat and wait for seconds.
    BlockButtonTimerView::ResetFirstLoadForTests();
    engine::Debug::SetConsoleOutput(true);
  }

  // The local player's rig: hit points that die and respawn by the match rules.
  CharacterHitPoints* Rig() {
    GameObject* go = GameObject::Create("Player");
    // The object stays inactive until all its components are added and Side is set, so none of
    // them wakes up on a half-built rig.
    go->SetActive(false);
    go->AddComponent<engine::CharacterController>();
    go->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
    hitPoints = go->AddComponent<CharacterHitPoints>();
    go->AddComponent<FirstPersonState>();
    go->AddComponent<LocalPlayer>();
    go->SetActive(true);
    Step();
    return hitPoints;
  }
  GameGUIManager* Hud() {
    hud = GameplayHUD::Build();
    Step();
    return hud;
  }
  static PlayerIndicatorsController& model() { return *PlayerIndicatorsController::Instance(); }
  static void Rules(bool canRespawn, int seconds) {
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->PlayerCanRespawn = canRespawn;
    // All three respawn times get the same value, so the countdown does not depend on which of
    // them applies to the player.
    rules->PlayerRespawnTime = rules->PlayerRespawnTimeSilver = rules->PlayerRespawnTimeGold = seconds;
    model().GameRules.SetValue(rules);
  }
  void Kill() {
    DamageImpact impact;
    // Far above the 100 health of a respawned player, so a single hit kills. Rig must have run
    // first to set hitPoints.
    impact.DamageValue = 500.f;
    impact.AttackerID = "zombie";
    hitPoints->SetDamage(impact);
  }
  bool Reported(const std::string& name) const {
    // Searches the first of the two installed analytics services; events that went to the second
    // one alone are not found.
    for (const auto& event : _analytics.service->events())
      if (event.name == name) return true;
    return false;
  }
  template <class T>
  T* Find() const {
    // The true argument includes inactive objects, so a closed death screen is found as well. hud
    // must already be built.
    return hud->gameObject()->GetComponentInChildren<T>(true);
  }

  // As a member it is constructed before the constructor's body runs, so recording is on before
  // the store is created, and it is uninstalled before the EngineTest base is torn down.
  hudtest::RecordedAnalytics _analytics;
  BoosterStore* store = nullptr;
  CharacterHitPoints* hitPoints = nullptr;
  GameGUIManager* hud = nullptr;
  testsupport::PlayerState _playerState;
};

// ---- colour flash

struct ColorCase {
  // The suffix of the generated test's name, kept apart from mode because a mode may be empty
  // while a test name may not.
  std::string name;
  std::string mode;
  engine::Color color;
};

class ColorAlertTest : public AlertsTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorAlertTest, TheHudsAlertFlashesTheModesColourAtHalfStrength) {
  Hud();
  ColorAlertView* view = ColorAlertView::Instance();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view, Find<ColorAlertView>());
  EXPECT_FLOAT_EQ(view->cg->alpha(), 0.f);
  // A colour that matches none of the cases, so the white expected for an unknown mode must have
  // been set by the alert and not left over.
  view->image->SetColor({0.1f, 0.2f, 0.3f, 1.f});
  hud->ShowAlert(GetParam().mode);
  EXPECT_FLOAT_EQ(view->alpha(), 0.5f);
  const engine::Color shown = view->image->color();
  // The tolerance is smaller than one step of an 8-bit channel, 1/255 or about 0.0039, so a colour
  // that is off by one step fails.
  EXPECT_NEAR(shown.r, GetParam().color.r, 1e-3f);
  EXPECT_NEAR(shown.g, GetParam().color.g, 1e-3f);
  EXPECT_NEAR(shown.b, GetParam().color.b, 1e-3f);
  EXPECT_NEAR(shown.a, 1.f, 1e-3f);
}

// The last three cases fix the fallback: an unknown mode, a known one in lower case and an empty
// text all flash white, so the lookup is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Modes, ColorAlertTest,
    ::testing::Values(ColorCase{"Healing", "Healing", {0.f, 221.f / 255.f, 0.f, 1.f}},
                      ColorCase{"Samples", "Samples", {226.f / 255.f, 30.f / 255.f, 236.f / 255.f, 1.f}},
                      ColorCase{"Supplies", "Supplies", {253.f / 255.f, 158.f / 255.f, 21.f / 255.f, 1.f}},
                      ColorCase{"Unknown", "Boss", {1.f, 1.f, 1.f, 1.f}},
                      ColorCase{"LowerCase", "healing", {1.f, 1.f, 1.f, 1.f}},
                      ColorCase{"None", "", {1.f, 1.f, 1.f, 1.f}}),
    [](const auto& info) { return info.param.name; });

TEST_F(AlertsTest, TheFlashFadesInRealTimeAlsoWhilePausedAndASecondFlashRestartsIt) {
  Hud();
  ColorAlertView* view = ColorAlertView::Instance();
  view->Show("Samples");
  Step(0.05f);  // keeps 1 - 4 x 0.05 of it
  // The flash starts at 0.5, and 0.5 x (1 - 4 x 0.05) = 0.4.
  EXPECT_NEAR(view->cg->alpha(), 0.4f, 1e-5f);
  engine::Time::SetTimeScale(0.f);
  // The fade multiplies what is left instead of subtracting a fixed amount: 0.4 x (1 - 4 x 0.1) =
  // 0.24. With the time scale at 0, this passes only if the view uses unscaled time.
  Step(0.1f);
  EXPECT_NEAR(view->cg->alpha(), 0.4f * 0.6f, 1e-5f) << "the fade goes on while the game is paused";
  engine::Time::SetTimeScale(1.f);

  view->Show("Healing");
  EXPECT_FLOAT_EQ(view->alpha(), 0.5f);
  EXPECT_NEAR(view->image->color().g, 221.f / 255.f, 1e-3f);
  // 1 - 4 x 0.25 = 0, so nothing of the flash remains.
  Step(0.25f);  // a frame this long ends it
  EXPECT_FLOAT_EQ(view->cg->alpha(), 0.f);
}

TEST_F(AlertsTest, ABrokenColourTextKeepsTheLastColourWithOneLine) {
  Hud();
  ColorAlertView* view = ColorAlertView::Instance();
  view->Show("Supplies");
  const engine::Color before = view->image->color();
  // Z is not a hexadecimal digit, so this text cannot be read as a colour, and the one shown for
  // Supplies has to stay.
  view->SetAlertColor("Healing", "#00DDZZ");
  int warnings = 0;
  // The callback captures a local by reference, so it is removed right after the one call it
  // watches.
  const int listener = engine::Debug::AddLogCallback([&](const engine::LogEntry& entry) {
    if (entry.type == engine::LogType::Warning) ++warnings;
  });
  view->Show("Healing");
  engine::Debug::RemoveLogCallback(listener);
  EXPECT_EQ(view->image->color(), before);
  EXPECT_FLOAT_EQ(view->alpha(), 0.5f) << "the flash still shows";
  EXPECT_EQ(warnings, 1);
}

// ---- low-health vignette

TEST_F(AlertsTest, TheVignetteFollowsLowHealthAndClearsOnRespawn) {
  Rig();
  Hud();
  LowHPScreenView* view = Find<LowHPScreenView>();
  ASSERT_NE(view, nullptr);
  struct Case {
    int health;
    float alpha;
  };
  // The values sit on both sides of each threshold: 30 is still clear and 29 gives 0.5, 20 keeps
  // 0.5 and 19 gives 0.75, 10 keeps 0.75 and 9 gives 1. Zero and below clear the vignette, since a
  // dead player has no low health to warn about.
  const Case cases[] = {{100, 0.f},  {30, 0.f}, {29, 0.5f}, {20, 0.5f}, {19, 0.75f},
                        {10, 0.75f}, {9, 1.f},  {1, 1.f},   {0, 0.f},   {-5, 0.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    // The event is raised by hand without dealing damage, so the vignette is tested on the
    // reported number and not on the stored health.
    hitPoints->OnHPChanged.Invoke({c.health, 0});
    EXPECT_FLOAT_EQ(view->canvasGroup->alpha(), c.alpha);
    EXPECT_FLOAT_EQ(LowHPScreenView::AlphaFor(c.health), c.alpha);
  }
  hitPoints->OnHPChanged.Invoke({5, 0});
  hitPoints->Respawn();
  EXPECT_FLOAT_EQ(view->canvasGroup->alpha(), 0.f);

  view->SetEnabled(false);
  // The respawn left the alpha at 0, and a health of 5 would raise it to 1 if the view were still
  // subscribed.
  hitPoints->OnHPChanged.Invoke({5, 0});
  EXPECT_FLOAT_EQ(view->canvasGroup->alpha(), 0.f) << "a disabled vignette no longer listens";
  view->SetEnabled(true);
  hitPoints->OnHPChanged.Invoke({15, 0});
  EXPECT_FLOAT_EQ(view->canvasGroup->alpha(), 0.75f);
}

// ---- death screen

TEST_F(AlertsTest, TheDeathScreenCountsDownAndTheRulesRespawnThePlayer) {
  // The rules and the Playing state are in place before the kill, and with no boosters the
  // countdown is the one way back to life here.
  Rules(true, 3);
  model().LocalLevelState.LevelProgress.SetValue(Progress::Playing);
  store->AntiDeathBooster.SetValue(0);
  Rig();
  Hud();
  int closed = 0;
  TutorialAPI::Instance()->Events.DeathScreenClosed.Add([&] { ++closed; });
  Kill();
  DeathScreen* screen = Find<DeathScreen>();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->gameObject()->activeInHierarchy());
  EXPECT_EQ(screen->_timer->text, "3");
  EXPECT_FALSE(screen->_respawnButton->gameObject()->activeSelf()) << "no booster, no button";
  // What a player reads off the screen.
  GameplayHUD::Reading dead = GameplayHUD::Read(*hud);
  EXPECT_TRUE(dead.deathScreen);
  EXPECT_EQ(dead.respawnIn, 3);
  EXPECT_FALSE(dead.respawnButton);
  // Calls the handler directly, because the button is hidden; the handler itself has to refuse
  // when there is no booster.
  screen->OnRespawnClick();
  EXPECT_EQ(hitPoints->HP.Health, 0) << "a click without a booster does nothing";
  EXPECT_EQ(store->subtracted, 0);

  // After 12 x 0.1 = 1.2 s, 1.8 s of the 3 remain and the timer reads 2, so the seconds shown are
  // rounded up.
  StepFrames(12, 0.1f);
  EXPECT_EQ(screen->_timer->text, "2");
  EXPECT_EQ(GameplayHUD::Read(*hud).respawnIn, 2);
  EXPECT_TRUE(screen->gameObject()->activeSelf());
  EXPECT_FALSE(PlayerInputController::Instance()->CanControl());
  // Allows up to 4 s more, enough for the 1.8 s left; the loop stops at the first frame with
  // health, so the checks below see the moment of the respawn.
  ASSERT_TRUE(StepUntil([&] { return hitPoints->HP.Health > 0; }, 40, 0.1f));
  EXPECT_FALSE(screen->gameObject()->activeSelf());
  EXPECT_TRUE(PlayerInputController::Instance()->CanControl());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(Reported("GUI.Dead.UseBooster.AntiDeath"));
  Step();  // the bar hears the health at the rig's next frame
  const GameplayHUD::Reading respawned = GameplayHUD::Read(*hud);
  EXPECT_FALSE(respawned.deathScreen);
  EXPECT_EQ(respawned.respawnIn, std::nullopt);
  EXPECT_EQ(respawned.health, 100);
}

TEST_F(AlertsTest, ABoosterRespawnsThePlayerAtOnceAndIsSpent) {
  // A wait of 15 s, with no frame stepped between the kill and the click, means the health can
  // come back through the booster alone.
  Rules(true, 15);
  model().LocalLevelState.LevelProgress.SetValue(Progress::Playing);
  store->AntiDeathBooster.SetValue(1);
  Rig();
  Hud();
  Kill();
  DeathScreen* screen = Find<DeathScreen>();
  ASSERT_TRUE(screen->gameObject()->activeInHierarchy());
  ASSERT_TRUE(screen->_respawnButton->gameObject()->activeSelf());
  EXPECT_TRUE(GameplayHUD::Read(*hud).respawnButton) << "the screen offers the booster";
  screen->_respawnButton->onClick.Invoke();
  EXPECT_EQ(hitPoints->HP.Health, 100);
  EXPECT_EQ(store->subtracted, 1);
  EXPECT_EQ(store->AntiDeathBooster.Value(), 0);
  EXPECT_TRUE(Reported("GUI.Dead.UseBooster.AntiDeath"));
  EXPECT_FALSE(screen->gameObject()->activeSelf()) << "the HUD closes the screen on the respawn";
  EXPECT_FALSE(screen->_respawnButton->gameObject()->activeSelf()) << "the last booster is gone";

  // The next death's countdown is a fresh one; the spent booster leaves only the wait.
  Kill();
  ASSERT_TRUE(screen->gameObject()->activeSelf());
  // Starts again from the full 15 and does not carry on from the first death's countdown.
  EXPECT_EQ(screen->_timer->text, "15");
  screen->OnRespawnClick();
  EXPECT_EQ(hitPoints->HP.Health, 0);
  EXPECT_EQ(store->subtracted, 1);
}

TEST_F(AlertsTest, TheLevelsEndRemovesTheDeathScreen) {
  for (Progress end : {Progress::Victory, Progress::Loss, Progress::PreparingToEndTheGame}) {
    SCOPED_TRACE(static_cast<int>(end));
    // With respawning forbidden, no countdown can bring the player back, so a closed screen must
    // come from the level's end.
    Rules(false, 0);
    model().LocalLevelState.LevelProgress.SetValue(Progress::Playing);
    Rig();
    Hud();
    Kill();
    DeathScreen* screen = Find<DeathScreen>();
    ASSERT_TRUE(screen->gameObject()->activeSelf());
    // The screen reacts inside SetValue; no frame is stepped before the check.
    model().LocalLevelState.LevelProgress.SetValue(end);
    EXPECT_FALSE(screen->gameObject()->activeSelf());
    // The HUD and the rig are removed, and a frame is given for that to finish, before the next
    // round builds its own; otherwise two of each would answer the same events.
    engine::Destroy(hud->gameObject());
    engine::Destroy(hitPoints->gameObject());
    Step();
  }
}

// ---- hub button lock

class LockTest : public AlertsTest {
 protected:
  // Creates a new button, stores it in button for UnlockedAfter to watch, and puts a lock on it.
  // The zero-length step lets the lock start without using up any of its waiting time.
  BlockButtonTimerView* Lock() {
    GameObject* object = GameObject::Create("Button");
    button = object->AddComponent<engine::Button>();
    BlockButtonTimerView* lock = HudAlerts::LockButton(*button);
    Step(0.f);
    return lock;
  }
  // Seconds of manual clock until the button unlocks, or a negative value within `limit`.
  float UnlockedAfter(float limit) {
    const float start = engine::Time::unscaledTime();
    // The limit becomes a number of 0.05 s frames, so 1 s allows about 20. The result is accurate
    // to about one frame, which is why the callers leave a margin.
    if (!StepUntil([&] { return button->interactable(); }, static_cast<int>(limit / 0.05f), 0.05f)) return -1.f;
    return engine::Time::unscaledTime() - start;
  }
  engine::Button* button = nullptr;
};

TEST_F(LockTest, TheFirstLockWaitsForTheLoginAndTheTutorialOnly) {
  // Cleared before the lock exists, so the lock starts out with the login pending.
  store->loggedIn = false;
  BlockButtonTimerView* lock = Lock();
  EXPECT_FALSE(button->interactable());
  store->CompleteTutorial();
  // A full second with the tutorial complete shows that the login alone holds the button; once it
  // arrives, 0.25 s must be enough.
  StepFrames(20, 0.05f);
  EXPECT_FALSE(button->interactable()) << "locked until the login";
  store->loggedIn = true;
  const float after = UnlockedAfter(1.f);
  ASSERT_GE(after, 0.f);
  EXPECT_LE(after, 0.25f);
  EXPECT_FALSE(lock->gameObject()->activeSelf());
  // The first unlock clears the flag, and that makes later locks of the run wait longer.
  EXPECT_FALSE(BlockButtonTimerView::firstLoad());
}

TEST_F(LockTest, WithoutACompletedTutorialTheButtonStaysLocked) {
  BlockButtonTimerView* lock = Lock();
  // 30 s is far beyond the 7 s a later lock may take, so the button is not simply on a slow timer.
  StepFrames(300, 0.1f);
  EXPECT_FALSE(button->interactable());
  EXPECT_TRUE(lock->gameObject()->activeSelf());
  store->CompleteTutorial();
  EXPECT_GE(UnlockedAfter(1.f), 0.f);
}

TEST_F(LockTest, LaterLocksOfTheRunWaitFiveToSevenSecondsMore) {
  store->CompleteTutorial();
  // This first lock uses up the short first load; the locks in the loop below are the ones under
  // test.
  Lock();
  ASSERT_GE(UnlockedAfter(1.f), 0.f);
  for (int seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    // Seeded before the lock is created, so its random wait can be repeated, and five seeds sample
    // several points of the range.
    engine::Random::Generator().seed(seed);
    Lock();
    const float after = UnlockedAfter(8.f);
    // The margins absorb rounding and the 0.05 s frames: a wait drawn close to 7 s is noticed a
    // little after it ends.
    EXPECT_GE(after, 5.f - 0.01f);
    EXPECT_LT(after, 7.f + 0.1f);
  }
}

// The home base's play button, as the player finds it on each visit of the run; a level's HUD
// locks nothing.
TEST_F(LockTest, TheHomeBasesPlayButtonOpensOnceTheTutorialIsCompleteAndLaterVisitsWaitLonger) {
  using Location = PlayerIndicatorsController::TriggerLocationType;
  hud = GameplayHUD::Build();
  Step();
  EXPECT_EQ(hud->ButtonPlay->GetComponentInChildren<BlockButtonTimerView>(true), nullptr) << "a level's HUD";
  engine::Destroy(hud->gameObject());
  Step();

  // Builds the hub's HUD and moves the player's location to Base, which shows the play button,
  // then points hud and button at the new objects. The click must be refused although the button
  // is visible.
  const auto visit = [&] {
    hud = GameplayHUD::BuildHub();
    Step();
    model().CurrentTriggerLocation.SetValue(Location::Base);
    Step(0.f);
    button = hud->ButtonPlay.get();
    EXPECT_TRUE(button->gameObject()->activeInHierarchy());
    EXPECT_FALSE(ClientWindows::Click(*button)) << "locked";
  };
  visit();
  BlockButtonTimerView* lock = hud->ButtonPlay->GetComponentInChildren<BlockButtonTimerView>(true);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->gameObject()->activeInHierarchy()) << "the lock shows over the button";
  // 10 s is longer than even a later lock's wait, so what still holds the button is the tutorial.
  StepFrames(100, 0.1f);
  EXPECT_FALSE(button->IsInteractable()) << "the tutorial is not complete";
  store->CompleteTutorial();
  const float first = UnlockedAfter(1.f);
  ASSERT_GE(first, 0.f);
  EXPECT_LE(first, 0.25f);
  EXPECT_FALSE(lock->gameObject()->activeSelf());

  engine::Destroy(hud->gameObject());
  // The location leaves Base between the visits, so the second visit enters it as a real change.
  model().CurrentTriggerLocation.SetValue(Location::Battlefield);
  Step();
  visit();
  const float later = UnlockedAfter(8.f);
  EXPECT_GE(later, 5.f - 0.01f);
  EXPECT_LT(later, 7.f + 0.1f);
}

// ---- exclamation mark

TEST_F(AlertsTest, AnAlertShowsThePulsingMarkForTwoSeconds) {
  GameObject* enemy = GameObject::Create("Enemy");
  auto* state = enemy->AddComponent<UnitState>();
  GameObject* mark = GameObject::Create("Exclamation");
  // Being a child of the enemy is the mark's one link to the UnitState whose event it hears, so it
  // is attached before GUIExclamation is added.
  mark->transform()->SetParent(enemy->transform());
  auto* image = mark->AddComponent<engine::Image>();
  image->SetEnabled(false);
  mark->AddComponent<GUIExclamation>();
  Step(0.05f);

  state->OnExclamationStart.Invoke();
  EXPECT_TRUE(image->enabled());
  for (int frame = 0; frame < 10; ++frame) {
    Step(0.05f);
    // The pulse follows the engine's running time and not the time since the alert: at 0.5 s the
    // scale is |sin(1.5)|, about 0.997.
    const float expected = std::fabs(std::sin(3.f * engine::Time::time()));
    EXPECT_NEAR(mark->transform()->localScale().x, expected, 1e-4f);
    EXPECT_NEAR(mark->transform()->localScale().y, expected, 1e-4f);
  }
  // Together with the 10 frames above this makes 38 x 0.05 = 1.9 s, just inside the two seconds;
  // four more frames reach 2.1 s, just past them.
  StepFrames(28, 0.05f);
  EXPECT_TRUE(image->enabled()) << "1.9 s after the alert";
  StepFrames(4, 0.05f);
  EXPECT_FALSE(image->enabled());

  // A second alert shows it again for its own two seconds.
  state->OnExclamationStart.Invoke();
  EXPECT_TRUE(image->enabled());
  // 42 x 0.05 = 2.1 s, counted from the second alert, so the first one leaves nothing behind that
  // would shorten or extend it.
  StepFrames(42, 0.05f);
  EXPECT_FALSE(image->enabled());
}

}  // namespace
