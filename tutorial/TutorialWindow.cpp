/*
 * Fills, places and hides the tutorial's overlay, and holds the small components around it. A show
 * request goes first to the mask system, then to the text and the show-bubble event, and last to
 * Place, which works out positions in the window's own space and turns them back into world space
 * to move the rects. Flips leave as events, not as direct calls on the views. Placement and
 * visibility are separate: showing and hiding move the rects, while Update switches the whole
 * canvas group by the state of the activated steps.
 */
#include "tutorial/TutorialWindow.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialStep.h"
#include "ui/Carousel.h"

namespace tutorial {

namespace {

// Far off screen: where a hidden bubble and arrow wait.
constexpr float kHiddenPosition = 10000.f;

}  // namespace

// Zero in this space is the window's own origin, so the tests against 0 in BubblePosition and
// ArrowPosition split the window into halves only when that origin is at its centre.
engine::Vector3 UITutorialWindowController::ToWindow(const engine::Vector3& world) const {
  return transform()->InverseTransformPoint(world);
}

engine::Vector3 UITutorialWindowController::ToWorld(const engine::Vector3& window) const {
  return transform()->TransformPoint(window);
}

// Each side is read from a single corner, so the result bounds the rect only while it is not
// rotated against the window.
WindowBox UITutorialWindowController::Corners(const engine::RectTransform& rect) const {
  // The engine's order: bottom-left, top-left, top-right, bottom-right.
  std::array<engine::Vector3, 4> corners = rect.GetWorldCorners();
  for (engine::Vector3& corner : corners) corner = ToWindow(corner);
  return {.left = corners[0].x, .right = corners[2].x, .bottom = corners[0].y, .top = corners[1].y};
}

WindowBox UITutorialWindowController::UnionCorners(const engine::RectTransform& rect) const {
  // The box starts inside out, so the first rect measured replaces all four sides.
  WindowBox box{.left = std::numeric_limits<float>::max(),
                .right = std::numeric_limits<float>::lowest(),
                .bottom = std::numeric_limits<float>::max(),
                .top = std::numeric_limits<float>::lowest()};
  for (engine::RectTransform* part : rect.gameObject()->GetComponentsInChildren<engine::RectTransform>(false)) {
    WindowBox corners = Corners(*part);
    box.left = std::min(box.left, corners.left);
    box.right = std::max(box.right, corners.right);
    box.bottom = std::min(box.bottom, corners.bottom);
    box.top = std::max(box.top, corners.top);
  }
  return box;
}

float UITutorialWindowController::ClampToMargins(float value, float low, float high) {
  // Happens when the placed rect and its margins are larger than the window. std::clamp is
  // undefined for such bounds, so the case is settled here: with low 60 and high 40, a value of 50
  // gives 60 and a value of 70 gives 40.
  if (low > high) return value < low ? low : high;
  return std::clamp(value, low, high);
}

// Takes `position` as the centre of the placed rect. In a window from -400 to 400, a half width of
// 50 and paddings of 10 leave the centre -340 to 340, so 370 becomes 340. Without a rect of its
// own the window sets no limits.
engine::Vector2 UITutorialWindowController::ClampInWindow(engine::Vector2 position, float halfWidth, float halfHeight,
                                                          const WindowPadding& padding) const {
  auto* own = GetComponent<engine::RectTransform>();
  if (own == nullptr) return position;
  WindowBox m = Corners(*own);
  position.x = ClampToMargins(position.x, m.left + halfWidth + padding.left, m.right - halfWidth - padding.right);
  position.y = ClampToMargins(position.y, m.bottom + halfHeight + padding.bottom, m.top - halfHeight - padding.top);
  return position;
}

UITutorialWindowController::BubblePlace UITutorialWindowController::BubblePosition() const {
  BubblePlace place;
  if (!targetRect || !bubbleWindowRect) return place;
  engine::Vector3 p = ToWindow(targetRect->transform()->position());
  WindowBox t = Corners(*targetRect);
  // Measured with its active descendants, since they can reach beyond the bubble's own rect.
  WindowBox bubble = UnionCorners(*bubbleWindowRect);
  float hw = (bubble.right - bubble.left) / 2.f;
  float hh = (bubble.top - bubble.bottom) / 2.f;

  bool left;  // the bubble goes left of the target
  if (_forceBubbleSide.enabled) {
    left = _forceBubbleSide.side == BubbleWindowSide::Left;
    place.flipWindow = !left;
    place.flipArrow = left;
  } else {
    // A target on the centre line counts as in the right half.
    left = p.x >= 0.f;
    place.flipWindow = !left;
    place.flipArrow = !left;
  }
  // The bubble touches the target's edge: with the target's left at 100 and a half width of 40,
  // the centre goes to 60. Vertically it goes above a target in the lower half and below any
  // other. The clamp comes last and wins, so near an edge the bubble may overlap the target.
  place.position.x = left ? t.left - hw : t.right + hw;
  place.position.y = p.y < 0.f ? t.top + hh : t.bottom - hh;
  place.position = ClampInWindow(place.position, hw, hh, bubbleWindowPadding);
  return place;
}

engine::Vector2 UITutorialWindowController::ArrowPosition() const {
  if (!targetRect || !arrowRect) return {0.f, 0.f};
  engine::Vector3 p = ToWindow(targetRect->transform()->position());
  std::array<engine::Vector3, 4> t = targetRect->GetWorldCorners();
  for (engine::Vector3& corner : t) corner = ToWindow(corner);
  WindowBox arrow = Corners(*arrowRect);
  float hw = (arrow.right - arrow.left) / 2.f;
  float hh = (arrow.top - arrow.bottom) / 2.f;
  // On the target's edge that faces the window's centre line, at the target's vertical centre.
  engine::Vector2 position{p.x < 0.f ? t[2].x : t[0].x, (t[2].y + t[3].y) / 2.f};
  // The arrow's centre, not its tip, is put on the edge. For a target from -200 to -100 that is x
  // = -100, before the clamp.
  return ClampInWindow(position, hw, hh, arrowPadding);
}

// Places against targetRect; the request's target only decides, through `hasTarget`, which branch
// runs. Without a target, or with targetRect unset, the bubble goes to its anchor and the arrow
// disappears.
void UITutorialWindowController::Place(bool hasTarget, bool useArrow) {
  if (hasTarget && targetRect) {
    BubblePlace place = BubblePosition();
    if (bubbleWindowRect) MoveRectTo(*bubbleWindowRect, ToWorld({place.position, 0.f}));
    onFlipWindow.Invoke(place.flipWindow);
    onFlipArrow.Invoke(place.flipArrow);
    if (arrowRect) {
      if (useArrow) {
        MoveRectTo(*arrowRect, ToWorld({ArrowPosition(), 0.f}));
        arrowRect->transform()->SetLocalScale(engine::Vector3{1.f});
      } else {
        // Scaling to zero hides the arrow while its object stays active; the branch above has to
        // restore the scale.
        arrowRect->transform()->SetLocalScale(engine::Vector3{0.f});
      }
    }
    return;
  }
  if (bubbleWindowRect) {
    bubbleWindowRect->SetAnchoredPosition({0.f, 0.f});
    // The anchored position covers x and y only. HideTutorialWindow aims at a point whose z is far
    // away too, so the depth is brought back separately.
    engine::Vector3 local = bubbleWindowRect->transform()->localPosition();
    bubbleWindowRect->transform()->SetLocalPosition({local.x, local.y, 0.f});
  }
  if (arrowRect) arrowRect->transform()->SetLocalScale(engine::Vector3{0.f});
}

void UITutorialWindowController::ShowTutorialWindow(const ShowRequest& request) {
  // Stored before Place runs, because BubblePosition reads the side from the field.
  _forceBubbleSide = request.forceBubbleSide;
  if (uiMaskSystem) {
    uiMaskSystem->SetShade(request.useShade);
    uiMaskSystem->SetMask(request.target, request.maskType);
    uiMaskSystem->Activate();
    uiMaskSystem->SetTouchArea(request.screenTouchArea);
  }
  if (text) text->text = request.text;
  onShowBubbleWindow.Invoke(request.showBubble);
  Place(request.target != nullptr, request.useArrow);
}

// The stored forced side may be left from an earlier request; it has no effect here, as the
// placement without a target does not read it.
void UITutorialWindowController::ShowTutorialWindow(const std::string& messageText, bool showBubbleWindow, bool shade,
                                                    ScreenTouchArea screenTouchArea) {
  if (uiMaskSystem) {
    uiMaskSystem->SetShade(shade);
    uiMaskSystem->SetTouchArea(screenTouchArea);
  }
  if (text) text->text = messageText;
  onShowBubbleWindow.Invoke(showBubbleWindow);
  Place(false, false);
}

void UITutorialWindowController::ResetTutorialWindow() {
  if (uiMaskSystem) {
    uiMaskSystem->SetShade(false);
    // Uses the window's own rect as the mask's target, so no single element is picked out. The
    // bubble's text and its shown state are left alone.
    uiMaskSystem->SetMask(GetComponent<engine::RectTransform>(), UIMaskSystem::MaskType::Quad);
    uiMaskSystem->Activate();
    uiMaskSystem->SetTouchArea(ScreenTouchArea::None);
  }
  Place(false, false);
}

void UITutorialWindowController::HideTutorialWindow() {
  if (uiMaskSystem) {
    uiMaskSystem->Deactivate();
    uiMaskSystem->ShowCorners(false);
    uiMaskSystem->SetTouchArea(ScreenTouchArea::None);
  }
  if (bubbleWindowRect) {
    MoveRectTo(*bubbleWindowRect, engine::Vector3{kHiddenPosition});
    // Reads the bubble's position after the move above, so the arrow follows it off screen;
    // reversing the two would leave the arrow at the bubble's old place.
    if (arrowRect) MoveRectTo(*arrowRect, bubbleWindowRect->transform()->position());
  }
}

void UITutorialWindowController::BlockScreen() {
  if (uiMaskSystem) uiMaskSystem->BlockScreen();
}

void UITutorialWindowController::UnblockScreen() {
  if (uiMaskSystem) uiMaskSystem->UnblockScreen();
}

// A window that has just been enabled starts off screen until a show call places it.
void UITutorialWindowController::OnEnable() { HideTutorialWindow(); }

void UITutorialWindowController::Update() {
  if (!cg) return;
  // With no activated steps any_of yields false, so the window is invisible. The three settings
  // change together, so that an invisible window does not take input.
  bool visible = std::any_of(TutorialStep::activeSteps().begin(), TutorialStep::activeSteps().end(),
                             [](const TutorialStep* step) { return step->WindowOnTop(); });
  cg->SetAlpha(visible ? 1.f : 0.f);
  cg->SetInteractable(visible);
  cg->SetBlocksRaycasts(visible);
}

void ArrowViewController::SetFlip(bool flipped) { transform()->SetLocalEulerAngles({0.f, 0.f, flipped ? 180.f : 0.f}); }

// The assistant is mirrored by a negative x scale, while the text only changes its order among its
// siblings; the same scale on the text would mirror its letters.
void BubbleWindowViewController::SetFlip(bool flipped) {
  if (assistantRoot) assistantRoot->SetLocalScale({flipped ? -1.f : 1.f, 1.f, 1.f});
  if (text) {
    if (flipped) {
      text->SetAsFirstSibling();
    } else {
      text->SetAsLastSibling();
    }
  }
}

// Has the signature of a BoolEvent listener and goes through the virtual Show and Hide, so a
// derived view's own versions are used.
void BubbleWindowViewController::ShowWindow(bool show) {
  if (show) {
    Show();
  } else {
    Hide();
  }
}

void TutorialWindowVisibilityController::Update() {
  _updateTime -= engine::Time::deltaTime();
  if (_updateTime >= 0.f) return;
  // The timer is set, not added to, so any overshoot is dropped: with frames of 0.2 seconds the
  // checks come 0.6 seconds apart. Since this check also brings the canvas back, the component has
  // to keep updating while the canvas is inactive.
  _updateTime = _maxUpdateTime;
  if (!tutorialCanvas) return;
  bool avoided = std::any_of(CanvasObject::all().begin(), CanvasObject::all().end(), [this](const CanvasObject* m) {
    return std::find(avoidObjectsList.begin(), avoidObjectsList.end(), m->nameId) != avoidObjectsList.end();
  });
  tutorialCanvas->SetActive(!avoided);
}

void TutorialArrow::Start() {
  _start = transform()->localPosition();
  _target = _start - engine::Vector3{0.f, 1.f, 0.f};
}

void TutorialArrow::Update() {
  float step = engine::Time::deltaTime();
  engine::Vector3 position = transform()->localPosition();
  engine::Vector3 toTarget = _target - position;
  float distance = glm::length(toTarget);
  // Within one step of the target the position snaps to it, which prevents overshooting and a
  // division by a zero length.
  transform()->SetLocalPosition(distance <= step || distance == 0.f ? _target : position + toTarget / distance * step);
  _timer += step;
  // The swap waits for more than a full second. With frames of 0.25 seconds the arrow arrives on
  // the fourth, when the timer is exactly 1, and turns round on the fifth.
  if (_timer > 1.f) {
    _timer = 0.f;
    std::swap(_start, _target);
  }
}

// ---- the developer's test component

void SetTargetByClick::Awake() {
  // The frame rate applies to the whole application, so it is left alone unless the flag is set.
  if (setTargetFrameRate) engine::Application::SetTargetFrameRate(frameRate);
}

void SetTargetByClick::Click() {
  const std::string text = "mode " + std::to_string(mode);
  if (uitwc) {
    switch (mode) {
      case 0:
      case 1: {
        UITutorialWindowController::ShowRequest request;
        request.target = engine::RectTransform::Ensure(*gameObject());
        request.showBubble = true;
        request.text = text;
        request.maskType = UIMaskSystem::MaskType::Quad;
        request.useShade = mode == 0;
        request.screenTouchArea = ScreenTouchArea::TargetObject;
        request.forceBubbleSide = {};
        request.useArrow = true;
        uitwc->ShowTutorialWindow(request);
        break;
      }
      case 2:
      case 3:
        uitwc->ShowTutorialWindow(text, true, mode == 2, ScreenTouchArea::TargetObject);
        break;
      case 4:
        uitwc->ResetTutorialWindow();
        break;
      case 5:
        uitwc->HideTutorialWindow();
        break;
      default:
        break;
    }
  }
  // Runs even without a window. The carousel clamps the number: with three elements, mode 5 goes
  // to element 2.
  if (srs) srs->GoToElement(mode);
}

}  // namespace tutorial
