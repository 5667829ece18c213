/*
 * Checks the ragdoll that replaces a skin at death: how it is built, posed, thrown, torn apart and
 * made whole again. The fixture's constructor only assembles a skin and a ragdoll template; Build
 * then runs Init, which most tests need before anything else. From there a death is
 * ActivateRagdoll and its undoing ResetRagdoll, and the same ragdoll is used again for the next
 * death. The tests follow the joints through the controller's jointList, whose order matters as
 * much as its contents, because sorting puts the joints nearest to the hit first.
 */
#include "units/framework/RagdollController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/UnitSkin.h"

namespace {

using UniUnit::RagdollController;
using UniUnit::UnitSkin;

// A skin with five bones and a ragdoll of the same five bodies; every body but the hips hangs
// from its parent by a joint. The ragdoll's bodies start away from the skin's bones, so a pose
// shows where it came from.
class RagdollTest : public testsupport::EngineTest {
 protected:
  // Leaves the controller uninitialized, so a test can still change the template or the skin's
  // parent before Init.
  RagdollTest() {
    scripts = engine::GameObject::Create("Scripts");
    scripts->transform()->SetPosition({10.f, 0.f, 0.f});
    auto* skinObject = engine::GameObject::Create("Skin", scripts->transform());
    skin = skinObject->AddComponent<UnitSkin>();
    skin->scale = 1.25f;
    skin->skinMaterial.materialPropertyNames = {"_MainTex"};
    skin->skinMaterial.rowsCount = 2;
    skin->skinMaterial.columnsCount = 2;
    // The single cell {2, 2} of a 2 by 2 atlas gives a texture offset that differs from the
    // default, so the test can tell that the ragdoll took it over.
    skin->skinMaterial.skinTextureList = {{"green", {{2, 2}}}};
    skin->skinMaterial.material = std::make_shared<engine::Material>("Standard");
    controller = skinObject->AddComponent<RagdollController>();

    // A parent has to stand before its children in kBones: at() throws for a bone that is not in
    // the map yet.
    for (const auto& [bone, parent, position] : kBones) {
      engine::Transform* under = parent.empty() ? skinObject->transform() : skinBones.at(parent);
      auto* go = engine::GameObject::Create(bone, under);
      // The table holds world positions, not offsets from the parent. The skin's bones are shifted
      // by 10 on x along with "Scripts", while the template's bodies keep their place near the
      // origin.
      go->transform()->SetPosition(position + engine::Vector3(10.f, 0.f, 0.f));
      skinBones[bone] = go->transform();
    }

    ragdollTemplate = engine::GameObject::CreateTemplate("RunnerRagdoll");
    std::map<std::string, engine::GameObject*> bodies;
    for (const auto& [bone, parent, position] : kBones) {
      engine::Transform* under = parent.empty() ? ragdollTemplate->transform() : bodies.at(parent)->transform();
      auto* go = engine::GameObject::Create(bone, under);
      go->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
      go->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);  // apart: no contacts
      // Gives each body something to wear the skin's material on, which the build test reads back.
      go->AddComponent<engine::MeshRenderer>();
      // The hips have no parent and get no joint, so five bodies make four joints.
      if (!parent.empty()) {
        auto* joint = go->AddComponent<engine::CharacterJoint>();
        joint->connectedBody = bodies.at(parent)->GetComponent<engine::Rigidbody>();
        joint->axis = {0.f, 0.f, 1.f};
        // In order: limit, bounciness and contact distance. These and the values around them are
        // read back from a remade joint after limbs were torn off.
        joint->swing1Limit = {25.f, 0.1f, 2.f};
        joint->breakForce = 500.f;
        joint->massScale = 2.f;
      }
      bodies[bone] = go;
    }
    controller->ragdollTemplate = ragdollTemplate;
  }

  // GetMaterial is called for its effect on the skin's material, not for its result: it selects
  // the "green" cell before Init hands that material to the ragdoll. The function returns void
  // because ASSERT macros need that.
  void Build() {
    skin->GetMaterial("green");
    controller->Init(skin, skin->skinMaterial.material);
    ASSERT_TRUE(controller->initialized());
  }

  // Needs a built ragdoll. It searches the whole tree by name, so it also finds a limb that was
  // torn off and now hangs directly under the ragdoll's root.
  engine::GameObject* Body(const std::string& bone) const {
    return controller->ragdollObject()->transform()->FindChildRecursive(bone)->gameObject();
  }
  // Gives the names in the list's present order, which SortJointList and a shot change.
  std::vector<std::string> JointNames() const {
    std::vector<std::string> names;
    for (const auto& item : controller->jointList()) names.push_back(item.transform->gameObject()->name());
    return names;
  }
  // An entry stays in the list after its limb is torn off, so the names come out in list order,
  // which after a shot is nearest first.
  std::vector<std::string> TornOff() const {
    std::vector<std::string> names;
    for (const auto& item : controller->jointList()) {
      if (!item.jointItem.cj) names.push_back(item.transform->gameObject()->name());
    }
    return names;
  }

  struct Bone {
    std::string name;
    std::string parent;
    engine::Vector3 position;
  };
  // The order also fixes the order of the joints: ArmL comes before ArmR, which decides the tie in
  // the last test.
  static inline const std::vector<Bone> kBones = {{"Hips", "", {0.f, 1.f, 0.f}},
                                                  {"Spine", "Hips", {0.f, 1.5f, 0.f}},
                                                  {"Head", "Spine", {0.f, 2.f, 0.f}},
                                                  {"ArmL", "Spine", {-0.6f, 1.5f, 0.f}},
                                                  {"ArmR", "Spine", {0.6f, 1.5f, 0.f}}};

  engine::GameObject* scripts = nullptr;
  UnitSkin* skin = nullptr;
  RagdollController* controller = nullptr;
  engine::GameObject* ragdollTemplate = nullptr;
  std::map<std::string, engine::Transform*> skinBones;
};

TEST_F(RagdollTest, BuildsAHiddenRagdollBesideTheSkin) {
  Build();
  engine::GameObject* ragdoll = controller->ragdollObject();
  ASSERT_NE(ragdoll, nullptr);
  // The ragdoll is a sibling of the skin, not its child, and sits at the parent's origin.
  EXPECT_EQ(ragdoll->transform()->parent(), scripts->transform());
  EXPECT_EQ(ragdoll->transform()->localPosition(), engine::Vector3(0.f));
  EXPECT_FALSE(ragdoll->activeSelf());
  EXPECT_EQ(controller->rigidbodyList().size(), 5u);
  EXPECT_EQ(controller->colliderList().size(), 5u);
  EXPECT_EQ(JointNames(), (std::vector<std::string>{"Spine", "Head", "ArmL", "ArmR"}));
  // The joints of the clone, bound to the clone's bodies.
  for (const auto& item : controller->jointList()) {
    EXPECT_TRUE(item.transform->IsChildOf(ragdoll->transform()));
    EXPECT_TRUE(item.jointItem.blank.connectedBody->transform()->IsChildOf(ragdoll->transform()));
  }
  for (const auto& collider : controller->colliderList()) EXPECT_FALSE(collider->isTrigger());
  // The ragdoll wears the skin's atlas cell.
  for (auto* renderer : ragdoll->GetComponentsInChildren<engine::Renderer>(true)) {
    // The second cell of two begins halfway along each axis, hence 0.5 and 0.5.
    EXPECT_EQ(renderer->sharedMaterial()->GetTextureOffset("_MainTex"), engine::Vector2(0.5f, 0.5f));
  }
  // Building twice keeps one ragdoll.
  controller->Init(skin, skin->skinMaterial.material);
  // The two children are the skin and its one ragdoll; a second build would make three.
  EXPECT_EQ(scripts->transform()->childCount(), 2);
}

// Each half takes away one thing Init needs. Activating and resetting an unbuilt ragdoll must do
// nothing, and the only child left is the skin.
TEST_F(RagdollTest, WithoutTemplateOrParentNothingIsBuiltAndNothingHappens) {
  controller->ragdollTemplate = nullptr;
  controller->Init(skin, nullptr);
  EXPECT_FALSE(controller->initialized());
  DamageImpact hit;
  hit.HitPointPosition = {1.f, 1.f, 1.f};
  controller->ActivateRagdoll(hit);
  controller->ResetRagdoll();
  EXPECT_EQ(scripts->transform()->childCount(), 1);

  // The template is put back, so that the missing parent is the only reason for the second
  // refusal.
  controller->ragdollTemplate = ragdollTemplate;
  skin->transform()->SetParent(nullptr);
  controller->Init(skin, nullptr);
  EXPECT_FALSE(controller->initialized());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Ragdoll not built"));
}

TEST_F(RagdollTest, AMeleeDeathThrowsTheWholeRagdollPosedLikeTheSkin) {
  Build();
  // Moved after the build, so the ragdoll matches only if the pose is copied at the moment of
  // death.
  skinBones["Head"]->SetPosition({10.f, 2.2f, 0.3f});
  // Only the force is set. The hit point keeps its default, and that is what sets this hit apart
  // from a shot, which tears limbs off.
  DamageImpact melee;
  melee.DamageForce = {0.f, 0.f, 200.f};
  controller->ActivateRagdoll(melee);

  engine::GameObject* ragdoll = controller->ragdollObject();
  EXPECT_TRUE(ragdoll->activeSelf());
  EXPECT_EQ(ragdoll->transform()->localScale(), engine::Vector3(1.25f));
  // World positions are compared, so the scale of 1.25 on the ragdoll must not shift its bones
  // away from the skin's.
  for (const auto& [bone, parent, position] : kBones) {
    engine::Vector3 expected = skinBones[bone]->position();
    EXPECT_LT(glm::distance(Body(bone)->transform()->position(), expected), 1e-4f) << bone;
  }
  EXPECT_TRUE(TornOff().empty());
  // The push shows in the velocities only after a physics step; all five bodies must have it, the
  // hips included.
  Step(0.1f);
  for (const auto& [bone, parent, position] : kBones) {
    EXPECT_GT(Body(bone)->GetComponent<engine::Rigidbody>()->velocity().z, 0.f) << bone;
  }
}

TEST_F(RagdollTest, AShotTearsOffTheNearestLimbsAndTheResetMakesThemWhole) {
  Build();
  // A hit at the head: the head's joint is nearest, then the spine's, then the arms'.
  DamageImpact shot;
  // From this point the head is 0.05 away, the spine 0.55 and each arm about 0.81, the root of 0.6
  // squared plus 0.55 squared.
  shot.HitPointPosition = skinBones["Head"]->position() + engine::Vector3(0.f, 0.05f, 0.f);
  shot.DamageForce = {0.f, 0.f, 300.f};
  const std::vector<std::string> nearest = {"Head", "Spine"};

  std::map<std::size_t, int> counts;
  // The number of limbs torn off varies between one and two. Repeating the death lets both counts
  // turn up, and also shows that a reset ragdoll can be used again.
  for (int death = 0; death < 24; ++death) {
    controller->ActivateRagdoll(shot);
    // Every death starts from the skin's pose, also after a limb was torn off and reset.
    for (const auto& [bone, parent, position] : kBones) {
      EXPECT_LT(glm::distance(Body(bone)->transform()->position(), skinBones[bone]->position()), 1e-4f) << bone;
    }
    std::vector<std::string> torn = TornOff();
    ASSERT_GE(torn.size(), 1u);
    ASSERT_LE(torn.size(), 2u);
    ++counts[torn.size()];
    // The torn limbs must be the first entries of `nearest`: the head alone, or the head and the
    // spine, never the spine alone.
    EXPECT_EQ(torn, std::vector<std::string>(nearest.begin(), nearest.begin() + static_cast<long>(torn.size())));
    for (const std::string& limb : torn) {
      // A torn limb leaves its parent bone and moves directly under the ragdoll's root, so it no
      // longer follows the bone it hung from.
      EXPECT_EQ(Body(limb)->transform()->parent(), controller->ragdollObject()->transform()) << limb;
    }
    for (const char* bone : {"Spine", "Head", "ArmL", "ArmR"}) {
      EXPECT_FLOAT_EQ(Body(bone)->GetComponent<engine::Rigidbody>()->angularDrag(), 3.f) << bone;
    }
    // Only bodies with a joint get the higher drag; the hips have none and keep their value.
    EXPECT_FLOAT_EQ(Body("Hips")->GetComponent<engine::Rigidbody>()->angularDrag(), 0.05f);
    if (death == 0) {
      // Pushed at the hit: the torn limb and the body it hung from; the rest only falls.
      Step(0.1f);
      // Both checks hold for either count: with one limb torn, the spine is the body the head hung
      // from, and with two it is torn off itself.
      EXPECT_GT(Body("Head")->GetComponent<engine::Rigidbody>()->velocity().z, 0.f);
      EXPECT_GT(Body("Spine")->GetComponent<engine::Rigidbody>()->velocity().z, 0.f);
      EXPECT_FLOAT_EQ(Body("ArmL")->GetComponent<engine::Rigidbody>()->velocity().z, 0.f);
    }

    controller->ResetRagdoll();
    EXPECT_FALSE(controller->ragdollObject()->activeSelf());
    EXPECT_TRUE(TornOff().empty());
    for (const auto& body : controller->rigidbodyList()) {
      // The step of the first death left bodies moving, and that motion must not carry over into
      // the next death.
      EXPECT_EQ(body->velocity(), engine::Vector3(0.f));
      EXPECT_EQ(body->angularVelocity(), engine::Vector3(0.f));
    }
  }
  // Both counts happen.
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);

  // A remade joint has the recorded settings and the same connected body.
  for (const auto& item : controller->jointList()) {
    engine::CharacterJoint* joint = item.jointItem.cj.get();
    // Checked before the joint is read below; a limb that was not rejoined would leave it null.
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->connectedBody.get(), item.jointItem.blank.connectedBody.get());
    EXPECT_EQ(joint->axis, engine::Vector3(0.f, 0.f, 1.f));
    EXPECT_FLOAT_EQ(joint->swing1Limit.limit, 25.f);
    EXPECT_FLOAT_EQ(joint->swing1Limit.bounciness, 0.1f);
    EXPECT_FLOAT_EQ(joint->swing1Limit.contactDistance, 2.f);
    EXPECT_FLOAT_EQ(joint->breakForce, 500.f);
    EXPECT_FLOAT_EQ(joint->massScale, 2.f);
    // A remade joint must replace the old one; a leftover would make two on the same body.
    EXPECT_EQ(item.transform->GetComponents<engine::CharacterJoint>().size(), 1u);
  }
}

TEST_F(RagdollTest, CollidersBecomeTriggersAndTheResetMakesThemSolid) {
  // Despite the name, this turns the colliders into triggers and does not switch them off; with
  // nothing built there are none to turn.
  controller->DisableColliders();  // not built yet: nothing to do
  Build();
  DamageImpact melee;
  controller->ActivateRagdoll(melee);
  controller->DisableColliders();
  for (const auto& collider : controller->colliderList()) EXPECT_TRUE(collider->isTrigger());
  controller->EnableColliders();
  for (const auto& collider : controller->colliderList()) EXPECT_FALSE(collider->isTrigger());
  controller->DisableColliders();
  // EnableColliders is left out on purpose this time: the reset alone has to make them solid
  // again.
  controller->ResetRagdoll();
  for (const auto& collider : controller->colliderList()) EXPECT_FALSE(collider->isTrigger());
}

TEST_F(RagdollTest, JointsAtEqualDistanceKeepTheirOrder) {
  Build();
  // Poses the bones without a death, so the distances can be worked out from the skin's positions.
  controller->ResetRagdollBones();
  // The arms are equally far from a point on the middle line; the head is nearer, the spine farther.
  controller->SortJointList(engine::Vector3(10.f, 1.9f, 2.f));
  std::vector<std::string> names = JointNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "Head");
  EXPECT_EQ(names[1], "Spine");
  EXPECT_EQ(names[2], "ArmL");
  EXPECT_EQ(names[3], "ArmR");
}

}  // namespace
