#pragma once
// The look pad of the touch kit: a screen area whose drags turn the view. lookInput() is the
// finger's movement over the pad in this frame times the sensitivity, zero when not touched.

#include "platform/input/TouchControl.h"

namespace engine {

class TouchLookPad : public TouchControl {
 public:
  float sensitivity() const { return _sensitivity; }
  void SetSensitivity(float sensitivity) { _sensitivity = sensitivity; }
  virtual Vector2 lookInput() const { return dragDelta() * _sensitivity; }

 private:
  float _sensitivity = 1.f;
};

}  // namespace engine
