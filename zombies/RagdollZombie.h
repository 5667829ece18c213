#pragma once
// The switch of a character skeleton between animation and physics. On death the bones become
// free bodies (one limb may come off with a blood fountain); a few seconds later the corpse
// freezes where it lies and shrinks away until its renderers are gone. Enemy deaths and the
// third-person bodies of other players use it. Presentation only: it changes no game state.
//
//   ragdoll->InitializeBones();  // once, with the skeleton in place
//   ragdoll->RagdollEnable();    // dead: physics on, shrinking starts when DeadScalling
//   ragdoll->RagdollForce(impact.DamageForce);

#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "player/ThirdPersonRagdoll.h"

namespace engine {
class Animator;
class BoxCollider;
class CharacterJoint;
class Collider;
class GameObject;
class Rigidbody;
class Transform;
}  // namespace engine

class RagdollZombie : public ThirdPersonRagdoll {
 public:
  // Corpses freeze this long after death before they shrink.
  static constexpr float kFreezeDelay = 4.f;

  RagdollZombie() = default;
  // A clone keeps the editor settings (remapped into the clone), not the recorded bones.
  RagdollZombie(const RagdollZombie& other);

  // Editor settings.
  bool DeadScalling = true;
  std::vector<engine::Ref<engine::CharacterJoint>> RandomRemoveJoints;
  engine::Ref<engine::GameObject> BloodFountainPrefab;

  // Recorded by InitializeBones.
  std::vector<engine::Ref<engine::Rigidbody>> bonesRB;
  std::vector<engine::Ref<engine::BoxCollider>> bonesColliders;

  // Editor settings: the hit colliders of the living body.
  engine::Ref<engine::Collider> BodyCollider;
  engine::Ref<engine::Collider> HeadCollider;

  // Recorded by InitializeBones.
  engine::Ref<engine::Rigidbody> rootRB;
  engine::Ref<engine::Rigidbody> spineRB;  // of the child named "Spine_jnt"
  engine::Ref<engine::Animator> _anim;

  bool isRagdolled() const { return _isRagdolled; }

  // ThirdPersonRagdoll.
  void InitializeBones() override;
  void RagdollEnable() override;
  void RagdollDisable() override;

  // A push of the spine for one physics step; the hit colliders go off.
  void RagdollForce(const engine::Vector3& force);
  // An explosion push of the spine; the hit colliders go off.
  void RagdollForce(float force, const engine::Vector3& position, float radius, float upwardsModifier);

  // The first object under `root` (depth first, `root` included) named `name`; null when none.
  static engine::Transform* FindChildByName(engine::Transform* root, std::string_view name);

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void SetKinematic(bool kinematic);
  void SetBoneCollidersEnabled(bool enabled);
  void SetHitCollidersEnabled(bool enabled);
  void SetBonesScale(const engine::Vector3& scale);
  void TearOffOneJoint();
  engine::Routine Shrink();

  bool _isRagdolled = false;
};
