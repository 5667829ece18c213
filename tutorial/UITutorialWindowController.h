#pragma once
// What a tutorial step asks of the tutorial window: show itself over a target with its bubble,
// hide, and block the whole screen for a while. The window itself draws the mask and the
// bubble; this base does nothing, so a scene without a window runs its steps unseen.

#include <string>

#include "platform/core/Component.h"

namespace engine {
class RectTransform;
}

namespace tutorial {

// Which parts of the screen take touches while a step is shown.
enum class ScreenTouchArea { None = 0, TargetObject = 1, All = 2 };

struct UIMaskSystem {
  // The shape of the highlight hole.
  enum class MaskType { Quad = 0, Circle = 1 };
};

class UITutorialWindowController : public engine::Component {
 public:
  enum class BubbleWindowSide { Left = 0, Right = 1 };
  // Puts the bubble on a fixed side of the target.
  struct ForceBubbleSide {
    bool enabled = false;
    BubbleWindowSide side = BubbleWindowSide::Left;
  };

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

  virtual void ShowTutorialWindow(const ShowRequest& /*request*/) {}
  virtual void HideTutorialWindow() {}
  virtual void BlockScreen() {}
  virtual void UnblockScreen() {}
};

}  // namespace tutorial
