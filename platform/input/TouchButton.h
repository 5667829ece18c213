#pragma once
// An on-screen button of the touch kit: held, pressed and released this frame (see
// TouchControl), a toggle that flips at every press, and the finger's drag across it (a fire
// button that also aims).

#include "platform/input/TouchControl.h"

namespace engine {

class TouchButton : public TouchControl {
 public:
  bool toggle() const { return _toggle; }
  void SetToggle(bool state) { _toggle = state; }

  void OnPointerDown(PointerEventData& eventData) override;

 private:
  bool _toggle = false;
};

}  // namespace engine
