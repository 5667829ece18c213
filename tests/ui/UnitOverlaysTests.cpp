/*
 * Builds small scenes, raises the game's events and reads back what the overlays draw: damage
 * numbers, bars over a unit, the boss bar and the aim marker. Hits enter through a static weapon
 * event, are summed by a controller over an interval and come out as labels taken from a pool.
 * Changes of hit points reach the bars through events on the hit-points component. The listener
 * has to exist before an event is raised, and results that depend on time or on the camera are
 * read after stepping frames.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "foundations/LobbyState.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Task.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PlayerInputController.h"
#include "tests/support/player/PlayerState.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/UnitOverlays.h"
#include "units/AbstractHitPoints.h"
#include "units/Unit.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// A unit that only stands there: enough for a bar to follow its hit points.
class StandingUnit : public ::Unit {
 public:
  bool Initialized() const override { return true; }
  // Stays true even when a boss test brings the hit points to 0, so a bar that hides then has
  // learned it from the hit points.
  bool Alive() const override { return true; }
  void Awaken() override {}
  void Activate(Vector3, engine::Quaternion, bool) override {}
  void Deactivate() override {}
};

class OverlayTest : public uikit::KitTest {
 protected:
  OverlayTest() {
    GameObject* eye = GameObject::Create("Eye");
    camera = eye->AddComponent<engine::Camera>();
    // The view is 800 x 400 pixels while the canvas is 1920 x 1080, so positions have to be scaled
    // from one to the other. A point a quarter of the view right of the centre is 200 pixels away
    // on the camera but 480 on the canvas.
    camera->SetPixelSize(800, 400);
    camera->SetFieldOfView(90.f);  // at depth d the view is 2d high and 4d wide
    canvas = GameObject::Create("HUD");
    canvas->AddComponent<engine::Canvas>();
    engine::RectTransform::Ensure(*canvas)->SetSizeDelta({1920.f, 1080.f});
  }
  ~OverlayTest() override {
    // The event is static and outlives the test: a listener left on it would be called by the hits
    // of the next one.
    FirstPersonWeaponController::onWeaponDamage.Clear();
    LobbyState::LobbyIsActive = false;
  }

  // Call this before Hit: a hit raised while no controller listens is lost.
  UnitDamageTextViewController* Numbers() {
    UnitDamageTextViewController* numbers = UnitOverlays::AddDamageNumbers(*canvas, camera);
    Step(uikit::kFrame);  // the first frame opens the first interval
    return numbers;
  }
  static void Hit(Vector3 at, int damage, bool headshot = false, float multiplier = 1.f) {
    FirstPersonWeaponController::onWeaponDamage.Invoke(at, damage, headshot, multiplier);
  }
  // The numbers on screen under the HUD, with their labels.
  std::vector<UnitDamageText*> Shown() const {
    std::vector<UnitDamageText*> shown;
    // The flag takes in inactive objects, so the whole pool is found; active() then picks the
    // numbers in use.
    for (UnitDamageText* text : canvas->GetComponentsInChildren<UnitDamageText>(true)) {
      if (text->active()) shown.push_back(text);
    }
    return shown;
  }

  engine::Camera* camera = nullptr;
  GameObject* canvas = nullptr;
  testsupport::PlayerState _playerState;
};

// ---- damage numbers

TEST_F(OverlayTest, DamageNumbersPoolFiftyAndDropTheirDonor) {
  UnitDamageTextViewController* numbers = Numbers();
  EXPECT_EQ(numbers->pooledCount(), 50u);
  EXPECT_EQ(numbers->activeCount(), 0u);
  EXPECT_EQ(numbers->textDonor.get(), nullptr);
  EXPECT_EQ(canvas->GetComponentsInChildren<UnitDamageText>(true).size(), 50u);
  EXPECT_TRUE(Shown().empty());
}

// The three hits come between two frames and are summed: 10 + 10 + 20 = 40. The last hit's
// multiplier applies to the whole sum, which gives 80; applied to its own 20 alone it would give
// 60, outside the range checked below.
TEST_F(OverlayTest, HitsWithinOneIntervalMakeOneNumberAtTheLastHitColouredByIt) {
  UnitDamageTextViewController* numbers = Numbers();
  Hit({0.f, 0.f, 10.f}, 10);
  Hit({1.f, 0.f, 10.f}, 10);
  Hit({10.f, 5.f, 10.f}, 20, true, 2.f);
  ASSERT_TRUE(StepUntil([&] { return numbers->activeCount() > 0; }, 10, uikit::kFrame));
  std::vector<UnitDamageText*> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  UnitDamageText* text = shown[0];
  // 2 x 40 and the random offset of -3 .. 2.
  const std::string& label = text->damageText->text;
  ASSERT_EQ(label.substr(0, 1), "-");
  // The check above has shown that there is a first character to skip. atoi stops at a decimal
  // point, so a fraction would be dropped.
  int value = std::atoi(label.c_str() + 1);
  EXPECT_GE(value, 77) << label;
  EXPECT_LE(value, 82) << label;
  EXPECT_EQ(text->damageText->color().r, 1.f);
  EXPECT_EQ(text->damageText->color().g, 0.f);
  // (10, 5, 10) is a quarter of the view right and up of the centre of 1920 x 1080.
  EXPECT_NEAR(text->transform()->localPosition().x, 480.f, 0.1f);
  EXPECT_NEAR(text->transform()->localPosition().y, 270.f, 0.1f);
  EXPECT_EQ(numbers->pooledCount(), 49u);

  // The interval's sum was spent: nothing more comes without new hits.
  StepFrames(6, uikit::kFrame);
  // The first number is still up after these 0.3 s, so a second one made from the old sum would be
  // counted here.
  EXPECT_EQ(numbers->activeCount(), 1u);
  Hit({0.f, 0.f, 5.f}, 7);
  ASSERT_TRUE(StepUntil([&] { return numbers->activeCount() == 2; }, 10, uikit::kFrame));
  for (UnitDamageText* other : Shown()) {
    if (other == text) continue;
    EXPECT_EQ(other->damageText->color().g, 1.f) << "a body shot is white";
  }
}

TEST_F(OverlayTest, ANumberFloatsForItsTimeThenGoesBackToThePool) {
  UnitDamageTextViewController* numbers = Numbers();
  Hit({0.f, 0.f, 10.f}, 30);
  ASSERT_TRUE(StepUntil([&] { return numbers->activeCount() == 1; }, 10, uikit::kFrame));
  UnitDamageText* text = Shown().at(0);
  EXPECT_TRUE(text->damageText->gameObject()->activeSelf());
  // The label rises towards its offset while the number stays on its point.
  StepFrames(4, uikit::kFrame);
  EXPECT_GT(text->damageText->transform()->localPosition().y, 0.f);
  EXPECT_LT(text->damageText->color().a, 1.f);
  ASSERT_TRUE(StepUntil([&] { return numbers->activeCount() == 0; }, 40, uikit::kFrame));
  EXPECT_EQ(numbers->pooledCount(), 50u);
  EXPECT_FALSE(text->active());
  EXPECT_FALSE(text->damageText->gameObject()->activeSelf());
}

TEST_F(OverlayTest, WithEveryNumberOnScreenDamageIsDroppedNotShownLater) {
  UnitDamageTextViewController* numbers = Numbers();
  for (int i = 0; i < UnitDamageTextViewController::kPoolSize; ++i) {
    // Pulled but not shown, which empties the pool without 50 intervals of hits. The final count
    // relies on none of them returning by itself.
    numbers->Pull();
  }
  ASSERT_EQ(numbers->pooledCount(), 0u);
  Hit({0.f, 0.f, 10.f}, 50);
  StepFrames(4, uikit::kFrame);  // past one interval
  // One number comes back: the dropped sum does not turn up on it.
  UnitDamageText* any = canvas->GetComponentsInChildren<UnitDamageText>(true).at(0);
  numbers->Push(any);
  StepFrames(4, uikit::kFrame);
  // A sum kept from the full interval would have pulled this number again and left 0 in the pool.
  EXPECT_EQ(numbers->pooledCount(), 1u);
  EXPECT_FALSE(any->active());
}

TEST_F(OverlayTest, DisabledNumbersHearNoHits) {
  UnitDamageTextViewController* numbers = Numbers();
  numbers->SetEnabled(false);
  Hit({0.f, 0.f, 10.f}, 50);
  // Enabled again before any frame runs, so the controller does work through the next interval. No
  // number then means that the hit was not heard.
  numbers->SetEnabled(true);
  StepFrames(4, uikit::kFrame);
  EXPECT_EQ(numbers->activeCount(), 0u);
}

// A distance straight ahead of the camera and the scale expected there. The rows fit 1.5 -
// distance / 10 held between 0.5 and 1: 7.5 gives 0.75, 3 gives 1.2 and is held at 1, 20 gives
// -0.5 and is held at 0.5.
struct SizeCase {
  std::string name;
  float distance;
  float scale;
};

class DamageNumberSizeTest : public OverlayTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DamageNumberSizeTest, ShrinksWithDistanceBetweenFullAndHalf) {
  UnitDamageTextViewController* numbers = Numbers();
  UnitDamageText* text = numbers->Pull();
  text->Show({0.f, 0.f, GetParam().distance}, "-10", false);
  EXPECT_NEAR(text->transform()->localScale().x, GetParam().scale, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Distances, DamageNumberSizeTest,
                         ::testing::Values(SizeCase{"Near", 3.f, 1.f}, SizeCase{"HalfWay", 5.f, 1.f},
                                           SizeCase{"ThreeQuarters", 7.5f, 0.75f}, SizeCase{"AtTheLimit", 10.f, 0.5f},
                                           SizeCase{"Far", 20.f, 0.5f}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST_F(OverlayTest, ANumberWithoutAUsableDistanceKeepsItsSmallestSize) {
  UnitDamageTextViewController* numbers = Numbers();
  UnitDamageText* text = numbers->Pull();
  text->maxTargetDistance = 0.f;
  // A hit at the camera itself would be 0 / 0.
  text->Show({0.f, 0.f, 0.f}, "-10", false);
  EXPECT_FLOAT_EQ(text->transform()->localScale().x, 0.5f);
  // 3 / 0 is infinite rather than undefined and has to end at the same size. The "Near" case gives
  // full size at 3, so the 0.5 comes from the limit of 0.
  text->Show({0.f, 0.f, 3.f}, "-10", false);
  EXPECT_FLOAT_EQ(text->transform()->localScale().x, 0.5f);
}

TEST_F(OverlayTest, ANumberBehindTheCameraIsNotDrawnAndFollowsItsPoint) {
  UnitDamageTextViewController* numbers = Numbers();
  UnitDamageText* text = numbers->Pull();
  text->Show({0.f, 0.f, 10.f}, "-10", false);
  EXPECT_TRUE(text->damageText->enabled());
  camera->transform()->SetEulerAngles({0.f, 180.f, 0.f});  // the player turns round
  Step(uikit::kFrame);
  EXPECT_FALSE(text->damageText->enabled());
  camera->transform()->SetEulerAngles({0.f, 0.f, 0.f});
  // Seen from x = -10, the point at x = 0 is 10 to the right at depth 10, where the view is 40
  // wide: 10 / 40 x 1920 = 480.
  camera->transform()->SetPosition({-10.f, 0.f, 0.f});  // and steps left: the point moves right
  Step(uikit::kFrame);
  EXPECT_TRUE(text->damageText->enabled());
  EXPECT_NEAR(text->transform()->localPosition().x, 480.f, 0.1f);
}

struct DamageTextCase {
  std::string name;
  float value;
  std::string text;
};

class DamageTextFormatTest : public ::testing::TestWithParam<DamageTextCase> {};

TEST_P(DamageTextFormatTest, MinusAndTheGeneralNumber) {
  EXPECT_EQ(UnitDamageTextViewController::FormatDamage(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, DamageTextFormatTest,
                         ::testing::Values(DamageTextCase{"Whole", 80.f, "-80"},
                                           DamageTextCase{"Fraction", 40.5f, "-40.5"},
                                           DamageTextCase{"Zero", 0.f, "-0"},
                                           // A small sum with a low offset goes below zero.
                                           DamageTextCase{"BelowZero", -2.f, "--2"}),
                         [](const ::testing::TestParamInfo<DamageTextCase>& info) { return info.param.name; });

// ---- bars over an enemy

UniUnit::SolidColorProgressBar* Bar(GameObject& parent, const char* name) {
  GameObject* go = GameObject::Create(name, parent.transform());
  auto* bar = go->AddComponent<UniUnit::SolidColorProgressBar>();
  bar->ProgressBarImage = engine::RectTransform::Ensure(*GameObject::Create("Fill", go->transform()));
  return bar;
}

TEST_F(OverlayTest, UnitBarsFollowTheHitPointsAndHideAnEmptyArmour) {
  GameObject* enemy = GameObject::Create("Enemy");
  auto* hp = enemy->AddComponent<SimpleHitPoints>();
  GameObject* barObject = GameObject::Create("Bars", enemy->transform());
  // Nothing here sets HitPoints: the bars hang under the enemy and have to find its component
  // themselves, which the check after the first frame proves.
  auto* bars = barObject->AddComponent<GUIHPBar>();
  bars->HPBar = Bar(*barObject, "HP");
  bars->ArmorBar = Bar(*barObject, "Armor");
  Step(uikit::kFrame);
  EXPECT_EQ(bars->HitPoints.get(), hp);
  EXPECT_FLOAT_EQ(bars->HPBar->Progress(), 100.f) << "layout defaults until the first change";

  struct Change {
    int health, armor;
    bool armorShown;
  };
  // The order matters: 0 follows a shown armour bar, to see it hide, and 25 follows a hidden one,
  // to see it return.
  for (Change c : {Change{70, 40, true}, Change{60, 0, false}, Change{60, 25, true}}) {
    hp->HP = {c.health, c.armor};
    hp->OnHPChanged.Invoke(hp->HP);
    EXPECT_FLOAT_EQ(bars->HPBar->Progress(), static_cast<float>(c.health));
    EXPECT_FLOAT_EQ(bars->ArmorBar->Progress(), static_cast<float>(c.armor));
    EXPECT_EQ(bars->ArmorBar->gameObject()->activeSelf(), c.armorShown) << c.armor;
  }
  // The bar goes before its unit: the hit points no longer call it.
  engine::DestroyImmediate(barObject);
  // No expectation follows, as the call itself is the test: a handler still registered would run
  // on the destroyed bars.
  hp->OnHPChanged.Invoke({10, 10});
}

TEST_F(OverlayTest, AUnitBarWithoutItsBarsFailsItsCheck) {
  auto* bars = GameObject::Create("Bars")->AddComponent<GUIHPBar>();
  EXPECT_FALSE(bars->Validate());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Field is null"));
}

// ---- the boss bar

class BossBarTest : public OverlayTest {
 protected:
  BossBarTest() {
    // Create finds the view by its resource path, so the templates have to be registered before a
    // test calls it.
    UnitOverlays::RegisterTemplates();
    boss = GameObject::Create("Boss")->AddComponent<StandingUnit>();
    hp = boss->gameObject()->AddComponent<SimpleHitPoints>();
    input = GameObject::Create("[Input]")->AddComponent<PlayerInputController>();
  }
  // The registry is static, so the template is taken out for the tests that follow. One test has
  // already removed it by then, so a second removal has to be harmless.
  ~BossBarTest() override { engine::Resources::Unregister(BossHPBarView::kResourcePath); }

  StandingUnit* boss = nullptr;
  SimpleHitPoints* hp = nullptr;
  PlayerInputController* input = nullptr;
};

TEST_F(BossBarTest, ShowsWhileTheBossLivesAndThePlayerHasControlOutsideTheLobby) {
  BossHPBarView* view = BossHPBarView::Create(boss);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Unit.get(), boss);
  EXPECT_FALSE(view->Root->activeSelf()) << "hidden until its first frame";
  Step(uikit::kFrame);
  EXPECT_TRUE(view->Root->activeSelf());

  hp->HP = {40, 0};
  hp->OnHPChanged.Invoke(hp->HP);
  EXPECT_FLOAT_EQ(view->bossHPLine->fillAmount(), 0.4f);

  LobbyState::LobbyIsActive = true;
  Step(uikit::kFrame);
  EXPECT_FALSE(view->Root->activeSelf()) << "the lobby is open";
  LobbyState::LobbyIsActive = false;
  input->DisableControl(view);
  Step(uikit::kFrame);
  EXPECT_FALSE(view->Root->activeSelf()) << "a window or the death screen holds control";
  input->EnableControl(view);
  Step(uikit::kFrame);
  EXPECT_TRUE(view->Root->activeSelf());

  hp->HP = {0, 0};
  hp->OnHPChanged.Invoke(hp->HP);
  Step(uikit::kFrame);
  EXPECT_FALSE(view->Root->activeSelf()) << "the boss is dead";
  EXPECT_FLOAT_EQ(view->bossHPLine->fillAmount(), 0.f);
  hp->HP = {100, 100};
  hp->OnRespawn.Invoke();
  Step(uikit::kFrame);
  EXPECT_TRUE(view->Root->activeSelf());
  // The hit points are still 100, so OnDead alone hides the bar: it is a separate path from a
  // change to 0.
  hp->OnDead.Invoke(DamageImpact{});
  Step(uikit::kFrame);
  EXPECT_FALSE(view->Root->activeSelf());

  // Revived first, since a bar already hidden by death would say nothing about the boss being
  // destroyed.
  hp->OnRespawn.Invoke();
  engine::DestroyImmediate(boss->gameObject());
  Step(uikit::kFrame);
  EXPECT_FALSE(view->Root->activeSelf()) << "the boss is gone";
}

// The 0 is in place before Create, so the view meets it as a starting value, which does not count
// as death. The same 0 sent through OnHPChanged does, hence two answers for one value.
TEST_F(BossBarTest, ABossAtExactlyZeroCountsAsAliveUntilItsNextChange) {
  hp->HP = {0, 0};
  BossHPBarView* view = BossHPBarView::Create(boss);
  Step(uikit::kFrame);
  EXPECT_TRUE(view->alive());
  EXPECT_TRUE(view->Root->activeSelf());
  hp->OnHPChanged.Invoke(hp->HP);
  EXPECT_FALSE(view->alive());
}

TEST_F(BossBarTest, WithoutAnInputControllerTheBarStaysHidden) {
  // The controller goes before the view is made. The view then ends up disabled, and its root
  // keeps the hidden state it was created with.
  engine::DestroyImmediate(input->gameObject());
  BossHPBarView* view = BossHPBarView::Create(boss);
  StepFrames(3, uikit::kFrame);
  EXPECT_FALSE(view->enabled());
  EXPECT_FALSE(view->Root->activeSelf());
}

TEST_F(BossBarTest, WithoutItsTemplateNoBarIsMade) {
  engine::Resources::Unregister(BossHPBarView::kResourcePath);
  EXPECT_EQ(BossHPBarView::Create(boss), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Managers/BossHPBarView"));
}

// ---- the aim marker

TEST_F(OverlayTest, TheAimMarkerFollowsTheAimPointOverItsCanvas) {
  TargetPoint* marker = UnitOverlays::AddTargetPoint(*canvas, camera);
  auto* rect = marker->gameObject()->GetComponent<engine::RectTransform>();
  Step(uikit::kFrame);
  EXPECT_EQ(rect->anchoredPosition(), Vector2(0.f)) << "no local player: the marker stays";

  GameObject* player = GameObject::Create("Player");
  auto* state = player->AddComponent<FirstPersonState>();
  GameObject* head = GameObject::Create("Head", player->transform());
  state->PlayerHead = head->transform();
  // The head looks along +z from (10, 5, 9): the aim point is (10, 5, 10).
  head->transform()->SetPosition({10.f, 5.f, 9.f});
  Step(uikit::kFrame);
  EXPECT_NEAR(rect->anchoredPosition().x, 480.f, 0.1f);
  EXPECT_NEAR(rect->anchoredPosition().y, 270.f, 0.1f);

  // An aim point behind the camera leaves the marker where it was.
  head->transform()->SetPosition({0.f, 0.f, -5.f});
  // The aim point is now (0, 0, -4). Projecting it anyway would put x at 0, so the old 480 shows
  // that it was skipped.
  Step(uikit::kFrame);
  EXPECT_NEAR(rect->anchoredPosition().x, 480.f, 0.1f);
}

}  // namespace
