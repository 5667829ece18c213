/*
 * Turns a dead unit's model into a corpse and runs what then happens to that corpse. Die switches
 * off the model's colliders, copies the corpse template, hands the model over to the copy and
 * passes on the killing push. The timed work sits on a LinkUnitCorpse added to the copy, because
 * the hand-over destroys the skin's own object, which could not carry a routine further. Limb
 * return and sinking wait for the same pause, then sinking moves the pieces frame by frame.
 */
#include "zombies/LinkUnitSkin.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"
#include "seams/Performance.h"
#include "zombies/SkinExporter.h"

namespace {

constexpr float kLimbLift = 10.f;
constexpr float kLimbPushShare = 0.1f;
constexpr float kSinkAcceleration = 0.05f;
constexpr float kShrinkRate = 0.1f;
constexpr float kFlatDepth = 0.2f;

float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace

// The made corpse is not copied, so a copy starts with none.
LinkUnitSkin::LinkUnitSkin(const LinkUnitSkin& other)
    : engine::Component(other), CorpsePrefab(other.CorpsePrefab), Material(other.Material) {}

void LinkUnitSkin::OnValidate() {
  if (!Material) return;
  for (engine::Renderer* renderer : gameObject()->GetComponentsInChildren<engine::Renderer>(true))
    renderer->SetSharedMaterial(Material);
}

void LinkUnitSkin::Die(const DamageImpact& impact) {
  for (engine::Collider* collider : gameObject()->GetComponentsInChildren<engine::Collider>())
    if (collider->enabled()) collider->SetEnabled(false);

  if (!Performance::RagdollZombie) {
    for (engine::Renderer* renderer : gameObject()->GetComponentsInChildren<engine::Renderer>())
      if (renderer->enabled()) renderer->SetEnabled(false);
    return;
  }
  const engine::GameObject* prefab = CorpsePrefab.get();
  if (prefab == nullptr) return;

  // Read before the hand-over below, which destroys this object: after it Die works with locals
  // and the impact only.
  engine::Transform* unit = transform()->parent();
  engine::GameObject* corpse = engine::Instantiate(prefab, transform()->position(), transform()->rotation());
  _corpse = corpse;
  auto* runner = corpse->AddComponent<LinkUnitCorpse>();
  if (auto* exporter = corpse->GetComponent<SkinExporter>())
    exporter->LoadSkinFromDonor(gameObject());  // destroys this skin's object

  if (auto* body = corpse->GetComponentInChildren<engine::Rigidbody>())
    body->AddForce(impact.DamageForce, engine::ForceMode::Force);

  std::vector<engine::CharacterJoint*> joints = corpse->GetComponentsInChildren<engine::CharacterJoint>();
  // A corpse with a single joint keeps its limb.
  if (joints.size() >= 2) {
    engine::CharacterJoint* joint = joints[engine::Random::Range(0, static_cast<int>(joints.size()))];
    engine::Transform* limb = joint->transform();
    limb->SetParent(unit, true);
    engine::Destroy(joint);
    if (auto* body = limb->gameObject()->GetComponent<engine::Rigidbody>())
      body->AddForce(impact.DamageForce * kLimbPushShare + engine::math::Up() * kLimbLift);
    // Started ahead of StartSinking with the same pause: Sink gathers the bodies under the corpse
    // only once and would miss a limb linked back later.
    runner->LinkLimbLater(limb);
  }
  corpse->transform()->SetParent(unit, true);
  runner->StartSinking();
}

void LinkUnitCorpse::StartSinking() { StartRoutine(Sink()); }

void LinkUnitCorpse::LinkLimbLater(engine::Transform* limb) {
  StartRoutine(LinkLimb(engine::Ref<engine::Transform>(limb)));
}

engine::Routine LinkUnitCorpse::LinkLimb(engine::Ref<engine::Transform> limb) {
  co_await engine::WaitForSeconds{LinkUnitSkin::kCorpsePause};
  if (engine::Transform* piece = limb.get()) piece->SetParent(transform(), true);
}

engine::Routine LinkUnitCorpse::Sink() {
  co_await engine::WaitForSeconds{LinkUnitSkin::kCorpsePause};
  std::vector<engine::Ref<engine::Rigidbody>> bodies;
  for (engine::Rigidbody* body : gameObject()->GetComponentsInChildren<engine::Rigidbody>()) {
    // Kinematic bodies no longer follow physics, which would otherwise work against the positions
    // set by hand below.
    body->SetIsKinematic(true);
    // Hung flat under the corpse, since a body left under another body would also be carried down
    // by its parent's step.
    body->transform()->SetParent(transform(), true);
    bodies.emplace_back(body);
  }
  float speed = 0.f;
  _sunk = 0.f;
  while (_sunk < LinkUnitSkin::kSinkDepth) {
    co_await engine::NextFrame{};
    const float dt = engine::Time::deltaTime();
    // The speed grows by 0.05 per second, so 2 units take about 9 seconds. With dt 0.1 the first
    // frame gives a = 0.005, speed 0.005 and a step of 0.00075.
    const float a = dt * kSinkAcceleration;
    speed += a;
    const float step = dt * (speed + a * 0.5f);
    _sunk += step;
    for (const engine::Ref<engine::Rigidbody>& ref : bodies) {
      engine::Rigidbody* body = ref.get();
      if (body == nullptr) continue;
      engine::Transform* t = body->transform();
      engine::Vector3 scale = t->localScale();
      // The target is a fifth of the present scale, so the rate sets the pace: at dt 0.02 a scale
      // of 1 becomes 0.998.
      scale.z = MoveTowards(scale.z, scale.z * kFlatDepth, dt * kShrinkRate);
      t->SetLocalScale(scale);
      t->SetPosition(t->position() - engine::Vector3(0.f, step, 0.f));
    }
  }
}
