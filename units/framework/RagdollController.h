#pragma once
// The physics body a skin swaps in when its unit dies: built hidden beside the skin from the
// skin's ragdoll template, posed like the skin at the moment of death, thrown by the killing hit
// (a shot with a known hit point tears off the one or two limbs nearest to it), and reset to a
// hidden, whole ragdoll when the pooled unit is parked. Only peers that render build it.

#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "units/DamageImpact.h"

namespace UniUnit {

class UnitSkin;

class RagdollController : public engine::Component {
 public:
  // The joint's own records of a spring and a limit: spring, damper; limit, bounciness,
  // contact distance.
  using SpringItem = engine::SoftJointLimitSpring;
  using LimitItem = engine::SoftJointLimit;

  // A joint's settings, kept so that a joint torn off by a shot can be made again.
  struct JointBlank {
    explicit JointBlank(const engine::CharacterJoint& joint);
    engine::Ref<engine::Rigidbody> connectedBody;
    engine::Vector3 anchor{0.f};
    engine::Vector3 axis{0.f};
    bool autoConfigureConnectedAnchor = true;
    engine::Vector3 connectedAnchor{0.f};
    engine::Vector3 swingAxis{0.f};
    SpringItem twistLimitSpring;
    LimitItem lowTwistLimit;
    LimitItem highTwistLimit;
    SpringItem swingLimitSpring;
    LimitItem swing1Limit;
    LimitItem swing2Limit;
    bool enableProjection = false;
    float projectionDistance = 0.f;
    float projectionAngle = 0.f;
    float breakForce = 0.f;
    float breakTorque = 0.f;
    bool enableCollision = false;
    bool enablePreprocessing = true;
    float massScale = 1.f;
    float connectedMassScale = 1.f;
    // A new joint on the target's object with every recorded setting.
    engine::CharacterJoint* AddNewJoint(engine::Transform& target) const;
  };

  struct JointItem {
    explicit JointItem(engine::CharacterJoint& joint) : cj(&joint), blank(joint) {}
    engine::Ref<engine::CharacterJoint> cj;  // null once the joint was torn off
    JointBlank blank;
  };

  struct TransformJointItem {
    explicit TransformJointItem(engine::CharacterJoint& joint) : transform(joint.transform()), jointItem(joint) {}
    engine::Ref<engine::Transform> transform;
    JointItem jointItem;
  };

  engine::Ref<engine::GameObject> ragdollTemplate;  // none for skins without ragdoll

  // Builds the hidden ragdoll beside the skin, in the skin's material and atlas cell.
  void Init(UnitSkin* unitSkin, std::shared_ptr<engine::Material> targetMaterial);
  void SetupRagdoll(UnitSkin* unitSkin, const std::shared_ptr<engine::Material>& targetMaterial);

  // Shows the ragdoll in the skin's pose and throws it by the hit.
  void ActivateRagdoll(const DamageImpact& impact);
  void MeleeRagdoll(engine::Vector3 force);
  void ShootRagdoll(const DamageImpact& impact);
  // Joints nearest to the hit point first; equal distances keep their order.
  void SortJointList(engine::Vector3 hitPos);
  void ResetRagdollBones();

  // Hidden, still, posed like the skin, every joint whole and every collider solid.
  void ResetRagdoll();
  void ResetRagdollJoints();

  // Solid colliders when `enable`, triggers otherwise.
  void SetColliders(bool enable);
  void EnableColliders();
  void DisableColliders();

  bool initialized() const { return _initialized; }
  engine::GameObject* ragdollObject() const { return _ragdollObj.get(); }
  const std::vector<TransformJointItem>& jointList() const { return _jointList; }
  const std::vector<engine::Ref<engine::Rigidbody>>& rigidbodyList() const { return _rigidbodyList; }
  const std::vector<engine::Ref<engine::Collider>>& colliderList() const { return _colliderList; }

 private:
  engine::Ref<engine::GameObject> _ragdollObj;
  // Each ragdoll body's transform and the skin bone of the same name.
  std::vector<std::pair<engine::Ref<engine::Transform>, engine::Ref<engine::Transform>>> _transformsDict;
  std::vector<TransformJointItem> _jointList;
  std::vector<engine::Ref<engine::Rigidbody>> _rigidbodyList;
  std::vector<engine::Ref<engine::Collider>> _colliderList;
  bool _initialized = false;
};

}  // namespace UniUnit
