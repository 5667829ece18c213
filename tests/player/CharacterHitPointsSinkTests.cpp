/*
 * Puts the components that take damage for the player on bare objects and calls them directly. A
 * recording subclass of the hit points shows what comes through the first-person sink. The trigger
 * takes another path: its hit ends as a request raised by the receiver, and the hit points on the
 * same object see nothing of it. The instance accessors are read before their component exists and
 * while it lives, and the sink's also after its destruction.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/GameObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "player/CharacterHitPoints.h"
#include "player/DamageTrigger.h"
#include "player/ImpactsPerFirstPersone.h"
#include "player/LocalPlayer.h"
#include "tests/support/EngineFixture.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/UnitEffectsController.h"

namespace {

// Records the hits and respawns that reach it.
class RecordingHitPoints : public AbstractHitPoints {
 public:
  // Stores the amount without calling the base, so a hit leaves no trace here but its entry in the
  // list.
  void SetDamage(const DamageImpact& impact) override { hits.push_back(impact.DamageValue); }
  void Respawn() override {
    ++respawns;
    // Unlike a hit, a respawn is still handed to the base class once it has been counted.
    AbstractHitPoints::Respawn();
  }
  std::vector<float> hits;
  int respawns = 0;
};

using SinkTest = testsupport::EngineTest;

TEST_F(SinkTest, TheFirstPersonSinkHandsHitsAndRespawnsToItsHitPoints) {
  EXPECT_EQ(ImpactsPerFirstPersone::Instanse(), nullptr);
  auto* go = engine::GameObject::Create("rig");
  auto* points = go->AddComponent<RecordingHitPoints>();
  auto* sink = go->AddComponent<ImpactsPerFirstPersone>();
  ASSERT_EQ(ImpactsPerFirstPersone::Instanse(), sink);
  // The calls go through the interface, as from a caller that knows nothing of the concrete sink.
  IImpactsPerPersone* person = ImpactsPerFirstPersone::Instanse();
  DamageImpact impact;
  impact.DamageValue = 12.f;
  person->SetDamage(impact);
  person->Respawn();
  EXPECT_EQ(points->hits, (std::vector<float>{12.f}));
  EXPECT_EQ(points->respawns, 1);

  engine::Destroy(go);
  // The step lets the destruction finish before the instance is read again.
  Step();
  EXPECT_EQ(ImpactsPerFirstPersone::Instanse(), nullptr) << "a destroyed sink is not handed out";
}

TEST_F(SinkTest, ASinkWithoutHitPointsLogsAndDropsTheHit) {
  // The object carries no hit points, so both calls below must return without using any.
  auto* sink = engine::GameObject::Create("bare")->AddComponent<ImpactsPerFirstPersone>();
  sink->SetDamage(DamageImpact{});
  sink->Respawn();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "ImpactsPerFirstPersone has no hit points"));
}

TEST_F(SinkTest, LocalPlayerFindsTheRigsParts) {
  EXPECT_EQ(LocalPlayer::Instanse(), nullptr);
  auto* go = engine::GameObject::Create("player");
  auto* controller = go->AddComponent<engine::CharacterController>();
  go->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
  auto* points = go->AddComponent<CharacterHitPoints>();
  auto* effects = go->AddComponent<UnitEffectsController>();
  auto* local = go->AddComponent<LocalPlayer>();
  ASSERT_EQ(LocalPlayer::Instanse(), local);
  EXPECT_EQ(local->HitPoints(), points);
  EXPECT_EQ(local->CharacterController(), controller);
  EXPECT_EQ(local->EffectsController(), effects);
}

TEST_F(SinkTest, DamageTriggerHurtsBodiesWithAReceiverOnly) {
  auto* trigger = engine::GameObject::Create("lava")->AddComponent<DamageTrigger>();
  EXPECT_FLOAT_EQ(trigger->Damage, 1000.f);
  trigger->Damage = 25.f;

  // A body whose collider sits on a child of the receiver's object.
  auto* body = engine::GameObject::Create("zombie");
  // Kept inactive while it is put together, so that both components are in place when the object
  // wakes.
  body->SetActive(false);
  auto* points = body->AddComponent<RecordingHitPoints>();
  auto* receiver = body->AddComponent<Damageable>();
  body->SetActive(true);
  std::vector<DamageImpact> requests;
  receiver->OnDamageRequest.Add([&](const DamageImpact& impact) { requests.push_back(impact); });
  // The limb has no receiver of its own; the trigger has to look up the hierarchy from the
  // collider to find the body's.
  auto* limb = engine::GameObject::Create("leg", body->transform())->AddComponent<engine::BoxCollider>();
  trigger->OnTriggerEnter(*limb);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FLOAT_EQ(requests[0].DamageValue, 25.f);
  EXPECT_FALSE(requests[0].Headshot);
  EXPECT_EQ(requests[0].AttackerID, "");
  EXPECT_EQ(requests[0].DamageForce, engine::Vector3(0.f));
  EXPECT_FLOAT_EQ(requests[0].DamageArmorK, 1.f);
  EXPECT_TRUE(points->hits.empty()) << "the receiver's owner decides where the hit goes";

  auto* crate = engine::GameObject::Create("crate")->AddComponent<engine::BoxCollider>();
  trigger->OnTriggerEnter(*crate);  // no receiver: ignored
  // The count is still the one from the limb, so the crate raised no request.
  EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
