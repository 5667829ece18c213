// The death presentation of an enemy on a client: a dressed corpse copy, the body's own
// ragdoll, or (ragdolls off) a body that vanishes.

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "seams/Performance.h"
#include "tests/support/EngineFixture.h"
#include "tests/zombies/fixtures/ragdoll/Skeleton.h"
#include "tests/zombies/fixtures/ragdoll/Skin.h"
#include "zombies/DeathAnimator.h"
#include "zombies/SkinExporter.h"

namespace zombietest {
namespace {

using engine::Vector3;

// These tests build a posed body and a corpse template, hang a DeathAnimator on the body, call Die
// and then read the state left on both. AddDeath comes first, because the animator sets the body's
// ragdoll up while it is being added, and Corpse() then finds the copy that Die has hung under the
// body, if there is one. The ragdoll switch is static state that outlives a test: the constructor
// turns it on, one test turns it off, and the destructor puts back the value found at the start.
class DeathAnimatorTest : public testsupport::EngineTest {
 protected:
  DeathAnimatorTest() {
    Performance::RagdollZombie = true;  // a client's switch, whatever a test before left
    body = MakeSkeleton("Body");
    exporter = body.root->AddComponent<SkinExporter>();
    exporter->AllCorpseBones = true;
    exporter->SkinLoad(MakeSkin(true));
    corpseTemplate = MakeSkeleton("Corpse", true);
    corpseExporter = corpseTemplate.root->AddComponent<SkinExporter>();
    corpseExporter->AllCorpseBones = true;
    blood = engine::GameObject::CreateTemplate("Blood");
  }
  ~DeathAnimatorTest() override { Performance::RagdollZombie = _ragdolls; }

  DeathAnimator* AddDeath(bool withCorpse) {
    // The component is added before its two prefabs are set, so whatever it does while being added
    // sees neither of them. Only Die, called later, can rely on them.
    auto* death = body.root->AddComponent<DeathAnimator>();
    if (withCorpse) death->CorpsePrefab = corpseExporter;
    death->DeadPrefab = blood;
    return death;
  }
  RagdollZombie* Corpse() const {
    // Only direct children are searched, by the start of their name, so a suffix on the copy's
    // name does no harm. The first match decides, and the result is null if that child carries no
    // RagdollZombie.
    for (engine::Transform* child : body.root->transform()->children()) {
      if (child->gameObject()->name().starts_with("Corpse")) return child->GetComponent<RagdollZombie>();
    }
    return nullptr;
  }
  int ActiveColliders() const {
    int n = 0;
    for (auto* c : body.root->GetComponentsInChildren<engine::Collider>()) n += c->enabled();
    return n;
  }

  // This initialiser runs before the constructor's body, so it catches the switch as it was before
  // the constructor sets it to true. Moving the save into the body after that assignment would
  // lose the old value.
  bool _ragdolls = Performance::RagdollZombie;
  Skeleton body;
  SkinExporter* exporter = nullptr;
  Skeleton corpseTemplate;
  SkinExporter* corpseExporter = nullptr;
  engine::GameObject* blood = nullptr;
};

TEST_F(DeathAnimatorTest, WakingPutsTheBodysRagdollInTheAnimatedState) {
  // The bone's box is switched on by hand first, so that finding it off afterwards proves the
  // animator did it.
  body.boxes[0]->SetEnabled(true);
  AddDeath(true);
  EXPECT_FALSE(body.ragdoll->bonesRB.empty());
  EXPECT_FALSE(body.ragdoll->isRagdolled());
  EXPECT_FALSE(body.boxes[0]->enabled());
  EXPECT_TRUE(body.body->enabled());
  EXPECT_TRUE(body.anim->enabled());
}

TEST_F(DeathAnimatorTest, ADeathRagdollsADressedCorpseCopyPushedByTheKillingHit) {
  DeathAnimator* death = AddDeath(true);
  DamageImpact impact;
  impact.DamageForce = Vector3(0.f, 0.f, 200.f);
  death->Die(impact);

  RagdollZombie* corpse = Corpse();
  ASSERT_NE(corpse, nullptr);
  EXPECT_TRUE(corpse->isRagdolled());
  EXPECT_FALSE(body.ragdoll->isRagdolled());
  EXPECT_FALSE(body.body->enabled());
  EXPECT_FALSE(body.head->enabled());
  // The copy's own hit colliders, not the template's, were switched off.
  ASSERT_NE(corpse->BodyCollider.get(), nullptr);
  EXPECT_TRUE(corpse->BodyCollider->gameObject() == corpse->gameObject());
  EXPECT_FALSE(corpse->BodyCollider->enabled());
  EXPECT_TRUE(corpseTemplate.body->enabled());
  // The body's skin parts are on the corpse now, and the blood is under the body.
  engine::Transform* helmet = exporter->CurrentSkinParts.front().get();
  EXPECT_TRUE(helmet->IsChildOf(corpse->transform()));
  int bloods = 0;
  for (engine::Transform* child : body.root->transform()->children())
    bloods += child->gameObject()->name().starts_with("Blood");
  EXPECT_EQ(bloods, 1);

  // The push shows up as velocity only after physics has stepped, hence three frames before the
  // spine is measured.
  StepFrames(3);
  EXPECT_GT(glm::length(corpse->spineRB->velocity()), 0.01f);
}

TEST_F(DeathAnimatorTest, ADeathWithoutForceRagdollsTheCorpseWithoutAPush) {
  DeathAnimator* death = AddDeath(true);
  death->Die(DamageImpact{});
  RagdollZombie* corpse = Corpse();
  ASSERT_NE(corpse, nullptr);
  EXPECT_TRUE(corpse->isRagdolled());
  StepFrames(3);
  // The limit is ten times lower than the 0.01 that a pushed corpse must exceed, so the two tests
  // cannot both pass on the same motion.
  EXPECT_LT(glm::length(corpse->spineRB->velocity()), 1e-3f);
}

TEST_F(DeathAnimatorTest, WithoutACorpseTheBodyRagdollsItselfAndARespawnBringsItBack) {
  DeathAnimator* death = AddDeath(false);
  death->Die(DamageImpact{});
  EXPECT_TRUE(body.ragdoll->isRagdolled());
  // With no corpse prefab nothing is copied, so the ragdoll seen above is the body's own and
  // Respawn has something to undo.
  EXPECT_EQ(Corpse(), nullptr);
  death->Respawn();
  EXPECT_FALSE(body.ragdoll->isRagdolled());
  EXPECT_TRUE(body.anim->enabled());
  EXPECT_TRUE(body.body->enabled());
}

TEST_F(DeathAnimatorTest, WithRagdollsOffTheBodyVanishesAndNoCorpseIsMade) {
  // The switch is turned off before the animator exists, so both its waking and its death run with
  // ragdolls off. A corpse prefab is still given, to show that the switch wins over it.
  Performance::RagdollZombie = false;
  DeathAnimator* death = AddDeath(true);
  death->Die(DamageImpact{});
  EXPECT_EQ(Corpse(), nullptr);
  EXPECT_FALSE(body.ragdoll->isRagdolled());
  EXPECT_EQ(ActiveColliders(), 0);
  for (auto* renderer : body.root->GetComponentsInChildren<engine::Renderer>()) EXPECT_FALSE(renderer->enabled());
}

}  // namespace
}  // namespace zombietest
