/*
 * Fills the empty transform references from the skin's markers and, when all six are present,
 * builds an aim solver over the three-bone chain. After that, SetTargetMainWeight changes how
 * strongly the solver aims and SetRotation turns the rotator, which is a separate transform. Both
 * do nothing until a solver exists, so Init has to succeed first.
 */
#include "units/framework/IKHandler.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "units/framework/AimIK.h"
#include "units/framework/IKHelper.h"

namespace UniUnit {

void IKHandler::Init() {
  const std::vector<IKHelper*> markers = GetComponentsInChildren<IKHelper>();
  // A reference that is already set is kept. Otherwise the first marker of the type wins, and a
  // type without a marker leaves the field empty, which holds back the set-up below.
  auto fill = [&markers](engine::Ref<engine::Transform>& field, IKHelperType type) {
    if (field) return;
    for (const IKHelper* marker : markers) {
      if (marker->type == type) {
        field = marker->transform();
        return;
      }
    }
  };
  fill(baseBone, IKHelperType::BaseBone);
  fill(baseBone2, IKHelperType::BaseBone2);
  fill(aimBone, IKHelperType::AimBone);
  fill(target, IKHelperType::AimTarget);
  fill(aimRotator, IKHelperType::AimRotator);
  fill(aimTransform, IKHelperType::AimTransform);
  if (baseBone && baseBone2 && aimBone && target && aimRotator && aimTransform) SetupHandAimIK();
}

void IKHandler::SetupHandAimIK() {
  // Init runs twice (assembly, then before the first frame): a second solver would aim twice.
  if (_initialized && aimIK) return;
  AimIK* ik = gameObject()->AddComponent<AimIK>();
  // Kept disabled until the target, bones and weight are all in place.
  ik->SetEnabled(false);
  aimIK = ik;
  ik->fixTransforms = true;
  ik->solver.target = target;
  ik->solver.aimTransform = aimTransform;
  ik->solver.axis = engine::Vector3{0.f, -1.f, 0.f};
  // The weight starts at 0 and changes only through SetTargetMainWeight.
  ik->solver.SetWeight(0.f);
  ik->solver.tolerance = 0.f;
  ik->solver.maxIterations = 4;
  ik->solver.SetBones({baseBone.get(), baseBone2.get(), aimBone.get()});
  ik->Initiate(transform());
  ik->SetEnabled(true);
  _initialized = true;
}

float IKHandler::targetMainWeight() const {
  const AimIK* ik = aimIK.get();
  return ik != nullptr ? ik->solver.weight() : 0.f;
}

void IKHandler::SetTargetMainWeight(float weight) {
  if (AimIK* ik = aimIK.get()) ik->solver.SetWeight(weight);
}

void IKHandler::SetRotation(const engine::Quaternion& rotation) {
  if (!_initialized) return;
  // A broken rotation from a skill would spread NaN through the whole upper body.
  if (!std::isfinite(rotation.w) || !engine::math::Finite(engine::Vector3{rotation.x, rotation.y, rotation.z}) ||
      glm::dot(rotation, rotation) < 1e-12f)
    return;
  if (engine::Transform* rotator = aimRotator.get()) rotator->SetLocalRotation(rotation);
}

void IKHandler::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(baseBone);
  map.Remap(baseBone2);
  map.Remap(aimBone);
  map.Remap(target);
  map.Remap(aimRotator);
  map.Remap(aimTransform);
  map.Remap(aimIK);
}

}  // namespace UniUnit
