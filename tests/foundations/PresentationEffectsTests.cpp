/*
 * Checks components that change how things look: fades, sprite frames, outlines, baked normals,
 * camera aim, animator hooks and template placement. Results are read from what each component
 * writes to, such as a group's alpha, a material's properties, a mesh's colours or a transform,
 * and bad input is checked through the captured log. Many objects are built inactive, given their
 * fields and then activated, because several of these components do their work the moment they
 * wake. Fixtures own materials, atlases and controllers through shared pointers while components
 * receive raw ones, so those assets have to stay alive as long as their users.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/AnimationStateHooks.h"
#include "foundations/AnimatorBoolValueChanger.h"
#include "foundations/CamLookAt.h"
#include "foundations/CamMove.h"
#include "foundations/CustomOutline.h"
#include "foundations/FadeEffect.h"
#include "foundations/LoocAtCamera.h"
#include "foundations/MergeSmoothingGroup.h"
#include "foundations/SpriteAnimation.h"
#include "foundations/TemplateLoader.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/Sprite.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Color;
using engine::LogType;
using engine::Vector2;
using engine::Vector3;

constexpr float kTolerance = 1e-4f;

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = kTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Alpha is compared along with the colour channels, because the outline's fade shows up only
// there.
void ExpectNear(const Color& actual, const Color& expected) {
  EXPECT_NEAR(actual.r, expected.r, kTolerance);
  EXPECT_NEAR(actual.g, expected.g, kTolerance);
  EXPECT_NEAR(actual.b, expected.b, kTolerance);
  EXPECT_NEAR(actual.a, expected.a, kTolerance);
}

class PresentationTest : public testsupport::EngineTest {
 protected:
  // An inactive object: components added to it wait for their settings before they wake.
  static engine::GameObject* Dormant(const char* name, engine::Transform* parent = nullptr) {
    engine::GameObject* go =
        parent != nullptr ? engine::GameObject::Create(name, parent) : engine::GameObject::Create(name);
    go->SetActive(false);
    return go;
  }
};

// --- FadeEffect -------------------------------------------------------------------------------

TEST_F(PresentationTest, FadeEffectPlacesEveryElementByTheValue) {
  engine::GameObject* page = engine::GameObject::Create("Page");
  auto* fade = page->AddComponent<FadeEffect>();
  auto* first = engine::GameObject::Create("A", page->transform())->AddComponent<engine::CanvasGroup>();
  auto* second = engine::GameObject::Create("B", page->transform())->AddComponent<engine::CanvasGroup>();
  auto* rect = engine::GameObject::Create("C", page->transform())->AddComponent<engine::RectTransform>();
  // Each entry gives the alpha at value 0 and then at value 1: the first group at 0.5 gets 0.2 +
  // 0.8 * 0.5 = 0.6.
  fade->fadingElements = {{first, 0.2f, 1.f}, {second, 0.f, 0.5f}};
  // Here the order is the other way round: the first position belongs to value 1 and the second to
  // value 0. At 1.1 that gives x = 100 * 1.1 = 110 and y = 50 - 50 * 1.1 = -5.
  fade->movingElements = {{rect, Vector2{100.f, 0.f}, Vector2{0.f, 50.f}}};

  struct Case {
    float value;
    float firstAlpha, secondAlpha;
    Vector2 position;
  };
  const Case cases[] = {
      {0.5f, 0.6f, 0.25f, {50.f, 25.f}},
      {0.f, 0.2f, 0.f, {0.f, 50.f}},
      {1.f, 1.f, 0.5f, {100.f, 0.f}},
      {1.1f, 1.f, 0.55f, {110.f, -5.f}},  // an easing's overshoot moves on; alpha stays in 0..1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    fade->SetValue(c.value);
    EXPECT_FLOAT_EQ(fade->GetValue(), c.value);
    // The value reads back at once, while the elements are looked at after a frame has run.
    Step();
    EXPECT_NEAR(first->alpha(), c.firstAlpha, kTolerance);
    EXPECT_NEAR(second->alpha(), c.secondAlpha, kTolerance);
    EXPECT_NEAR(rect->anchoredPosition().x, c.position.x, kTolerance);
    EXPECT_NEAR(rect->anchoredPosition().y, c.position.y, kTolerance);
  }
}

TEST_F(PresentationTest, FadeEffectRefusesANonNumberAndSkipsElementsThatAreGone) {
  engine::GameObject* page = engine::GameObject::Create("Page");
  auto* fade = page->AddComponent<FadeEffect>();
  auto* kept = engine::GameObject::Create("Kept", page->transform())->AddComponent<engine::CanvasGroup>();
  engine::GameObject* gone = engine::GameObject::Create("Gone", page->transform());
  // The group about to be destroyed comes first, so skipping it must not keep the loop from
  // reaching the one that remains.
  fade->fadingElements = {{gone->AddComponent<engine::CanvasGroup>(), 0.f, 1.f}, {kept, 0.f, 1.f}};
  engine::DestroyImmediate(gone);

  fade->SetValue(0.25f);
  // A NaN would spread into each alpha computed from it, so it is refused with an error and the
  // earlier 0.25 stays in force.
  fade->SetValue(std::nanf(""));
  EXPECT_FLOAT_EQ(fade->GetValue(), 0.25f);
  EXPECT_TRUE(HasLog(LogType::Error, "not a number"));
  Step();
  EXPECT_NEAR(kept->alpha(), 0.25f, kTolerance);
}

// --- SpriteAnimation --------------------------------------------------------------------------

class SpriteAnimationTest : public PresentationTest {
 protected:
  SpriteAnimationTest() : atlas(std::make_shared<engine::SpriteAtlas>("Fx")) {
    // A frame's name is the prefix, the index and the tail put together: "fx_" + 2 + "_a" gives
    // "fx_2_a".
    for (const char* name : {"fx_1_a", "fx_2_a", "fx_3_a"}) {
      atlas->Add(std::make_shared<engine::Sprite>(name, "fx.png", engine::Rect{}));
    }
  }

  // Builds the animation on an inactive object, since it picks its first frame when it wakes. The
  // default rate of 4 shows each sprite for 0.25 s. A further call points image at the newest
  // object, and that is the one Shown() reads.
  SpriteAnimation* Make(float frameRate = 4.f) {
    engine::GameObject* go = Dormant("Flame");
    image = go->AddComponent<engine::Image>();
    auto* animation = go->AddComponent<SpriteAnimation>();
    animation->atlas = atlas.get();
    animation->targetImage = image;
    animation->spriteNamePredict = "fx_";
    animation->spriteNameTail = "_a";
    animation->startIndex = 1;
    animation->endIndex = 3;
    animation->frameRate = frameRate;
    go->SetActive(true);
    return animation;
  }
  // An image without a sprite reads as "none", so the empty state can be compared like a name.
  std::string Shown() const { return image->sprite() != nullptr ? image->sprite()->name() : "none"; }

  std::shared_ptr<engine::SpriteAtlas> atlas;
  engine::Image* image = nullptr;
};

TEST_F(SpriteAnimationTest, ShowsTheFramesInTurnAtTheFrameRateAndRoundAgain) {
  auto* animation = Make();
  // The random start is 1 or 2, and the first frame shown is the one after it.
  std::string first = Shown();
  ASSERT_TRUE(first == "fx_2_a" || first == "fx_3_a") << first;
  const std::vector<std::string> cycle = {"fx_1_a", "fx_2_a", "fx_3_a"};
  // A zero-based place in the cycle, one less than the animation's own index, which runs from 1 to
  // 3.
  std::size_t at = first == "fx_2_a" ? 1 : 2;
  // Seven changes pass the end of the cycle at least twice from either starting sprite.
  for (int frame = 0; frame < 7; ++frame) {
    Step(0.125f);  // half a frame time: nothing changes
    EXPECT_EQ(Shown(), cycle[at]);
    Step(0.125f);
    // From fx_3_a, (2 + 1) % 3 = 0 leads back to fx_1_a, where the animation's index reads 1.
    at = (at + 1) % cycle.size();
    EXPECT_EQ(Shown(), cycle[at]) << "frame " << frame;
    EXPECT_EQ(animation->currentIndex(), static_cast<int>(at) + 1);
  }
}

TEST_F(SpriteAnimationTest, StopsWhenDisabledAndStartsAgainWhenEnabled) {
  auto* animation = Make();
  animation->SetEnabled(false);
  std::string held = Shown();
  // Eight frame times on a cycle of three would end two sprites further on, so an animation that
  // kept running could not match by chance, as it would after nine.
  StepFrames(8, 0.25f);
  EXPECT_EQ(Shown(), held);

  animation->SetEnabled(true);
  std::string restarted = Shown();
  // One frame time is enough to see the change, because enabling starts the timing afresh.
  Step(0.25f);
  EXPECT_NE(Shown(), restarted);
}

TEST_F(SpriteAnimationTest, AFrameRateThatIsNoRateLeavesTheImageStill) {
  // Zero, a negative number and NaN yield no usable time per frame, so the animation reports an
  // error and does not start.
  for (float rate : {0.f, -5.f, std::nanf("")}) {
    SCOPED_TRACE(rate);
    // Cleared for each rate, so that an earlier rate's error cannot satisfy the check below.
    logs().Clear();
    Make(rate);
    StepFrames(4, 0.25f);
    EXPECT_EQ(Shown(), "none");
    EXPECT_TRUE(HasLog(LogType::Error, "is not a rate"));
  }
}

TEST_F(SpriteAnimationTest, AMissingSpriteIsReportedOnceAndShowsNone) {
  auto* animation = Make();
  animation->SetEnabled(false);
  // Changed while disabled, so that from the next enable on no name it builds is in the atlas.
  animation->spriteNameTail = "_b";
  logs().Clear();
  animation->SetEnabled(true);
  // Six frame times go through the three missing names twice, yet there is one warning for them
  // all. The image is emptied and does not keep its last good sprite.
  StepFrames(6, 0.25f);
  EXPECT_EQ(Shown(), "none");
  EXPECT_EQ(logs().Count(LogType::Warning, "has no sprite fx_"), 1);
}

// --- CustomOutline ----------------------------------------------------------------------------

class CustomOutlineTest : public PresentationTest {
 protected:
  // Nests two groups of alpha 0.5 above the outline, so its fade is 0.5 * 0.5 = 0.25. The button
  // stays inactive until the outline has its settings, since they are written to the material on
  // waking.
  CustomOutlineTest() : material(std::make_shared<engine::Material>("UI/Outline")) {
    panel = engine::GameObject::Create("Panel");
    outer = panel->AddComponent<engine::CanvasGroup>();
    outer->SetAlpha(0.5f);
    button = Dormant("Button", panel->transform());
    inner = button->AddComponent<engine::CanvasGroup>();
    inner->SetAlpha(0.5f);
    auto* image = button->AddComponent<engine::Image>();
    image->SetMaterial(material.get());
    outline = button->AddComponent<CustomOutline>();
    outline->color = Color{1.f, 0.f, 0.f, 1.f};
    outline->width = 3;
    outline->alphaThreshold = 0.8f;
    button->SetActive(true);
  }
  // The image holds the material by pointer: the objects go first.
  ~CustomOutlineTest() override { engine::DestroyImmediate(panel); }

  // Owns the material; the image is given only a raw pointer to it.
  std::shared_ptr<engine::Material> material;
  // Root of the hierarchy: the pointers below lead into it, and destroying it takes the button and
  // both groups with it.
  engine::GameObject* panel = nullptr;
  engine::CanvasGroup* outer = nullptr;
  engine::CanvasGroup* inner = nullptr;
  engine::GameObject* button = nullptr;
  CustomOutline* outline = nullptr;
};

TEST_F(CustomOutlineTest, WritesTheOutlineFadedByEveryGroupAbove) {
  // Read without a step: activating the button has already written the material.
  EXPECT_EQ(material->GetInt("_Draw"), 1);
  ExpectNear(material->GetColor("_OutlineColor"), Color{1.f, 0.f, 0.f, 0.25f});
  EXPECT_EQ(material->GetInt("_OutlineSize"), 3);
  // The threshold is scaled by the same fade as the alpha: 0.8 * 0.25 = 0.2. The outline size is
  // not scaled.
  EXPECT_NEAR(material->GetFloat("_AlphaThreshold"), 0.2f, kTolerance);

  // With the outer group opaque only the button's own 0.5 counts, and the next frame picks that
  // up: the threshold becomes 0.8 * 0.5 = 0.4.
  outer->SetAlpha(1.f);
  Step();
  ExpectNear(material->GetColor("_OutlineColor"), Color{1.f, 0.f, 0.f, 0.5f});
  EXPECT_NEAR(material->GetFloat("_AlphaThreshold"), 0.4f, kTolerance);
  ExpectNear(outline->newColor(), Color{1.f, 0.f, 0.f, 0.5f});
}

TEST_F(CustomOutlineTest, DisablingHidesItAndEnablingAgainCountsEachGroupOnce) {
  outline->SetEnabled(false);
  EXPECT_EQ(material->GetInt("_Draw"), 0);
  outline->SetEnabled(true);
  outline->SetEnabled(false);
  outline->SetEnabled(true);
  Step();
  EXPECT_EQ(material->GetInt("_Draw"), 1);
  // The outline has been enabled three times by now. A list that grew each time would hold six
  // groups and fade the colour to 0.5 to the sixth, about 0.016.
  EXPECT_EQ(outline->cgList.size(), 2u);
  ExpectNear(material->GetColor("_OutlineColor"), Color{1.f, 0.f, 0.f, 0.25f});
}

TEST_F(CustomOutlineTest, AGroupThatIsGoneNoLongerCounts) {
  // Destroys only the group component and not the panel, so the button stays and its own 0.5 is
  // the fade that remains.
  engine::DestroyImmediate(outer);
  Step();
  ExpectNear(material->GetColor("_OutlineColor"), Color{1.f, 0.f, 0.f, 0.5f});
}

TEST_F(CustomOutlineTest, WithoutAMaterialItSaysSoOnceAndWritesNothing) {
  engine::GameObject* go = engine::GameObject::Create("Plain");
  go->AddComponent<engine::Image>();
  go->AddComponent<CustomOutline>();
  // Several frames, because the missing material is met again on each update but may be reported
  // only once.
  StepFrames(5);
  EXPECT_EQ(logs().Count(LogType::Warning, "outline is not drawn"), 1);
}

// --- MergeSmoothingGroup ----------------------------------------------------------------------

class MergeSmoothingGroupTest : public PresentationTest {
 protected:
  // Two faces meeting at the origin with different normals, a vertex a hair from the origin (the
  // same position), one clearly apart, and one alone.
  static std::shared_ptr<engine::RenderMesh> Mesh() {
    auto mesh = std::make_shared<engine::RenderMesh>("Rock");
    // 1e-6 must count as the same position and 1e-4 as a different one, so the matching tolerance
    // has to lie between the two.
    mesh->SetVertices({{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, {0.f, 0.f, 1e-6f}, {0.f, 0.f, 1e-4f}, {1.f, 0.f, 0.f}});
    // The last normal has length 2, so the vertex that stands alone shows whether its result is
    // normalised.
    mesh->SetNormals({{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, -2.f}});
    return mesh;
  }
  // The mesh is assigned before the group is added: the object is active, so adding the component
  // bakes at once.
  static MergeSmoothingGroup* MakeOn(const std::shared_ptr<engine::RenderMesh>& mesh, const char* name = "Rock") {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
    return go->AddComponent<MergeSmoothingGroup>();
  }
};

TEST_F(MergeSmoothingGroupTest, VerticesAtOnePositionShareTheirNormalisedSum) {
  auto mesh = Mesh();
  auto* group = MakeOn(mesh);
  ASSERT_EQ(mesh->colors().size(), 5u);
  // The normals at the origin sum to (1, 1, 1), whose length is the square root of 3, so each part
  // becomes about 0.577.
  const float third = 1.f / std::sqrt(3.f);
  for (int v = 0; v < 3; ++v) ExpectNear(mesh->colors()[v], Color{third, third, third, 1.f});
  ExpectNear(mesh->colors()[3], Color{0.f, 1.f, 0.f, 1.f});
  // Normals are stored as they are, without being mapped into 0..1, so a colour channel can be
  // negative.
  ExpectNear(mesh->colors()[4], Color{0.f, 0.f, -1.f, 1.f});
  // The bake runs once and then switches the component off, which is what makes enabling it again
  // a request for a new bake.
  EXPECT_FALSE(group->enabled());
}

TEST_F(MergeSmoothingGroupTest, TheSharedMeshChangesForEveryUserAndEnablingBakesAgain) {
  auto mesh = Mesh();
  auto* group = MakeOn(mesh);
  engine::GameObject* other = engine::GameObject::Create("OtherRock");
  other->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  EXPECT_EQ(other->GetComponent<engine::MeshFilter>()->sharedMesh()->colors().size(), 5u);

  // The three normals at the origin now add up to zero, which has no direction to normalise.
  mesh->SetNormals({{1.f, 0.f, 0.f}, {-1.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 1.f, 0.f}});
  group->SetEnabled(true);
  EXPECT_FALSE(group->enabled());
  // Normals that cancel out leave no direction: black, never NaN.
  ExpectNear(mesh->colors()[0], Color{0.f, 0.f, 0.f, 1.f});
  ExpectNear(mesh->colors()[4], Color{0.f, 1.f, 0.f, 1.f});
}

TEST_F(MergeSmoothingGroupTest, UpdateAllEnablesEveryOneInScenesAndTemplates) {
  auto live = Mesh();
  auto* group = MakeOn(live);
  auto dormantMesh = Mesh();
  engine::GameObject* dormant = Dormant("Dormant");
  dormant->AddComponent<engine::MeshFilter>()->SetSharedMesh(dormantMesh);
  auto* dormantGroup = dormant->AddComponent<MergeSmoothingGroup>();
  // Switched off by hand, because a component on an inactive object has not baked and so has not
  // disabled itself.
  dormantGroup->SetEnabled(false);
  engine::GameObject* tmpl = engine::GameObject::CreateTemplate("RockTemplate");
  auto* templateGroup = tmpl->AddComponent<MergeSmoothingGroup>();
  templateGroup->SetEnabled(false);

  // Emptied, so that five colours afterwards can only come from a new bake.
  live->SetColors({});
  MergeSmoothingGroup::UpdateAll();
  EXPECT_EQ(live->colors().size(), 5u) << "the live one baked again";
  EXPECT_FALSE(group->enabled());
  // Enabled but not yet baked: the flag is set while the object is inactive, and the work waits
  // for it to wake.
  EXPECT_TRUE(dormantGroup->enabled());
  EXPECT_TRUE(templateGroup->enabled());
  EXPECT_TRUE(dormantMesh->colors().empty()) << "an inactive object bakes when it wakes";
  dormant->SetActive(true);
  EXPECT_EQ(dormantMesh->colors().size(), 5u);
  engine::DestroyImmediate(tmpl);
}

// Without normals there is nothing to sum, so the colours stay empty and a warning is logged. The
// component disables itself all the same.
TEST_F(MergeSmoothingGroupTest, AMeshWithoutNormalsIsLeftAsItIs) {
  auto mesh = std::make_shared<engine::RenderMesh>("Flat");
  mesh->SetVertices({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}});
  auto* group = MakeOn(mesh);
  EXPECT_TRUE(mesh->colors().empty());
  EXPECT_TRUE(HasLog(LogType::Warning, "has no normals"));
  EXPECT_FALSE(group->enabled());

  // No mesh at all: nothing to do, and it still disables itself.
  engine::GameObject* bare = engine::GameObject::Create("Bare");
  EXPECT_FALSE(bare->AddComponent<MergeSmoothingGroup>()->enabled());
}

// --- Cameras ----------------------------------------------------------------------------------

TEST_F(PresentationTest, LoocAtCameraFacesTheMainCameraWhenThereIsOne) {
  engine::GameObject* sign = engine::GameObject::Create("Sign");
  sign->transform()->SetPosition({0.f, 0.f, 0.f});
  sign->AddComponent<LoocAtCamera>();
  Step();
  ExpectNear(sign->transform()->forward(), {0.f, 0.f, 1.f});  // no camera: unturned

  engine::GameObject* untagged = engine::GameObject::Create("Side");
  // On the opposite side from the tagged camera, so turning to the wrong one would give a forward
  // of -1 on x.
  untagged->transform()->SetPosition({-10.f, 0.f, 0.f});
  untagged->AddComponent<engine::Camera>();
  engine::GameObject* eye = engine::GameObject::Create("Eye");
  eye->SetTag("MainCamera");
  eye->transform()->SetPosition({10.f, 0.f, 0.f});
  eye->AddComponent<engine::Camera>();
  Step();
  ExpectNear(sign->transform()->forward(), {1.f, 0.f, 0.f});
  // Moving the camera turns the sign on the next frame, so the direction is worked out anew and
  // not kept from the first look.
  eye->transform()->SetPosition({0.f, 0.f, -5.f});
  Step();
  ExpectNear(sign->transform()->forward(), {0.f, 0.f, -1.f});
}

TEST_F(PresentationTest, CamLookAtAimsOneUnitAboveItsTarget) {
  engine::GameObject* camera = engine::GameObject::Create("Camera");
  auto* look = camera->AddComponent<CamLookAt>();
  Step();  // no target: unturned
  ExpectNear(camera->transform()->forward(), {0.f, 0.f, 1.f});

  engine::GameObject* hero = engine::GameObject::Create("Hero");
  // One unit above this is (3, 0, 4), at distance 5 from the camera at the origin, which gives the
  // direction (0.6, 0, 0.8).
  hero->transform()->SetPosition({3.f, -1.f, 4.f});
  look->target = hero->transform();
  Step();
  ExpectNear(camera->transform()->forward(), {0.6f, 0.f, 0.8f});
  // Once its target is gone, the camera keeps the last direction and does not swing back.
  engine::DestroyImmediate(hero);
  Step();
  ExpectNear(camera->transform()->forward(), {0.6f, 0.f, 0.8f});
}

TEST_F(PresentationTest, CamMoveGlidesToPoint2EasingOut) {
  engine::GameObject* start = engine::GameObject::Create("Point1");
  // Placed far off the path, so that a move beginning at point1 would miss the position expected
  // halfway.
  start->transform()->SetPosition({50.f, 50.f, 50.f});
  engine::GameObject* end = engine::GameObject::Create("Point2");
  end->transform()->SetPosition({10.f, 0.f, 0.f});
  engine::GameObject* camera = Dormant("Camera");
  auto* move = camera->AddComponent<CamMove>();
  move->point1 = start->transform();
  move->point2 = end->transform();
  move->time = 4.f;
  camera->SetActive(true);

  Step(0.f);             // Start: the tween begins from where the camera is, not from point1
  StepFrames(8, 0.25f);  // frames longer than the engine's longest step would lose time
  // 2 s of 4 s is half the time, and a sine ease-out is then at sin(pi / 4), about 0.707, so x is
  // about 7.07 and not 5.
  ExpectNear(camera->transform()->position(), {10.f * std::sin(3.14159265f / 4.f), 0.f, 0.f}, 1e-3f);
  // Runs to 4.5 s, past the end of the move, so this also shows that the camera stops at point2.
  StepFrames(10, 0.25f);
  ExpectNear(camera->transform()->position(), {10.f, 0.f, 0.f});
}

TEST_F(PresentationTest, CamMoveWithoutPoint2StaysAndSaysSo) {
  engine::GameObject* camera = engine::GameObject::Create("Camera");
  camera->transform()->SetPosition({1.f, 2.f, 3.f});
  camera->AddComponent<CamMove>();
  StepFrames(3, 1.f);
  ExpectNear(camera->transform()->position(), {1.f, 2.f, 3.f});
  EXPECT_TRUE(HasLog(LogType::Error, "no point2"));
}

// --- Animation-state hooks --------------------------------------------------------------------

constexpr const char* kReloadController = R"({
  "parameters": [ {"name": "NeedInsert", "type": "int", "default": 3},
                  {"name": "Reload", "type": "trigger"},
                  {"name": "Open", "type": "bool"} ],
  "clips": [ {"name": "reload", "length": 2, "loop": false} ],
  "layers": [ {
    "name": "Base Layer", "defaultState": "Idle",
    "states": [
      {"name": "Idle", "transitions": [ {"to": "Reload", "conditions": [ {"parameter": "Reload", "mode": "if"} ]} ]},
      {"name": "Reload", "clip": "reload", "behaviours": ["ReloadTime", "ChangeParameter"],
       "transitions": [ {"to": "Idle", "exitTime": 1} ]} ]
  } ]
})";

class AnimationHooksTest : public PresentationTest {
 protected:
  AnimationHooksTest() {
    // The controller's JSON names its behaviours as strings, so the hook types are registered
    // before it is loaded and handed to an animator.
    RegisterAnimationStateHooks();
    controller = engine::AnimatorController::FromJson(kReloadController, "reload.controller");
    animator = engine::GameObject::Create("Shotgun")->AddComponent<engine::Animator>();
    animator->SetRuntimeAnimatorController(controller.get());
  }
  std::string State() const { return std::string(animator->GetCurrentStateName(0)); }

  // Keeps the controller alive, since the animator is given only a raw pointer.
  std::shared_ptr<engine::AnimatorController> controller;
  engine::Animator* animator = nullptr;
};

TEST_F(AnimationHooksTest, ReloadTimeStretchesTheStateToTheReloadSeconds) {
  auto hooks = animator->GetBehaviours<ReloadTime>();
  ASSERT_EQ(hooks.size(), 1u);
  // The clip lasts 2 s, so stretching it to 4 s means playing at 2 / 4 = 0.5 of the speed.
  hooks[0]->ReloadSeconds = 4.f;
  animator->SetTrigger("Reload");
  Step(0.25f);
  ASSERT_EQ(State(), "Reload");
  EXPECT_FLOAT_EQ(animator->speed(), 0.5f);
  StepFrames(13, 0.25f);
  EXPECT_EQ(State(), "Reload") << "3.5 s in";
  // Reaches 4.5 s, past the stretched length, so the state has gone back to Idle and the speed
  // must be 1 again.
  StepFrames(4, 0.25f);
  EXPECT_EQ(State(), "Idle");
  EXPECT_FLOAT_EQ(animator->speed(), 1.f);
}

TEST_F(AnimationHooksTest, ReloadTimeWithoutADurationKeepsTheSpeed) {
  // Dividing the clip's length by zero gives no speed, and a negative duration would play it
  // backwards, so both are refused with an error.
  for (float seconds : {0.f, -1.f}) {
    SCOPED_TRACE(seconds);
    // Leaves the Reload state of the previous round, so that the trigger enters it again and the
    // hook runs for the new value.
    animator->Play("Idle", 0, 0.f);
    animator->GetBehaviours<ReloadTime>()[0]->ReloadSeconds = seconds;
    logs().Clear();
    animator->SetTrigger("Reload");
    Step(0.25f);
    ASSERT_EQ(State(), "Reload");
    EXPECT_FLOAT_EQ(animator->speed(), 1.f);
    EXPECT_TRUE(HasLog(LogType::Error, "can't last"));
  }
}

TEST_F(AnimationHooksTest, ChangeParameterCountsDownOnlyWhenTheStatePlayedToItsEnd) {
  // The same length as the clip, so it plays at normal speed and the 10 frames below, 2.5 s, see
  // it through to its end.
  animator->GetBehaviours<ReloadTime>()[0]->ReloadSeconds = 2.f;
  // NeedInsert starts at 3 in the controller, and each completed reload takes one off.
  for (int expected : {2, 1}) {
    animator->SetTrigger("Reload");
    StepFrames(10, 0.25f);
    ASSERT_EQ(State(), "Idle");
    EXPECT_EQ(animator->GetInteger("NeedInsert"), expected);
  }
  animator->SetTrigger("Reload");
  // 1 s is half of the clip, so leaving the state now must not count as a finished reload.
  StepFrames(4, 0.25f);
  ASSERT_EQ(State(), "Reload");
  animator->Play("Idle", 0, 0.f);  // cut short
  EXPECT_EQ(animator->GetInteger("NeedInsert"), 1);
}

TEST_F(AnimationHooksTest, BoolValueChangerSetsTheBoolAndLogsWithoutAnAnimator) {
  auto* changer = animator->gameObject()->AddComponent<AnimatorBoolValueChanger>();
  changer->Animator = animator;
  // No parameter is named here: the changer's own default is "Open", as the warning further down
  // confirms.
  changer->SetState(true);
  EXPECT_TRUE(animator->GetBool("Open"));
  changer->SetState(false);
  EXPECT_FALSE(animator->GetBool("Open"));

  auto* loose = engine::GameObject::Create("Door")->AddComponent<AnimatorBoolValueChanger>();
  // With no animator assigned, the call logs a warning and changes nothing.
  loose->SetState(true);
  EXPECT_TRUE(HasLog(LogType::Warning, "no animator to set \"Open\""));
}

// --- TemplateLoader ---------------------------------------------------------------------------

class TemplateLoaderTest : public PresentationTest {
 protected:
  // The registry is cleared first because it holds pointers to the templates that are destroyed
  // next.
  ~TemplateLoaderTest() override {
    engine::Resources::Clear();
    for (engine::GameObject* tmpl : templates) engine::DestroyImmediate(tmpl);
  }
  // Creates a template and registers it under the path a loader looks up. It is also listed for
  // the destructor to destroy.
  engine::GameObject* Template(const char* name, const char* path) {
    engine::GameObject* tmpl = engine::GameObject::CreateTemplate(name);
    templates.push_back(tmpl);
    engine::Resources::RegisterObject(path, tmpl);
    return tmpl;
  }
  // The path and the pose are set while inactive, because activation places the template straight
  // away: the clone already exists when this returns.
  static engine::GameObject* Loader(const char* path, engine::Transform* parent) {
    engine::GameObject* go = Dormant("Loader", parent);
    go->transform()->SetPosition({1.f, 2.f, 3.f});
    go->transform()->SetEulerAngles({0.f, 90.f, 0.f});
    go->AddComponent<TemplateLoader>()->TemplatePath = path;
    go->SetActive(true);
    return go;
  }
  std::vector<engine::GameObject*> templates;
};

TEST_F(TemplateLoaderTest, PlacesTheTemplateAtItsPoseAtTheRootAndRemovesItself) {
  Template("Barrel", "Props/Barrel");
  engine::GameObject* holder = engine::GameObject::Create("Holder");
  // The Ref turns false once its object is destroyed, so it can be tested after the step where a
  // raw pointer would dangle.
  engine::Ref<engine::GameObject> loader = Loader("Props/Barrel", holder->transform());

  engine::GameObject* clone = engine::GameObject::Find("Barrel(Clone)");
  ASSERT_NE(clone, nullptr);
  // The loader sits under Holder, but its clone goes to the root and takes over the world pose.
  EXPECT_EQ(clone->transform()->parent(), nullptr);
  ExpectNear(clone->transform()->position(), {1.f, 2.f, 3.f});
  // A turn of 90 degrees about y carries forward from +z to +x.
  ExpectNear(clone->transform()->forward(), {1.f, 0.f, 0.f});
  // The clone appears at once, but the loader goes only during the next frame.
  EXPECT_TRUE(loader);
  Step();
  EXPECT_FALSE(loader);
  EXPECT_NE(engine::GameObject::Find("Barrel(Clone)"), nullptr);
}

TEST_F(TemplateLoaderTest, AMissingTemplateIsReportedAndTheLoaderStillGoes) {
  engine::Ref<engine::GameObject> loader = Loader("Props/Nothing", nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "no object template at \"Props/Nothing\""));
  // The failed lookup does not keep the loader alive: it removes itself just as it does after
  // placing something.
  Step();
  EXPECT_FALSE(loader);
}

TEST_F(TemplateLoaderTest, ATemplateThatPlacesItselfIsPlacedOnce) {
  engine::GameObject* tmpl = Template("Loop", "Props/Loop");
  // Each clone carries a loader for its own template, so without a check one placement would lead
  // to another without end.
  tmpl->AddComponent<TemplateLoader>()->TemplatePath = "Props/Loop";
  Loader("Props/Loop", nullptr);
  EXPECT_TRUE(HasLog(LogType::Error, "places itself"));
  int clones = 0;
  engine::detail::ForEachLiveObject([&](engine::GameObject& go) {
    // Matched by prefix, so a clone of a clone, with the suffix added twice, would be counted as
    // well.
    clones += go.name().starts_with("Loop(Clone)") ? 1 : 0;
    return true;
  });
  EXPECT_EQ(clones, 1);
}

}  // namespace
