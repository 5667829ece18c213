#pragma once
// The aim component: runs the aim solver once per frame, after the animation has posed the bones.

#include "platform/core/Component.h"
#include "units/framework/AimSolver.h"

namespace UniUnit {

class AimIK final : public engine::Component {
 public:
  AimSolver solver;
  // Put the chain back to the pose it had when initiated, every frame before the animation, so
  // that a bone the animation does not drive is not turned further each frame.
  bool fixTransforms = true;

  // Takes the chain's present pose as its rest pose. `root` is the transform the chain belongs to.
  void Initiate(engine::Transform* root);
  bool initiated() const { return static_cast<bool>(_root); }

  void Update() override;
  void LateUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Ref<engine::Transform> _root;
};

}  // namespace UniUnit
