#pragma once
// The 3D arrow that guides the local player in a supply-delivery match: one per scene, shown
// with a target it turns towards and hidden without one. Client only.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace engine {
class GameObject;
}

class ArrowController3D : public engine::Component {
 public:
  // The arrow of the scene, set when it wakes; null without one.
  static ArrowController3D* Instance() { return _instance.get(); }

  engine::Ref<engine::Transform> arrowRoot;  // the part that turns towards the target
  engine::Ref<engine::GameObject> arrow;     // the visible arrow
  float rotateSpeed = 3.f;                   // share of the remaining turn per second

  // Points at `target` and shows the arrow; a null target hides it.
  void Show(engine::GameObject* target);
  void Hide();

  engine::Transform* Target() const { return _target.get(); }

 protected:
  void Awake() override;
  void Update() override;

 private:
  static inline engine::Ref<ArrowController3D> _instance;
  engine::Ref<engine::Transform> _target;
};
