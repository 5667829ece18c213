#pragma once
// Marker of the desktop build: its presence in the scene selects the desktop input (mouse fire,
// keyboard-driven joystick) and HUD.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class DesktopGUIActivator : public engine::Component {
 public:
  // The marker that woke last and still exists; null when there is none.
  static DesktopGUIActivator* instance() { return _instance.get(); }

  void Awake() override { _instance = this; }

 private:
  static inline engine::Ref<DesktopGUIActivator> _instance;
};
