#pragma once
// Character joints: the settings that bind a ragdoll's bodies together, kept as data. Joints are
// components, so they are listed with GetComponentsInChildren<CharacterJoint>() and removed with
// Destroy. The simulation does not enforce them: a ragdoll's bodies fall on their own.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {

class Rigidbody;

struct SoftJointLimitSpring {
  float spring = 0.f;  // newtons per metre, >= 0
  float damper = 0.f;  // newton-seconds per metre, >= 0
};

struct SoftJointLimit {
  float limit = 0.f;            // degrees
  float bounciness = 0.f;       // 0 to 1
  float contactDistance = 0.f;  // degrees, >= 0
};

class CharacterJoint final : public Component {
 public:
  Ref<Rigidbody> connectedBody;  // the body this one hangs from; null for the world
  Vector3 anchor{0.f};           // in this object's space
  Vector3 axis{1.f, 0.f, 0.f};   // twist axis, in this object's space
  bool autoConfigureConnectedAnchor = true;
  Vector3 connectedAnchor{0.f};  // in the connected body's space
  Vector3 swingAxis{0.f, 1.f, 0.f};
  SoftJointLimitSpring twistLimitSpring;
  SoftJointLimit lowTwistLimit{-20.f, 0.f, 0.f};
  SoftJointLimit highTwistLimit{70.f, 0.f, 0.f};
  SoftJointLimitSpring swingLimitSpring;
  SoftJointLimit swing1Limit{40.f, 0.f, 0.f};
  SoftJointLimit swing2Limit{40.f, 0.f, 0.f};
  bool enableProjection = false;
  float projectionDistance = 0.1f;   // metres
  float projectionAngle = 180.f;     // degrees
  float breakForce = kUnbreakable;   // newtons
  float breakTorque = kUnbreakable;  // newton-metres
  bool enableCollision = false;
  bool enablePreprocessing = true;
  float massScale = 1.f;
  float connectedMassScale = 1.f;

  static constexpr float kUnbreakable = 3.4028235e38f;

  void RemapReferences(const ObjectRemap& map) override;
};

}  // namespace engine
