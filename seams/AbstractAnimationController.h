#pragma once
// A UI animation that windows play when they reveal a panel. The UI layer's animation kit fills
// it in.

#include "platform/core/Component.h"

class AbstractAnimationController : public engine::Component {
 public:
  // Plays the animation containers set on it.
  virtual void Animate() = 0;
};
