/*
 * Drives small UI animations on a simulated clock and compares the scale, position, colour,
 * rotation or texture offset they leave on an object with values worked out by hand. AdvanceTo
 * takes an absolute time since the test began, so the times in a sample table must rise. Setting
 * the global time scale to 0 separates effects on game time, which must stand still, from those on
 * real time, which must go on. The later tests build a generator from template objects, call
 * Generate and inspect the cloned lines, their texts and the animations listed in the container.
 */
#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Material.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/UIEffects.h"
#include "ui/UIObjectGenerator.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

using EffectTest = uikit::KitTest;

// An image with a scrolling effect, enabled once it is set up; with a material when one is given.
ImageOffsetAnimation* Stripes(engine::Material* material, bool loop = true) {
  // The object is switched off before the effect is added, so the effect is first enabled by the
  // last SetActive, with its image, time and loop flag in place. The caller keeps ownership of the
  // material and must keep it alive while the effect runs, which is why the tests deactivate the
  // object before their local material goes out of scope.
  GameObject* go = GameObject::Create("Stripes");
  auto* image = go->AddComponent<engine::Image>();
  image->SetMaterial(material);
  go->SetActive(false);
  auto* scroll = go->AddComponent<ImageOffsetAnimation>();
  scroll->targetImage = image;
  scroll->animationTime = 1.f;
  scroll->loop = loop;
  go->SetActive(true);
  return scroll;
}

// ---- self-running effects: values over time

struct Sample {
  float at;
  float value;
};

// Each repeat starts on the frame after its wait ends, so a value may lag by one frame's move.
constexpr float kOneFrame = uikit::kFrame * 1.1f;

// One period of 1 s holds the way out and the way back, so the scale changes by 1 in 0.5 s, or 2
// per second: at 0.25 s it is 1 + 2 * 0.25 = 1.5. The tolerance is that speed times one frame.
TEST_F(EffectTest, AnimateScalePulsesToTheEndAndBackEveryPeriod) {
  GameObject* go = GameObject::Create("Pulse");
  go->SetActive(false);
  auto* pulse = go->AddComponent<AnimateScale>();
  pulse->from = 1.f;
  pulse->to = 2.f;
  pulse->time = 1.f;
  go->SetActive(true);
  for (Sample s : {Sample{0.25f, 1.5f}, {0.5f, 2.f}, {0.75f, 1.5f}, {1.f, 1.f}, {1.25f, 1.5f}, {1.5f, 2.f}}) {
    AdvanceTo(s.at);
    EXPECT_NEAR(go->transform()->localScale().x, s.value, 2.f * kOneFrame) << "at " << s.at << " s";
    EXPECT_FLOAT_EQ(go->transform()->localScale().y, go->transform()->localScale().x);
  }
  // At 1.75 s the pulse is halfway down, near 1.5. Disabling must cancel the tween itself: a pulse
  // that ran on would be back at 1 by 3 s.
  AdvanceTo(1.75f);
  pulse->SetEnabled(false);
  float frozen = go->transform()->localScale().x;
  EXPECT_FALSE(engine::Tweens::IsTweening(go));
  AdvanceTo(3.f);
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, frozen);
}

TEST_F(EffectTest, AnimateScaleStandsStillWhileTheGameIsPaused) {
  GameObject* go = GameObject::Create("Pulse");
  go->SetActive(false);
  auto* pulse = go->AddComponent<AnimateScale>();
  pulse->to = 2.f;
  // Set before the effect is enabled, so that not even its first move can run on game time.
  engine::Time::SetTimeScale(0.f);
  go->SetActive(true);
  AdvanceTo(0.5f);
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, 1.f);
}

TEST_F(EffectTest, ArrowSlidesToTheEndFirstThenBackOnRealTime) {
  GameObject* go = GameObject::Create("Arrow");
  auto* rect = engine::RectTransform::Ensure(*go);
  rect->SetAnchoredPosition({0.f, 7.f});
  go->SetActive(false);
  auto* arrow = go->AddComponent<ArrowAnimation>();
  arrow->start = 0.f;
  arrow->end = 100.f;
  arrow->animationTime = 1.f;
  engine::Time::SetTimeScale(0.f);
  go->SetActive(true);
  EXPECT_TRUE(arrow->forward);
  // A move takes half of animationTime, so 100 units in 0.5 s make 200 per second, the factor in
  // the tolerance. The time scale is 0, so reaching these values proves that the arrow runs on
  // real time; y must keep the 7 it was given.
  for (Sample s : {Sample{0.25f, 50.f}, {0.5f, 100.f}, {0.75f, 50.f}, {1.f, 0.f}, {1.25f, 50.f}}) {
    AdvanceTo(s.at);
    EXPECT_NEAR(rect->anchoredPosition().x, s.value, 200.f * kOneFrame) << "at " << s.at << " s";
    EXPECT_FLOAT_EQ(rect->anchoredPosition().y, 7.f);
  }
  // Disabled mid-move: that move finishes, no other starts.
  arrow->SetEnabled(false);
  // The move under way began at 1 s and is due at the end, 100, at about 1.5 s. This differs from
  // AnimateScale, which freezes where it is when disabled.
  AdvanceTo(2.5f);
  EXPECT_NEAR(rect->anchoredPosition().x, 100.f, 1e-3f);
}

TEST_F(EffectTest, ImageOffsetScrollsTheTextureAndBlinksEachPeriod) {
  auto material = std::make_unique<engine::Material>("UI/Default");
  ImageOffsetAnimation* scroll = Stripes(material.get());
  engine::Image* image = scroll->targetImage.get();

  struct Frame {
    float at;
    float offset;
    float alpha;
  };
  // The offset grows by 1 per second and wraps after each period, so 1.25 s gives 0.25. The alpha
  // rises from 0 to 1 in the first quarter, falls back to 0 by the half and stays there for the
  // second half: 0.125 s is half of the rise, hence 0.5.
  for (Frame f : {Frame{0.125f, 0.125f, 0.5f},
                  {0.25f, 0.25f, 1.f},
                  {0.375f, 0.375f, 0.5f},
                  {0.5f, 0.5f, 0.f},
                  {0.75f, 0.75f, 0.f},
                  {1.25f, 0.25f, 1.f}}) {
    AdvanceTo(f.at);
    Vector2 offset = material->GetTextureOffset(ImageOffsetAnimation::kMainTexture);
    // At 1 per second, 0.06 allows 0.06 s of lag. The alpha below changes by 4 per second in its
    // blink, so its 0.21 allows about the same, 0.05 s.
    EXPECT_NEAR(offset.x, f.offset, 0.06f) << "at " << f.at << " s";
    EXPECT_FLOAT_EQ(offset.y, 0.f);
    EXPECT_NEAR(image->color().a, f.alpha, 0.21f) << "at " << f.at << " s";
  }
  scroll->gameObject()->SetActive(false);
}

TEST_F(EffectTest, ImageOffsetWithoutLoopPlaysOnce) {
  auto material = std::make_unique<engine::Material>("UI/Default");
  ImageOffsetAnimation* scroll = Stripes(material.get(), false);
  // Well past the single period: a looping effect would show 0.6 here, while a single run must
  // rest on exactly 1 without wrapping to 0.
  AdvanceTo(1.6f);
  EXPECT_FLOAT_EQ(material->GetTextureOffset(ImageOffsetAnimation::kMainTexture).x, 1.f);
  scroll->gameObject()->SetActive(false);
}

TEST_F(EffectTest, ImageOffsetOnAnImageWithoutMaterialWarnsAndStillBlinks) {
  ImageOffsetAnimation* scroll = Stripes(nullptr);
  engine::Image* image = scroll->targetImage.get();
  // A quarter of the period is the peak of the blink, so the alpha shows that the missing material
  // stops only the scrolling.
  AdvanceTo(0.25f);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no material of its own"));
  EXPECT_NEAR(image->color().a, 1.f, 0.21f);
  scroll->gameObject()->SetActive(false);
}

TEST_F(EffectTest, ImageAlphaFadesInThenBreathesWithinItsRange) {
  GameObject* go = GameObject::Create("Glow");
  auto* image = go->AddComponent<engine::Image>();
  auto* breathe = go->AddComponent<ImageAlpha>();
  breathe->image = image;
  breathe->minAlpha = 0.4f;
  breathe->maxAlpha = 0.9f;
  // The fade-in heads for maxAlpha, not for 1: half of 3 s gives 0.9 / 2 = 0.45. During it the
  // alpha may lie below minAlpha, so the range is checked only from 3 s on.
  AdvanceTo(1.5f);
  EXPECT_NEAR(image->color().a, 0.45f, 0.02f) << "the fade-in from 0 over 3 s";
  AdvanceTo(3.f);
  EXPECT_NEAR(image->color().a, 0.9f, 0.02f);

  // Both start at the far end, so the first sample replaces them. The range checks alone would
  // pass for an alpha that stands still; the two extremes prove that it travels nearly the whole
  // way between 0.4 and 0.9.
  float lowest = 1.f;
  float highest = 0.f;
  while (now() < 40.f) {
    AdvanceTo(now() + uikit::kFrame);
    float a = image->color().a;
    EXPECT_GE(a, 0.4f - 1e-4f) << "at " << now() << " s";
    EXPECT_LE(a, 0.9f + 1e-4f) << "at " << now() << " s";
    lowest = std::min(lowest, a);
    highest = std::max(highest, a);
  }
  EXPECT_LT(lowest, 0.45f);
  EXPECT_GT(highest, 0.85f);
}

TEST_F(EffectTest, ImageRotatorTurnsByItsSpeedPerFrameWhateverTheFrameTime) {
  GameObject* go = GameObject::Create("Spinner");
  go->AddComponent<ImageRotator>()->speed = 300.f;
  // Two frames of very different length turn it by 6 degrees, 3 for each at speed 300. A turn
  // scaled by the frame time would give 300 * 0.21 = 63.
  Step(0.01f);
  Step(0.2f);
  EXPECT_NEAR(go->transform()->localEulerAngles().z, 6.f, 1e-3f);
}

TEST_F(EffectTest, ClickBounceSpringsBackToFullSizeOnRealTime) {
  GameObject* go = GameObject::Create("Button");
  auto* bounce = go->AddComponent<ClickBounce>();
  engine::Time::SetTimeScale(0.f);
  bounce->Animate();
  // Animate shrinks the object within the call, before any frame has passed. The check at 0.35 s
  // asks only that the scale has moved, not where it is; by 0.75 s it must be exactly 1 with no
  // tween left.
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, 0.95f);
  AdvanceTo(0.35f);
  EXPECT_NE(go->transform()->localScale().x, 0.95f);
  AdvanceTo(0.75f);
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, 1.f);
  EXPECT_FALSE(engine::Tweens::IsTweening(go));
}

// ---- the text-line generator

class GeneratorTest : public uikit::KitTest {
 protected:
  // One object carries the root, the generator and the animation container. Each line template's
  // animation points at the template's own rect, which lets a test see whether a clone's animation
  // was redirected to the clone. The templates stay outside the root, so the root's children are
  // generated lines only.
  GeneratorTest() {
    GameObject* canvas = GameObject::Create("Backdrop");
    root = engine::RectTransform::Ensure(*canvas);
    generator = canvas->AddComponent<UIObjectGenerator>();
    generator->root = root;
    generator->animationContainer = canvas->AddComponent<UIAnimationContainer>();
    for (const char* name : {"LineA", "LineB"}) {
      GameObject* line = GameObject::Create(name);
      auto* rect = engine::RectTransform::Ensure(*line);
      line->AddComponent<UIAnimationMoveX>()->rectTransform = rect;
      generator->lineDonors.push_back(rect);
    }
    for (const char* name : {"Word1", "Word2", "Word3"}) {
      GameObject* word = GameObject::Create(name);
      word->AddComponent<engine::Text>()->text = name;
      generator->targetDonors.push_back(engine::RectTransform::Ensure(*word));
    }
  }

  engine::RectTransform* root = nullptr;
  UIObjectGenerator* generator = nullptr;
};

TEST_F(GeneratorTest, DefaultsMakeTenLinesOfTenTextsAroundTheMiddle) {
  generator->Generate();
  const auto& lines = generator->lines();
  ASSERT_EQ(lines.size(), 10u);
  ASSERT_EQ(generator->animationContainer->animationList.size(), 10u);
  std::set<int> fontSizes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    engine::RectTransform* line = lines[i].get();
    EXPECT_EQ(line->transform()->parent(), root->transform());
    // Ten lines at a spacing of 100 run from -500 to 400: five below zero, one at zero and four
    // above.
    EXPECT_EQ(line->anchoredPosition(), Vector2(0.f, -500.f + 100.f * static_cast<float>(i)));
    EXPECT_TRUE(line->gameObject()->name().starts_with(i % 2 == 0 ? "LineA" : "LineB")) << "the line templates in turn";

    auto* animation = line->GetComponent<UIAnimationMoveX>();
    const auto& item = generator->animationContainer->animationList[i];
    EXPECT_EQ(item.item.get(), animation);
    EXPECT_EQ(item.startTime, 0.f);
    EXPECT_EQ(animation->rectTransform.get(), line) << "the clone's animation moves the clone";
    for (float v : {animation->from, animation->to}) {
      EXPECT_GE(v, -400.f);
      EXPECT_LE(v, 400.f);
    }
    EXPECT_GE(animation->animationTime, 5.f);
    EXPECT_LE(animation->animationTime, 10.f);

    ASSERT_EQ(line->transform()->childCount(), 10);
    for (int k = 0; k < 10; ++k) {
      engine::Transform* text = line->transform()->GetChild(k);
      const char* expected[] = {"Word1", "Word2", "Word3"};
      EXPECT_TRUE(text->gameObject()->name().starts_with(expected[(i * 10 + k) % 3]))
          << "the text templates in turn, across lines";
      // Generate leaves the templates inactive, as checked at the end, so each copy has to be
      // active in its own right.
      EXPECT_TRUE(text->gameObject()->activeSelf());
      Vector3 scale = text->localScale();
      // Each axis may be mirrored, so only the size of the scale is fixed, not its sign.
      EXPECT_EQ(std::abs(scale.x), 1.f);
      EXPECT_EQ(std::abs(scale.y), 1.f);
      EXPECT_EQ(scale.z, 0.f);
      int size = text->gameObject()->GetComponent<engine::Text>()->fontSize();
      EXPECT_GE(size, 100);
      EXPECT_LT(size, 180);
      fontSizes.insert(size);
    }
  }
  EXPECT_GT(fontSizes.size(), 20u) << "sizes are drawn at random";
  for (const auto& donor : generator->lineDonors) EXPECT_FALSE(donor->gameObject()->activeSelf());
  for (const auto& donor : generator->targetDonors) EXPECT_FALSE(donor->gameObject()->activeSelf());
}

struct LineCountCase {
  std::string name;
  int lineCount;
  std::size_t lines;
  float lowest;
};

class LineCountTest : public GeneratorTest, public ::testing::WithParamInterface<LineCountCase> {};

// Lines are laid out in two halves of lineCount / 2 in whole numbers: 11 gives 5 and 5, and 1
// gives none. At a spacing of 50 the lowest of ten is -5 * 50 = -250 and the highest 4 * 50 = 200,
// which is -lowest - 50.
TEST_P(LineCountTest, AnOddCountMakesOneLineFewer) {
  generator->lineCount = GetParam().lineCount;
  generator->verticalSpacing = 50.f;
  generator->targetsInLineCount = 2;
  generator->Generate();
  ASSERT_EQ(generator->lines().size(), GetParam().lines);
  // front() and back() are undefined on an empty container, so the cases without lines check only
  // the count.
  if (!generator->lines().empty()) {
    EXPECT_EQ(generator->lines().front()->anchoredPosition().y, GetParam().lowest);
    EXPECT_EQ(generator->lines().back()->anchoredPosition().y, -GetParam().lowest - 50.f);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, LineCountTest,
                         ::testing::Values(LineCountCase{"Eleven", 11, 10u, -250.f},
                                           LineCountCase{"Ten", 10, 10u, -250.f}, LineCountCase{"Two", 2, 2u, -50.f},
                                           LineCountCase{"One", 1, 0u, 0.f}, LineCountCase{"None", 0, 0u, 0.f}),
                         [](const ::testing::TestParamInfo<LineCountCase>& info) { return info.param.name; });

TEST_F(GeneratorTest, GeneratedLinesMoveWhenTheirContainerPlays) {
  generator->lineCount = 2;
  generator->Generate();
  generator->animationContainer->Animate(generator);
  // The move times are random but at most 10 s and start at 0, so after 11 s every line must have
  // reached its own random target.
  AdvanceTo(11.f);
  for (const auto& item : generator->animationContainer->animationList) {
    auto* move = dynamic_cast<UIAnimationMoveX*>(item.item.get());
    ASSERT_NE(move, nullptr);
    EXPECT_NEAR(move->rectTransform->anchoredPosition().x, move->to, 1e-3f);
  }
}

TEST_F(GeneratorTest, WithoutTemplatesNothingIsGeneratedAndItSaysWhy) {
  // The line templates stay in place, so the missing texts alone must stop the work before any
  // line is put under the root.
  generator->targetDonors.clear();
  generator->Generate();
  EXPECT_TRUE(generator->lines().empty());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "needs a text template"));
  EXPECT_EQ(root->transform()->childCount(), 0);
}

}  // namespace
