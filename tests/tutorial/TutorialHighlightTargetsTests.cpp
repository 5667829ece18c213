/*
 * Builds small scenes and checks what the tutorial's markers, selectors and state components do in
 * them. Markers put themselves on static lists when enabled, selectors look them up by name, and
 * for mesh markers the bounds on screen are turned into a rectangle that the interface can point
 * at. The remaining tests follow components that show, hide or lock objects according to the
 * runner and the saved step keys. Some of these act at the moment of enabling and others at a
 * later check, which decides whether a test toggles an object or steps frames.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderMesh.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/TutorialHighlightTargets.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using tutorial::CanvasObject;
using tutorial::MeshObject;
using tutorialtest::TutorialTest;

using Box = std::array<Vector2, 4>;

// The constructor makes no camera, so a test that asks for bounds calls MakeCamera first. The two
// static helpers build what is measured: a cube with real vertices and a marker on it.
class HighlightTest : public TutorialTest {
 protected:
  // The main camera at (0, 0, -10), looking along +z.
  void MakeCamera() {
    auto* object = engine::GameObject::Create("Main Camera");
    object->SetTag("MainCamera");
    // The camera stands 10 units in front of the origin, so a cube there spans depths from 9.5 to
    // 10.5, and anything with z below -10 is behind the camera.
    object->transform()->SetPosition({0.f, 0.f, -10.f});
    object->AddComponent<engine::Camera>();
  }
  // A unit cube drawn at `position`.
  static engine::GameObject* Cube(const std::string& name, Vector3 position, engine::Transform* parent = nullptr) {
    auto* object = parent != nullptr ? engine::GameObject::Create(name, parent) : engine::GameObject::Create(name);
    object->transform()->SetPosition(position);
    auto mesh = std::make_shared<engine::RenderMesh>("cube");
    std::vector<Vector3> corners;
    // The three low bits of c pick the sign of x, y and z. For example c = 5 is binary 101 and
    // gives (0.5, -0.5, 0.5). The mesh gets no triangles, as the tests depend on its extent and
    // not on drawn pixels.
    for (int c = 0; c < 8; ++c)
      corners.emplace_back((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f);
    mesh->SetVertices(corners);
    object->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
    object->AddComponent<engine::MeshRenderer>();
    return object;
  }
  static MeshObject* Mark(engine::GameObject* object, const std::string& nameId) {
    auto* marker = object->AddComponent<MeshObject>();
    // The name is set after the marker was added to its object, so a lookup has to read it when
    // asked and cannot rely on the value at enabling.
    marker->nameId = nameId;
    return marker;
  }
};

TEST_F(HighlightTest, MarkersAreFoundInTheOrderTheyWereEnabled) {
  auto* first = engine::GameObject::Create("first")->AddComponent<CanvasObject>();
  first->nameId = "PlayButton";
  auto* second = engine::GameObject::Create("second")->AddComponent<CanvasObject>();
  second->nameId = "PlayButton";
  auto* selector = engine::GameObject::Create("selector")->AddComponent<tutorial::CanvasObjectSelector>();
  selector->objectNameId = "PlayButton";
  EXPECT_EQ(selector->GetObject(), first->GetComponent<engine::RectTransform>());

  // Disabling takes the marker out of the lookup and enabling puts it at the end, so the list goes
  // from first, second to second, first. With two equal names the earlier entry wins.
  first->SetEnabled(false);
  EXPECT_EQ(selector->GetObject(), second->GetComponent<engine::RectTransform>());
  first->SetEnabled(true);
  EXPECT_EQ(CanvasObject::all(), (std::vector<CanvasObject*>{second, first})) << "enabled again: behind the other";
  EXPECT_EQ(selector->GetObject(), second->GetComponent<engine::RectTransform>());
  EXPECT_TRUE(selector->MissingTarget().empty());

  selector->objectNameId = "ShopButton";
  EXPECT_EQ(selector->GetObject(), nullptr);
  EXPECT_EQ(selector->MissingTarget(), "ShopButton");
  // Immediate destruction leaves no frame in between, so the marker has to leave the static list
  // during the call. An entry left behind would be a dangling pointer for the next lookup.
  engine::DestroyImmediate(second->gameObject());
  EXPECT_EQ(CanvasObject::all(), (std::vector<CanvasObject*>{first}));
}

TEST_F(HighlightTest, TutorialObjectsShowByDefaultUnlessHidden) {
  auto* shown = engine::GameObject::Create("arrow");
  auto* hidden = engine::GameObject::Create("hint");
  auto* marker = engine::GameObject::Create("markers");
  // The holder is inactive while the fields are filled in, because the default state is applied
  // when the markers wake. Without this they would wake with no target and with hideByDefault
  // still unset.
  marker->SetActive(false);
  auto* a = marker->AddComponent<tutorial::TutorialObject>();
  a->targetObject = shown;
  auto* b = marker->AddComponent<tutorial::TutorialObject>();
  b->targetObject = hidden;
  b->hideByDefault = true;
  marker->SetActive(true);
  EXPECT_TRUE(shown->activeSelf());
  EXPECT_FALSE(hidden->activeSelf());
  b->Show();
  EXPECT_TRUE(hidden->activeSelf());
  a->Hide();
  EXPECT_FALSE(shown->activeSelf());
  // Show and Hide switch the target object and not the marker, so both markers are still listed
  // after the calls above.
  EXPECT_EQ(tutorial::TutorialObject::all().size(), 2u);
}

// The expected box is compared point by point, so its order matters. Point 0 is the upper left,
// point 1 is at the bottom and point 2 is at the right.
struct BoxCase {
  std::string name;
  Vector3 position;
  Box expected;
};

class MeshBoxTest : public HighlightTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MeshBoxTest, TheScreenBoxIsClampedJustInsideTheFrame) {
  MakeCamera();
  MeshObject* marker = Mark(Cube("crate", GetParam().position), "Crate");
  const Box box = marker->GetBounds();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(box[i].x, GetParam().expected[i].x, 0.5f) << "point " << i;
    EXPECT_NEAR(box[i].y, GetParam().expected[i].y, 0.5f) << "point " << i;
  }
}

// Dividing by 2.1 instead of 2 leaves a margin: half of 1920 is 960, so the limit is about 46
// units inside the side edge. For the height it is 514.29 against 540, about 26 units inside.
constexpr float kHalfWidth = 1920.f / 2.1f;  // 914.29
constexpr float kHalfHeight = 1080.f / 2.1f;

// The first cube is 10 units behind the camera and gets four zero points. The others are 10 units
// ahead but 40 to the side and 40 up or down, so every corner is past both limits and the box
// shrinks to a single point.
INSTANTIATE_TEST_SUITE_P(
    Places, MeshBoxTest,
    ::testing::Values(BoxCase{"BehindTheCamera", {0.f, 0.f, -20.f}, Box{}},
                      BoxCase{"FarUpRight",
                              {40.f, 40.f, 0.f},
                              Box{Vector2(kHalfWidth, kHalfHeight), Vector2(kHalfWidth, kHalfHeight),
                                  Vector2(kHalfWidth, kHalfHeight), Vector2(kHalfWidth, kHalfHeight)}},
                      BoxCase{"FarDownLeft",
                              {-40.f, -40.f, 0.f},
                              Box{Vector2(-kHalfWidth, -kHalfHeight), Vector2(-kHalfWidth, -kHalfHeight),
                                  Vector2(-kHalfWidth, -kHalfHeight), Vector2(-kHalfWidth, -kHalfHeight)}}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST_F(HighlightTest, AnObjectInViewGetsABoxAroundItsImageAndTheProjectionFitsIt) {
  MakeCamera();
  MeshObject* marker = Mark(Cube("crate", {0.f, 0.f, 0.f}), "Crate");
  const Box box = marker->GetBounds();
  EXPECT_LT(box[0].x, 0.f);
  EXPECT_GT(box[2].x, 0.f);
  EXPECT_GT(box[0].y, 0.f);
  EXPECT_LT(box[1].y, 0.f);
  // The cube sits on the camera's axis, so the left and right edges must mirror each other. This
  // is also why the anchored position is expected at zero below.
  EXPECT_NEAR(box[0].x, -box[2].x, 0.01f) << "centred";

  auto* canvas = engine::GameObject::Create("projection");
  auto* rect = canvas->AddComponent<engine::RectTransform>();
  auto* selector = engine::GameObject::Create("selector")->AddComponent<tutorial::MeshObjectSelector>();
  selector->objectNameId = "Crate";
  selector->projectionRect = rect;
  EXPECT_EQ(selector->GetObject(), rect);
  // The projection is one and a half times the box in each direction, so a box from -50 to 50
  // would give a width of 150.
  EXPECT_NEAR(rect->sizeDelta().x, (box[2].x - box[0].x) * 1.5f, 0.01f);
  EXPECT_NEAR(rect->sizeDelta().y, (box[0].y - box[1].y) * 1.5f, 0.01f);
  EXPECT_NEAR(rect->anchoredPosition().x, 0.f, 0.01f);
}

TEST_F(HighlightTest, AnObjectPartlyOffScreenIsClampedOnThatSideOnly) {
  MakeCamera();
  // The cube spans x from 8.5 to 9.5. Its right edge passes the limit and is held there, while the
  // left edge stays more than 50 units inside and keeps its own value.
  const Box box = Mark(Cube("crate", {9.f, 0.f, 0.f}), "Crate")->GetBounds();
  EXPECT_FLOAT_EQ(box[2].x, kHalfWidth);
  EXPECT_GT(box[0].x, 0.f);
  EXPECT_LT(box[0].x, kHalfWidth - 50.f);
  EXPECT_LT(box[0].y, kHalfHeight);
}

TEST_F(HighlightTest, AnyCountedRendererBehindTheCameraHidesTheWholeBox) {
  MakeCamera();
  auto* root = Cube("truck", {0.f, 0.f, 0.f});
  // The parent is in plain view and its child is 10 units behind the camera. A point behind the
  // camera has no meaningful place on the screen, so one such renderer empties the box for the
  // whole group.
  Cube("trailer", {0.f, 0.f, -20.f}, root->transform());
  MeshObject* marker = Mark(root, "Truck");
  EXPECT_EQ(marker->GetBounds(), Box{});

  auto* canvas = engine::GameObject::Create("projection");
  auto* rect = canvas->AddComponent<engine::RectTransform>();
  auto* selector = engine::GameObject::Create("selector")->AddComponent<tutorial::MeshObjectSelector>();
  selector->objectNameId = "Truck";
  selector->projectionRect = rect;
  // The call is made for its effect on the rectangle: the empty box is carried over as zero size
  // at the centre.
  selector->GetObject();
  EXPECT_EQ(rect->sizeDelta(), Vector2(0.f));
  EXPECT_EQ(rect->anchoredPosition(), Vector2(0.f));
}

TEST_F(HighlightTest, ADisabledRendererCountsOnlyWhenAskedAndAnInactiveOneNever) {
  MakeCamera();
  auto* root = Cube("truck", {0.f, 0.f, 0.f});
  auto* behind = Cube("trailer", {0.f, 0.f, -20.f}, root->transform());
  behind->GetComponent<engine::MeshRenderer>()->SetEnabled(false);
  MeshObject* marker = Mark(root, "Truck");
  EXPECT_NE(marker->GetBounds(), Box{}) << "the disabled renderer behind the camera is left out";
  marker->includeDisabled = true;
  EXPECT_EQ(marker->GetBounds(), Box{});
  // includeDisabled is still on here, so the box comes back solely because the object itself is
  // inactive. The flag covers switched-off renderers, not inactive objects.
  behind->SetActive(false);
  EXPECT_NE(marker->GetBounds(), Box{});
}

TEST_F(HighlightTest, DisablersSwitchTheirObjectOffWhileATutorialRunsOrAKeyIsMissing) {
  auto* byRunner = engine::GameObject::Create("shopSign");
  // Both objects start inactive so that the check, which runs on enabling, does not happen before
  // checkStepId is set.
  byRunner->SetActive(false);
  byRunner->AddComponent<tutorial::TutorialObjectDisabler>();
  auto* byStep = engine::GameObject::Create("mapButton");
  byStep->SetActive(false);
  byStep->AddComponent<tutorial::TutorialObjectDisablerByStep>()->checkStepId = "Step13Completed";

  byRunner->SetActive(true);
  byStep->SetActive(true);
  EXPECT_TRUE(byRunner->activeSelf()) << "no runner";
  EXPECT_FALSE(byStep->activeSelf());

  MakeRunner();
  MainKeys().Add("Step13Completed");
  // The new runner is noticed at the next enabling, so the sign, still on from before, has to go
  // off and on again. The other object was already switched off by its own check and needs just
  // the activation.
  byRunner->SetActive(false);
  byRunner->SetActive(true);
  byStep->SetActive(true);
  EXPECT_FALSE(byRunner->activeSelf());
  EXPECT_TRUE(byStep->activeSelf());
}

TEST_F(HighlightTest, SwitchStateShowsTheTutorialObjectsWithoutARunner) {
  auto* tutorialSign = engine::GameObject::Create("tutorialSign");
  auto* basicSign = engine::GameObject::Create("basicSign");
  auto* object = engine::GameObject::Create("switch");
  auto* state = object->AddComponent<tutorial::TutorialObjectSwitchState>();
  state->tutorialObjects.emplace_back(tutorialSign);
  state->basicObjects.emplace_back(basicSign);
  // This component decides at a later check and not on enabling, so the test lets a second of
  // frames pass first.
  StepFrames(60);
  EXPECT_TRUE(tutorialSign->activeSelf());
  EXPECT_FALSE(basicSign->activeSelf());
}

TEST_F(HighlightTest, AButtonUnderTheTutorialIsUnusableUntilTheFirstCheck) {
  auto* object = engine::GameObject::Create("play");
  object->SetActive(false);
  auto* button = object->AddComponent<engine::Button>();
  object->AddComponent<tutorial::TutorialButtonState>();
  object->SetActive(true);
  // No frame has run yet, so the lock must come from the activation itself. Otherwise the button
  // could be pressed before the first check.
  EXPECT_FALSE(button->interactable());
  // Thirty frames make half a second, and the extra one makes sure the check has fallen due.
  StepFrames(31);  // at most half a second of real time
  EXPECT_TRUE(button->interactable()) << "without a runner the state holds";
}

TEST_F(HighlightTest, ChildrenStateHidesTheDescendantsUntilTheStateHolds) {
  MakeRunner();
  auto* main = MakeBranch("Main", tutorial::TutorialType::Main, true);
  AddStep(main, 1);
  auto* object = engine::GameObject::Create("panel");
  auto* child = engine::GameObject::Create("child", object->transform());
  auto* grandchild = engine::GameObject::Create("grandchild", child->transform());
  auto* state = object->AddComponent<tutorial::TutorialTransformChildrenState>();
  state->checkStates = {{"Step1", tutorial::CheckType::StepEquals}};
  Step();
  EXPECT_FALSE(child->activeSelf());
  EXPECT_FALSE(grandchild->activeSelf());
  // The panel stays active because it carries the component. If it hid itself along with its
  // descendants, nothing would be left to show them again.
  EXPECT_TRUE(object->activeSelf());
  StartTutorial();
  // The start-up frames make step 1 current, and another half second and a frame leave room for a
  // check that sees it.
  StepFrames(31);
  EXPECT_TRUE(child->activeSelf()) << "step 1 is current";
  EXPECT_TRUE(grandchild->activeSelf());
}

}  // namespace

namespace {

TEST_F(HighlightTest, AStepHighlightsTheMarkedElementItsSelectorNames) {
  auto* button = engine::GameObject::Create("play");
  auto* rect = button->AddComponent<engine::RectTransform>();
  button->AddComponent<CanvasObject>()->nameId = "PlayButton";
  MakeRunner();
  auto* main = MakeBranch("Main", tutorial::TutorialType::Main, true);
  auto* step = AddStep(main, 1);
  auto* selector = step->gameObject()->AddComponent<tutorial::CanvasObjectSelector>();
  selector->objectNameId = "PlayButton";
  step->selector = selector;
  StartTutorial();
  StepFrames(40);
  // Over forty frames have run, so a count of one shows that the step asks for the window once and
  // not on each frame. The assertion stops the test before shown[0] is read from an empty list.
  ASSERT_EQ(window->shown.size(), 1u);
  EXPECT_EQ(window->shown[0].target, rect);
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "PlayButton"));
}

}  // namespace
