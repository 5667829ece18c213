#pragma once
// The tutorial window: an overlay that a shown step fills with a shade, a hole over the
// highlighted element, a bubble with the step's text beside it and an arrow pointing at it. The
// controller places the bubble and the arrow in the space of its own rect; the mask system
// (HighlightMask.h) fits the hole and decides which touches pass. The window is visible only
// while an activated step's window is on top.
//
//   window->ShowTutorialWindow(request);  // from a step's bubble routine
//   window->HideTutorialWindow();         // when the step completes

#include <array>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "tutorial/HighlightMask.h"
#include "ui/AbstractViewController.h"

class ScrollRectSnap;

namespace engine {
class CanvasGroup;
class GameObject;
class RectTransform;
class Text;
class Transform;
}  // namespace engine

namespace tutorial {

// Left, right, bottom and top of a box in the window's space.
struct WindowBox {
  float left = 0.f;
  float right = 0.f;
  float bottom = 0.f;
  float top = 0.f;
};

class UITutorialWindowController : public engine::Component {
 public:
  enum class BubbleWindowSide { Left = 0, Right = 1 };
  // Puts the bubble on a fixed side of the target.
  struct ForceBubbleSide {
    bool enabled = false;
    BubbleWindowSide side = BubbleWindowSide::Left;
  };
  // Margins between a placed rect and the window's edges.
  struct WindowPadding {
    float right = 0.f;
    float left = 0.f;
    float top = 0.f;
    float bottom = 0.f;
  };
  using BoolEvent = engine::Event<bool>;

  // The window's look for one shown step; `target` may be null (no highlight).
  struct ShowRequest {
    engine::RectTransform* target = nullptr;
    bool showBubble = true;
    std::string text;
    UIMaskSystem::MaskType maskType = UIMaskSystem::MaskType::Quad;
    bool useShade = true;
    ScreenTouchArea screenTouchArea = ScreenTouchArea::None;
    ForceBubbleSide forceBubbleSide;
    bool useArrow = true;
  };

  engine::Ref<engine::CanvasGroup> cg;
  BoolEvent onFlipWindow;        // the bubble's side, on every placement with a target
  BoolEvent onFlipArrow;         // the arrow's facing, on every placement with a target
  BoolEvent onShowBubbleWindow;  // the show-bubble flag, when the window is shown
  engine::Ref<UIMaskSystem> uiMaskSystem;
  engine::Ref<engine::RectTransform> targetRect;  // what the bubble and the arrow are placed against
  engine::Ref<engine::RectTransform> bubbleWindowRect;
  engine::Ref<engine::Text> text;
  WindowPadding bubbleWindowPadding;
  engine::Ref<engine::RectTransform> arrowRect;
  WindowPadding arrowPadding;

  virtual void ShowTutorialWindow(const ShowRequest& request);
  // Text only; the hole stays as it is.
  void ShowTutorialWindow(const std::string& messageText, bool showBubbleWindow, bool shade,
                          ScreenTouchArea screenTouchArea);
  void ResetTutorialWindow();
  virtual void HideTutorialWindow();
  virtual void BlockScreen();
  virtual void UnblockScreen();

  // The bubble's place for a target, in the window's space, with the flips it raises.
  struct BubblePlace {
    engine::Vector2 position{0.f};
    bool flipWindow = false;
    bool flipArrow = false;
  };
  BubblePlace BubblePosition() const;
  engine::Vector2 ArrowPosition() const;
  // The smallest box in the window's space around the rect and its active descendant rects.
  WindowBox UnionCorners(const engine::RectTransform& rect) const;
  WindowBox Corners(const engine::RectTransform& rect) const;
  // `value` kept in [low, high]; when low > high, below low yields low and anything else high.
  static float ClampToMargins(float value, float low, float high);

  void OnEnable() override;
  void Update() override;

 private:
  void Place(bool hasTarget, bool useArrow);
  engine::Vector3 ToWindow(const engine::Vector3& world) const;
  engine::Vector3 ToWorld(const engine::Vector3& window) const;
  engine::Vector2 ClampInWindow(engine::Vector2 position, float halfWidth, float halfHeight,
                                const WindowPadding& padding) const;

  ForceBubbleSide _forceBubbleSide;
};

class ArrowViewController : public AbstractViewController {
 public:
  // Turns the arrow half a turn about the view axis.
  void SetFlip(bool flipped);
};

class BubbleWindowViewController : public AbstractViewController {
 public:
  engine::Ref<engine::Transform> assistantRoot;
  engine::Ref<engine::Transform> text;

  // Mirrors the assistant and puts the text on the other side of it.
  void SetFlip(bool flipped);
  void ShowWindow(bool show);
};

// Hides the tutorial's canvas while a named screen element is present, checked twice a second
// of game time.
class TutorialWindowVisibilityController : public engine::Component {
 public:
  engine::Ref<engine::GameObject> tutorialCanvas;
  std::vector<std::string> avoidObjectsList;  // name ids of canvas markers

  void Update() override;

 private:
  float _maxUpdateTime = 0.5f;
  float _updateTime = 0.f;
};

// Bobs its object down one unit and back at one unit per second of game time.
class TutorialArrow : public engine::Component {
 public:
  void Start() override;
  void Update() override;

 private:
  engine::Vector3 _start{0.f};
  engine::Vector3 _target{0.f};
  float _timer = 0.f;
};

// A developer's test of the window, bound to a control of a test scene: each click shows the
// window the way its mode says (0, 1: on this object's rect with and without shade; 2, 3: text
// only; 4: reset; 5: hidden), then scrolls the carousel to the element of that number.
class SetTargetByClick : public engine::Component {
 public:
  engine::Ref<UITutorialWindowController> uitwc;
  engine::Ref<ScrollRectSnap> srs;
  int mode = 0;
  bool setTargetFrameRate = false;
  int frameRate = 60;

  void Awake() override;
  void Click();
};

}  // namespace tutorial
