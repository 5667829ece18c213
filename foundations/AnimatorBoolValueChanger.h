#pragma once
// Sets one bool parameter of an animator from scene events (a door's "Open" from a trigger).

#include <string>

#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

class AnimatorBoolValueChanger : public engine::Component {
 public:
  engine::Ref<engine::Animator> Animator;
  std::string BoolName = "Open";

  // Without a live animator it only logs.
  void SetState(bool state);

  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(Animator); }
};
