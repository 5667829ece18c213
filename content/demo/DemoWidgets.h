#pragma once
// The two controls the content demo's views need beside the engine's texts: a button that clicks
// from code and a bar's fill. A copy takes no click listeners: a cloned view binds its own.

#include "platform/core/Component.h"
#include "platform/core/Event.h"

class DemoButton : public engine::Component {
 public:
  DemoButton() = default;
  DemoButton(const DemoButton& other) : Component(other) {}

  engine::Event<> onClick;
  void Click() { onClick(); }
};

class DemoImage : public engine::Component {
 public:
  float fillAmount = 0.f;  // 0 to 1
};
