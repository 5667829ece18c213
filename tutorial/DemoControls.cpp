/*
 * Switches the two hint objects on and off, and routes a press on a control to the
 * TutorialControls that woke last. Both hints start hidden, and a press while no instance exists
 * does nothing.
 */
#include "tutorial/DemoControls.h"

#include "platform/core/GameObject.h"

namespace Tutorial {

namespace {

void Show(const engine::Ref<engine::GameObject>& hint, bool shown) {
  if (hint) hint->SetActive(shown);
}

}  // namespace

void TutorialControls::Awake() {
  instance = this;
  Show(moveDemoControls, false);
  Show(lookDemoControls, false);
}

void TutorialControls::OnDestroy() {
  // Only the current holder clears the pointer: if a second instance woke before this one went,
  // the pointer must stay on the second.
  if (instance == this) instance = nullptr;
}

void TutorialControls::ShowDemoControls() {
  Show(moveDemoControls, true);
  Show(lookDemoControls, true);
}

void TutorialControls::DisableMoveDemo() { Show(moveDemoControls, false); }

void TutorialControls::DisableLookDemo() { Show(lookDemoControls, false); }

void TutorialControlsOnPointerEvent::OnPointerDown(engine::PointerEventData&) {
  TutorialControls* controls = TutorialControls::instance;
  if (controls == nullptr) return;
  if (type == DemoControlType::Move) {
    controls->DisableMoveDemo();
  } else {
    controls->DisableLookDemo();
  }
}

}  // namespace Tutorial
