/*
 * Runs the player's hit points through damage, death, respawn, medkits and the developer kill key
 * on a rig built in code. Hits come in by three roads: the component itself, the first-person sink
 * and the receiver. Results are read from the health values, from the ordered list of events that
 * the rig's listeners write to calls(), and from the HUD controller's observable values, which
 * also carry the game rules in. Time passes only when a test steps the engine, so countdowns are
 * checked by counting steps. Premium status and rules are set before the death that depends on
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundations/MainSoundManager.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCode.h"
#include "platform/physics/CharacterController.h"
#include "player/CharacterHitPoints.h"
#include "player/ImpactsPerFirstPersone.h"
#include "rules/Arrangement.h"
#include "seams/Performance.h"
#include "seams/PlayerDataController.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/player/PlayerState.h"
#include "units/Damageable.h"

namespace {

// Shared set-up: the status, the rules and a listening rig. The pointers to the rig's parts refer
// to the rig built last, so a test that builds several must not use them for an earlier one.
class CharacterHitPointsTest : public testsupport::AnalyticsTest {
 protected:
  // The scripted input is reached through a static accessor and outlives a test, so it is cleared
  // on both sides: keys left held would otherwise carry over.
  CharacterHitPointsTest() {
    engine::GameObject::Create("sounds")->AddComponent<MainSoundManager>();
    engine::Input::Scripted().Clear();
  }
  ~CharacterHitPointsTest() override { engine::Input::Scripted().Clear(); }

  // The store's expiry times that give `status` now.
  void SetStatus(PremiumStatus status) {
    PlayerDataController* player = PlayerDataController::Instanse();
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
    // At most one status gets an expiry an hour ahead; the other gets the clock's epoch, which is
    // long past. With NoStatus both are expired.
    player->GoldStatusExpiration = status == PremiumStatus::Gold ? later : std::chrono::system_clock::time_point{};
    player->SilverStatusExpiration = status == PremiumStatus::Silver ? later : std::chrono::system_clock::time_point{};
  }

  // The local rig's body: controller, receiver, hit points and damage sink on one object.
  CharacterHitPoints* Rig() {
    auto* go = engine::GameObject::Create("player");
    // Inactive until the last component is added, so that those which look for each other on
    // waking find the whole set.
    go->SetActive(false);
    controller = go->AddComponent<engine::CharacterController>();
    receiver = go->AddComponent<Damageable>();
    receiver->Side = Damageable::UnitSide::Peoples;
    auto* hp = go->AddComponent<CharacterHitPoints>();
    sink = go->AddComponent<ImpactsPerFirstPersone>();
    go->SetActive(true);
    // The listeners are added before the first step, so changes raised while the rig starts are
    // recorded too. Tests that compare the whole list clear calls() first.
    hp->OnHPChanged.Add([this](AbstractHitPoints::HitPoints v) {
      calls().push_back("changed " + std::to_string(v.Health) + "/" + std::to_string(v.Armor));
    });
    hp->OnDead.Add([this](const DamageImpact&) { calls().push_back("dead"); });
    hp->OnRespawn.Add([this] { calls().push_back("respawn"); });
    Step();  // starts it: the medkits of the status after the login
    return hp;
  }

  static DamageImpact Hit(float value, engine::Vector3 force = engine::Vector3(0.f)) {
    DamageImpact impact;
    impact.DamageValue = value;
    impact.DamageForce = force;
    impact.AttackerID = "zombie";
    return impact;
  }

  static PlayerIndicatorsController& Hud() { return *PlayerIndicatorsController::Instance(); }

  void SetRules(bool canRespawn, int gold, int silver, int none) {
    // The three times are separate fields, one for each status; a test gives them different values
    // when it matters which one is read.
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->PlayerCanRespawn = canRespawn;
    rules->PlayerRespawnTimeGold = gold;
    rules->PlayerRespawnTimeSilver = silver;
    rules->PlayerRespawnTime = none;
    Hud().GameRules.SetValue(rules);
  }

  // Every death timer value shown, with the time it was shown at.
  void RecordDeathTimer() {
    Hud().DeathTimer.Add([this](int seconds) { timer.emplace_back(seconds, engine::Time::unscaledTime()); });
  }

  engine::CharacterController* controller = nullptr;
  Damageable* receiver = nullptr;
  ImpactsPerFirstPersone* sink = nullptr;
  std::vector<std::pair<int, float>> timer;
  testsupport::PlayerState _playerState;
};

TEST_F(CharacterHitPointsTest, DamageLowersWholeHealthPointsOnly) {
  struct Case {
    const char* road;
    float value;
    int health;
  };
  const Case cases[] = {
      {"direct", 9.9f, 91},    // the fraction is dropped
      {"direct", 0.5f, 100},   // less than a point
      {"sink", 9.9f, 91},      // from the server
      {"receiver", 9.9f, 90},  // a player's hit through the receiver is rounded up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    // A fresh rig for each row starts at 100 health again, so the rows do not add up.
    CharacterHitPoints* hp = Rig();
    hp->HP.Armor = 35;
    calls().clear();
    const std::string road = c.road;
    if (road == "direct") hp->SetDamage(Hit(c.value));
    if (road == "sink") sink->SetDamage(Hit(c.value));
    if (road == "receiver") receiver->ApplyDamage(c.value, false, "p2");
    EXPECT_EQ(hp->HP.Health, c.health);
    EXPECT_EQ(hp->HP.Armor, 35) << "armour is not touched";
    // A change is reported even when no point is lost: the 0.5 hit gives "changed 100/35".
    EXPECT_EQ(calls(), (std::vector<std::string>{"changed " + std::to_string(c.health) + "/35"}));
    engine::Destroy(hp->gameObject());
  }
}

TEST_F(CharacterHitPointsTest, DamageTakenIsSummedForTheLevelAndTheWave) {
  CharacterHitPoints* hp = Rig();
  auto& statistics = Hud().LocalPlayerStatistics;
  statistics.LastWavePlayerDamage.SetValue(0.f);  // a new wave
  statistics.LevelPlayerDamage.SetValue(20.f);
  hp->SetDamage(Hit(9.5f));
  hp->SetDamage(Hit(2.5f));
  // The sums keep the fractions that health drops: 20 + 9.5 + 2.5 = 32 for the level and 0 + 12
  // for the wave, while health loses only 9 and 2 points.
  EXPECT_FLOAT_EQ(statistics.LevelPlayerDamage.Value(), 32.f);
  EXPECT_FLOAT_EQ(statistics.LastWavePlayerDamage.Value(), 12.f);
}

TEST_F(CharacterHitPointsTest, DeathIsCountedAndReportedOnce) {
  SetStatus(PremiumStatus::Silver);
  // Without a respawn the player stays dead, which the second half of the test needs.
  SetRules(false, 0, 0, 0);
  CharacterHitPoints* hp = Rig();
  Hud().PlayerDeadCount.SetValue(2);
  calls().clear();
  hp->SetDamage(Hit(60));
  // 40 points are left and the hit takes 45; health stops at 0 instead of going to -5.
  hp->SetDamage(Hit(45));
  EXPECT_EQ(hp->HP.Health, 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"changed 40/100", "changed 0/100", "dead"}));
  EXPECT_EQ(Hud().PlayerDeadCount.Value(), 3);

  const auto& events = first->events();
  auto die = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.name == "PlayerActions.Die"; });
  ASSERT_NE(die, events.end());
  EXPECT_EQ(die->parameters.at("satus"), engine::AnalyticsValue(std::string("Silver")));
  // Silver gives two medkits and none was used. The death count sent is the one that already
  // includes this death: 2 + 1.
  EXPECT_EQ(die->parameters.at("medkits"), engine::AnalyticsValue(2LL));
  EXPECT_EQ(die->parameters.at("deadCount"), engine::AnalyticsValue(3LL));
  EXPECT_TRUE(die->parameters.contains("playerID"));

  // A dead player takes nothing more, through any road.
  calls().clear();
  const float levelDamage = Hud().LocalPlayerStatistics.LevelPlayerDamage.Value();
  // This hit also carries a force, to show that a dead player is not pushed either.
  hp->SetDamage(Hit(10, {5, 0, 0}));
  sink->SetDamage(Hit(10));
  receiver->ApplyDamage(10, false, "p2");
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(Hud().PlayerDeadCount.Value(), 3);
  EXPECT_FLOAT_EQ(Hud().LocalPlayerStatistics.LevelPlayerDamage.Value(), levelDamage);
  EXPECT_EQ(hp->force(), engine::Vector3(0.f));
}

TEST_F(CharacterHitPointsTest, KnockBackHalvesEveryFrame) {
  CharacterHitPoints* hp = Rig();
  const float startX = controller->transform()->position().x;
  hp->SetDamage(Hit(1, {10, 0, 0}));
  // Each step moves the body by half of the force that is left and keeps the other half: 10 gives
  // 5, then 2.5, 1.25 and 0.625, which add up to these positions. The whole way tends to 10 and
  // never passes it.
  const float expected[] = {5.f, 7.5f, 8.75f, 9.375f};
  for (float x : expected) {
    Step(1.f / 30.f);  // the frame's length does not matter
    EXPECT_NEAR(controller->transform()->position().x - startX, x, 1e-3f);
  }
  hp->SetDamage(Hit(1, {0, 0, 4}));  // a new push adds to what is left
  Step();
  // Four steps left 0.625 of the first push on x, and the fifth halves it to 0.3125. The new push
  // of 4 on z is halved once, to 2.
  EXPECT_NEAR(hp->force().x, 0.3125f, 1e-4f);
  EXPECT_NEAR(hp->force().z, 2.f, 1e-4f);
}

TEST_F(CharacterHitPointsTest, RespawnCountdownFollowsTheRulesForTheStatus) {
  struct Case {
    PremiumStatus status;
    int seconds;
  };
  // The three times differ, so reading the field of another status would give the wrong number of
  // seconds.
  const Case cases[] = {{PremiumStatus::Gold, 2}, {PremiumStatus::Silver, 5}, {PremiumStatus::NoStatus, 3}};
  RecordDeathTimer();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    SetStatus(c.status);
    SetRules(true, 2, 5, 3);
    CharacterHitPoints* hp = Rig();
    Hud().DeathTimer.SetValue(0);  // so that the same first value shows again
    timer.clear();
    calls().clear();
    const float death = engine::Time::unscaledTime();
    hp->SetDamage(Hit(500));
    float respawnedAt = -1.f;
    // Adding this after the hit is early enough, because the shortest countdown here lasts two
    // seconds.
    hp->OnRespawn.Add([&] { respawnedAt = engine::Time::unscaledTime(); });
    // Up to 100 steps of 0.1 s make 10 s, twice the longest countdown, so a respawn that never
    // comes fails here instead of hanging the test.
    ASSERT_TRUE(StepUntil([&] { return respawnedAt >= 0.f; }, 100, 0.1f));

    ASSERT_EQ(timer.size(), static_cast<std::size_t>(c.seconds));
    for (int i = 0; i < c.seconds; ++i) {
      // The timer shows the full time at the death and goes down to 1; zero is not shown. For Gold
      // that is 2 at 0 s, 1 at 1 s and the respawn at 2 s. The tolerance covers one step of 0.1 s.
      EXPECT_EQ(timer[i].first, c.seconds - i);
      EXPECT_NEAR(timer[i].second - death, static_cast<float>(i), 0.15f);
    }
    EXPECT_NEAR(respawnedAt - death, static_cast<float>(c.seconds), 0.15f);
    EXPECT_EQ(hp->HP.Health, 100);
    EXPECT_EQ(calls().back(), "respawn");
    engine::Destroy(hp->gameObject());
    // Lets the old rig go before the next case builds its own.
    Step();
  }
}

TEST_F(CharacterHitPointsTest, NoRespawnTimeRespawnsAtOnce) {
  SetRules(true, 0, 0, -2);
  CharacterHitPoints* hp = Rig();
  RecordDeathTimer();
  hp->SetDamage(Hit(500));
  // No step comes before this check: without a positive time the respawn happens inside SetDamage
  // itself.
  EXPECT_EQ(hp->HP.Health, 100);
  EXPECT_TRUE(timer.empty());
}

TEST_F(CharacterHitPointsTest, RulesWithoutRespawnLeaveThePlayerDead) {
  SetRules(false, 1, 1, 1);
  CharacterHitPoints* hp = Rig();
  RecordDeathTimer();
  hp->SetDamage(Hit(500));
  // Five seconds, well past the one second that the rules name for every status.
  StepFrames(50, 0.1f);
  EXPECT_EQ(hp->HP.Health, 0);
  EXPECT_TRUE(timer.empty());
  // The rule only holds back the automatic respawn; an explicit call still revives the player.
  sink->Respawn();  // the death screen or the network
  EXPECT_EQ(hp->HP.Health, 100);
}

TEST_F(CharacterHitPointsTest, ALaterDeathOwnsTheCountdown) {
  SetStatus(PremiumStatus::NoStatus);
  SetRules(true, 5, 5, 5);
  CharacterHitPoints* hp = Rig();
  int respawns = 0;
  hp->OnRespawn.Add([&] { ++respawns; });
  hp->SetDamage(Hit(500));
  StepFrames(20, 0.1f);
  sink->Respawn();  // respawned from elsewhere after 2 s
  EXPECT_EQ(respawns, 1);
  StepFrames(5, 0.1f);
  hp->SetDamage(Hit(500));  // dies again at 2.5 s
  // The index has gone up with both deaths, which is what lets the second be told from the first.
  EXPECT_EQ(hp->deathIndex(), 2);
  StepFrames(40, 0.1f);  // 6.5 s: the first countdown would have ended at 5 s
  // The countdown of the first death ran out at 5 s, while the player was dead again. It must not
  // revive a player whose own five seconds started at 2.5 s.
  EXPECT_EQ(respawns, 1);
  EXPECT_EQ(hp->HP.Health, 0);
  StepFrames(11, 0.1f);  // 7.6 s: five seconds after the second death
  EXPECT_EQ(respawns, 2);
  EXPECT_EQ(hp->HP.Health, 100);
}

TEST_F(CharacterHitPointsTest, ACountdownOfADestroyedPlayerStops) {
  SetRules(true, 1, 1, 1);
  CharacterHitPoints* hp = Rig();
  hp->SetDamage(Hit(500));
  // The rig is destroyed with a one-second countdown still running, and the steps below go on for
  // three seconds, past its end.
  engine::Destroy(hp->gameObject());
  StepFrames(30, 0.1f);  // the sanitizer would catch a touch of the freed component
  EXPECT_EQ(engine::GameObject::Find("player"), nullptr);
}

TEST_F(CharacterHitPointsTest, MedkitsPerPremiumStatus) {
  struct Case {
    PremiumStatus status;
    int max;
  };
  const Case cases[] = {{PremiumStatus::NoStatus, 1}, {PremiumStatus::Silver, 2}, {PremiumStatus::Gold, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    SetStatus(c.status);
    CharacterHitPoints* hp = Rig();
    EXPECT_EQ(hp->MaxMedkits(), c.max);
    EXPECT_EQ(hp->Medkits, c.max) << "restored after the login";
    EXPECT_EQ(Hud().MedkitsCountChanged.Value(), c.max);
    EXPECT_TRUE(hp->FullMedkits());
    // Written straight to the field, so no event is raised. The health has to be below full, or
    // the medkit would be refused.
    hp->HP.Health = 10;
    hp->TryUseMedkits();
    EXPECT_FALSE(hp->FullMedkits());
    hp->RestoreMedkits();
    EXPECT_EQ(hp->Medkits, c.max);
    EXPECT_EQ(Hud().MedkitsCountChanged.Value(), c.max);
    engine::Destroy(hp->gameObject());
  }
}

TEST_F(CharacterHitPointsTest, UsingAMedkit) {
  CharacterHitPoints* hp = Rig();
  ASSERT_EQ(hp->Medkits, 1);

  hp->TryUseMedkits();  // at full health
  EXPECT_EQ(hp->Medkits, 1);
  // The quoted name in the warning tells which of the two outcomes was signalled, so the test
  // looks for one and for the absence of the other.
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "\"Medkit_NotEnough\""));
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "\"Medkit_Use\""));

  hp->SetDamage(Hit(60));
  // Drops the record of the hit, so the list below holds only the single change that the medkit
  // makes.
  calls().clear();
  hp->TryUseMedkits();
  EXPECT_EQ(hp->HP.Health, 100);
  EXPECT_EQ(hp->Medkits, 0);
  EXPECT_EQ(Hud().MedkitsCountChanged.Value(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"changed 100/100"}));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "\"Medkit_Use\""));
  const auto& events = first->events();
  auto use =
      std::find_if(events.begin(), events.end(), [](const auto& e) { return e.name == "PlayerActions.UseMedkit"; });
  ASSERT_NE(use, events.end());
  // The event carries the values from before the use: health 40 and one medkit, although the
  // player now has 100 and none.
  EXPECT_EQ(use->parameters.at("health"), engine::AnalyticsValue(40LL));
  EXPECT_EQ(use->parameters.at("medkits"), engine::AnalyticsValue(1LL));
  EXPECT_EQ(use->parameters.at("satus"), engine::AnalyticsValue(std::string("NoStatus")));

  // The refusal at full health left the same warning in the log; without clearing it the last
  // check would pass on the old entry.
  logs().Clear();
  hp->SetDamage(Hit(60));
  hp->TryUseMedkits();  // none left
  EXPECT_EQ(hp->HP.Health, 40);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "\"Medkit_NotEnough\""));
}

TEST_F(CharacterHitPointsTest, DeveloperKillKeyWorksOnlyWithTheDeveloperSwitch) {
  // Keeps the player at 0 after the kill, so the health can be read afterwards.
  SetRules(false, 0, 0, 0);
  CharacterHitPoints* hp = Rig();
  engine::Input::Scripted().PressKey(engine::KeyCode::F1);
  engine::Input::Scripted().PressKey(engine::KeyCode::F4);
  StepFrames(3);
  EXPECT_EQ(hp->HP.Health, 100) << "never in a normal build";

  Performance::DeveloperGUI = true;
  // F1 stays held from above, so only the missing F4 prevents the kill here.
  engine::Input::Scripted().ReleaseKey(engine::KeyCode::F4);
  StepFrames(3);
  EXPECT_EQ(hp->HP.Health, 100) << "both keys are needed";
  engine::Input::Scripted().PressKey(engine::KeyCode::F4);
  StepFrames(3);
  EXPECT_EQ(hp->HP.Health, 0);
  // Both keys were held for three frames, yet the death counts once, since a dead player takes no
  // more damage.
  EXPECT_EQ(Hud().PlayerDeadCount.Value(), 1);
}

}  // namespace
