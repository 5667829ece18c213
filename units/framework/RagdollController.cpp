/*
 * Builds a physics double of a skin and switches it between hidden and thrown. Init places the
 * template's copy and SetupRagdoll fills the lists of bodies, colliders, joints and bone pairs
 * that the other methods work on. ActivateRagdoll scales and poses the double, then hands the hit
 * to MeleeRagdoll or ShootRagdoll. ResetRagdoll reverses this, remaking torn joints from the
 * settings recorded at set-up, so those must be taken while the joints are whole.
 */
#include "units/framework/RagdollController.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"
#include "units/framework/UnitSkin.h"

namespace UniUnit {

namespace {
// Every setting of a joint, in the order the joint declares them; the same names on both sides.
template <class From, class To>
void CopyJointSettings(const From& from, To& to) {
  // Used in both directions, from joint to blank at set-up and from blank to new joint on reset; a
  // setting missing here would be lost from every remade joint.
  to.connectedBody = from.connectedBody;
  to.anchor = from.anchor;
  to.axis = from.axis;
  to.autoConfigureConnectedAnchor = from.autoConfigureConnectedAnchor;
  to.connectedAnchor = from.connectedAnchor;
  to.swingAxis = from.swingAxis;
  to.twistLimitSpring = from.twistLimitSpring;
  to.lowTwistLimit = from.lowTwistLimit;
  to.highTwistLimit = from.highTwistLimit;
  to.swingLimitSpring = from.swingLimitSpring;
  to.swing1Limit = from.swing1Limit;
  to.swing2Limit = from.swing2Limit;
  to.enableProjection = from.enableProjection;
  to.projectionDistance = from.projectionDistance;
  to.projectionAngle = from.projectionAngle;
  to.breakForce = from.breakForce;
  to.breakTorque = from.breakTorque;
  to.enableCollision = from.enableCollision;
  to.enablePreprocessing = from.enablePreprocessing;
  to.massScale = from.massScale;
  to.connectedMassScale = from.connectedMassScale;
}
}  // namespace

RagdollController::JointBlank::JointBlank(const engine::CharacterJoint& joint) { CopyJointSettings(joint, *this); }

engine::CharacterJoint* RagdollController::JointBlank::AddNewJoint(engine::Transform& target) const {
  auto* joint = target.gameObject()->AddComponent<engine::CharacterJoint>();
  CopyJointSettings(*this, *joint);
  return joint;
}

void RagdollController::Init(UnitSkin* unitSkin, std::shared_ptr<engine::Material> targetMaterial) {
  // _initialized is set only at the end, so an Init that stopped early can be called again, while
  // one that succeeded never builds a second ragdoll.
  if (!ragdollTemplate || _initialized) return;
  engine::Transform* parent = transform()->parent();
  if (parent == nullptr) {
    // Without the skin's parent the ragdoll would stand alone, shown, at the scene's root.
    engine::Debug::LogWarning("Ragdoll not built: the skin has no parent", this);
    return;
  }
  _ragdollObj = engine::Instantiate(ragdollTemplate.get(), transform()->position(), transform()->rotation(), parent);
  if (!_ragdollObj) return;
  // Replaces the world pose given above: the ragdoll ends up at the parent's origin, unrotated.
  _ragdollObj->transform()->SetLocalPosition(engine::Vector3(0.f));
  _ragdollObj->transform()->SetLocalRotation(engine::math::Identity());
  SetupRagdoll(unitSkin, targetMaterial);
  _initialized = true;
}

void RagdollController::SetupRagdoll(UnitSkin* unitSkin, const std::shared_ptr<engine::Material>& targetMaterial) {
  if (transform()->parent() == nullptr || !_ragdollObj) return;
  // The ragdoll hangs under the skin's parent, beside the skin, so this list holds no ragdoll
  // bones and the name search below can't pair a body with itself.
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
    // Where several bones share the name, the first is taken. A body without a namesake gets no
    // pair and is not posed by ResetRagdollBones.
    if (match != skinTransforms.end()) _transformsDict.emplace_back(body->transform(), *match);
  }
  if (targetMaterial) {
    for (engine::Renderer* renderer : ragdoll.GetComponentsInChildren<engine::Renderer>(true)) {
      renderer->SetSharedMaterial(targetMaterial);
      // Comes after the shared material is assigned, as the properties would otherwise go to the
      // material being replaced.
      if (unitSkin != nullptr) unitSkin->SetMaterialProperties(*renderer->material());
    }
  }
  ragdoll.SetActive(false);
}

void RagdollController::ResetRagdollBones() {
  for (const auto& [body, bone] : _transformsDict) {
    if (!body || !bone) continue;
    // World values, so a limb that ShootRagdoll moved under the ragdoll's root is still posed
    // correctly.
    body->SetPositionAndRotation(bone->position(), bone->rotation());
  }
}

void RagdollController::ActivateRagdoll(const DamageImpact& impact) {
  if (!_ragdollObj) return;
  UnitSkin* skin = GetComponent<UnitSkin>();
  float scale = skin != nullptr ? skin->scale : 1.f;
  // Scaled before posing; scaling the root afterwards would shift the bones off the skin's pose.
  _ragdollObj->transform()->SetLocalScale(engine::Vector3(scale));
  ResetRagdollBones();
  // A hit point of exactly (0, 0, 0) stands for no known hit point, and the force then goes to the
  // whole body.
  if (impact.HitPointPosition == engine::Vector3(0.f)) {
    MeleeRagdoll(impact.DamageForce);
  } else {
    ShootRagdoll(impact);
  }
}

void RagdollController::MeleeRagdoll(engine::Vector3 force) {
  _ragdollObj->SetActive(true);
  for (const engine::Ref<engine::Rigidbody>& body : _rigidbodyList) {
    // Each body gets a tenth of the force, not a share of it: a force of 50 on 12 bodies adds 5 to
    // each, 60 in all.
    if (body) body->AddForce(force / 10.f);
  }
}

void RagdollController::SortJointList(engine::Vector3 hitPos) {
  auto distance = [&](const TransformJointItem& item) {
    // An entry whose transform is gone counts as distance 0 and sorts to the front.
    return item.transform ? glm::distance(item.transform->position(), hitPos) : 0.f;
  };
  // Reorders the member list for good, which is harmless to a reset because each entry carries its
  // own transform and joint settings.
  std::stable_sort(_jointList.begin(), _jointList.end(),
                   [&](const TransformJointItem& a, const TransformJointItem& b) { return distance(a) < distance(b); });
}

void RagdollController::ShootRagdoll(const DamageImpact& impact) {
  SortJointList(impact.HitPointPosition);
  _ragdollObj->SetActive(true);
  // The upper bound is exclusive, so this gives 1 or 2.
  int count = engine::Random::Range(1, 3);
  bool hasHitPoint = impact.HitPointPosition != engine::Vector3(0.f);
  for (std::size_t i = 0; i < _jointList.size(); ++i) {
    TransformJointItem& item = _jointList[i];
    engine::CharacterJoint* joint = item.jointItem.cj.get();
    if (joint == nullptr) continue;  // torn off by an earlier shot and not reset since
    engine::Rigidbody* body = joint->GetComponent<engine::Rigidbody>();
    if (body != nullptr) body->SetAngularDrag(3.f);
    // Joints beyond the count get only the drag above: with count 2 and five joints, places 0 and
    // 1 are torn off and 2 to 4 hold. The hit point test matters for direct calls, as
    // ActivateRagdoll sends only hits that have one.
    if (static_cast<int>(i) >= count || !hasHitPoint) continue;
    // The limb leaves its parent bone but keeps its place in the world, so it no longer follows
    // the body it was torn from.
    if (item.transform) item.transform->SetParent(_ragdollObj->transform(), true);
    // The connected body is read from the joint, so the forces must come before the joint is
    // destroyed. A force of 100 gives 50 to the connected body and 10 to the limb, both at the hit
    // point.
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
  // Posed before the joints are remade, so that each new joint joins its bodies in the skin's pose
  // rather than where they fell.
  ResetRagdollBones();
  ResetRagdollJoints();
  if (_ragdollObj) _ragdollObj->SetActive(false);
  SetColliders(true);
}

void RagdollController::ResetRagdollJoints() {
  for (TransformJointItem& item : _jointList) {
    if (item.jointItem.cj || !item.transform) continue;
    // The new joint takes the torn one's place in the entry, so a later shot can tear it off
    // again; the blank stays unchanged.
    item.jointItem.cj = item.jointItem.blank.AddNewJoint(*item.transform);
  }
}

void RagdollController::SetColliders(bool enable) {
  for (const engine::Ref<engine::Collider>& collider : _colliderList) {
    // The colliders stay enabled either way; as triggers they still detect overlaps but push
    // nothing.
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
