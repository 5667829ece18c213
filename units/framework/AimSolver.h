#pragma once
// A small aim solver over a chain of bones: turns the bones so that one axis of an aimed transform
// points at a target point. The bones share the turn (the first bone least, the last one the
// rest), and a few iterations make up for the aimed transform moving as the bones turn.

#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace engine {
class ObjectRemap;
}

namespace UniUnit {

class AimSolver {
 public:
  // The chain from its base to the aiming bone, every entry set; refused (false, error line) when
  // empty or holding a null bone, and the chain is then left empty.
  bool SetBones(std::vector<engine::Transform*> bones);
  std::size_t boneCount() const { return _bones.size(); }

  // Held weakly: a skin destroyed under the solver leaves it with nothing to aim, not a dangling bone.
  engine::Ref<engine::Transform> target;
  engine::Ref<engine::Transform> aimTransform;
  // The axis of the aimed transform, in its own space, that must point at the target.
  engine::Vector3 axis{0.f, 0.f, 1.f};
  // Stop iterating once the aimed axis is within this many degrees of the goal.
  float tolerance = 0.f;
  int maxIterations = 4;

  // 0 leaves the pose as it is, 1 points the axis fully at the target, between them the axis turns
  // that share of the way. Values outside 0..1 are held at the bounds; NaN counts as 0.
  float weight() const { return _weight; }
  void SetWeight(float weight);

  // After a clone: the chain, target and aimed transform become the clone's own.
  void Remap(const engine::ObjectRemap& map);

  // The bones' present local poses become the pose that RestorePose puts back.
  void RecordPose();
  void RestorePose();

  // Turns the chain towards the target. False (and the pose unchanged) when there is nothing to do
  // or it cannot be done: weight 0, no chain, no target or aimed transform, a zero or non-finite
  // axis, a destroyed bone, a target at the aimed transform's own position or not finite.
  bool Solve();

 private:
  struct Pose {
    engine::Vector3 position;
    engine::Quaternion rotation;
  };
  std::vector<engine::Ref<engine::Transform>> _bones;
  std::vector<Pose> _recorded;
  float _weight = 0.f;
  bool _axisReported = false;
};

}  // namespace UniUnit
