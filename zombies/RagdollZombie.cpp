/*
 * Switches a skeleton between the animator and its physics bodies, and shrinks the corpse in a
 * routine that runs across frames. InitializeBones must come first, because the switches work on
 * the bodies and colliders it records. The living body uses the two hit colliders and the dead one
 * the box colliders of the bones, so the two sets are turned on and off in opposition. The routine
 * watches _isRagdolled, which is how RagdollDisable stops the shrinking.
 */
#include "zombies/RagdollZombie.h"

#include <algorithm>

#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"

namespace {

constexpr float kFirstShrinkRate = 0.3f;   // per second, flattening the bones along z
constexpr float kSecondShrinkRate = 1.3f;  // per second, then across and at last all over

}  // namespace

// The copied references still point into the source object until RemapReferences moves them to the
// clone's own parts.
RagdollZombie::RagdollZombie(const RagdollZombie& other)
    : ThirdPersonRagdoll(other),
      DeadScalling(other.DeadScalling),
      RandomRemoveJoints(other.RandomRemoveJoints),
      BloodFountainPrefab(other.BloodFountainPrefab),
      BodyCollider(other.BodyCollider),
      HeadCollider(other.HeadCollider) {}

void RagdollZombie::RemapReferences(const engine::ObjectRemap& map) {
  for (auto& joint : RandomRemoveJoints) map.Remap(joint);
  map.Remap(BodyCollider);
  map.Remap(HeadCollider);
  for (auto& body : bonesRB) map.Remap(body);
  for (auto& collider : bonesColliders) map.Remap(collider);
  map.Remap(rootRB);
  map.Remap(spineRB);
  map.Remap(_anim);
}

engine::Transform* RagdollZombie::FindChildByName(engine::Transform* root, std::string_view name) {
  if (root == nullptr) return nullptr;
  // The test comes before the descent, so a parent wins over a child of the same name.
  if (root->gameObject()->name() == name) return root;
  for (engine::Transform* child : root->children()) {
    if (engine::Transform* found = FindChildByName(child, name)) return found;
  }
  return nullptr;
}

void RagdollZombie::InitializeBones() {
  // The lists are cleared first, so a repeated call records the skeleton anew instead of doubling
  // it.
  bonesRB.clear();
  for (engine::Rigidbody* body : GetComponentsInChildren<engine::Rigidbody>()) bonesRB.emplace_back(body);
  bonesColliders.clear();
  for (engine::BoxCollider* collider : GetComponentsInChildren<engine::BoxCollider>())
    bonesColliders.emplace_back(collider);
  rootRB = GetComponent<engine::Rigidbody>();
  engine::Transform* spine = FindChildByName(transform(), "Spine_jnt");
  // Without such a child, or without a body on it, spineRB stays null and both RagdollForce calls
  // push nothing.
  spineRB = spine != nullptr ? spine->GetComponent<engine::Rigidbody>() : nullptr;
  _anim = GetComponent<engine::Animator>();
}

void RagdollZombie::RagdollEnable() {
  // A second call while dead must not start another shrink routine or tear off another limb.
  if (_isRagdolled) return;
  _isRagdolled = true;
  SetKinematic(false);
  SetBoneCollidersEnabled(true);
  SetHitCollidersEnabled(false);
  // Comes after SetKinematic(false), which frees the recorded bodies, the root's among them; in
  // the other order the root would be let go as well.
  if (engine::Rigidbody* root = rootRB.get()) root->SetIsKinematic(true);
  if (engine::Animator* anim = _anim.get()) anim->SetEnabled(false);
  if (DeadScalling) StartRoutine(Shrink());
  TearOffOneJoint();
}

void RagdollZombie::RagdollDisable() {
  // Undoes a shrink that was under way. The flag cleared next makes the routine leave before it
  // writes another scale.
  SetBonesScale(engine::Vector3(1.f));
  _isRagdolled = false;
  SetKinematic(true);
  SetBoneCollidersEnabled(false);
  SetHitCollidersEnabled(true);
  if (engine::Rigidbody* root = rootRB.get()) root->SetIsKinematic(true);
  if (engine::Animator* anim = _anim.get()) anim->SetEnabled(true);
}

void RagdollZombie::RagdollForce(const engine::Vector3& force) {
  // A kinematic body does not answer to forces, so this belongs after RagdollEnable.
  if (engine::Rigidbody* spine = spineRB.get()) spine->AddForce(force, engine::ForceMode::Force);
  SetHitCollidersEnabled(false);
}

void RagdollZombie::RagdollForce(float force, const engine::Vector3& position, float radius, float upwardsModifier) {
  if (engine::Rigidbody* spine = spineRB.get()) spine->AddExplosionForce(force, position, radius, upwardsModifier);
  SetHitCollidersEnabled(false);
}

void RagdollZombie::SetKinematic(bool kinematic) {
  for (const auto& body : bonesRB) {
    if (engine::Rigidbody* b = body.get()) b->SetIsKinematic(kinematic);
  }
}

void RagdollZombie::SetBoneCollidersEnabled(bool enabled) {
  for (const auto& collider : bonesColliders) {
    if (engine::BoxCollider* c = collider.get()) c->SetEnabled(enabled);
  }
}

void RagdollZombie::SetHitCollidersEnabled(bool enabled) {
  if (engine::Collider* body = BodyCollider.get()) body->SetEnabled(enabled);
  if (engine::Collider* head = HeadCollider.get()) head->SetEnabled(enabled);
}

void RagdollZombie::SetBonesScale(const engine::Vector3& scale) {
  for (const auto& body : bonesRB) {
    engine::Rigidbody* b = body.get();
    // The root keeps its own scale. Local scales multiply down the hierarchy, so at 0.5 a bone
    // three levels deep is drawn at about 0.125 and the limbs shrink faster than the trunk.
    if (b != nullptr && b != rootRB.get()) b->transform()->SetLocalScale(scale);
  }
}

void RagdollZombie::TearOffOneJoint() {
  const int n = static_cast<int>(RandomRemoveJoints.size());
  for (const auto& ref : RandomRemoveJoints) {
    engine::CharacterJoint* joint = ref.get();
    if (joint == nullptr) continue;
    // With 4 joints each one tried has a chance of about 1 in 12, so most deaths tear nothing off.
    // Empty entries count towards n, and an empty list never gets here.
    if (engine::Random::Range(0, 3 * n) != 0) continue;
    engine::Transform* limb = joint->transform();
    if (const engine::GameObject* fountain = BloodFountainPrefab.get()) {
      engine::Instantiate(fountain, limb->position(), limb->rotation());
    }
    // The limb keeps its world pose but leaves its parent bone, so it no longer follows that
    // bone's movement or scale.
    limb->SetParent(transform(), true);
    engine::Destroy(joint);
    return;
  }
}

engine::Routine RagdollZombie::Shrink() {
  std::vector<engine::Ref<engine::CharacterJoint>> joints;
  for (engine::CharacterJoint* joint : GetComponentsInChildren<engine::CharacterJoint>()) joints.emplace_back(joint);
  co_await engine::WaitForSeconds{kFreezeDelay};

  // The corpse freezes where it lies, whether or not it is still a ragdoll.
  SetBoneCollidersEnabled(false);
  SetKinematic(true);
  for (const auto& joint : joints) {
    // Joints that have gone during the delay, such as the torn one, are skipped.
    if (joint) engine::Destroy(joint);
  }

  // Flattening from 1 to 0.5 at 0.3 per second takes about 1.7 seconds. The clamp to 0 keeps a
  // long frame from producing a negative scale.
  float s = 1.f;
  while (s > 0.5f) {
    if (!_isRagdolled) co_return;
    s = std::max(0.f, s - kFirstShrinkRate * engine::Time::deltaTime());
    SetBonesScale({1.f, 1.f, s});
    co_await engine::NextFrame{};
  }
  // Starts again at 1 because it now drives x and y, while z stays at the 0.5 reached above; at
  // 1.3 per second this takes about 0.4 seconds.
  s = 1.f;
  while (s > 0.5f) {
    if (!_isRagdolled) co_return;
    s = std::max(0.f, s - kSecondShrinkRate * engine::Time::deltaTime());
    SetBonesScale({s, s, 0.5f});
    co_await engine::NextFrame{};
  }
  // All three axes are near 0.5 now and go to 0 together in another 0.4 seconds or so.
  s = 0.5f;
  while (s > 0.f) {
    if (!_isRagdolled) co_return;
    s = std::max(0.f, s - kSecondShrinkRate * engine::Time::deltaTime());
    SetBonesScale({s, s, s});
    co_await engine::NextFrame{};
  }
  // A body revived during the last frame must keep its renderers.
  if (!_isRagdolled) co_return;
  for (engine::Renderer* renderer : GetComponentsInChildren<engine::Renderer>(true)) engine::Destroy(renderer);
}
