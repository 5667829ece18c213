/*
 * Feeds a complete third-person body with another player's state and checks what shows on it:
 * position, facing, health, weapon, idle marker, name and armour. State arrives in two ways: a
 * test either changes the scripted person, which an observer passes on to the view over the
 * following frames, or calls the view's commands directly, which takes the observer out of the
 * picture. The view then acts on the look, the animator, the ragdoll and the bars, and the tests
 * read those.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/player/fixtures/thirdperson/ThirdPersonRig.h"

namespace thirdpersontest {
namespace {

// A damage sink that records what reaches it.
class RecordingSink : public IImpactsPerPersone {
 public:
  // Kept in order of arrival; its size tells how often the sink was called.
  std::vector<DamageImpact> hits;
  void SetDamage(const DamageImpact& impact) override { hits.push_back(impact); }
  void Respawn() override {}
};

// The body is not built in the constructor, so a test can act on the view before its first frame,
// which the weapon test before the view's start depends on.
class ThirdPersonViewTest : public ThirdPersonTest {
 protected:
  // A body holding a rifle (id 1) and a knife (id 2), fed by a scripted person.
  void Build(Vector3 at = Vector3(0.f)) {
    Definition("Rifle", 1);
    Definition("Knife", 2)->MeleeSettings.isMeleeWeapon = true;
    body = MakeBody({WeaponTemplate("Rifle", ViewType::Rifle1), WeaponTemplate("Knife", ViewType::Melee)}, at);
    person = Person(body.view);
  }
  Body body;
  ScriptedPerson* person = nullptr;
};

TEST_F(ThirdPersonViewTest, TheOtherPlayersMovesAreSmoothedNeverJumped) {
  Build();
  // The offset is added to the reported point: (10, 1, 0) plus (0, -1, 0) gives the goal (10, 0,
  // 0).
  body.view->Distance = Vector3(0.f, -1.f, 0.f);  // the body's pivot sits 1 below the reported point
  person->position = Vector3(10.f, 1.f, 0.f);
  Frames(2);  // the observer pushes once 0.1 s have passed
  ASSERT_EQ(body.view->position(), Vector3(10.f, 0.f, 0.f));
  float x = body.root->transform()->position().x;
  // A step covers 5 * 1/16 = 0.3125 of the remaining way, so one step from 0 reaches 3.125 at
  // most.
  EXPECT_LT(x, 10.f * 5.f * kFrame + 1e-4f);  // one frame's share of the way at most
  for (int i = 0; i < 40; ++i) {
    float remaining = 10.f - x;
    Frame();
    float now = body.root->transform()->position().x;
    // Each frame leaves 0.6875 of what remained before it. After 40 frames that is far less than
    // the 0.01 allowed below.
    EXPECT_NEAR(10.f - now, remaining * (1.f - 5.f * kFrame), 1e-3f);
    x = now;
  }
  EXPECT_NEAR(x, 10.f, 0.01f);
  EXPECT_NEAR(body.root->transform()->position().y, 0.f, 1e-4f);
}

TEST_F(ThirdPersonViewTest, TheBodyTurnsToAimPointsFurtherThanAboutSevenTenthsOfAUnit) {
  Build();
  person->weapon = 1;  // aim reaches views only with a weapon
  struct Case {
    Vector3 target;
    bool turns;
  };
  // Squared horizontal lengths 0.49 and 0.5 keep the facing; 0.5041 and a far point turn it.
  const std::vector<Case> cases = {
      {{0.7f, 9.f, 0.f}, false}, {{0.5f, 0.f, 0.5f}, false}, {{0.71f, 0.f, 0.f}, true}, {{10.f, 3.f, 0.f}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.x);
    // Each case starts facing +z again; otherwise the turn of an earlier case could hide a missing
    // one.
    body.root->transform()->SetRotation(engine::math::Identity());
    body.view->CmdSetTarget(c.target);
    Frames(64);
    Vector3 forward = body.root->transform()->forward();
    if (c.turns) {
      EXPECT_NEAR(forward.x, 1.f, 1e-3f);
      // The far target lies 3 above the body, yet the facing stays level: height does not tilt the
      // body.
      EXPECT_NEAR(forward.y, 0.f, 1e-4f);
    } else {
      EXPECT_NEAR(forward.z, 1.f, 1e-5f);
    }
  }
}

TEST_F(ThirdPersonViewTest, HealthDrivesBarRagdollAndHitPointsOnlyAtDeathAndRevival) {
  Build();
  Frame();
  calls().clear();
  // 55 is a value that no step reports, so a write to the hit points always shows.
  body.hitPoints->HP.Health = 55;
  // The ragdoll calls are those of this step alone, while the redraws are a running total over all
  // steps.
  struct Step {
    int health;
    std::vector<std::string> ragdoll;
    int hitPoints;
    int redraws;
  };
  // The first report of 100 already counts as a revival and refills the hit points. Dropping to 40
  // redraws the bar but leaves the hit points at 100, since they change only on the way into or
  // out of death. The second 0 repeats a known value and does nothing.
  const std::vector<Step> steps = {
      {100, {"RagdollDisable"}, 100, 1}, {40, {}, 100, 2}, {0, {"RagdollEnable"}, 0, 3}, {0, {}, 0, 3},
      {100, {"RagdollDisable"}, 100, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.health);
    calls().clear();
    body.view->CmdSetHealth(s.health);
    EXPECT_EQ(calls(), s.ragdoll);
    EXPECT_EQ(body.hitPoints->HP.Health, s.hitPoints);
    EXPECT_EQ(body.hpBar->redraws, s.redraws);
    EXPECT_FLOAT_EQ(body.hpBar->Progress(), static_cast<float>(s.health));
    EXPECT_EQ(body.view->dead(), s.health <= 0);
  }
}

TEST_F(ThirdPersonViewTest, ABodyWithoutAnHPBarKeepsItsRagdollAndHitPoints) {
  Build();
  Frame();
  calls().clear();
  // Without the bar, a health report still decides whether the view counts as dead, but goes no
  // further: no ragdoll call is made and the 55 stays.
  body.view->HPBar = nullptr;
  body.hitPoints->HP.Health = 55;
  body.view->CmdSetHealth(100);
  body.view->CmdSetHealth(0);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(body.hitPoints->HP.Health, 55);
  EXPECT_TRUE(body.view->dead());
}

TEST_F(ThirdPersonViewTest, TheViewStartRecordsTheRagdollsBones) {
  Build();
  // The view starts with its first frame, so nothing is recorded before this.
  Frame();
  EXPECT_EQ(calls(), std::vector<std::string>{"InitializeBones"});
}

TEST_F(ThirdPersonViewTest, TheIdleMarkerShowsAfterTwentyWholeSecondsButNeverOnTheDead) {
  Build();
  body.view->CmdSetHealth(100);
  // 320 frames of 1/16 s are exactly 20 s.
  Frames(16 * 20);
  EXPECT_FALSE(body.afk->activeSelf());  // 20 s are not more than 20
  Frames(32);
  EXPECT_TRUE(body.afk->activeSelf());
  body.view->CmdReload();  // activity: no weapon in hand, still counts
  Frame();
  EXPECT_FALSE(body.afk->activeSelf());
  body.view->CmdSetHealth(0);
  // A minute passes so that the timer runs well beyond the limit. The check on the timer below
  // shows that death hides the marker, not a stopped count.
  Frames(16 * 60);
  EXPECT_FALSE(body.afk->activeSelf());
  EXPECT_GT(body.view->AFKTimer(), 20);
}

TEST_F(ThirdPersonViewTest, WeaponChangeFireAndReloadOfThePersonShowOnTheBody) {
  Build();
  person->health = 100;
  person->weapon = 1;
  Frames(2);
  ASSERT_EQ(body.view->Weapon(), body.look->Weapons[1].get());
  EXPECT_TRUE(body.look->Weapons[1]->gameObject()->activeSelf());
  EXPECT_EQ(body.animator->GetInteger(ThirdPersonAnimator::kWeaponType), 5);
  auto* main = body.view->Weapon()->Components()->mainAudioSource.get();
  auto* reload = body.view->Weapon()->Components()->reloadAudioSource.get();

  // The first raise after a weapon change is only stored; the second one shows.
  person->atack = 1;
  // Attack and reload arrive as counters, so a view that has just received a weapon cannot tell an
  // old value from a new event. It takes the first value as its base and reacts to the next
  // change.
  Frame();
  EXPECT_FALSE(main->isPlaying());
  person->atack = 2;
  person->lastTarget = person->target = Vector3(0.f, 0.f, 8.f);
  Frame();
  EXPECT_TRUE(main->isPlaying());
  EXPECT_EQ(body.view->target(), Vector3(0.f, 0.f, 8.f));  // aimed at the attacked point first
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kShoot));

  person->reload = 1;
  Frame();
  EXPECT_FALSE(reload->isPlaying());
  person->reload = 2;
  Frame();
  EXPECT_TRUE(reload->isPlaying());
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kReload));

  // Automatic fire is a state and not a counter, so it shows at the first frame in both
  // directions.
  person->shooting = true;
  Frame();
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kFullAuto));
  person->shooting = false;
  Frame();
  EXPECT_FALSE(body.animator->GetBool(ThirdPersonAnimator::kFullAuto));

  person->weapon = 2;
  Frames(2);  // the look shows it on the frame after the observer's report
  EXPECT_FALSE(body.look->Weapons[1]->gameObject()->activeSelf());
  EXPECT_TRUE(body.look->Weapons[2]->gameObject()->activeSelf());
  EXPECT_EQ(body.animator->GetInteger(ThirdPersonAnimator::kWeaponType), 10);
  EXPECT_EQ(body.animator->GetCurrentStateName(0), "Melee");
}

TEST_F(ThirdPersonViewTest, AWeaponReportedBeforeTheViewStartsIsShown) {
  Build();
  // The early report must be kept until the weapons are there, since it is not repeated.
  body.view->CmdWeaponChanged(2);  // no frame has passed: the view has not started
  Frames(2);
  EXPECT_EQ(body.view->Weapon(), body.look->Weapons[2].get());
  EXPECT_TRUE(body.look->Weapons[2]->gameObject()->activeSelf());
}

TEST_F(ThirdPersonViewTest, AWeaponIdWithoutAWeaponSkipsEveryWeaponCall) {
  Build();
  // 0 is an empty entry, 7 is past the list, -1 is no index at all.
  for (int id : {0, 7, -1}) {
    SCOPED_TRACE(id);
    // The commands go straight to the view, so each one has to cope with the missing weapon by
    // itself.
    body.view->CmdWeaponChanged(id);
    EXPECT_EQ(body.view->Weapon(), nullptr);
    body.view->CmdAutoShooting(true);
    body.view->CmdSpin(true);
    body.view->CmdAtack();
    body.view->CmdReload();
    body.view->CmdSetTarget(Vector3(0.f, 0.f, 5.f));
    body.view->CmdAutoShooting(false);
    Frames(4);
    EXPECT_FALSE(body.animator->GetBool(ThirdPersonAnimator::kShoot));
    EXPECT_FALSE(body.animator->GetBool(ThirdPersonAnimator::kReload));
    EXPECT_EQ(Count("tracer"), 0);
  }
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ThirdPersonViewTest, NameAndArmourReachTheirWidgets) {
  Build();
  person->displayName = std::string("Vesna");
  person->armor = 35;
  Frame();
  EXPECT_EQ(body.label->text, "Vesna");
  EXPECT_FLOAT_EQ(body.armorBar->Progress(), 35.f);
  // A missing name clears the label; the old name must not stay on it.
  person->displayName = std::nullopt;
  Frame();
  EXPECT_EQ(body.label->text, "");
}

TEST_F(ThirdPersonViewTest, HitsOnTheBodyReachTheLatestSinkOnce) {
  Build();
  RecordingSink first, second;
  body.translator->SetImpactsPerPersone(&first);
  body.damageable->ApplyDamage(10.f, false, "enemy");
  body.translator->SetImpactsPerPersone(&second);
  body.damageable->ApplyDamage(20.f, false, "enemy");
  // Setting a sink replaces the one before. The first keeps its single hit from before the change,
  // and the second gets just the one after it.
  ASSERT_EQ(first.hits.size(), 1u);
  ASSERT_EQ(second.hits.size(), 1u);

  // A body without a damage receiver hands nothing on.
  auto* bare = GameObject::Create("Bare")->AddComponent<ThirdPersonImpactsTranslator>();
  RecordingSink third;
  bare->SetImpactsPerPersone(&third);
  EXPECT_TRUE(third.hits.empty());
}

}  // namespace
}  // namespace thirdpersontest
