// A linked unit's skin at its death: hidden with ragdolls off, left without colliders when it
// has no corpse, otherwise a corpse that may lose one limb and then sinks 2 units.

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "seams/Performance.h"
#include "tests/support/EngineFixture.h"
#include "zombies/LinkUnitSkin.h"
#include "zombies/SkinExporter.h"

namespace {

// Each test puts a skin with one collider and one renderer under a unit, optionally gives it a
// corpse model with a chosen number of limbs, kills it with Die and follows what becomes of the
// pieces. GiveCorpse has to run before Die, since Die reads CorpsePrefab. The number of joints
// steers the outcome: one joint is kept, while of two joints one is torn. The long test then steps
// time by hand through the tearing, the relinking and the sinking, so its frame counts depend on
// one another.
class LinkUnitSkinTest : public testsupport::EngineTest {
 protected:
  LinkUnitSkinTest() {
    unit = engine::GameObject::Create("unit");
    unit->transform()->SetPosition({3.f, 0.f, 4.f});
    engine::GameObject* skinObject = engine::GameObject::Create("skin[Walker]", unit->transform());
    skinObject->transform()->SetLocalPosition({0.f, 0.f, 0.f});
    skin = skinObject->AddComponent<LinkUnitSkin>();
    collider = skinObject->AddComponent<engine::BoxCollider>();
    renderer = skinObject->AddComponent<engine::MeshRenderer>();
  }
  ~LinkUnitSkinTest() override {
    // The switch outlives the test, so the one test that turns it off must not leave it off for
    // those that follow.
    Performance::RagdollZombie = true;
    // The template belongs to the fixture and is destroyed here; it stays null in a test that
    // never calls GiveCorpse.
    if (corpseTemplate != nullptr) engine::DestroyImmediate(corpseTemplate);
  }

  // A corpse model: a root body and `joints` limbs, each a body hanging from the root.
  void GiveCorpse(int joints) {
    corpseTemplate = engine::GameObject::CreateTemplate("Corpse");
    corpseTemplate->AddComponent<SkinExporter>()->AllCorpseBones = true;
    auto* root = corpseTemplate->AddComponent<engine::Rigidbody>();
    for (int i = 0; i < joints; ++i) {
      engine::GameObject* limb = engine::GameObject::Create("limb" + std::to_string(i), corpseTemplate->transform());
      limb->AddComponent<engine::Rigidbody>();
      // Every limb is joined straight to the root body, so the corpse has exactly as many joints
      // as the number passed in.
      limb->AddComponent<engine::CharacterJoint>()->connectedBody = root;
    }
    skin->CorpsePrefab = corpseTemplate;
  }

  // The damage is fixed at 500 and only the force varies, so differences between the deaths come
  // from the force and the corpse model.
  static DamageImpact Impact(engine::Vector3 force) {
    DamageImpact impact;
    impact.DamageValue = 500.f;
    impact.DamageForce = force;
    return impact;
  }

  engine::GameObject* unit = nullptr;
  LinkUnitSkin* skin = nullptr;
  engine::BoxCollider* collider = nullptr;
  engine::MeshRenderer* renderer = nullptr;
  engine::GameObject* corpseTemplate = nullptr;
};

TEST_F(LinkUnitSkinTest, WithRagdollsOffTheSkinVanishesAndLeavesNoCorpse) {
  GiveCorpse(2);
  Performance::RagdollZombie = false;
  skin->Die(Impact({0.f, 0.f, 5.f}));
  EXPECT_FALSE(collider->enabled());
  EXPECT_FALSE(renderer->enabled());
  EXPECT_EQ(skin->corpse(), nullptr);
  // The one remaining child is the skin's own object, which is hidden and not removed; a corpse
  // would make it two.
  EXPECT_EQ(unit->transform()->children().size(), 1u);
}

TEST_F(LinkUnitSkinTest, WithoutACorpseTemplateTheSkinStaysWithoutColliders) {
  skin->Die(Impact({0.f, 0.f, 5.f}));
  EXPECT_FALSE(collider->enabled());
  EXPECT_TRUE(renderer->enabled());
  EXPECT_EQ(skin->corpse(), nullptr);
}

TEST_F(LinkUnitSkinTest, ACorpseWithOneJointKeepsItsLimb) {
  GiveCorpse(1);
  skin->Die(Impact({0.f, 0.f, 5.f}));
  engine::GameObject* corpse = skin->corpse();
  ASSERT_NE(corpse, nullptr);
  EXPECT_EQ(corpse->transform()->parent(), unit->transform());
  EXPECT_EQ(corpse->GetComponentsInChildren<engine::CharacterJoint>().size(), 1u);
  // The skin's object is given a step to go before its absence is checked.
  Step();
  for (engine::Transform* child : unit->transform()->children())
    EXPECT_NE(child->gameObject()->name(), "skin[Walker]") << "the skin's object went to the corpse";
}

TEST_F(LinkUnitSkinTest, AZeroForceDeathStillTearsALimbOffThatRisesThenTheCorpseSinks) {
  GiveCorpse(2);
  skin->Die(Impact({0.f, 0.f, 0.f}));
  engine::GameObject* corpse = skin->corpse();
  ASSERT_NE(corpse, nullptr);
  EXPECT_EQ(corpse->transform()->parent(), unit->transform());
  EXPECT_EQ(corpse->GetComponentsInChildren<engine::CharacterJoint>().size(), 0u + 1u)
      << "one joint was destroyed, the other stays";
  engine::Transform* limb = nullptr;
  // A torn limb is moved from the corpse to the unit, so it is looked for among the unit's direct
  // children, by the start of its name.
  for (engine::Transform* child : unit->transform()->children())
    if (child->gameObject()->name().rfind("limb", 0) == 0) limb = child;
  ASSERT_NE(limb, nullptr) << "the torn limb hangs under the unit";
  StepFrames(3, 0.02f);
  auto* limbBody = limb->gameObject()->GetComponent<engine::Rigidbody>();
  ASSERT_NE(limbBody, nullptr);
  auto* rootBody = corpse->GetComponent<engine::Rigidbody>();
  ASSERT_NE(rootBody, nullptr);
  // The limb is compared with the root body and not with zero, because both fall under the same
  // gravity and only the difference shows the push.
  EXPECT_GT(limbBody->velocity().y, rootBody->velocity().y + 0.1f) << "pushed up by 10 alone";

  // Together with the three frames above this makes 178 frames of 0.02 s, or 3.56 s, just past the
  // moment when the limb is linked back.
  StepFrames(175, 0.02f);  // 3.5 s after the death
  EXPECT_EQ(limb->parent(), corpse->transform()) << "the limb is linked back to the corpse";
  auto* runner = corpse->GetComponent<LinkUnitCorpse>();
  ASSERT_NE(runner, nullptr);
  StepFrames(5, 0.02f);
  // Kinematic bodies are no longer moved by forces, so from here on the corpse's own runner alone
  // lowers it.
  for (engine::Rigidbody* body : corpse->GetComponentsInChildren<engine::Rigidbody>()) {
    EXPECT_TRUE(body->isKinematic());
  }
  // About 9 s of sinking, faster and faster, then it stops at 2.
  StepFrames(80, 0.1f);
  EXPECT_LT(runner->sunk(), 2.f);
  // The first 80 frames cover 8 s and must end short of 2 units; these 20 add 2 s more. The end of
  // the sinking is thus pinned between the two marks without asking for an exact frame.
  StepFrames(20, 0.1f);
  EXPECT_GE(runner->sunk(), 2.f);
  const float stopped = runner->sunk();
  StepFrames(10, 0.1f);
  // Exact equality is meant: after another second the depth must not have changed at all.
  EXPECT_EQ(runner->sunk(), stopped);
  EXPECT_NE(corpse->transform(), nullptr);  // the pieces stay until the unit goes
}

}  // namespace
