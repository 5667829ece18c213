#pragma once
// The base of every modal window. The window manager sets its back action, which closes the
// window and destroys its object; a window's back button invokes it.

#include <functional>

#include "platform/core/Component.h"

class AbstractDialog : public engine::Component {
 public:
  std::function<void()> OnBackClick;

  // The back action, when the manager set one.
  void Back() {
    if (OnBackClick) OnBackClick();
  }
};
