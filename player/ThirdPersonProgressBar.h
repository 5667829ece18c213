#pragma once
// A bar above a third-person body (health or armour), as the body's view drives it: a progress
// value that redraws the bar only when it changes. The HUD's solid-colour bar derives from it and
// draws in Redraw; on its own it only keeps the value.

#include "platform/core/Component.h"

class ThirdPersonProgressBar : public engine::Component {
 public:
  ThirdPersonProgressBar() = default;
  ThirdPersonProgressBar(const ThirdPersonProgressBar&) = default;

  float Progress() const { return _progress; }
  // A different value is stored and redrawn; the same value does nothing.
  void SetProgress(float value) {
    if (value == _progress) return;
    _progress = value;
    Redraw();
  }

 protected:
  virtual void Redraw() {}

 private:
  float _progress = 0.f;
};
