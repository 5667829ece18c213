/*
 * Sends pointer input through the event system to buttons, groups, canvases and scroll views, and
 * checks who receives it and in what order. Recorder turns events into short strings with position
 * and delta, so a whole gesture can be compared as one list. EventTest supplies a canvas and
 * MakeButton, which counts clicks through a pointer. A gesture runs from PointerDown through Drag
 * to PointerUp, and Click sends a whole press at one point. Positions are screen coordinates with
 * the origin at the lower left.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollRect.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::Button;
using engine::CanvasGroup;
using engine::Image;
using engine::PointerEventData;

// Writes every pointer event it takes into a list, with the pointer's position and delta.
class Recorder : public engine::Component,
                 public engine::IPointerDownHandler,
                 public engine::IPointerUpHandler,
                 public engine::IPointerClickHandler,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler {
 public:
  // Not owned; the test's list must outlive the events. While it is null, nothing is recorded.
  std::vector<std::string>* out = nullptr;
  void OnPointerDown(PointerEventData& e) override { Write("down", e); }
  void OnPointerUp(PointerEventData& e) override { Write("up", e); }
  void OnPointerClick(PointerEventData& e) override { Write("click", e); }
  void OnBeginDrag(PointerEventData& e) override { Write("begin", e); }
  void OnDrag(PointerEventData& e) override { Write("drag", e); }
  void OnEndDrag(PointerEventData& e) override { Write("end", e); }

 private:
  void Write(const char* what, const PointerEventData& e) {
    if (out == nullptr) return;
    // Coordinates are cut to whole numbers, which keeps the expected strings short and free of
    // rounding noise.
    out->push_back(name() + ":" + what + " " + std::to_string(static_cast<int>(e.position.x)) + "," +
                   std::to_string(static_cast<int>(e.position.y)) + " d" + std::to_string(static_cast<int>(e.delta.x)) +
                   "," + std::to_string(static_cast<int>(e.delta.y)));
  }
};

class EventTest : public UiTest {
 protected:
  // The canvas is made for each test before its body runs, so tests can parent elements to it at
  // once.
  EventTest() { canvas = MakeCanvas(); }

  // A clickable image with a button, filling the rect given by its lower-left corner and size.
  Button* MakeButton(const std::string& name, engine::Transform* parent, Vector2 at, Vector2 size, int* clicks) {
    // Both anchors sit on the parent's lower-left corner, so `at` is measured from there, whatever
    // the parent's size.
    RectTransform* rect = Element<Image, Button>(name, parent, {0.f, 0.f}, {0.f, 0.f}, at, size);
    auto* button = rect->GetComponent<Button>();
    // Keeps the counter's address, so the counter has to live as long as the button can be
    // pressed.
    button->onClick.AddListener([clicks] { ++*clicks; });
    return button;
  }

  engine::Canvas* canvas = nullptr;
};

TEST_F(EventTest, ClickReachesTheTopmostGraphicOnlyWhereRaysAreCaught) {
  int backClicks = 0;
  MakeButton("back", canvas->transform(), {100.f, 100.f}, {200.f, 200.f}, &backClicks);
  // The back button covers 100 to 300 and the cover 150 to 350 on both axes: (200, 200) hits both,
  // (120, 120) the button alone and (50, 50) neither.
  RectTransform* cover =
      Element<Image>("cover", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {150.f, 150.f}, {200.f, 200.f});
  auto* coverImage = cover->GetComponent<Image>();
  auto* coverGroup = cover->gameObject()->AddComponent<CanvasGroup>();

  struct Case {
    const char* what;
    bool raycastTarget, groupBlocks, groupInteractable;
    Vector2 point;
    int clicks;  // reaching the button behind
  };
  const Case cases[] = {
      {"the cover catches the ray", true, true, true, {200.f, 200.f}, 0},
      {"outside the cover", true, true, true, {120.f, 120.f}, 1},
      {"no raycast target", false, true, true, {200.f, 200.f}, 1},
      {"group lets rays through", true, false, true, {200.f, 200.f}, 1},
      {"a non-interactable group still shields", true, true, false, {200.f, 200.f}, 0},
      {"outside both", true, true, true, {50.f, 50.f}, 0},
  };
  // The counter and the three flags are set anew for each row, so the rows do not depend on their
  // order.
  for (const Case& c : cases) {
    backClicks = 0;
    coverImage->SetRaycastTarget(c.raycastTarget);
    coverGroup->SetBlocksRaycasts(c.groupBlocks);
    coverGroup->SetInteractable(c.groupInteractable);
    events->Click(c.point);
    EXPECT_EQ(backClicks, c.clicks) << c.what;
  }
}

// A button that hides itself on its click: the other click handlers on it still take that click.
TEST_F(EventTest, EveryClickHandlerOnTheObjectTakesTheClickThoughAnEarlierOneSwitchedItOff) {
  int clicks = 0;
  Button* button = MakeButton("buy", canvas->transform(), {100.f, 100.f}, {200.f, 200.f}, &clicks);
  std::vector<std::string> heard;
  // Added after the button, so its click handler comes after the one that switches the object off.
  auto* recorder = button->gameObject()->AddComponent<Recorder>();
  recorder->out = &heard;
  button->onClick.AddListener([button] { button->gameObject()->SetActive(false); });
  events->Click({200.f, 200.f});
  EXPECT_EQ(clicks, 1);
  // Down and up are sent before the click, so they are recorded while the object is still active.
  EXPECT_EQ(heard,
            (std::vector<std::string>{"buy:down 200,200 d0,0", "buy:up 200,200 d0,0", "buy:click 200,200 d0,0"}));

  // One destroyed by an earlier handler takes nothing.
  button->gameObject()->SetActive(true);
  heard.clear();
  button->onClick.AddListener([recorder] { engine::DestroyImmediate(recorder); });
  events->Click({200.f, 200.f});
  // The button's own listener counted first; the recorder is gone by the time its turn would come.
  EXPECT_EQ(clicks, 2);
  // Down and up still reach the recorder before it is destroyed, so just the click entry is
  // counted.
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "buy:click 200,200 d0,0"), 0);
}

TEST_F(EventTest, SortingOrderAndSiblingOrderPickTheTopmost) {
  int first = 0, second = 0, overlay = 0;
  MakeButton("first", canvas->transform(), {0.f, 0.f}, {100.f, 100.f}, &first);
  MakeButton("second", canvas->transform(), {50.f, 50.f}, {100.f, 100.f}, &second);
  // The two buttons overlap from 50 to 100, and this point lies in both.
  events->Click({75.f, 75.f});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1) << "the later sibling is drawn over the earlier";

  // `top` is created before `bottom`, so creation order alone would favour the wrong canvas.
  engine::Canvas* top = MakeCanvas("top");
  top->SetSortingOrder(5);
  engine::Canvas* bottom = MakeCanvas("bottom");
  bottom->SetSortingOrder(-1);
  MakeButton("overlay", top->transform(), {60.f, 60.f}, {10.f, 10.f}, &overlay);
  int under = 0;
  MakeButton("under", bottom->transform(), {60.f, 60.f}, {10.f, 10.f}, &under);
  // (65, 65) lies inside overlay, under, first and second, so the sorting order of the canvases
  // decides.
  events->Click({65.f, 65.f});
  EXPECT_EQ(overlay, 1) << "the canvas sorted higher wins though it comes earlier";
  EXPECT_EQ(under, 0);
  EXPECT_EQ(second, 1);

  top->SetEnabled(false);
  events->Click({65.f, 65.f});
  EXPECT_EQ(overlay, 1) << "a disabled canvas takes no rays";
  // With `top` out of the way the click falls to the main canvas, still ahead of the one sorted at
  // -1.
  EXPECT_EQ(second, 2);
}

TEST_F(EventTest, ANonInteractableButtonDoesNothingUntilAllowedAgain) {
  int clicks = 0;
  RectTransform* panel = Element("panel", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {500.f, 500.f});
  auto* group = panel->gameObject()->AddComponent<CanvasGroup>();
  Button* button = MakeButton("ok", panel->transform(), {10.f, 10.f}, {100.f, 100.f}, &clicks);

  button->SetInteractable(false);
  events->Click({50.f, 50.f});
  // Clicking the object directly skips the search by position, yet the button still refuses.
  events->Click(*button->gameObject());
  EXPECT_FALSE(button->Press());
  EXPECT_EQ(clicks, 0);

  button->SetInteractable(true);
  group->SetInteractable(false);
  events->Click({50.f, 50.f});
  EXPECT_FALSE(button->Press());
  EXPECT_EQ(clicks, 0) << "a group that is not interactable disables its buttons";

  // A group of its own that ignores its parents lets it through.
  auto* own = button->gameObject()->AddComponent<CanvasGroup>();
  // The lookup through the parents stops at this group, so the disabled panel above is no longer
  // seen.
  own->SetIgnoreParentGroups(true);
  events->Click({50.f, 50.f});
  EXPECT_EQ(clicks, 1);
  own->SetEnabled(false);
  events->Click({50.f, 50.f});
  EXPECT_EQ(clicks, 1) << "a disabled group counts for nothing";

  group->SetInteractable(true);
  events->Click(*button->gameObject());
  EXPECT_TRUE(button->Press());
  // One click came through the button's own group; the click on the object and Press add two more.
  EXPECT_EQ(clicks, 3);
}

TEST_F(EventTest, PressDragAndReleaseInOrderWithClickOnlyOverThePressedObject) {
  std::vector<std::string> seen;
  RectTransform* pad =
      Element<Image, Recorder>("pad", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {300.f, 300.f});
  pad->GetComponent<Recorder>()->out = &seen;
  events->SetPixelDragThreshold(10);

  events->PointerDown({100.f, 100.f});
  // 5 pixels from the press point, where 10 are set as the threshold.
  events->Drag({105.f, 100.f});  // under the threshold: no drag yet
  // Passing the threshold sends begin and drag for the same move. The delta of 15, 10 is measured
  // from the last pointer position, 105, 100, and not from the press.
  events->Drag({120.f, 110.f});
  events->Drag({130.f, 130.f});
  // The release has a delta of 0 and is sent as up, click, end. The drag does not prevent the
  // click, as the pointer is still over the pad.
  events->PointerUp();
  EXPECT_EQ(seen, (std::vector<std::string>{"pad:down 100,100 d0,0", "pad:begin 120,110 d15,10",
                                            "pad:drag 120,110 d15,10", "pad:drag 130,130 d10,20", "pad:up 130,130 d0,0",
                                            "pad:click 130,130 d0,0", "pad:end 130,130 d0,0"}));

  seen.clear();
  events->PointerDown({10.f, 10.f});
  // The pad ends at 300, so the pointer has left it; it still gets the rest of the gesture because
  // it took the press.
  events->Drag({400.f, 400.f});
  events->PointerUp();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"pad:down 10,10 d0,0", "pad:begin 400,400 d390,390", "pad:drag 400,400 d390,390",
                                      "pad:up 400,400 d0,0", "pad:end 400,400 d0,0"}))
      << "released off the pad: no click";
  EXPECT_FALSE(events->IsPointerDown());
}

TEST_F(EventTest, APointerAtAPositionThatIsNotANumberIsIgnored) {
  std::vector<std::string> seen;
  RectTransform* pad =
      Element<Image, Recorder>("pad", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {300.f, 300.f});
  pad->GetComponent<Recorder>()->out = &seen;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();

  // A refused position starts no press, so no pointer is left down afterwards.
  EXPECT_EQ(events->PointerDown({nan, 100.f}), nullptr);
  EXPECT_EQ(events->Click({100.f, inf}), nullptr);
  EXPECT_FALSE(events->IsPointerDown());
  events->PointerDown({100.f, 100.f});
  // Comes in the middle of a gesture: the bad move must be dropped without ending the press or
  // replacing the stored position.
  EXPECT_EQ(events->Drag({-inf, nan}), nullptr);
  events->Drag({120.f, 100.f});
  events->PointerUp();
  // The delta of 20 runs from 100 to 120, so the refused move left nothing behind in the
  // calculation.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"pad:down 100,100 d0,0", "pad:begin 120,100 d20,0", "pad:drag 120,100 d20,0",
                                      "pad:up 120,100 d0,0", "pad:click 120,100 d0,0", "pad:end 120,100 d0,0"}))
      << "the pointer goes on from its last real position";
  // One error each for the refused press, click and drag.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "at a position that is not a number is ignored"), 3);
}

TEST_F(EventTest, TwoPointersAreTrackedApartAndDisablingTheSystemReleasesThem) {
  std::vector<std::string> seen;
  RectTransform* left =
      Element<Image, Recorder>("left", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {100.f, 100.f});
  RectTransform* right =
      Element<Image, Recorder>("right", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {500.f, 0.f}, {100.f, 100.f});
  left->GetComponent<Recorder>()->out = &seen;
  right->GetComponent<Recorder>()->out = &seen;

  // The last argument is the pointer's id; each one keeps its own pressed object, position and
  // delta.
  events->PointerDown({50.f, 50.f}, 1);
  events->PointerDown({550.f, 50.f}, 2);
  events->Drag({60.f, 50.f}, 1);
  events->Drag({540.f, 60.f}, 2);
  // Ends both gestures at once, pointer 1 before pointer 2. Each gets up and end but no click,
  // although both pointers are still over the objects they pressed, and the events carry the delta
  // of the last drag.
  events->SetEnabled(false);
  EXPECT_EQ(events->PointerDown({50.f, 50.f}, 3), nullptr) << "a disabled system sends nothing";
  EXPECT_EQ(seen, (std::vector<std::string>{"left:down 50,50 d0,0", "right:down 550,50 d0,0", "left:begin 60,50 d10,0",
                                            "left:drag 60,50 d10,0", "right:begin 540,60 d-10,10",
                                            "right:drag 540,60 d-10,10", "left:up 60,50 d10,0", "left:end 60,50 d10,0",
                                            "right:up 540,60 d-10,10", "right:end 540,60 d-10,10"}));
  EXPECT_FALSE(events->IsPointerDown(1));
  events->SetEnabled(true);
  // Enabling the system makes it the current one again.
  EXPECT_EQ(engine::EventSystem::current(), events);
}

TEST_F(EventTest, ADragTakenByAScrollViewReleasesTheButtonUnclicked) {
  RectTransform* view = Element<Image, engine::ScrollRect>("view", canvas->transform(), {0.f, 0.f}, {0.f, 0.f},
                                                           {0.f, 0.f}, {200.f, 200.f});
  RectTransform* content = Element("content", view->transform(), {0.f, 1.f}, {0.f, 1.f}, {0.f, 0.f}, {200.f, 600.f});
  auto* scroll = view->GetComponent<engine::ScrollRect>();
  scroll->SetContent(content);
  // Leaves vertical scrolling alone, so x stays 0 in the positions checked below.
  scroll->SetHorizontal(false);
  int clicks = 0;
  Button* item = MakeButton("item", content->transform(), {0.f, 0.f}, {200.f, 100.f}, &clicks);
  // With pivot and anchors at the top left, the content's anchored y is the distance scrolled down
  // from the top.
  content->SetPivot({0.f, 1.f});
  item->GetComponent<RectTransform>()->SetAnchors({0.f, 1.f}, {0.f, 1.f});
  item->GetComponent<RectTransform>()->SetAnchoredPosition({0.f, -100.f});  // y 100..200 on screen

  EXPECT_FLOAT_EQ(scroll->normalizedPosition().y, 1.f) << "shows the top of the content";
  events->SetPixelDragThreshold(10);
  events->PointerDown({100.f, 150.f});
  EXPECT_TRUE(item->isPressed());
  events->Drag({100.f, 250.f});  // content moves up 100
  // Once the scroll view takes over the drag, the button is released in the same move and not
  // first at PointerUp.
  EXPECT_FALSE(item->isPressed());
  events->PointerUp();
  EXPECT_EQ(clicks, 0);
  // The content follows the full 100 pixels; the threshold is not taken off.
  EXPECT_EQ(content->anchoredPosition(), Vector2(0.f, 100.f));
  // The content is 600 high in a view of 200, which leaves 400 to scroll. The top counts as 1, so
  // 100 down gives 1 - 100 / 400 = 0.75.
  EXPECT_FLOAT_EQ(scroll->normalizedPosition().y, 0.75f);

  events->PointerDown({100.f, 50.f});
  events->Drag({100.f, 2000.f});
  events->PointerUp();
  EXPECT_EQ(content->anchoredPosition(), Vector2(0.f, 400.f)) << "clamped at the content's end";
  EXPECT_FLOAT_EQ(scroll->normalizedPosition().y, 0.f);

  scroll->SetNormalizedPosition({0.f, 0.5f});
  EXPECT_EQ(content->anchoredPosition(), Vector2(0.f, 200.f));
}

TEST_F(EventTest, ACloneOfAButtonHasNoListenersOfTheOriginal) {
  int clicks = 0;
  Button* button = MakeButton("original", canvas->transform(), {0.f, 0.f}, {10.f, 10.f}, &clicks);
  // Instantiating a component clones its object and returns the matching component of the clone.
  auto* copy = engine::Instantiate(button, canvas->transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->onClick.Empty());
  // Press tells whether the button accepted the press, not whether anyone listened, so it is true
  // here.
  EXPECT_TRUE(copy->Press());
  EXPECT_EQ(clicks, 0);
}

TEST_F(EventTest, ACloneOfAScrollViewScrollsItsOwnContent) {
  RectTransform* view = Element<Image, engine::ScrollRect>("view", canvas->transform(), {0.f, 0.f}, {0.f, 0.f},
                                                           {0.f, 0.f}, {200.f, 200.f});
  RectTransform* content = Element("content", view->transform(), {0.f, 1.f}, {0.f, 1.f}, {0.f, 0.f}, {200.f, 600.f});
  view->GetComponent<engine::ScrollRect>()->SetContent(content);
  GameObject* clone = engine::Instantiate(view->gameObject(), canvas->transform());
  auto* cloneScroll = clone->GetComponent<engine::ScrollRect>();
  RectTransform* cloneContent = clone->transform()->Find("content")->gameObject()->GetComponent<RectTransform>();
  // The reference to the content has to point into the clone; copied as it stands, it would scroll
  // the original's child.
  EXPECT_EQ(cloneScroll->content(), cloneContent);
  cloneScroll->SetNormalizedPosition({0.f, 0.f});
  // 0 is the bottom of the content, so it has moved up by the full 600 - 200 = 400.
  EXPECT_EQ(cloneContent->anchoredPosition(), Vector2(0.f, 400.f));
  EXPECT_EQ(content->anchoredPosition(), Vector2(0.f, 0.f)) << "the original stays put";
}

TEST_F(EventTest, SelectionMovesWithPressesAndIsSentToTheHandlers) {
  int clicks = 0;
  Button* a = MakeButton("a", canvas->transform(), {0.f, 0.f}, {100.f, 100.f}, &clicks);
  Button* b = MakeButton("b", canvas->transform(), {200.f, 0.f}, {100.f, 100.f}, &clicks);
  // The press selects the button; nothing here sets the selection directly.
  events->Click({50.f, 50.f});
  EXPECT_EQ(events->currentSelectedGameObject(), a->gameObject());
  EXPECT_TRUE(a->isSelected());
  events->Click({250.f, 50.f});
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(b->isSelected());
  // Lies outside both buttons, so there is no object to select.
  events->Click({1000.f, 1000.f});
  EXPECT_EQ(events->currentSelectedGameObject(), nullptr) << "pressing on nothing clears the selection";
  EXPECT_FALSE(b->isSelected());
}

}  // namespace
}  // namespace uitest
