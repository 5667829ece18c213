// Skin parts moved between skeletons by bone names: a body dressed from its skin, a corpse
// taking over its body's parts.

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "tests/support/EngineFixture.h"
#include "tests/zombies/fixtures/ragdoll/Skeleton.h"
#include "tests/zombies/fixtures/ragdoll/Skin.h"
#include "zombies/SkinExporter.h"

namespace zombietest {
namespace {

using engine::Vector3;

// Dresses a built skeleton from a skin asset and checks where the parts end up, then lets a corpse
// placed under a dressed body take those parts over. Parts are matched to bones by name, and the
// exporter's list of current parts tells what is worn. Leftovers of a dressing are destroyed at
// the end of the frame, so the tests count names in the hierarchy after a step.
class SkinExporterTest : public testsupport::EngineTest {
 protected:
  SkinExporter* Dressable(Skeleton& s) {
    auto* exporter = s.root->AddComponent<SkinExporter>();
    exporter->AllCorpseBones = true;
    return exporter;
  }
  static int Named(const engine::GameObject* root, const std::string& name) {
    int n = 0;
    for (auto* t : root->GetComponentsInChildren<engine::Transform>(true)) n += t->gameObject()->name() == name;
    return n;
  }
};

TEST_F(SkinExporterTest, APartMovesOntoTheBoneOfItsParentsNameAndTheRestGoesWithTheDonor) {
  Skeleton body = MakeSkeleton("Body");
  SkinExporter* exporter = Dressable(body);
  engine::GameObject* skin = MakeSkin(true);
  exporter->SkinLoad(skin);
  EXPECT_EQ(body.root->transform()->localScale(), Vector3(1.2f));  // the skin's scale

  ASSERT_EQ(exporter->CurrentSkinParts.size(), 1u);
  engine::Transform* helmet = exporter->CurrentSkinParts.front().get();
  EXPECT_EQ(helmet->gameObject()->name(), "Helmet");
  EXPECT_EQ(helmet->parent(), body.spine);
  // The part keeps its local offset, now measured from the body's spine and no longer from the
  // donor's.
  EXPECT_EQ(helmet->localPosition(), Vector3(0.f, 0.1f, 0.f));
  Step();  // the donor copy goes at the end of the frame, with what it kept
  EXPECT_EQ(Named(body.root, "Badge"), 0);
  // The donor brings bones of the same names; a count of 2 would mean that its skeleton stayed
  // behind.
  EXPECT_EQ(Named(body.root, "Head_jnt"), 1);
  EXPECT_EQ(Named(body.root, "Skin"), 0);
  EXPECT_EQ(Named(skin, "Helmet"), 1);  // the asset itself is untouched
}

TEST_F(SkinExporterTest, DressingAgainClearsThePartsOfTheLastSkin) {
  Skeleton body = MakeSkeleton("Body");
  SkinExporter* exporter = Dressable(body);
  engine::GameObject* skin = MakeSkin(true);
  exporter->SkinLoad(skin);
  // Dressed twice with no frame between, so the first helmet has to be cleared by the second load
  // itself.
  exporter->SkinLoad(skin);
  Step();
  EXPECT_EQ(exporter->CurrentSkinParts.size(), 1u);
  EXPECT_EQ(Named(body.root, "Helmet"), 1);
  exporter->SkinLoad(nullptr);  // no skin: nothing changes
  EXPECT_EQ(exporter->CurrentSkinParts.size(), 1u);
  exporter->ClearSkin();
  Step();
  EXPECT_TRUE(exporter->CurrentSkinParts.empty());
  EXPECT_EQ(Named(body.root, "Helmet"), 0);
}

TEST_F(SkinExporterTest, ACorpseUnderADressedBodyTakesThePartsOver) {
  Skeleton body = MakeSkeleton("Body");
  SkinExporter* exporter = Dressable(body);
  exporter->SkinLoad(MakeSkin(true));
  Skeleton corpseTemplate = MakeSkeleton("Corpse", true);
  auto* corpseExporter = corpseTemplate.root->AddComponent<SkinExporter>();
  corpseExporter->AllCorpseBones = true;
  // An unusual size on the template, so the check for 1 below shows that loading the corpse resets
  // its scale.
  corpseTemplate.root->transform()->SetLocalScale(Vector3(3.f));

  // The corpse is created as a child of the body's root, which is how it finds the parts to take.
  SkinExporter* corpse = engine::Instantiate(corpseExporter, body.root->transform());
  corpse->LoadCorpseFromParent();
  EXPECT_EQ(corpse->transform()->localScale(), Vector3(1.f));
  ASSERT_EQ(corpse->CurrentSkinParts.size(), 1u);
  engine::Transform* helmet = corpse->CurrentSkinParts.front().get();
  // Both skeletons have a bone of this name, so it is looked up under the corpse and then compared
  // with the body's as well.
  EXPECT_EQ(helmet->parent(), RagdollZombie::FindChildByName(corpse->transform(), "Spine_jnt"));
  EXPECT_NE(helmet->parent(), body.spine);
  EXPECT_EQ(helmet->localPosition(), Vector3(0.f, 0.1f, 0.f));
  EXPECT_EQ(exporter->CurrentSkinParts.size(), 1u);  // the body's list keeps its entry
}

TEST_F(SkinExporterTest, ACorpseWithoutADressedBodyStaysUndressedWithAWarning) {
  Skeleton corpseSkeleton = MakeSkeleton("Corpse");
  auto* corpse = corpseSkeleton.root->AddComponent<SkinExporter>();
  // This skeleton has no parent, so there is no body to take from: the call must leave the list
  // empty and warn.
  corpse->LoadCorpseFromParent();
  EXPECT_TRUE(corpse->CurrentSkinParts.empty());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Corpse has no dressed body"));
}

}  // namespace
}  // namespace zombietest
