// The menu widgets: the width-drawn bar, the carousel's focus, the chapters list with its cards
// and the completed maps counter.

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/MapsConfig.h"
#include "foundations/FadeEffect.h"
#include "foundations/Localization.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/Carousel.h"
#include "ui/MenuWidgets.h"
#include "ui/MissionView.h"
#include "ui/UIAnimation.h"
#include "ui/UIAnimationContainer.h"

namespace {

using engine::GameObject;
using engine::Vector2;

using MenuWidgetsTest = uikit::KitTest;

// ---- the bar

struct BarCase {
  // The suite's generator turns this into the suffix of the test name, so it has to be unique
  // among the cases and made of letters, digits or underscores only.
  std::string name;
  float maxValue;
  float progress;
  // Expected fill width, computed from the 140 that the test gives the fill at the start: 50 of
  // 100 gives 70.
  float width;
  // Expected label, a whole number even where the progress has a fraction.
  std::string label;
};

// Joins the kit fixture, which brings the engine set-up, with the parameter interface that makes
// GetParam() available to the body.
class ProgressBarTest : public MenuWidgetsTest, public ::testing::WithParamInterface<BarCase> {};

// Builds a bar with a fill and a label, sets the maximum and then the progress, and reads both
// back without stepping a frame, so SetProgress has to draw at once.
TEST_P(ProgressBarTest, WidthAndLabelFollowTheProgress) {
  GameObject* go = GameObject::Create("Bar");
  auto* bar = go->AddComponent<SolidColorProgressBar>();
  bar->ProgressBarImage = engine::RectTransform::Ensure(*GameObject::Create("Fill", go->transform()));
  bar->ProgressBarImage->SetSizeDelta({140.f, 12.f});
  bar->Text = GameObject::Create("Label", go->transform())->AddComponent<engine::Text>();
  // The maximum goes in before the progress, because the draw inside SetProgress divides by it and
  // nothing redraws afterwards.
  bar->MaxValue = GetParam().maxValue;
  bar->SetProgress(GetParam().progress);
  EXPECT_FLOAT_EQ(bar->ProgressBarImage->sizeDelta().x, GetParam().width);
  EXPECT_FLOAT_EQ(bar->ProgressBarImage->sizeDelta().y, 12.f) << "the height stays";
  EXPECT_EQ(bar->Text->text, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Values, ProgressBarTest,
                         ::testing::Values(BarCase{"BelowOneDrawsNothing", 100.f, 0.5f, 0.f, "0"},
                                           BarCase{"HalfDrawsHalfTheWidth", 100.f, 50.f, 70.f, "50"},
                                           BarCase{"OneDrawsTheMinimum", 100.f, 1.f, 2.f, "1"},
                                           BarCase{"AboveTheMaximumIsHeldAtTheFullWidth", 100.f, 250.f, 140.f, "250"},
                                           BarCase{"HalfRoundsToEvenDown", 100.f, 2.5f, 3.5f, "2"},
                                           BarCase{"HalfRoundsToEvenUp", 100.f, 3.5f, 4.9f, "4"},
                                           BarCase{"NoMaximumShowsTheMinimum", 0.f, 50.f, 2.f, "50"},
                                           BarCase{"ANegativeMaximumShowsTheMinimum", -10.f, 50.f, 2.f, "50"}),
                         [](const ::testing::TestParamInfo<BarCase>& info) { return info.param.name; });

// The bar compares the new value with the one it holds and skips the draw when they are equal. The
// label's empty text is the evidence that the first call did nothing.
TEST_F(MenuWidgetsTest, TheBarRedrawsOnlyWhenTheProgressChanges) {
  GameObject* go = GameObject::Create("Bar");
  auto* bar = go->AddComponent<SolidColorProgressBar>();
  bar->Text = GameObject::Create("Label", go->transform())->AddComponent<engine::Text>();
  bar->SetProgress(100.f);  // the value it starts with
  EXPECT_EQ(bar->Text->text, "") << "an equal value draws nothing";
  // No fill is assigned in this test, so the label has to be drawn even when ProgressBarImage is
  // missing.
  bar->SetProgress(40.f);
  EXPECT_EQ(bar->Text->text, "40");
}

// ---- the carousel

class CarouselTest : public MenuWidgetsTest {
 protected:
  // Elements 400 apart in a content panel on a screen canvas, with the centre mark at `centreX`
  // (the content's own coordinates at the start).
  ScrollRectSnap* Make(int count, float centreX) {
    // The carousel's fields are filled after the component is added, which works because the tests
    // step the first frame only after this helper has returned.
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::RectTransform::Ensure(*canvas);
    auto* snap = canvas->AddComponent<ScrollRectSnap>();
    snap->contentPanel = engine::RectTransform::Ensure(*GameObject::Create("Content", canvas->transform()));
    snap->center = engine::RectTransform::Ensure(*GameObject::Create("Centre", canvas->transform()));
    // The mark decides which element counts as nearest. With 600 it lies halfway between the
    // elements at 400 and 800.
    snap->center->SetAnchoredPosition({centreX, 0.f});
    // The two scales differ so that the tests can tell the focused element, which ends at 1, from
    // the others, which end at 0.5.
    snap->selectedScale = 1.f;
    snap->unselectedScale = 0.5f;
    // The elements get no position here. The carousel lays them out itself on its first frame, at
    // 0, 400, 800 and so on.
    for (int i = 0; i < count; ++i) {
      GameObject* element = GameObject::Create("Element" + std::to_string(i), snap->contentPanel->transform());
      // The carousel drives this effect along with the scale: it settles at 1 on the focused
      // element and at 0 on another.
      element->AddComponent<FadeEffect>();
      snap->scrollingElements.emplace_back(engine::RectTransform::Ensure(*element));
    }
    // Both handlers append to the fixture's vectors, so a test can check not only which element
    // has the focus but also how often and in what order it was reported.
    snap->onItemIdFocused.Add([this](int id) { focused.push_back(id); });
    snap->onItemObjectFocused.Add([this](GameObject* object) { objects.push_back(object); });
    return snap;
  }

  // Ids in the order they were reported; a focus that is merely held must not add an entry.
  std::vector<int> focused;
  std::vector<GameObject*> objects;
};

// Elements 1 and 2 are both 200 from the mark at 600, so the test pins down how a tie is settled:
// the later index wins.
TEST_F(CarouselTest, TheLastOfTwoEquallyNearElementsTakesTheFocusAndTheContentGlidesToIt) {
  ScrollRectSnap* snap = Make(3, 600.f);  // exactly between elements 1 and 2
  Step(uikit::kFrame);
  ASSERT_EQ(focused, std::vector<int>{2});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0], snap->scrollingElements[2]->gameObject());
  EXPECT_FLOAT_EQ(snap->scrollingElements[1]->anchoredPosition().x, 400.f) << "laid out 400 apart";

  // The glide approaches its target over many frames, so the test gives it 100 and compares with a
  // tolerance. The target is -800, that is minus 2 × 400. There element 2 stands at 0 and is still
  // the nearest to the mark at 600, so the focus doesn't move on.
  for (int i = 0; i < 100; ++i) Step(uikit::kFrame);
  EXPECT_NEAR(snap->contentPanel->anchoredPosition().x, -800.f, 1.f) << "element 2 stands on the content's origin";
  EXPECT_EQ(focused, std::vector<int>{2}) << "a held focus is reported once";
  EXPECT_NEAR(snap->scrollingElements[2]->transform()->localScale().x, 1.f, 1e-3f);
  EXPECT_NEAR(snap->scrollingElements[0]->transform()->localScale().x, 0.5f, 1e-3f);
  EXPECT_NEAR(snap->scrollingElements[2]->GetComponent<FadeEffect>()->GetValue(), 1.f, 1e-3f);
  EXPECT_NEAR(snap->scrollingElements[1]->GetComponent<FadeEffect>()->GetValue(), 0.f, 1e-3f);
}

TEST_F(CarouselTest, GoToElementClampsHoldsTheFocusAndADragFollowsTheNearestAgain) {
  ScrollRectSnap* snap = Make(5, 0.f);
  Step(uikit::kFrame);
  ASSERT_EQ(focused, std::vector<int>{0});
  // Index 99 is past the end of five elements and is clamped to 4, which puts the content at -(4 ×
  // 400) = -1600.
  snap->GoToElement(99);
  for (int i = 0; i < 100; ++i) Step(uikit::kFrame);
  // The content passes elements 1 to 3 on its way, yet none of them is reported, because a
  // requested element holds the focus during the glide.
  EXPECT_EQ(focused, (std::vector<int>{0, 4}));
  EXPECT_NEAR(snap->contentPanel->anchoredPosition().x, -1600.f, 1.f);
  EXPECT_EQ(snap->focusedElement(), 4) << "element 4 is on the mark; the focus stays with it";

  // Element 1 is not in the list: the focus stays, and following the nearest is still off.
  GameObject* stranger = GameObject::Create("Stranger");
  snap->GoToElement(engine::RectTransform::Ensure(*stranger));
  snap->contentPanel->SetAnchoredPosition({-400.f, 0.f});  // element 1 under the mark
  Step(uikit::kFrame);
  // Element 1 is nearest to the mark now, so a focus of 4 shows that the nearest is still not
  // being followed.
  EXPECT_EQ(snap->focusedElement(), 4);

  snap->OnBeginDrag({});  // the drag holds the content where the finger has it
  // The position is set again because the content could glide back towards element 4 during the
  // frame before.
  snap->contentPanel->SetAnchoredPosition({-400.f, 0.f});
  Step(uikit::kFrame);
  // Beginning the drag is what turns following the nearest back on: the same content position left
  // the focus at 4 a moment ago.
  EXPECT_EQ(snap->focusedElement(), 1);
  EXPECT_FLOAT_EQ(snap->contentPanel->anchoredPosition().x, -400.f) << "no glide while dragging";
  snap->OnEndDrag({});
  EXPECT_FALSE(snap->dragging());
}

// Covers a change of the element list between frames, then the removal and clearing calls on lists
// that are short, missing or empty.
TEST_F(CarouselTest, ElementsAddedWhileRunningAreLaidOutNextFrameAndTheContentJumpsToTheStart) {
  ScrollRectSnap* snap = Make(2, 0.f);
  // Has to be set before the first frame, which is when the content is placed: element 1 stands at
  // 400, so the content goes to -400.
  snap->startElementId = 1;
  Step(uikit::kFrame);
  EXPECT_FLOAT_EQ(snap->contentPanel->anchoredPosition().x, -400.f);
  // This element has no FadeEffect, unlike those from Make, so the carousel must also cope with
  // elements that can't fade.
  GameObject* added = GameObject::Create("Added", snap->contentPanel->transform());
  snap->scrollingElements.emplace_back(engine::RectTransform::Ensure(*added));
  // An odd position that no element stands at, so that the return to -400 can't be mistaken for
  // content that never moved.
  snap->contentPanel->SetAnchoredPosition({-123.f, 0.f});
  Step(uikit::kFrame);
  // The third element is placed at 2 × 400 = 800 on the frame after it was added.
  EXPECT_FLOAT_EQ(added->GetComponent<engine::RectTransform>()->anchoredPosition().x, 800.f);
  EXPECT_NEAR(snap->contentPanel->anchoredPosition().x, -400.f, 1e-3f) << "back on the start element";

  snap->RemoveElementFromScroll(added->GetComponent<engine::RectTransform>(), true);
  snap->RemoveElementFromScroll(added->GetComponent<engine::RectTransform>(), true);  // no longer there: nothing
  EXPECT_EQ(snap->scrollingElements.size(), 2u);
  snap->AddElementListToScroll(nullptr, true);
  EXPECT_EQ(snap->scrollingElements.size(), 2u) << "a missing list changes nothing";
  // After this, CanScroll is false and GetElement answers null for an index that is no longer in
  // the list.
  snap->ClearScroll(false);
  EXPECT_FALSE(snap->CanScroll());
  EXPECT_EQ(snap->GetElement(0), nullptr);
  Step(uikit::kFrame);  // an empty carousel does nothing
}

TEST_F(CarouselTest, AnEndlessCarouselWrapsAnElementThatLeavesTheScreen) {
  ScrollRectSnap* snap = Make(3, 0.f);
  snap->endlessScrolling = true;
  Step(uikit::kFrame);
  // The drag keeps the carousel from gliding the content back, so it stays at -2000 for the frame
  // under test.
  snap->OnBeginDrag({});
  snap->contentPanel->SetAnchoredPosition({-2000.f, 0.f});  // element 0 is 2000 left of the mark
  Step(uikit::kFrame);
  // An element that wraps moves by the whole length of the row, here from 0 to 1200. Element 2 is
  // 1200 left of the mark and stays at 800, so being left of the mark is not enough to wrap.
  EXPECT_FLOAT_EQ(snap->scrollingElements[0]->anchoredPosition().x, 1200.f) << "moved on by 3 × 400";
  EXPECT_FLOAT_EQ(snap->scrollingElements[2]->anchoredPosition().x, 800.f);
}

// ---- chapters and maps

class ChaptersTest : public MenuWidgetsTest {
 protected:
  // Prepares the texts and puts the player data and the map catalogue on an object that survives
  // scene changes. The views are never handed either of them, so they have to find both on their
  // own.
  ChaptersTest() {
    Localization::Instanse()->Rewrite("MapWindow.Swamp|The swamp\nMapWindow.City|The city\n");
    GameObject* keep = GameObject::Create("Kept");
    engine::DontDestroyOnLoad(keep);
    player = keep->AddComponent<EmptyPlayerDataConroller>();
    maps = keep->AddComponent<MapsConfig>();
  }

  // Builds a mission with one game mode and one arrangement, whose scenarios are named "1" up to
  // the given count. A count of 0 leaves the scenario list empty, so such a mission has no
  // variants.
  static MapsConfig::Mission Mission(const std::string& scene, int scenarios) {
    MapsConfig::Mission mission;
    mission.Name = scene;
    mission.Scene = scene;
    MapsConfig::GameModeLevelInfo mode{"Clearing", {{"A", {}}}};
    for (int i = 0; i < scenarios; ++i) mode.Arrangements[0].Scenarios.push_back(std::to_string(i + 1));
    mission.GameModes.push_back(mode);
    return mission;
  }

  // A chapter view whose background holds a grid of 100-high cells, sized for one row.
  ChapterView* MakeChapterView(GameObject* parent) {
    GameObject* root = GameObject::Create("Chapter", parent != nullptr ? parent->transform() : nullptr);
    engine::RectTransform::Ensure(*root)->SetSizeDelta({900.f, 260.f});
    auto* view = root->AddComponent<ChapterView>();
    view->Header = GameObject::Create("Header", root->transform())->AddComponent<engine::Text>();
    GameObject* background = GameObject::Create("Background", root->transform());
    view->Background = engine::RectTransform::Ensure(*background);
    view->Background->SetSizeDelta({900.f, 160.f});
    GameObject* grid = GameObject::Create("Grid", background->transform());
    engine::RectTransform::Ensure(*grid)->SetSizeDelta({900.f, 100.f});
    // Cells 180 wide in a grid 900 wide give five columns, which the row counts in the tests rely
    // on.
    grid->AddComponent<engine::GridLayoutGroup>()->SetCellSize({180.f, 100.f});
    GameObject* card = GameObject::Create("Card", grid->transform());
    // The template is hidden, and its clones start out with the same state; a card shows only if
    // the chapter view activates it.
    card->SetActive(false);
    view->MissionViewTemplate = card->AddComponent<MissionView>();
    return view;
  }

  // The search includes inactive cards and then counts those that are switched on themselves,
  // whatever the state of their parents. The hidden template is found too but adds nothing.
  static int ActiveCards(const ChapterView& view) {
    int active = 0;
    for (MissionView* card : view.gameObject()->GetComponentsInChildren<MissionView>(true)) {
      if (card->gameObject()->activeSelf()) ++active;
    }
    return active;
  }

  EmptyPlayerDataConroller* player = nullptr;
  MapsConfig* maps = nullptr;
};

TEST_F(ChaptersTest, AChapterMakesACardPerMissionAndPerVariantAndSizesItsGridByRows) {
  ChapterView* view = MakeChapterView(nullptr);
  view->Chapter = {"Swamp", {Mission("LVL_A", 2), Mission("LVL_B", 3)}};  // 2 + 5 cards
  view->Init();
  // The header is the localized text for the chapter's name, put in upper case.
  EXPECT_EQ(view->Header->text, "THE SWAMP");
  EXPECT_EQ(view->cards(), 7);
  EXPECT_EQ(ActiveCards(*view), 5) << "the plain cards keep the hidden template's state";
  EXPECT_FALSE(view->MissionViewTemplate->gameObject()->activeSelf());
  // 7 cards in 5 columns: 2 rows of 100.
  EXPECT_FLOAT_EQ(view->Background->sizeDelta().y, 160.f - 100.f + 200.f);
  // The chapter grows by the same amount as its background: the second row adds 100 to both.
  EXPECT_FLOAT_EQ(view->GetComponent<engine::RectTransform>()->sizeDelta().y, 260.f + 100.f);

  std::vector<std::string> variants;
  for (MissionView* card : view->gameObject()->GetComponentsInChildren<MissionView>(true)) {
    // A plain card has an empty Scenario and appears as "LVL_A:". The search follows the
    // hierarchy, so the list also proves that each plain card comes right before its own variants.
    if (card != view->MissionViewTemplate.get()) variants.push_back(card->Mission.Scene + ":" + card->Scenario);
  }
  EXPECT_EQ(variants,
            (std::vector<std::string>{"LVL_A:", "LVL_A:1", "LVL_A:2", "LVL_B:", "LVL_B:1", "LVL_B:2", "LVL_B:3"}));
  view->Init();
  // Seven cards and the template make eight.
  EXPECT_EQ(view->gameObject()->GetComponentsInChildren<MissionView>(true).size(), 8u) << "a second Init adds none";
}

TEST_F(ChaptersTest, TheListWaitsForTheCatalogueAndLeavesOutTheSystemChapter) {
  GameObject* content = GameObject::Create("Content");
  engine::RectTransform::Ensure(*content)->SetSizeDelta({900.f, 10.f});
  auto* list = content->AddComponent<ChaptersListView>();
  list->Content = content->GetComponent<engine::RectTransform>();
  // The template is a child of the content it will be cloned into, so the searches below find it
  // and have to count it or leave it out.
  list->ChapterViewTemplate = MakeChapterView(content);
  StepFrames(3);
  EXPECT_EQ(content->GetComponentsInChildren<ChapterView>(true).size(), 1u) << "no chapters yet: nothing built";
  EXPECT_FALSE(list->ChapterViewTemplate->gameObject()->activeSelf());

  // The catalogue is filled only after the list has already run for three frames, so the list must
  // keep checking for it. A chapter without missions still gets its view; only "system" is
  // dropped.
  maps->Chapters = {{"Swamp", {Mission("LVL_A", 0)}}, {"system", {Mission("LVL_TUT", 0)}}, {"City", {}}};
  StepFrames(2);
  std::vector<std::string> chapters;
  for (ChapterView* view : content->GetComponentsInChildren<ChapterView>(true)) {
    if (view != list->ChapterViewTemplate.get()) chapters.push_back(view->Chapter.Name);
  }
  EXPECT_EQ(chapters, (std::vector<std::string>{"Swamp", "City"}));
  // Swamp: 1 card, 1 row (260); City: no card, no row (160).
  EXPECT_FLOAT_EQ(list->Content->sizeDelta().y, 260.f + 160.f);
}

TEST_F(ChaptersTest, ThePassedMapsCounterCountsTheCompletedOfAllAndFollowsTheStore) {
  auto* view = GameObject::Create("Passed")->AddComponent<PassedMapsView>();
  view->countText = GameObject::Create("Count", view->transform())->AddComponent<engine::Text>();
  // A map counts as completed when its value is above zero, so LVL_B adds to the total but not to
  // the completed: 2 of 3.
  player->CompletedMaps.SetValue({{"LVL_A", 2}, {"LVL_B", 0}, {"LVL_C", 1}});
  Step();
  EXPECT_EQ(view->countText->text, "2/3");
  player->CompletedMaps.SetValue({});
  // There is no step before this check, so the counter has to follow the store's change at once.
  EXPECT_EQ(view->countText->text, "0/0");
}

TEST_F(MenuWidgetsTest, SceneSpritesServeByNameAndAnEmptyRegistryWhenTheSceneHasNone) {
  // The switch is static and outlives the test, which is why the last line turns it back on.
  engine::Debug::SetConsoleOutput(false);
  SceneSprites* empty = SceneSprites::Instanse();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->gameObject()->name(), "[EmptySceneSprites]");
  EXPECT_EQ(empty->TryGetSprite("LVL_A"), nullptr);
  engine::Destroy(empty->gameObject());
  Step();

  // Two sprites share a name to show that the first in the list wins. The shared pointers stay in
  // scope because the registry is given raw pointers.
  auto first = std::make_shared<engine::Sprite>("LVL_A", "shots", engine::Rect{});
  auto second = std::make_shared<engine::Sprite>("LVL_A", "other", engine::Rect{});
  auto* sprites = GameObject::Create("Sprites")->AddComponent<SceneSprites>();
  sprites->_sprites = {first.get(), second.get()};
  EXPECT_EQ(SceneSprites::Instanse(), sprites);
  EXPECT_EQ(SceneSprites::Instanse()->TryGetSprite("LVL_A"), first.get());
  engine::Debug::SetConsoleOutput(true);
}

// ---- the small widgets

TEST_F(MenuWidgetsTest, ARandomPictureFadesInFromBlackOverAFifthOfASecond) {
  // With a single path to choose from, the random pick has only one outcome.
  auto sprite = std::make_shared<engine::Sprite>("Loading1", "pictures", engine::Rect{});
  engine::Resources::Register("Pictures/Loading1", sprite);
  GameObject* go = GameObject::Create("Picture");
  // The object stays inactive while it is put together, so the loader has its paths before it
  // starts to work.
  go->SetActive(false);
  auto* image = go->AddComponent<engine::Image>();
  go->AddComponent<RandomSpriteLoader>()->SpritesPath = {"Pictures/Loading1"};
  go->SetActive(true);
  Step(uikit::kFrame);
  EXPECT_EQ(image->color(), engine::Color(0.f, 0.f, 0.f, 1.f)) << "black until the picture is there";
  // Inside the fade of 0.2 seconds, so the colour lies strictly between black and white; 0.6 is
  // well past its end.
  AdvanceTo(0.15f);
  EXPECT_EQ(image->sprite(), sprite.get());
  EXPECT_GT(image->color().r, 0.f);
  EXPECT_LT(image->color().r, 1.f);
  EXPECT_FLOAT_EQ(image->color().a, image->color().r) << "all four channels alike";
  AdvanceTo(0.6f);
  EXPECT_EQ(image->color(), engine::Color(1.f, 1.f, 1.f, 1.f));
  // The resource registry is shared by all tests, so the picture must not stay in it.
  engine::Resources::Clear();
}

TEST_F(MenuWidgetsTest, TheLootBoxRocksUntilItIsOpenedThenSlidesForwardAndReportsTheEndOfItsOpening) {
  GameObject* go = GameObject::Create("Gift");
  auto* gift = go->AddComponent<GiftObjectAnimationController>();
  // The gift works on three separate objects: the root rocks, the move object slides and the
  // button is hidden on opening.
  gift->giftRoot = GameObject::Create("Root", go->transform())->transform();
  gift->moveZ = GameObject::Create("Move", go->transform())->transform();
  gift->openBoxButton = GameObject::Create("Open", go->transform());
  // The box's opening: a move of 100 over a second.
  auto* opening = go->AddComponent<UIAnimationMoveX>();
  opening->rectTransform = engine::RectTransform::Ensure(*GameObject::Create("Lid", go->transform()));
  opening->from = 0.f;
  opening->to = 100.f;
  opening->animationTime = 1.f;
  auto* container = go->AddComponent<UIAnimationContainer>();
  container->animationList = {{opening, 0.f}};
  auto* box = go->AddComponent<ObjectAnimationController>();
  box->animationContainers = {{container, 0.f}};
  gift->boxAnimationController = box;
  Step(uikit::kFrame);
  // The speed is picked within a range, so the test checks the bounds and afterwards computes with
  // the value it reads.
  EXPECT_GE(gift->rockingSpeedX, 3.5f);
  EXPECT_LE(gift->rockingSpeedX, 6.5f);
  const float angle = gift->angleX;
  // Called directly, without a frame, so that exactly one rocking step is measured: the angle
  // grows by half the speed.
  gift->DoRocking();
  EXPECT_FLOAT_EQ(gift->angleX, angle + gift->rockingSpeedX * 0.5f);
  // The tilt is the amplitude times the sine of the angle in degrees, so it swings between plus
  // and minus the amplitude and reaches it at 90.
  EXPECT_NEAR(gift->giftRoot->localEulerAngles().x,
              gift->rockingAmplitudeX * std::sin(gift->angleX * engine::math::Deg2Rad), 1e-3f);

  int ended = 0;
  // The event is static and outlives the gift. The listener refers to a local counter, so it has
  // to be removed before the test returns.
  const int listener = GiftObjectAnimationController::onAnimationEnded.Add([&] { ++ended; });
  gift->Activate();
  EXPECT_FALSE(gift->openBoxButton->activeSelf());
  const float stillAt = gift->angleX;
  AdvanceTo(1.5f);
  EXPECT_FLOAT_EQ(gift->angleX, stillAt) << "no rocking once opened";
  EXPECT_NEAR(gift->moveZ->localPosition().z, 2.f, 1e-3f);
  EXPECT_FLOAT_EQ(opening->rectTransform->anchoredPosition().x, 100.f) << "the box's opening played";
  // The end is reported through this call. A count of 1 afterwards shows that playing the opening
  // had not raised the event by itself.
  gift->OnAnimationEnded();
  EXPECT_EQ(ended, 1);
  GiftObjectAnimationController::onAnimationEnded.Remove(listener);
}

TEST_F(MenuWidgetsTest, TheEditIconShowsWhileTheItemIsNotSelected) {
  GameObject* go = GameObject::Create("Item");
  auto* item = go->AddComponent<ItemSelector>();
  item->editIcon = GameObject::Create("Edit", go->transform());
  // Hidden first, so that the check after the step proves the selector switched the icon on.
  item->editIcon->SetActive(false);
  int deselected = 0;
  item->onDeselect.Add([&] { ++deselected; });
  Step();
  EXPECT_TRUE(item->editIcon->activeSelf());
  item->OnSelect(nullptr);
  EXPECT_FALSE(item->editIcon->activeSelf());
  item->OnDeselect(nullptr);
  EXPECT_TRUE(item->editIcon->activeSelf());
  EXPECT_EQ(deselected, 1);
  // The direct calls bring the icon back as well but leave the event silent, unlike OnDeselect.
  item->Select();
  item->Deselect();
  EXPECT_TRUE(item->editIcon->activeSelf());
  EXPECT_EQ(deselected, 1) << "only losing the selection raises the event";
}

}  // namespace
