#pragma once
// The base of small views that show and hide a target: Show activates the target's object, Hide
// deactivates it. Views that animate their target override both.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

class AbstractViewController : public engine::Component {
 public:
  engine::Ref<engine::Transform> target;

  virtual void Show();
  virtual void Hide();
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(target); }
};
