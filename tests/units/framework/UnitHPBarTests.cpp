/*
 * Drives the bar view and its progress bars directly, without a health controller or network.
 * Percentages go into the view, which chooses the visible bars and passes each value down; a bar
 * turns its value into a rectangle width and a text. The tests read the results back from the
 * objects the rig wired together. They also cover repeated and non-finite values, missing parts,
 * an incomplete section and a cloned bar.
 */
#include "units/framework/UnitHPBarViewController.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitHealthRig.h"
#include "units/framework/SolidColorProgressBar.h"

namespace {

using HitPoints = AbstractHitPoints::HitPoints;
using unithealthtest::Bar;
using unithealthtest::Rig;

class UnitHPBarTest : public testsupport::EngineTest {};

TEST_F(UnitHPBarTest, WhichBarsAPairOfPercentagesShows) {
  struct Case {
    HitPoints hp;
    bool healthBar;
    bool armorBar;
  };
  const Case cases[] = {
      {{100, 100}, false, false},  // untouched: no bar at all
      {{100, 40}, true, true},     // the health bar shows while the armour is hit
      {{100, 0}, false, false},    // armour gone, health full
      {{75, 0}, true, false},     {{75, 100}, true, false}, {{1, 99}, true, true}, {{0, 0}, false, false},  // dead
      {{0, 50}, true, true},      {{0, 100}, false, false},
  };
  Rig rig;
  // The armour bar shows only strictly between 0 and 100, and the health bar shows when its own
  // value is in that range or the armour bar is shown. So {0, 50} shows both, while {0, 100} shows
  // none. All rows share one rig, so an update must also hide what the previous row showed.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "health " << c.hp.Health << ", armour " << c.hp.Armor);
    rig.view->UpdateView(c.hp);
    EXPECT_EQ(rig.healthBar.shown(), c.healthBar);
    EXPECT_EQ(rig.armorBar.shown(), c.armorBar);
    // A hidden bar still receives its value: {100, 0} shows nothing, yet the armour bar's progress
    // must be 0.
    EXPECT_FLOAT_EQ(rig.healthBar.bar->Progress(), static_cast<float>(c.hp.Health));
    EXPECT_FLOAT_EQ(rig.armorBar.bar->Progress(), static_cast<float>(c.hp.Armor));
  }
}

TEST_F(UnitHPBarTest, TheWidthAndTextShowTheValue) {
  struct Case {
    float progress;
    float maxValue;
    float width;
    const char* text;
  };
  const Case cases[] = {
      {50.f, 100.f, 70.f, "50"},   {0.f, 100.f, 0.f, "0"},      {100.f, 100.f, 140.f, "100"},
      {25.f, 50.f, 70.f, "25"},    {62.5f, 100.f, 87.5f, "62"},  // halves round to even
      {63.5f, 100.f, 88.9f, "64"}, {40.f, 0.f, 0.f, "40"},       // a bar without a full value is empty, never NaN
      {40.f, -10.f, 0.f, "40"},
  };
  Bar bar = Bar::Make("Bar", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progress << " of " << c.maxValue);
    bar.bar->MaxValue = c.maxValue;
    // A bar skips a write of the value it already holds, and the last two rows both write 40.
    // Moving to -1 first forces a redraw, so each row is judged by its own MaxValue.
    bar.bar->SetProgress(-1.f);
    bar.bar->SetProgress(c.progress);
    // The full width is the 140 the rig gave the rectangle: 62.5 of 100 gives 0.625 * 140 = 87.5.
    // The height of 12 must survive each change.
    EXPECT_FLOAT_EQ(bar.width->sizeDelta().x, c.width);
    EXPECT_FLOAT_EQ(bar.width->sizeDelta().y, 12.f);
    EXPECT_EQ(bar.text->text, c.text);
  }
}

TEST_F(UnitHPBarTest, TheSameValueTwiceRedrawsOnceAndEndlessValuesAreRefused) {
  Bar bar = Bar::Make("Bar", nullptr);
  bar.bar->SetProgress(50.f);
  ASSERT_FLOAT_EQ(bar.width->sizeDelta().x, 70.f);
  // Something else moved the rectangle: a second write of the same value leaves it be.
  bar.width->SetSizeDelta({999.f, 12.f});
  bar.bar->SetProgress(50.f);
  EXPECT_FLOAT_EQ(bar.width->sizeDelta().x, 999.f);

  for (float endless : {std::nanf(""), INFINITY, -INFINITY}) {
    bar.bar->SetProgress(endless);
    EXPECT_FLOAT_EQ(bar.bar->Progress(), 50.f);
    EXPECT_FLOAT_EQ(bar.width->sizeDelta().x, 999.f);
  }
  EXPECT_EQ(logs().Count(engine::LogType::Error, "SolidColorProgressBar: a progress of"), 3);
}

TEST_F(UnitHPBarTest, ABarWithoutItsPartsOrGivenABadSectionDoesNotFail) {
  engine::GameObject* object = engine::GameObject::Create("Bare");
  auto* bar = object->AddComponent<UniUnit::SolidColorProgressBar>();
  bar->SetProgress(30.f);
  bar->SetColor({1.f, 0.f, 0.f, 1.f});
  EXPECT_FLOAT_EQ(bar->Progress(), 30.f);

  // A view without bars, icon or root takes a section and percentages all the same.
  auto* view = object->AddComponent<UniUnit::UnitHPBarViewController>();
  view->Setup(unithealthtest::Document("Bare")["hp"], nullptr);
  view->UpdateView({50, 50});
  view->ShowIcon();
  EXPECT_EQ(logs().ErrorCount(), 0);

  // A section nobody checked: an error line, and the view stays as it was.
  view->transform()->SetLocalPosition({0.f, 3.f, 0.f});
  // The height given here is valid, yet the bar must not move: a missing bar_scale has to stop the
  // set-up before the first field is applied.
  view->Setup(nlohmann::json{{"bar_height", 9}}, nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "the bar is not set up: field \"bar_scale\" is missing"));
  EXPECT_EQ(view->transform()->localPosition(), engine::Vector3(0.f, 3.f, 0.f));
}

TEST_F(UnitHPBarTest, AClonedBarPointsAtItsOwnParts) {
  Rig rig;
  engine::GameObject* copy = engine::Instantiate(rig.view->gameObject());
  auto* view = copy->GetComponent<UniUnit::UnitHPBarViewController>();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->healthBar.get(), nullptr);
  EXPECT_NE(view->healthBar.get(), rig.healthBar.bar);
  EXPECT_TRUE(view->healthBar->transform()->IsChildOf(copy->transform()));
  EXPECT_TRUE(view->hpRoot->IsChildOf(copy->transform()));
  EXPECT_NE(view->healthBar->ProgressBarImage.get(), rig.healthBar.width);

  view->UpdateView({50, 100});
  EXPECT_FLOAT_EQ(view->healthBar->Progress(), 50.f);
  // The original still holds its starting 100 and full width. A clone whose references still led
  // to the template's bars would have changed them here.
  EXPECT_FLOAT_EQ(rig.healthBar.bar->Progress(), 100.f);
  EXPECT_FLOAT_EQ(rig.healthBar.width->sizeDelta().x, 140.f);
}

}  // namespace
