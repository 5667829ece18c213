/*
 * Checks materials, the renderers that show them and the meshes behind them. A material stores one
 * typed value per name. Renderers and mesh filters can share an asset, and the first call to
 * material() or mesh() replaces it in that component with a private copy. The order of calls
 * therefore matters: sharedMaterial() and sharedMesh() return the asset before that access and the
 * copy after it. Later tests cover cloning, lookup among inactive children and the rules by which
 * a mesh refuses data.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/GameObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

TEST(MaterialTest, PropertiesAreKeptByNameAndKind) {
  Material material("Custom/Outline", "Outline");
  auto texture = std::make_shared<Texture>("Skin", 256, 256);
  material.SetInt("_Draw", 1);
  material.SetFloat("_AlphaThreshold", 0.25f);
  material.SetColor("_OutlineColor", {1.f, 0.5f, 0.f, 0.75f});
  material.SetTexture("_MainTex", texture);
  // Scale and offset are stored under the texture's own name, next to the texture, and do not
  // replace it.
  material.SetTextureScale("_MainTex", {0.25f, 0.5f});
  material.SetTextureOffset("_MainTex", {0.5f, 0.5f});

  EXPECT_EQ(material.shaderName(), "Custom/Outline");
  for (const char* name : {"_Draw", "_AlphaThreshold", "_OutlineColor", "_MainTex"}) {
    EXPECT_TRUE(material.HasProperty(name)) << name;
  }
  EXPECT_FALSE(material.HasProperty("_OutlineSize"));
  EXPECT_EQ(material.GetInt("_Draw"), 1);
  EXPECT_FLOAT_EQ(material.GetFloat("_Draw"), 1.f);  // ints are numbers as floats are
  EXPECT_FLOAT_EQ(material.GetFloat("_AlphaThreshold"), 0.25f);
  EXPECT_EQ(material.GetColor("_OutlineColor"), (Color{1.f, 0.5f, 0.f, 0.75f}));
  EXPECT_EQ(material.GetTexture("_MainTex"), texture.get());
  EXPECT_EQ(material.GetTextureScale("_MainTex"), (Vector2{0.25f, 0.5f}));
  EXPECT_EQ(material.GetTextureOffset("_MainTex"), (Vector2{0.5f, 0.5f}));

  // A missing property, or one of another kind, reads as the kind's default.
  EXPECT_FLOAT_EQ(material.GetFloat("_Missing"), 0.f);
  EXPECT_FLOAT_EQ(material.GetFloat("_OutlineColor"), 0.f);
  EXPECT_EQ(material.GetColor("_Draw"), (Color{0.f, 0.f, 0.f, 0.f}));
  // The default scale is 1, not 0, so a texture without a set scale is shown at its plain size.
  EXPECT_EQ(material.GetTextureScale("_Missing"), (Vector2{1.f, 1.f}));
  EXPECT_EQ(material.GetTexture("_Draw"), nullptr);

  // Setting another kind under a name replaces the value.
  material.SetColor("_Draw", {0.f, 1.f, 0.f, 1.f});
  EXPECT_EQ(material.GetColor("_Draw"), (Color{0.f, 1.f, 0.f, 1.f}));
  EXPECT_FLOAT_EQ(material.GetFloat("_Draw"), 0.f);
}

// Converting a float outside the int range is undefined in C++, so the read has to clamp before it
// casts, and NaN needs its own answer of 0. Fractions are cut towards zero: -2.75 reads as -2, not
// -3.
TEST(MaterialTest, AnIntReadOfAFloatBeyondTheIntRangeIsHeldAtTheRange) {
  Material material;
  material.SetFloat("big", 1e20f);
  material.SetFloat("small", -1e20f);
  material.SetFloat("nan", std::nanf(""));
  material.SetFloat("fraction", -2.75f);
  EXPECT_EQ(material.GetInt("big"), std::numeric_limits<int>::max());
  EXPECT_EQ(material.GetInt("small"), std::numeric_limits<int>::min());
  EXPECT_EQ(material.GetInt("nan"), 0);
  EXPECT_EQ(material.GetInt("fraction"), -2);
}

// The copy keeps the shader name and values but gets its own property store and its own instance
// id, so writes to it never reach the original.
TEST(MaterialTest, ACopyHasItsOwnProperties) {
  Material original("Standard", "Body");
  original.SetFloat("_Glossiness", 0.5f);
  Material copy(original);
  copy.SetFloat("_Glossiness", 0.9f);
  copy.SetFloat("_Extra", 1.f);
  EXPECT_FLOAT_EQ(original.GetFloat("_Glossiness"), 0.5f);
  EXPECT_FALSE(original.HasProperty("_Extra"));
  EXPECT_EQ(copy.shaderName(), "Standard");
  EXPECT_NE(copy.GetInstanceID(), original.GetInstanceID());
}

class RendererTest : public testsupport::EngineTest {};

TEST_F(RendererTest, MaterialIsAnInstanceMadeOnFirstAccessAndSharedMaterialIsLeftAlone) {
  auto shared = std::make_shared<Material>("Standard", "Zombie");
  shared->SetColor("_EmisColor", {1.f, 0.f, 0.f, 1.f});
  auto* first = GameObject::Create("First")->AddComponent<MeshRenderer>();
  auto* second = GameObject::Create("Second")->AddComponent<SkinnedMeshRenderer>();
  // Both renderers hold the same material, so second serves as the witness that changes made
  // through first stay private.
  first->SetSharedMaterial(shared);
  second->SetSharedMaterial(shared);
  EXPECT_EQ(first->sharedMaterial(), shared.get());

  Material* own = first->material();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared.get());
  EXPECT_EQ(own->name(), "Zombie (Instance)");
  EXPECT_EQ(first->material(), own) << "one instance, made once";
  EXPECT_EQ(first->sharedMaterial(), own) << "the instance takes the slot";
  EXPECT_TRUE(first->HasInstance(0));

  // Blue goes to the instance only. The asset and the other renderer must still read red.
  own->SetColor("_EmisColor", {0.f, 0.f, 1.f, 1.f});
  EXPECT_EQ(shared->GetColor("_EmisColor"), (Color{1.f, 0.f, 0.f, 1.f}));
  EXPECT_EQ(second->sharedMaterial(), shared.get());
  EXPECT_EQ(second->sharedMaterial()->GetColor("_EmisColor"), (Color{1.f, 0.f, 0.f, 1.f}));

  // Assigning a shared material drops the instance; the next access copies the new one.
  first->SetMaterial(shared);
  EXPECT_FALSE(first->HasInstance(0));
  EXPECT_EQ(first->sharedMaterial(), shared.get());
  // Red shows that the new instance was copied from the shared asset and not from the dropped blue
  // one.
  EXPECT_EQ(first->material()->GetColor("_EmisColor"), (Color{1.f, 0.f, 0.f, 1.f}));
}

// Instances belong to slots, not to materials: the same asset in slots 0 and 2 yields two separate
// copies. An empty slot keeps its place as null so that indices still line up, and a renderer
// without slots gives null for material() and an empty list for materials().
TEST_F(RendererTest, EverySlotGetsItsOwnInstanceAndEmptySlotsStayEmpty) {
  auto a = std::make_shared<Material>("Standard", "A");
  auto* renderer = GameObject::Create("Body")->AddComponent<MeshRenderer>();
  renderer->SetSharedMaterials({a, nullptr, a});
  std::vector<Material*> own = renderer->materials();
  ASSERT_EQ(own.size(), 3u);
  EXPECT_NE(own[0], a.get());
  EXPECT_EQ(own[1], nullptr);
  EXPECT_NE(own[2], a.get());
  EXPECT_NE(own[0], own[2]) << "each slot has its own instance";

  auto* empty = GameObject::Create("Empty")->AddComponent<MeshRenderer>();
  EXPECT_EQ(empty->material(), nullptr);
  EXPECT_TRUE(empty->materials().empty());
}

TEST_F(RendererTest, ACloneSharesTheMaterialsAndMakesItsOwnInstance) {
  auto shared = std::make_shared<Material>("Standard", "Skin");
  GameObject* body = GameObject::Create("Body");
  auto* renderer = body->AddComponent<ParticleSystemRenderer>();
  renderer->SetSharedMaterial(shared);
  // This has to happen before the cloning. The instance then sits in the original's slot, and that
  // is what the clone picks up instead of the asset.
  Material* own = renderer->material();

  GameObject* clone = Instantiate(body);
  auto* cloned = clone->GetComponent<ParticleSystemRenderer>();
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->sharedMaterial(), own) << "the clone shares what the original shows";
  // The clone shares that material without owning it, so its own first access must make another
  // copy.
  EXPECT_FALSE(cloned->HasInstance(0));
  EXPECT_NE(cloned->material(), own);
}

// The parts are deactivated, so the search finds them only with the argument true. Without it the
// same search returns an empty list, although the parent itself is active.
TEST_F(RendererTest, SkinnedMeshesAreFoundByTheirObjectsNames) {
  GameObject* unit = GameObject::Create("Unit");
  for (const char* name : {"Body_A", "Body_B", "Body_C"}) {
    GameObject* part = GameObject::Create(name, unit->transform());
    part->AddComponent<SkinnedMeshRenderer>();
    part->SetActive(false);
  }
  SkinnedMeshRenderer* found = nullptr;
  for (auto* skinned : unit->GetComponentsInChildren<SkinnedMeshRenderer>(true)) {
    if (skinned->gameObject()->name() == "Body_B") found = skinned;
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->gameObject()->name(), "Body_B");
  EXPECT_TRUE(unit->GetComponentsInChildren<SkinnedMeshRenderer>().empty()) << "inactive ones only when asked";
}

TEST_F(RendererTest, MeshIsTheFiltersOwnCopyAndSharedMeshTheAsset) {
  auto asset = std::make_shared<RenderMesh>("Cube");
  asset->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  auto* a = GameObject::Create("A")->AddComponent<MeshFilter>();
  auto* b = GameObject::Create("B")->AddComponent<MeshFilter>();
  a->SetSharedMesh(asset);
  b->SetSharedMesh(asset);

  // Changing the shared asset is seen by every user of it.
  ASSERT_TRUE(a->sharedMesh()->SetColors({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}));
  EXPECT_EQ(b->sharedMesh()->colors().size(), 3u);

  RenderMesh* own = a->mesh();
  ASSERT_NE(own, asset.get());
  own->SetColors({});
  EXPECT_EQ(asset->colors().size(), 3u);
  // The copy takes the filter's slot, so from now on even sharedMesh() on this filter leads to the
  // copy and not to the asset.
  EXPECT_EQ(a->sharedMesh(), own);
}

// Colours and normals must match the vertex count, here 4. Triangles need a multiple of three
// indices, each from 0 to 3, so a pair, the index 4 and the index -1 are all refused. Each refusal
// returns false, logs one error and keeps the earlier data.
TEST_F(RendererTest, AMeshRefusesDataThatDoesNotFitItsVertices) {
  RenderMesh mesh("Quad");
  mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  ASSERT_TRUE(mesh.SetTriangles({0, 1, 2, 0, 2, 3}));
  ASSERT_TRUE(mesh.SetNormals(std::vector<Vector3>(4, Vector3{0, 0, -1})));

  EXPECT_FALSE(mesh.SetColors(std::vector<Color>(3)));
  EXPECT_FALSE(mesh.SetNormals(std::vector<Vector3>(5)));
  EXPECT_FALSE(mesh.SetTriangles({0, 1}));
  EXPECT_FALSE(mesh.SetTriangles({0, 1, 4}));
  EXPECT_FALSE(mesh.SetTriangles({0, -1, 2}));
  EXPECT_EQ(logs().ErrorCount(), 5);
  EXPECT_EQ(mesh.triangles().size(), 6u) << "a refused set changes nothing";
  EXPECT_EQ(mesh.normals().size(), 4u);

  // Fewer vertices: what indexed the old ones goes, with a warning.
  mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  EXPECT_TRUE(mesh.normals().empty());
  EXPECT_TRUE(mesh.triangles().empty());
  EXPECT_TRUE(HasLog(LogType::Warning, "Mesh Quad"));
}

}  // namespace
}  // namespace engine
