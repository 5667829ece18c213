/*
 * Runs tweens on UI components and material properties in fixed time steps and checks the values
 * they write along the way. A tween is made through UITweens or MaterialTweens and advanced by
 * `Step` or `StepFrames`; the test then reads the property back from its component or material.
 * The handle's `IsValid` tells whether the tween is still alive, and `OnComplete` tells whether it
 * ran to its end. Besides the normal course, the tests cover a delayed start, writes by others,
 * cancelling, destroyed targets and refused arguments. Steps of 0.25 seconds against durations of
 * one second keep the expected values easy to work out.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Material.h"
#include "platform/tween/MaterialTweens.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenWorld.h"
#include "platform/tween/UITweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Outline.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

using engine::CanvasGroup;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::LogType;
using engine::Material;
using engine::MaterialTweens;
using engine::Outline;
using engine::RectTransform;
using engine::Tween;
using engine::Tweens;
using engine::UITweens;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

namespace {

// Compares all four components, so narrower values must be padded the same way on both sides. The
// text names the case in a failure, which matters when one loop runs many of them.
void ExpectNear(const Vector4& actual, const Vector4& expected, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " component " << i;
}

// One UI element with every component the adapters animate.
struct Element {
  // Must stay the first member: the initialisers run in declaration order, and those below use
  // this object.
  GameObject* go = GameObject::Create("element");
  RectTransform* rect = RectTransform::Ensure(*go);
  Image* image = go->AddComponent<Image>();
  CanvasGroup* group = go->AddComponent<CanvasGroup>();
  Outline* outline = go->AddComponent<Outline>();
};

class PropertyTweenTest : public testsupport::EngineTest {};

// Every adapter, from the property's value when the delay ends: nothing moves during the delay,
// the value halfway is halfway from where the property stood, and the end value is exact.
TEST_F(PropertyTweenTest, EachPropertyTweensFromItsValueWhenTheDelayEnds) {
  // One row for each adapter. `make` starts the tween, `set` changes the property behind its back
  // during the delay, and `read` packs the property into a Vector4, filling unused components with
  // 0, so that positions, colours and single numbers share one comparison.
  struct Case {
    const char* name;
    std::function<void(Element&)> set;  // the value at the end of the delay
    std::function<Tween(Element&)> make;
    std::function<Vector4(Element&)> read;
    // `start` must equal what `read` gives after `set`, and `end` what it gives once the target
    // given in `make` is reached.
    Vector4 start, end;
  };
  const std::vector<Case> cases = {
      {"anchored position",
       [](Element& e) {
         e.rect->SetAnchoredPosition({10.f, 20.f});
       },
       [](Element& e) {
         return UITweens::AnchoredPosition(e.rect, {30.f, -20.f}, 1.f);
       },
       [](Element& e) { return Vector4(e.rect->anchoredPosition(), 0.f, 0.f); },
       {10.f, 20.f, 0.f, 0.f},
       {30.f, -20.f, 0.f, 0.f}},
      {"size delta",
       [](Element& e) {
         e.rect->SetSizeDelta({100.f, 50.f});
       },
       [](Element& e) {
         return UITweens::SizeDelta(e.rect, {300.f, 10.f}, 1.f);
       },
       [](Element& e) { return Vector4(e.rect->sizeDelta(), 0.f, 0.f); },
       {100.f, 50.f, 0.f, 0.f},
       {300.f, 10.f, 0.f, 0.f}},
      {"rotation",
       [](Element& e) {
         e.go->transform()->SetLocalEulerAngles({0.f, 0.f, 10.f});
       },
       [](Element& e) {
         return UITweens::Rotate(e.rect, {0.f, 0.f, 50.f}, 1.f);
       },
       [](Element& e) { return Vector4(e.go->transform()->localEulerAngles(), 0.f); },
       {0.f, 0.f, 10.f, 0.f},
       {0.f, 0.f, 50.f, 0.f}},
      {"scale",
       [](Element& e) { e.go->transform()->SetLocalScale(Vector3(2.f)); },
       [](Element& e) {
         return UITweens::Scale(e.rect, {0.f, 1.f, 2.f}, 1.f);
       },
       [](Element& e) { return Vector4(e.go->transform()->localScale(), 0.f); },
       {2.f, 2.f, 2.f, 0.f},
       {0.f, 1.f, 2.f, 0.f}},
      {"graphic colour",
       [](Element& e) {
         e.image->SetColor({1.f, 0.f, 0.f, 1.f});
       },
       [](Element& e) {
         return UITweens::Color(e.image, {0.f, 1.f, 0.f, 0.f}, 1.f);
       },
       [](Element& e) {
         return Vector4(e.image->color().r, e.image->color().g, e.image->color().b, e.image->color().a);
       },
       {1.f, 0.f, 0.f, 1.f},
       {0.f, 1.f, 0.f, 0.f}},
      {"graphic alpha",
       [](Element& e) {
         // All four channels differ, so a tween that wrote to red, green or blue, or mixed them
         // up, would show in the comparison.
         e.image->SetColor({0.2f, 0.4f, 0.6f, 0.8f});
       },
       [](Element& e) { return UITweens::Alpha(e.image, 0.f, 1.f); },
       [](Element& e) {
         return Vector4(e.image->color().r, e.image->color().g, e.image->color().b, e.image->color().a);
       },
       {0.2f, 0.4f, 0.6f, 0.8f},
       {0.2f, 0.4f, 0.6f, 0.f}},
      {"canvas group alpha",
       [](Element& e) { e.group->SetAlpha(0.2f); },
       [](Element& e) { return UITweens::Alpha(e.group, 1.f, 1.f); },
       [](Element& e) { return Vector4(e.group->alpha(), 0.f, 0.f, 0.f); },
       {0.2f, 0.f, 0.f, 0.f},
       {1.f, 0.f, 0.f, 0.f}},
      {"outline colour",
       [](Element& e) {
         e.outline->SetEffectColor({0.f, 0.f, 0.f, 1.f});
       },
       [](Element& e) {
         return UITweens::Color(e.outline, {1.f, 1.f, 1.f, 0.5f}, 1.f);
       },
       [](Element& e) {
         return Vector4(e.outline->effectColor().r, e.outline->effectColor().g, e.outline->effectColor().b,
                        e.outline->effectColor().a);
       },
       {0.f, 0.f, 0.f, 1.f},
       {1.f, 1.f, 1.f, 0.5f}},
      {"outline alpha",
       [](Element& e) {
         e.outline->SetEffectColor({0.5f, 0.5f, 0.f, 0.f});
       },
       [](Element& e) { return UITweens::Alpha(e.outline, 1.f, 1.f); },
       [](Element& e) {
         return Vector4(e.outline->effectColor().r, e.outline->effectColor().g, e.outline->effectColor().b,
                        e.outline->effectColor().a);
       },
       {0.5f, 0.5f, 0.f, 0.f},
       {0.5f, 0.5f, 0.f, 1.f}},
  };
  for (const Case& c : cases) {
    // A new element for each case, so no tween or value from the previous case can affect this
    // one.
    Element e;
    Tween tween = c.make(e).SetDelay(0.5f);
    ASSERT_TRUE(tween.IsValid()) << c.name;
    // Read after the tween is made but before any step, which gives the value the delay has to
    // leave alone.
    Vector4 before = c.read(e);
    Step(0.25f);
    ExpectNear(c.read(e), before, c.name);  // the delay writes nothing
    // Changed after creation on purpose: a tween that had taken its starting value when it was
    // made would miss this and fail the checks below.
    c.set(e);
    Step(0.25f);  // the delay ends: started from the value just set
    ExpectNear(c.read(e), c.start, c.name);
    // Two steps are half of the one-second duration. For the anchored position, from (10, 20) to
    // (30, -20), that gives (20, 0).
    StepFrames(2, 0.25f);
    ExpectNear(c.read(e), (c.start + c.end) * 0.5f, c.name);
    StepFrames(2, 0.25f);
    ExpectNear(c.read(e), c.end, c.name);
    // Once the end value is written the tween is finished, and its handle stops being valid.
    EXPECT_FALSE(tween.IsValid()) << c.name;
  }
}

TEST_F(PropertyTweenTest, AnAlphaTweenLeavesTheColourToOthersAndAFromValueWaitsForTheDelay) {
  Element e;
  e.image->SetColor({1.f, 0.f, 0.f, 0.5f});
  // The overload with two values fixes the start at 1, whatever the image holds, and runs to 0 in
  // one second.
  UITweens::Alpha(e.image, 1.f, 0.f, 1.f).SetDelay(0.5f);
  Step(0.25f);
  EXPECT_EQ(e.image->color(), (Color{1.f, 0.f, 0.f, 0.5f}));  // from is not written before the start
  // The first of these steps uses up the delay and the second runs a quarter of the tween: 1 -
  // 0.25 = 0.75.
  StepFrames(2, 0.25f);
  EXPECT_NEAR(e.image->color().a, 0.75f, 1e-5f);
  e.image->SetColor({0.f, 0.f, 1.f, 0.75f});  // recoloured by someone else mid-tween
  // Another quarter takes alpha to 0.5, while the blue set from outside survives. The tween
  // therefore has to combine its alpha with the current colour, not with one remembered from its
  // start.
  Step(0.25f);
  EXPECT_EQ(e.image->color().b, 1.f);
  EXPECT_EQ(e.image->color().r, 0.f);
  EXPECT_NEAR(e.image->color().a, 0.5f, 1e-5f);
}

// Owned by the component's object: cancelled with it; and a component destroyed on its own ends
// its tweens without another write or completion.
TEST_F(PropertyTweenTest, TweensEndWithTheirObjectOrComponentWithoutAnotherWrite) {
  Element e;
  bool completed = false;
  Tween size = UITweens::SizeDelta(e.rect, {0.f, 0.f}, {100.f, 100.f}, 1.f).OnComplete([&] { completed = true; });
  Tween alpha = UITweens::Alpha(e.group, 0.f, 1.f, 1.f);
  Tween outline = UITweens::Alpha(e.outline, 0.f, 1.f, 1.f).OnComplete([&] { completed = true; });
  EXPECT_TRUE(Tweens::IsTweening(e.go));
  Step(0.25f);
  // Only the outline component goes; its object and the other two tweens live on. The outline's
  // tween is noticed as dead by the next step.
  engine::DestroyImmediate(e.outline);
  Step(0.25f);
  EXPECT_FALSE(outline.IsValid());
  EXPECT_TRUE(size.IsValid());
  // Cancelling by the object reaches the tweens on its different components, because the object is
  // their owner.
  Tweens::Cancel(e.go);
  EXPECT_FALSE(size.IsValid());
  EXPECT_FALSE(alpha.IsValid());
  // Two steps of 0.25 took the size from 0 to 50 of 100 before the cancel.
  EXPECT_NEAR(e.rect->sizeDelta().x, 50.f, 1e-4f);
  // One more second, longer than the half second the size tween had left, so any late write or
  // completion would have happened by now.
  StepFrames(4, 0.25f);
  EXPECT_NEAR(e.rect->sizeDelta().x, 50.f, 1e-4f);
  EXPECT_FALSE(completed);

  Element other;
  // Shares the flag with the tweens above, so the last check on it covers all three callbacks.
  UITweens::Color(other.image, {0.f, 0.f, 0.f, 0.f}, 1.f).OnComplete([&] { completed = true; });
  Step(0.25f);
  engine::Destroy(other.go);
  StepFrames(5, 0.25f);  // the object goes at the end of the frame; nothing touches it after
  EXPECT_FALSE(completed);
  // Invalid handles alone would not show this: the tween world itself must have let go of all its
  // entries.
  EXPECT_EQ(engine::TweenWorld::Peek()->count(), 0u);
}

TEST_F(PropertyTweenTest, AMissingTargetIsLoggedAndMakesNoTween) {
  EXPECT_FALSE(UITweens::SizeDelta(nullptr, {1.f, 1.f}, 1.f).IsValid());
  // The cast picks the CanvasGroup overload; a bare null pointer would fit the image and outline
  // versions just as well.
  EXPECT_FALSE(UITweens::Alpha(static_cast<CanvasGroup*>(nullptr), 1.f, 1.f).IsValid());
  EXPECT_FALSE(UITweens::Rotate(nullptr, {0.f, 0.f, 1.f}, 1.f).IsValid());
  // Each of the three refusals logs its own line and hands back an invalid handle instead of
  // throwing.
  EXPECT_EQ(logs().Count(LogType::Error, "needs its component"), 3);
}

TEST_F(PropertyTweenTest, MaterialPropertiesTweenByNameAndAnUnknownNameIsRefused) {
  GameObject* go = GameObject::Create("renderer");
  Material material("Standard", "glow");
  material.SetFloat("_Cutoff", 0.f);
  material.SetColor("_Color", {1.f, 1.f, 1.f, 1.f});
  bool completed = false;
  // Given no starting value, this form begins at the property's current value, the 0 set above.
  MaterialTweens::Float(go, &material, "_Cutoff", 1.f, 1.f).OnComplete([&] { completed = true; });
  MaterialTweens::Color(go, &material, "_Color", {1.f, 1.f, 1.f, 1.f}, {0.f, 0.f, 0.f, 0.f}, 1.f)
      .SetEase(engine::EaseType::easeInQuad);
  StepFrames(2, 0.25f);
  EXPECT_NEAR(material.GetFloat("_Cutoff"), 0.5f, 1e-5f);
  // Half the time with easeInQuad is 0.5 * 0.5 = 0.25 of the way, so alpha falls from 1 to 0.75.
  // The linear float beside it is already at 0.5.
  EXPECT_NEAR(material.GetColor("_Color").a, 0.75f, 1e-5f);
  StepFrames(2, 0.25f);
  EXPECT_EQ(material.GetFloat("_Cutoff"), 1.f);
  EXPECT_EQ(material.GetColor("_Color"), (Color{0.f, 0.f, 0.f, 0.f}));
  EXPECT_TRUE(completed);

  EXPECT_FALSE(MaterialTweens::Float(go, &material, "_Missing", 1.f, 1.f).IsValid());
  // A refused tween must not create the property it was asked for, or a mistyped name would go
  // unnoticed on the next try.
  EXPECT_FALSE(material.HasProperty("_Missing"));
  EXPECT_TRUE(HasLog(LogType::Error, "Material glow has no property _Missing"));
  EXPECT_FALSE(MaterialTweens::Color(go, nullptr, "_Color", Color{}, 1.f).IsValid());
  EXPECT_TRUE(HasLog(LogType::Error, "needs a material"));
}

TEST_F(PropertyTweenTest, AMaterialTweenEndsWithItsOwnerOrItsMaterial) {
  GameObject* go = GameObject::Create("renderer");
  auto owned = std::make_unique<Material>("Standard");
  owned->SetFloat("_Glow", 0.f);
  Material unowned("Standard");
  unowned.SetFloat("_Glow", 0.f);
  // With no object given, the material itself becomes the owner and is what `Cancel` has to be
  // called with.
  Tween byMaterial = MaterialTweens::Float(nullptr, &unowned, "_Glow", 1.f, 1.f);
  // The object is the owner here and outlives the material, so it is the loss of the material that
  // must end this tween.
  Tween byObject = MaterialTweens::Float(go, owned.get(), "_Glow", 1.f, 1.f);
  Step(0.25f);
  EXPECT_TRUE(Tweens::IsTweening(&unowned));  // without an owner the material owns it
  Tweens::Cancel(&unowned);
  EXPECT_FALSE(byMaterial.IsValid());
  owned.reset();  // the renderer dropped its instance: the tween must not write into it
  // The step gives the tween a chance to find its material gone; it must end there without
  // touching the freed memory.
  Step(0.25f);
  EXPECT_FALSE(byObject.IsValid());
  // One step before the cancel gave 0.25, and the step after it added nothing.
  EXPECT_NEAR(unowned.GetFloat("_Glow"), 0.25f, 1e-5f);
}

}  // namespace
