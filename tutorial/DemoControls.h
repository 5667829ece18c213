#pragma once
// The hints over the two on-screen controls (move and look): shown together by the tutorial,
// each hidden as soon as the player touches its control.
//
//   if (TutorialControls::instance) TutorialControls::instance->ShowDemoControls();

#include "platform/core/Engine.h"
#include "platform/ui/EventHandlers.h"

namespace Tutorial {

class TutorialControls : public engine::Component {
 public:
  // The demo controls that woke last.
  static inline TutorialControls* instance = nullptr;

  engine::Ref<engine::GameObject> moveDemoControls;
  engine::Ref<engine::GameObject> lookDemoControls;

  void ShowDemoControls();
  void DisableMoveDemo();
  void DisableLookDemo();

  void Awake() override;
  void OnDestroy() override;
};

// On a control's UI element: a press on it hides that control's hint.
class TutorialControlsOnPointerEvent : public engine::Component, public engine::IPointerDownHandler {
 public:
  enum class DemoControlType { Look = 0, Move = 1 };

  DemoControlType type = DemoControlType::Look;

  void OnPointerDown(engine::PointerEventData& eventData) override;
};

}  // namespace Tutorial
