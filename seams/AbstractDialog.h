#pragma once
// The base of every modal window that the window manager opens and waits for. The manager sets
// its back action, which closes the window and destroys its object; the window's back button
// invokes it, and Escape (the phone's back key) invokes the top window's while no tutorial
// runs. Open windows list themselves in `all`, oldest first: the last is the top window.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"

class AbstractDialog : public engine::Component {
 public:
  std::string windowTag;  // compared by the tutorial with a step's target window
  bool ignored = false;   // an ignored window does not join `all`
  std::function<void()> OnBackClick;

  // The open windows in the order they woke; a window leaves when it is destroyed.
  static const std::vector<AbstractDialog*>& all() { return _all; }
  // The last open window, or null.
  static AbstractDialog* Top() { return _all.empty() ? nullptr : _all.back(); }

  // Escape and Return act only while no tutorial runs: no runner in the scene, or its tutorial
  // completed.
  static bool TutorialGateOpen();

  // The back action, when the manager set one.
  void Back() {
    if (OnBackClick) OnBackClick();
  }

  // A subclass that overrides these calls them.
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline std::vector<AbstractDialog*> _all;
};
