/*
 * Checks how a body part answers damage requests raised by the receiver on its unit: it steps
 * through a sequence of damaged meshes and throws gore on the first hit. Part() builds a unit,
 * starts the part and leaves the unit's pieces in the fixture's fields; the tests then hit the
 * receiver and read the index, the shown mesh and the gore children. Steps depend on game time, so
 * the tests advance the clock between hits. The mesh is shown through a static hook which the
 * fixture installs and removes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/RenderMesh.h"
#include "tests/support/EngineFixture.h"
#include "units/BodyPart.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"

namespace {

using MeshList = std::vector<std::shared_ptr<engine::RenderMesh>>;

MeshList Meshes(int count) {
  MeshList meshes;
  for (int i = 0; i < count; ++i) meshes.push_back(std::make_shared<engine::RenderMesh>());
  return meshes;
}

class BodyPartTest : public testsupport::EngineTest {
 protected:
  // What the render-aware layer installs: the mesh goes on the part's mesh filter.
  BodyPartTest() {
    // The result tells the part whether a mesh could be shown; false leads to its warning about a
    // missing mesh holder.
    BodyPart::ShowMesh = [](BodyPart& part, const BodyPart::Mesh& mesh) {
      auto* meshFilter = part.GetComponent<engine::MeshFilter>();
      if (meshFilter == nullptr) return false;
      meshFilter->SetSharedMesh(mesh);
      return true;
    };
  }
  // The hook is static and would otherwise outlive this fixture and serve later tests.
  ~BodyPartTest() override { BodyPart::ShowMesh = nullptr; }

  // A unit with a receiver on its root and one body part as a child.
  BodyPart* Part(bool isHead, MeshList meshes, MeshList second = {}) {
    // The fields are overwritten on each call, so after a second Part() they refer to the newest
    // unit, while earlier units stay in the scene.
    root = engine::GameObject::Create("unit");
    receiver = root->AddComponent<Damageable>();
    auto* go = engine::GameObject::Create(isHead ? "head" : "torso", root->transform());
    filter = go->AddComponent<engine::MeshFilter>();
    auto* part = go->AddComponent<BodyPart>();
    part->isHead = isHead;
    // The lists must be in place before the step below, because the part chooses its sequence when
    // it starts.
    part->DamageableMesh = std::move(meshes);
    part->DamageableMesh2 = std::move(second);
    gore = engine::GameObject::CreateTemplate("gore");
    part->VisceraPrefab = gore;
    Step(0.5f);  // starts the part, with game time past 0
    return part;
  }
  int GoreCount(const BodyPart* part) const {
    int count = 0;
    // The comparison yields 0 or 1. Matching by prefix also counts an instance whose name carries
    // a suffix.
    for (auto* child : part->transform()->children()) count += child->gameObject()->name().starts_with("gore");
    return count;
  }

  engine::GameObject* root = nullptr;
  engine::GameObject* gore = nullptr;
  Damageable* receiver = nullptr;
  engine::MeshFilter* filter = nullptr;
};

TEST_F(BodyPartTest, HitsStepThroughTheSequenceAtMostEveryFifthOfASecond) {
  MeshList meshes = Meshes(3);
  BodyPart* part = Part(false, meshes);
  ASSERT_EQ(part->sequence(), meshes);

  receiver->ApplyDamage(5, false, "p1");
  EXPECT_EQ(filter->sharedMesh(), meshes[0].get());
  EXPECT_EQ(GoreCount(part), 1);

  receiver->ApplyDamage(5, false, "p1");  // same moment: no step
  EXPECT_EQ(part->currentDamageIndex(), 0);
  Step(0.1f);
  receiver->ApplyDamage(5, false, "p1");  // within 0.2 s
  EXPECT_EQ(part->currentDamageIndex(), 0);

  const engine::RenderMesh* expected[] = {meshes[1].get(), meshes[2].get(), meshes[2].get()};
  for (const auto* mesh : expected) {
    // 0.25 s is past the 0.2 s limit, so each of these hits steps.
    Step(0.25f);
    receiver->ApplyDamage(5, false, "p1");
    EXPECT_EQ(filter->sharedMesh(), mesh) << "the sequence stops at its last mesh";
  }
  // The index runs on past the last mesh: four accepted hits take it from -1 to 3, while meshes[2]
  // stays on show.
  EXPECT_EQ(part->currentDamageIndex(), 3);
  EXPECT_EQ(GoreCount(part), 1) << "gore only on the first hit";
}

TEST_F(BodyPartTest, HeadReactsToHeadshotsOnlyAndBodyToTheRest) {
  struct Case {
    bool isHead;
    bool headshot;
    bool reacts;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    BodyPart* part = Part(c.isHead, Meshes(2));
    receiver->ApplyDamage(5, c.headshot, "p1");
    // -1 means that no hit has stepped the sequence yet; the first accepted hit makes it 0.
    EXPECT_EQ(part->currentDamageIndex(), c.reacts ? 0 : -1) << c.isHead << " " << c.headshot;
    EXPECT_EQ(GoreCount(part), c.reacts ? 1 : 0);
  }
}

TEST_F(BodyPartTest, AHitBeforeTheFirstStepMakesGoreOnce) {
  // At game time 0 the first hit cannot step yet; the next one must not make more gore.
  root = engine::GameObject::Create("unit");
  receiver = root->AddComponent<Damageable>();
  auto* go = engine::GameObject::Create("torso", root->transform());
  go->AddComponent<engine::MeshFilter>();
  auto* part = go->AddComponent<BodyPart>();
  part->DamageableMesh = Meshes(2);
  part->VisceraPrefab = engine::GameObject::CreateTemplate("gore");
  Step(0.f);
  ASSERT_EQ(engine::Time::time(), 0.f);
  receiver->ApplyDamage(5, false, "p1");
  EXPECT_EQ(part->currentDamageIndex(), -1);
  Step(0.3f);
  receiver->ApplyDamage(5, false, "p1");
  EXPECT_EQ(part->currentDamageIndex(), 0);
  EXPECT_EQ(GoreCount(part), 1);
}

TEST_F(BodyPartTest, TheSecondSequenceIsUsedInAboutOneStartOfThree) {
  // Both lists hold one blank mesh, yet they compare as different because shared pointers are
  // compared by address.
  MeshList first = Meshes(1);
  MeshList second = Meshes(1);
  // A fixed seed makes the count repeatable. One in three of 300 starts is about 100, well inside
  // the bounds of 60 and 150.
  engine::Random::Generator().seed(7);
  int usedSecond = 0;
  constexpr int kStarts = 300;
  for (int i = 0; i < kStarts; ++i) usedSecond += Part(false, first, second)->sequence() == second;
  EXPECT_GT(usedSecond, kStarts / 5);
  EXPECT_LT(usedSecond, kStarts / 2);
  EXPECT_EQ(Part(false, first, {})->sequence(), first) << "an empty second sequence is never used";
}

TEST_F(BodyPartTest, EmptySequenceOrNoReceiverListensToNothingAndDestroyedPartsLetGo) {
  BodyPart* empty = Part(false, {});
  receiver->ApplyDamage(5, false, "p1");
  EXPECT_EQ(empty->currentDamageIndex(), -1);
  EXPECT_TRUE(receiver->OnDamageRequest.Empty());

  BodyPart* part = Part(false, Meshes(2));
  EXPECT_FALSE(receiver->OnDamageRequest.Empty());
  // The part has to remove its listener when destroyed, or the next request would call into an
  // object that is gone.
  engine::Destroy(part->gameObject());
  Step();
  EXPECT_TRUE(receiver->OnDamageRequest.Empty());
  receiver->ApplyDamage(5, false, "p1");  // nothing left to call
}

TEST_F(BodyPartTest, WithoutAMeshHolderThePartStillCountsAndWarnsOnce) {
  for (bool withSetter : {true, false}) {
    if (!withSetter) BodyPart::ShowMesh = nullptr;
    // Cleared per pass, so the single warning expected below belongs to this pass alone.
    logs().Clear();
    BodyPart* part = Part(false, Meshes(3));
    // In the first pass the hook runs and finds no filter; in the second there is no hook at all.
    // Three hits 0.25 s apart still bring the index to 2.
    engine::DestroyImmediate(filter);
    for (int i = 0; i < 3; ++i) {
      receiver->ApplyDamage(5, false, "p1");
      Step(0.25f);
    }
    EXPECT_EQ(part->currentDamageIndex(), 2) << withSetter;
    EXPECT_EQ(logs().Count(engine::LogType::Warning, "BodyPart has no mesh holder"), 1) << withSetter;
  }
}

TEST_F(BodyPartTest, RequestsOfAUnitWithHitPointsReachThePartAsWellAsTheHitPoints) {
  BodyPart* part = Part(false, Meshes(2));
  auto* hp = root->AddComponent<UnitHitpoints>();
  receiver->HitPoints = hp;
  // A second listener on the same event: the part added its own when it started, and neither may
  // displace the other.
  receiver->OnDamageRequest.Add([hp](const DamageImpact& impact) { hp->SetDamage(impact); });
  receiver->ApplyDamage(10, false, "p1");
  EXPECT_EQ(part->currentDamageIndex(), 0);
  EXPECT_FLOAT_EQ(hp->CurrentArmor, 40.f);
}

}  // namespace
