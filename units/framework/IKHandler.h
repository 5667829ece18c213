#pragma once
// A shooting unit's aiming: finds the bone chain, the target and the aimed transform in its skin
// through IKHelper markers, sets up the aim solver over them, and gives the skills the aim weight
// and the aim rotator's turn.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace UniUnit {

class AimIK;

class IKHandler final : public engine::Component {
 public:
  // Each may be set beforehand; only the empty ones are looked up among the markers.
  engine::Ref<engine::Transform> baseBone;
  engine::Ref<engine::Transform> baseBone2;
  engine::Ref<engine::Transform> aimBone;
  engine::Ref<engine::Transform> target;
  engine::Ref<engine::Transform> aimRotator;
  engine::Ref<engine::Transform> aimTransform;
  engine::Ref<AimIK> aimIK;

  // Finds the missing transforms and, once all six are known, sets up the solver. Called by the
  // unit's assembly and again before the first frame; the solver is set up only once.
  void Init();
  void SetupHandAimIK();
  bool initialized() const { return _initialized; }

  // The solver's weight, 0 to 1; 0 without a solver, and writing it then does nothing.
  float targetMainWeight() const;
  void SetTargetMainWeight(float weight);

  // Turns the aim rotator (in its parent's space); nothing before the solver is set up.
  void SetRotation(const engine::Quaternion& rotation);
  // Recoil does not move the aim.
  void Recoil() {}

  void Start() override { Init(); }
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  bool _initialized = false;
};

}  // namespace UniUnit
