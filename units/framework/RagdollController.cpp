#include "units/framework/RagdollController.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"
#include "units/framework/UnitSkin.h"

namespace UniUnit {

namespace {
RagdollController::SpringItem Spring(const engine::SoftJointLimitSpring& s) { return {s.spring, s.damper}; }
RagdollController::LimitItem Limit(const engine::SoftJointLimit& l) {
  return {l.limit, l.bounciness, l.contactDistance};
}
engine::SoftJointLimitSpring Spring(const RagdollController::SpringItem& s) { return {s.spring, s.damper}; }
engine::SoftJointLimit Limit(const RagdollController::LimitItem& l) {
  return {l.limit, l.bounciness, l.contactDistance};
}
}  // namespace

RagdollController::JointBlank::JointBlank(const engine::CharacterJoint& joint)
    : connectedBody(joint.connectedBody),
      anchor(joint.anchor),
      axis(joint.axis),
      autoConfigureConnectedAnchor(joint.autoConfigureConnectedAnchor),
      connectedAnchor(joint.connectedAnchor),
      swingAxis(joint.swingAxis),
      twistLimitSpring(Spring(joint.twistLimitSpring)),
      lowTwistLimit(Limit(joint.lowTwistLimit)),
      highTwistLimit(Limit(joint.highTwistLimit)),
      swingLimitSpring(Spring(joint.swingLimitSpring)),
      swing1Limit(Limit(joint.swing1Limit)),
      swing2Limit(Limit(joint.swing2Limit)),
      enableProjection(joint.enableProjection),
      projectionDistance(joint.projectionDistance),
      projectionAngle(joint.projectionAngle),
      breakForce(joint.breakForce),
      breakTorque(joint.breakTorque),
      enableCollision(joint.enableCollision),
      enablePreprocessing(joint.enablePreprocessing),
      massScale(joint.massScale),
      connectedMassScale(joint.connectedMassScale) {}

engine::CharacterJoint* RagdollController::JointBlank::AddNewJoint(engine::Transform& target) const {
  auto* joint = target.gameObject()->AddComponent<engine::CharacterJoint>();
  joint->connectedBody = connectedBody;
  joint->anchor = anchor;
  joint->axis = axis;
  joint->autoConfigureConnectedAnchor = autoConfigureConnectedAnchor;
  joint->connectedAnchor = connectedAnchor;
  joint->swingAxis = swingAxis;
  joint->twistLimitSpring = Spring(twistLimitSpring);
  joint->lowTwistLimit = Limit(lowTwistLimit);
  joint->highTwistLimit = Limit(highTwistLimit);
  joint->swingLimitSpring = Spring(swingLimitSpring);
  joint->swing1Limit = Limit(swing1Limit);
  joint->swing2Limit = Limit(swing2Limit);
  joint->enableProjection = enableProjection;
  joint->projectionDistance = projectionDistance;
  joint->projectionAngle = projectionAngle;
  joint->breakForce = breakForce;
  joint->breakTorque = breakTorque;
  joint->enableCollision = enableCollision;
  joint->enablePreprocessing = enablePreprocessing;
  joint->massScale = massScale;
  joint->connectedMassScale = connectedMassScale;
  return joint;
}

void RagdollController::Init(UnitSkin* unitSkin, std::shared_ptr<engine::Material> targetMaterial) {
  if (!ragdollTemplate || _initialized) return;
  engine::Transform* parent = transform()->parent();
  if (parent == nullptr) {
    // Without the skin's parent the ragdoll would stand alone, shown, at the scene's root.
    engine::Debug::LogWarning("Ragdoll not built: the skin has no parent", this);
    return;
  }
  _ragdollObj = engine::Instantiate(ragdollTemplate.get(), transform()->position(), transform()->rotation(), parent);
  if (!_ragdollObj) return;
  _ragdollObj->transform()->SetLocalPosition(engine::Vector3(0.f));
  _ragdollObj->transform()->SetLocalRotation(engine::math::Identity());
  SetupRagdoll(unitSkin, targetMaterial);
  _initialized = true;
}

void RagdollController::SetupRagdoll(UnitSkin* unitSkin, const std::shared_ptr<engine::Material>& targetMaterial) {
  if (transform()->parent() == nullptr || !_ragdollObj) return;
  std::vector<engine::Transform*> skinTransforms = GetComponentsInChildren<engine::Transform>(true);
  engine::GameObject& ragdoll = *_ragdollObj;
  for (engine::Rigidbody* body : ragdoll.GetComponentsInChildren<engine::Rigidbody>(true)) {
    _rigidbodyList.emplace_back(body);
  }
  for (engine::Collider* collider : ragdoll.GetComponentsInChildren<engine::Collider>(true)) {
    _colliderList.emplace_back(collider);
  }
  for (engine::CharacterJoint* joint : ragdoll.GetComponentsInChildren<engine::CharacterJoint>(true)) {
    _jointList.emplace_back(*joint);
  }
  for (const engine::Ref<engine::Rigidbody>& body : _rigidbodyList) {
    const std::string& bone = body->gameObject()->name();
    auto match = std::find_if(skinTransforms.begin(), skinTransforms.end(),
                              [&](engine::Transform* t) { return t->gameObject()->name() == bone; });
    if (match != skinTransforms.end()) _transformsDict.emplace_back(body->transform(), *match);
  }
  if (targetMaterial) {
    for (engine::Renderer* renderer : ragdoll.GetComponentsInChildren<engine::Renderer>(true)) {
      renderer->SetSharedMaterial(targetMaterial);
      if (unitSkin != nullptr) unitSkin->SetMaterialProperties(*renderer->material());
    }
  }
  ragdoll.SetActive(false);
}

void RagdollController::ResetRagdollBones() {
  for (const auto& [body, bone] : _transformsDict) {
    if (!body || !bone) continue;
    body->SetPositionAndRotation(bone->position(), bone->rotation());
  }
}

void RagdollController::ActivateRagdoll(const DamageImpact& impact) {
  if (!_ragdollObj) return;
  UnitSkin* skin = GetComponent<UnitSkin>();
  float scale = skin != nullptr ? skin->scale : 1.f;
  _ragdollObj->transform()->SetLocalScale(engine::Vector3(scale));
  ResetRagdollBones();
  if (impact.HitPointPosition == engine::Vector3(0.f)) {
    MeleeRagdoll(impact.DamageForce);
  } else {
    ShootRagdoll(impact);
  }
}

void RagdollController::MeleeRagdoll(engine::Vector3 force) {
  _ragdollObj->SetActive(true);
  for (const engine::Ref<engine::Rigidbody>& body : _rigidbodyList) {
    if (body) body->AddForce(force / 10.f);
  }
}

void RagdollController::SortJointList(engine::Vector3 hitPos) {
  auto distance = [&](const TransformJointItem& item) {
    return item.transform ? glm::distance(item.transform->position(), hitPos) : 0.f;
  };
  std::stable_sort(_jointList.begin(), _jointList.end(),
                   [&](const TransformJointItem& a, const TransformJointItem& b) { return distance(a) < distance(b); });
}

void RagdollController::ShootRagdoll(const DamageImpact& impact) {
  SortJointList(impact.HitPointPosition);
  _ragdollObj->SetActive(true);
  int count = engine::Random::Range(1, 3);
  bool hasHitPoint = impact.HitPointPosition != engine::Vector3(0.f);
  for (std::size_t i = 0; i < _jointList.size(); ++i) {
    TransformJointItem& item = _jointList[i];
    engine::CharacterJoint* joint = item.jointItem.cj.get();
    if (joint == nullptr) continue;  // torn off by an earlier shot and not reset since
    engine::Rigidbody* body = joint->GetComponent<engine::Rigidbody>();
    if (body != nullptr) body->SetAngularDrag(3.f);
    if (static_cast<int>(i) >= count || !hasHitPoint) continue;
    if (item.transform) item.transform->SetParent(_ragdollObj->transform(), true);
    if (engine::Rigidbody* connected = joint->connectedBody.get()) {
      connected->AddForceAtPosition(impact.DamageForce / 2.f, impact.HitPointPosition);
    }
    if (body != nullptr) body->AddForceAtPosition(impact.DamageForce / 10.f, impact.HitPointPosition);
    engine::DestroyImmediate(joint);  // at once, so a reset in the same frame makes it again
  }
}

void RagdollController::ResetRagdoll() {
  if (!_initialized) return;
  for (const engine::Ref<engine::Rigidbody>& body : _rigidbodyList) {
    if (!body) continue;
    body->SetVelocity(engine::Vector3(0.f));
    body->SetAngularVelocity(engine::Vector3(0.f));
  }
  ResetRagdollBones();
  ResetRagdollJoints();
  if (_ragdollObj) _ragdollObj->SetActive(false);
  SetColliders(true);
}

void RagdollController::ResetRagdollJoints() {
  for (TransformJointItem& item : _jointList) {
    if (item.jointItem.cj || !item.transform) continue;
    item.jointItem.cj = item.jointItem.blank.AddNewJoint(*item.transform);
  }
}

void RagdollController::SetColliders(bool enable) {
  for (const engine::Ref<engine::Collider>& collider : _colliderList) {
    if (collider) collider->SetIsTrigger(!enable);
  }
}

void RagdollController::EnableColliders() {
  if (_initialized) SetColliders(true);
}

void RagdollController::DisableColliders() {
  if (_initialized) SetColliders(false);
}

}  // namespace UniUnit
