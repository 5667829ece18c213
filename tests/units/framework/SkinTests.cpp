/*
 * Checks how a unit's skin is picked, built and shown, from the arithmetic of an atlas cell up to
 * whole units spawned on a server, a client and a host. Tests store a unit document, let the
 * controller find a template by skin name, then inspect the copy under the unit's scripts object,
 * its materials and its ragdoll. Lookup sources are the unit's own list (with its debug flag set),
 * the scene's pack and content bundles built on disk for the test. Fixtures hold the shared state,
 * so templates, lists and bundles have to be in place before the load that searches them.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/DLCManager.h"
#include "platform/content/AssetBundleBuilder.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/io/Md5.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tests/units/framework/SkinEquipmentFixture.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/Equipment.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/RagdollController.h"
#include "units/framework/SkinController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitSkinManager.h"
#include "units/framework/UnitSkinPack.h"

namespace {

using skintest::Json;
using UniUnit::MaterialPropertyType;
using UniUnit::SkinController;
using UniUnit::UnitSkin;

// Cells such as thirds of a texture have no exact float value, so scales and offsets are compared
// within this distance.
constexpr float kEpsilon = 1e-6f;

// ---------------------------------------------------------------------------------------------
// The atlas: one cell of a grid, scaled to and shifted onto.

struct AtlasCase {
  const char* name;
  // Handed to the skin as they stand, so zero and negative counts may be listed here.
  int rows;
  int columns;
  std::vector<UnitSkin::TextureCoord> cells;  // of the item "green"
  const char* asked;
  // One cell's share of the texture: x is 1 / columns and y is 1 / rows, so 2 rows and 4 columns
  // give (0.25, 0.5).
  engine::Vector2 scale;
  // Cells count from 1: x is (column - 1) / columns and y is (row - 1) / rows. Cell {2, 3} of a 2
  // x 4 grid gives (2/4, 1/2) = (0.5, 0.5).
  engine::Vector2 offset;
};

// GoogleTest finds this overload by argument type and prints the case's name when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const AtlasCase& c, std::ostream* out) { *out << c.name; }

class SkinAtlas : public testsupport::EngineTest, public ::testing::WithParamInterface<AtlasCase> {};

TEST_P(SkinAtlas, PicksTheCellOfTheTextureName) {
  const AtlasCase& c = GetParam();
  auto* skin = engine::GameObject::Create("Skin")->AddComponent<UnitSkin>();
  skin->skinMaterial.material = std::make_shared<engine::Material>("Standard");
  // Two names, so that writing the cell to just the first property would be noticed in the loop
  // below.
  skin->skinMaterial.materialPropertyNames = {"_MainTex", "_BumpMap"};
  skin->skinMaterial.rowsCount = c.rows;
  skin->skinMaterial.columnsCount = c.columns;
  // "red" comes first and lies in the first cell, so a lookup that took the first entry whatever
  // the name would fail the cases where "green" lies elsewhere.
  skin->skinMaterial.skinTextureList = {{"red", {{1, 1}}}, {"green", c.cells}};

  // The asked name is passed in here and nowhere else: the scale and offset read below, and the
  // later SetMaterialProperties, work on the cell this call picked. What comes back is the skin's
  // own material, not a copy.
  EXPECT_EQ(skin->GetMaterial(c.asked), skin->skinMaterial.material);
  EXPECT_NEAR(skin->textureScale().x, c.scale.x, kEpsilon);
  EXPECT_NEAR(skin->textureScale().y, c.scale.y, kEpsilon);
  EXPECT_NEAR(skin->textureOffset().x, c.offset.x, kEpsilon);
  EXPECT_NEAR(skin->textureOffset().y, c.offset.y, kEpsilon);

  // The cell reaches every atlas property of a material instance, and the material itself is
  // left as it was.
  engine::Material instance(*skin->skinMaterial.material);
  skin->SetMaterialProperties(instance);
  for (const char* property : {"_MainTex", "_BumpMap"}) {
    EXPECT_NEAR(instance.GetTextureScale(property).x, c.scale.x, kEpsilon) << property;
    EXPECT_NEAR(instance.GetTextureScale(property).y, c.scale.y, kEpsilon) << property;
    EXPECT_NEAR(instance.GetTextureOffset(property).x, c.offset.x, kEpsilon) << property;
    EXPECT_NEAR(instance.GetTextureOffset(property).y, c.offset.y, kEpsilon) << property;
  }
  // The atlas property was never set on the source material, so finding it here would mean that a
  // write to the instance had reached the material shared by other users.
  EXPECT_FALSE(skin->skinMaterial.material->HasProperty("_MainTex"));
}

// Out-of-range cells are pulled back onto the grid: {5, 7} on 2 x 2 becomes {2, 2}, hence the
// offset (0.5, 0.5). With -3 columns the grid is 2 x 1, so cell {2, 1} has scale (1, 0.5) and
// offset (0, 0.5).
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinAtlas,
    ::testing::Values(AtlasCase{"TwoRowsFourColumnsCellTwoThree", 2, 4, {{2, 3}}, "green", {0.25f, 0.5f}, {0.5f, 0.5f}},
                      AtlasCase{"OneCellIsTheWholeTexture", 1, 1, {{1, 1}}, "green", {1.f, 1.f}, {0.f, 0.f}},
                      AtlasCase{"LastRowFirstColumn", 3, 3, {{3, 1}}, "green", {1.f / 3, 1.f / 3}, {0.f, 2.f / 3}},
                      AtlasCase{"FirstRowLastColumn", 2, 5, {{1, 5}}, "green", {0.2f, 0.5f}, {0.8f, 0.f}},
                      AtlasCase{"EmptyCellListIsTheFirstCell", 2, 4, {}, "green", {0.25f, 0.5f}, {0.f, 0.f}},
                      AtlasCase{"UnknownNameIsTheFirstCell", 2, 4, {{2, 3}}, "blue", {0.25f, 0.5f}, {0.f, 0.f}},
                      // Bad grids set in code: counted as one row or column, never a division by 0.
                      AtlasCase{"ZeroRowsCountAsOne", 0, 2, {{1, 2}}, "green", {0.5f, 1.f}, {0.5f, 0.f}},
                      AtlasCase{"NegativeColumnsCountAsOne", 2, -3, {{2, 1}}, "green", {1.f, 0.5f}, {0.f, 0.5f}},
                      AtlasCase{"CellBeyondTheGridStaysOnIt", 2, 2, {{5, 7}}, "green", {0.5f, 0.5f}, {0.5f, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkinAtlasCells, EveryListedCellIsPickedAndNoOther) {
  // The two cells lie on a diagonal. Drawing the row and the column separately would also produce
  // {1, 1} or {2, 2}, which the comparison of the sets rejects.
  UnitSkin::AtlasItem item{"green", {{1, 2}, {2, 1}}};
  std::set<std::pair<int, int>> seen;
  // The draw is random, so it is repeated until missing a listed cell is practically impossible:
  // with two equally likely cells the chance is about 2 to the power of -199.
  for (int i = 0; i < 200; ++i) {
    UnitSkin::TextureCoord cell = item.GetRandom();
    seen.insert({cell.row, cell.col});
  }
  EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{1, 2}, {2, 1}}));
}

// ---------------------------------------------------------------------------------------------
// Loading the skin of a unit.

class SkinTest : public testsupport::EngineTest {
 protected:
  SkinTest() {
    root = engine::GameObject::Create("Unit");
    scripts = engine::GameObject::Create("Scripts", root->transform());
    controller = scripts->AddComponent<SkinController>();
    // The controller searches the unit's own list only while this flag is set. A test that clears
    // it gets "not found" for a skin that is in the list.
    list.debug = true;
  }

  // A skin template with a 2 x 4 atlas, two renderers (one inactive) and a ragdoll of one body.
  UnitSkin* SkinTemplate(const std::string& name) {
    // The object's name differs from the skin's name on purpose: documents refer to skinName, not
    // to the name of the object.
    auto* go = engine::GameObject::CreateTemplate(name + "Skin");
    auto* skin = go->AddComponent<UnitSkin>();
    skin->skinName = name;
    skin->skinMaterial.material = std::make_shared<engine::Material>("Standard", name);
    // Both effect properties must exist on the material beforehand, because an effect passes over
    // a renderer whose material lacks them.
    skin->skinMaterial.material->SetFloat("_Glow", 0.f);
    skin->skinMaterial.material->SetFloat("_Shield", 0.f);
    skin->skinMaterial.materialPropertyNames = {"_MainTex"};
    skin->skinMaterial.rowsCount = 2;
    skin->skinMaterial.columnsCount = 4;
    // Cell {2, 3} of the 2 x 4 grid gives scale (0.25, 0.5) and offset (0.5, 0.5), the values the
    // role tests expect on the renderers.
    skin->skinMaterial.skinTextureList = {{"green", {{2, 3}}}};
    UnitSkin::PropertyItem glowOn{MaterialPropertyType::FLOAT, false, 1.f, 0.5f};
    UnitSkin::PropertyItem glowOff{MaterialPropertyType::FLOAT, false, 0.f, 0.5f};
    UnitSkin::PropertyItem shieldOn{MaterialPropertyType::BOOL, true, 0.f, 0.5f};
    UnitSkin::PropertyItem shieldOff{MaterialPropertyType::BOOL, false, 0.f, 0.5f};
    // Per property the effect holds an item for switching on and one for switching off. The BOOL
    // item is written at once as 1 or 0, while the FLOAT item is tweened towards its float value
    // over the following frames.
    skin->skinEffects = {{"DEFENCE", {{"_Glow", glowOn, glowOff}, {"_Shield", shieldOn, shieldOff}}}};
    // Body is created before Head, and tests rely on that order when they take renderer 0 as the
    // body and renderer 1 as the head.
    engine::GameObject::Create("Body", go->transform())->AddComponent<engine::MeshRenderer>();
    auto* head = engine::GameObject::Create("Head", go->transform());
    head->AddComponent<engine::MeshRenderer>();
    // An inactive renderer still has to receive the skin's material, but effects must leave it
    // alone. Having one in the template lets tests check both.
    head->SetActive(false);
    auto* ragdoll = engine::GameObject::CreateTemplate(name + "Ragdoll");
    auto* body = engine::GameObject::Create("Body", ragdoll->transform());
    body->AddComponent<engine::Rigidbody>();
    body->AddComponent<engine::BoxCollider>();
    body->AddComponent<engine::MeshRenderer>();
    // The ragdoll is a template of its own that the skin merely refers to, so its object comes
    // into being only when the controller builds it.
    go->AddComponent<UniUnit::RagdollController>()->ragdollTemplate = ragdoll;
    list.skins.emplace_back(skin);
    return skin;
  }

  // Stores a document named after the running test, then loads it from the fixture's list. The
  // event is raised during the load, so the counter has to be subscribed first. Calling this twice
  // in one test would subscribe twice and count later events double.
  bool Load(const Json& section, bool isServer = true, bool isClient = true) {
    unit = skintest::TestUnitName();
    skintest::Store(skintest::UnitDocument(unit, section));
    controller->onSkinLoaded += [this] { ++loaded; };
    return controller->Load(unit, &list, isServer, isClient);
  }

  // Includes inactive renderers, since Head is one. Needs a successful load before it, because the
  // controller has no skin after a failed one.
  std::vector<engine::Renderer*> SkinRenderers() const {
    return controller->skin()->GetComponentsInChildren<engine::Renderer>(true);
  }

  engine::GameObject* root = nullptr;
  engine::GameObject* scripts = nullptr;
  SkinController* controller = nullptr;
  UniUnit::UnitSkinList list;
  // Kept after the load so that fault tests can look for the unit's name in the log.
  std::string unit;
  // How often onSkinLoaded was raised: 1 after a good load, 0 when the load was refused.
  int loaded = 0;
};

// What each peer gets: the dedicated server no view parts at all.
struct RoleCase {
  const char* name;
  bool isServer;
  bool isClient;
  bool view;  // materials and a ragdoll
  // Whether the log must hold the complaint about a peer that is neither server nor client. Its
  // absence is checked in the other cases.
  bool error;
};

void PrintTo(const RoleCase& c, std::ostream* out) { *out << c.name; }

class SkinRoles : public SkinTest, public ::testing::WithParamInterface<RoleCase> {};

// Runs the same load under each combination of roles. What belongs to the unit itself (place,
// scale, blood colour) must come out the same, while materials, effects and the ragdoll object
// depend on the view flag.
TEST_P(SkinRoles, BuildsTheViewOnlyWhereItIsShown) {
  const RoleCase& c = GetParam();
  UnitSkin* skinTemplate = SkinTemplate("Runner");
  // The body's own material, as a model brings one: the skin's replaces it where it is shown.
  auto plain = std::make_shared<engine::Material>("Plain");
  // Gives the plain material the effect's property. If an effect ran on a peer without view, it
  // would have something to switch and the change to 1 would show.
  plain->SetFloat("_Shield", 0.f);
  // Set on the template before the load, so that the loaded copy brings this material with it.
  skinTemplate->transform()->Find("Body")->GetComponent<engine::Renderer>()->SetSharedMaterial(plain);
  ASSERT_TRUE(Load(skintest::SkinSection("Runner", "green", 1.5f, "#FF0000"), c.isServer, c.isClient));
  EXPECT_EQ(loaded, 1);

  UnitSkin* skin = controller->skin();
  ASSERT_NE(skin, nullptr);
  // The unit gets a copy. Scaling or hiding the template itself would carry over to other units
  // built from it.
  EXPECT_NE(skin, skinTemplate);
  EXPECT_EQ(skin->transform()->parent(), scripts->transform());
  EXPECT_EQ(skin->transform()->localPosition(), engine::Vector3(0.f));
  EXPECT_EQ(skin->transform()->localScale(), engine::Vector3(1.5f));
  EXPECT_FLOAT_EQ(skin->scale, 1.5f);
  EXPECT_FLOAT_EQ(controller->skinScale(), 1.5f);
  EXPECT_EQ(skin->bloodColor, (engine::Color{1.f, 0.f, 0.f, 1.f}));
  EXPECT_EQ(HasLog(engine::LogType::Error, "notServerNotClient unit skin"), c.error);

  std::vector<engine::Renderer*> renderers = SkinRenderers();
  ASSERT_EQ(renderers.size(), 2u);
  // Effects switch nothing where nothing is shown.
  controller->ShowSkinEffect("DEFENCE", true);
  for (engine::Renderer* renderer : renderers) {
    if (!c.view) {
      bool body = renderer->gameObject()->name() == "Body";
      // Without view the renderers stay as the template had them: Body keeps the plain material
      // and Head, which was given none, still has none.
      EXPECT_EQ(renderer->sharedMaterial(), body ? plain.get() : nullptr) << renderer->gameObject()->name();
      EXPECT_FALSE(renderer->HasInstance(0)) << renderer->gameObject()->name();
      EXPECT_FLOAT_EQ(plain->GetFloat("_Shield"), 0.f);
      continue;
    }
    // No frame is stepped after ShowSkinEffect, which works because _Shield is a BOOL item and is
    // written at once. Body is active and reads 1, the inactive Head keeps 0.
    EXPECT_FLOAT_EQ(renderer->sharedMaterial()->GetFloat("_Shield"), renderer->gameObject()->activeSelf() ? 1.f : 0.f);
    // Each renderer's own instance of the skin's material, on the picked cell.
    ASSERT_TRUE(renderer->HasInstance(0)) << renderer->gameObject()->name();
    EXPECT_NE(renderer->sharedMaterial(), skinTemplate->skinMaterial.material.get());
    EXPECT_EQ(renderer->sharedMaterial()->shaderName(), "Standard");
    EXPECT_EQ(renderer->sharedMaterial()->GetTextureScale("_MainTex"), engine::Vector2(0.25f, 0.5f));
    EXPECT_EQ(renderer->sharedMaterial()->GetTextureOffset("_MainTex"), engine::Vector2(0.5f, 0.5f));
  }

  // The controller component comes with the skin's template on every peer. What depends on the
  // role is whether it was initialized and has built its object.
  UniUnit::RagdollController* ragdoll = controller->ragdollController();
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_EQ(ragdoll->initialized(), c.view);
  EXPECT_EQ(ragdoll->ragdollObject() != nullptr, c.view);
  // Nothing of the ragdoll exists on a peer without view: no object beside the skin.
  EXPECT_EQ(scripts->transform()->childCount(), c.view ? 2 : 1);
  if (c.view) {
    engine::Renderer* body = ragdoll->ragdollObject()->GetComponentInChildren<engine::Renderer>(true);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->sharedMaterial()->GetTextureOffset("_MainTex"), engine::Vector2(0.5f, 0.5f));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SkinRoles,
                         ::testing::Values(RoleCase{"DedicatedServer", true, false, false, false},
                                           RoleCase{"Client", false, true, true, false},
                                           RoleCase{"Host", true, true, true, false},
                                           RoleCase{"NeitherIsLoggedAndShownAsAClient", false, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinTest, WithoutSkinMaterialTheRagdollTakesTheFirstRenderersMaterial) {
  UnitSkin* skinTemplate = SkinTemplate("Plain");
  // Must be cleared before the load, as the copy takes over whatever the template holds at that
  // moment.
  skinTemplate->skinMaterial.material = nullptr;
  auto own = std::make_shared<engine::Material>("Unlit", "own");
  // The search here does not ask for inactive objects, so it lands on Body, the first active
  // renderer.
  skinTemplate->GetComponentInChildren<engine::Renderer>()->SetSharedMaterial(own);
  ASSERT_TRUE(Load(skintest::SkinSection("Plain")));
  engine::Renderer* body =
      controller->ragdollController()->ragdollObject()->GetComponentInChildren<engine::Renderer>(true);
  ASSERT_NE(body, nullptr);
  // Compares the shader's name and not the pointer, so the ragdoll is free to hold its own
  // instance of the material.
  EXPECT_EQ(body->sharedMaterial()->shaderName(), "Unlit");
}

struct BloodCase {
  const char* name;
  Json blood;
  engine::Color color;
};

void PrintTo(const BloodCase& c, std::ostream* out) { *out << c.name; }

// Needs no engine fixture: the colour is parsed by a static method from nothing but the JSON it is
// given.
class SkinBlood : public ::testing::TestWithParam<BloodCase> {};

TEST_P(SkinBlood, ParsesTheHtmlColourOrGivesBlack) {
  const BloodCase& c = GetParam();
  EXPECT_EQ(SkinController::GetBloodColor(&c.blood), c.color);
}

// Two hex digits make one channel: 88 is 136, so red is 136 / 255, and an alpha of 80 is 128 /
// 255. Colours are compared exactly, which is why the expected values are written as the same
// divisions. Text that does not parse, a wrong type and a missing key all end in opaque black.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinBlood,
    ::testing::Values(BloodCase{"Hex", {{"color", "#880000"}}, {136.f / 255.f, 0.f, 0.f, 1.f}},
                      BloodCase{"HexWithAlpha", {{"color", "#00FF0080"}}, {0.f, 1.f, 0.f, 128.f / 255.f}},
                      BloodCase{"Named", {{"color", "red"}}, {1.f, 0.f, 0.f, 1.f}},
                      BloodCase{"Garbage", {{"color", "#GG"}}, {0.f, 0.f, 0.f, 1.f}},
                      BloodCase{"NotAString", {{"color", 12}}, {0.f, 0.f, 0.f, 1.f}},
                      BloodCase{"NoColour", Json::object(), {0.f, 0.f, 0.f, 1.f}}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults: a line naming the unit and the name, no loaded event (the assembly stops there), and
// nothing half-built left behind.
struct SkinFaultCase {
  const char* name;
  Json section;
  const char* line;
};

void PrintTo(const SkinFaultCase& c, std::ostream* out) { *out << c.name; }

class SkinFaults : public SkinTest, public ::testing::WithParamInterface<SkinFaultCase> {};

TEST_P(SkinFaults, NameTheUnitAndStopTheSetUp) {
  const SkinFaultCase& c = GetParam();
  // The list does hold a valid "Runner", so in the cases with a damaged section the failure comes
  // from the section and not from an empty list.
  SkinTemplate("Runner");
  EXPECT_FALSE(Load(c.section));
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(controller->skin(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, c.line)) << c.line;
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Unit \"" + unit + "\"")) << unit;
  // A loaded skin and its ragdoll hang under the scripts object, so no children means that nothing
  // was left over from the attempt.
  EXPECT_EQ(scripts->transform()->childCount(), 0);
}

// Starts from a complete section and takes out a single key, so that the missing key is the one
// fault in it.
Json Without(const char* key) {
  Json section = skintest::SkinSection("Runner");
  section.erase(key);
  return section;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkinFaults,
    ::testing::Values(SkinFaultCase{"UnknownSkin", skintest::SkinSection("Ghost"), "skin \"Ghost\" not found"},
                      SkinFaultCase{"NoName", Without("name"), "skin \"name\" is missing"},
                      SkinFaultCase{"NoTextureName", Without("texture_name"), "skin \"texture_name\" is missing"},
                      SkinFaultCase{"NoBlood", Without("blood"), "skin \"blood\" is missing"},
                      SkinFaultCase{"NameNotAString",
                                    Json{{"name", 3}, {"texture_name", "a"}, {"scale", 1}, {"blood", Json::object()}},
                                    "skin \"name\" is missing or mistyped"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinTest, AUnitWithoutDocumentIsNamed) {
  SkinTemplate("Runner");
  // The fixture's Load would store a document first, so this test subscribes and calls the
  // controller directly with a name that was never stored.
  controller->onSkinLoaded += [this] { ++loaded; };
  EXPECT_FALSE(controller->Load("SkinTest_NoDocument", &list, true, true));
  EXPECT_EQ(loaded, 0);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Unit \"SkinTest_NoDocument\" has no skin section"));
}

TEST_F(SkinTest, TheUnitsListIsSkippedUnlessItIsTheDebugList) {
  SkinTemplate("Runner");
  // The one difference from a load that succeeds. This fixture sets up no pack and no content, so
  // once the list is skipped the search ends empty.
  list.debug = false;
  EXPECT_FALSE(Load(skintest::SkinSection("Runner")));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Skin Runner not found"));
}

// ---------------------------------------------------------------------------------------------
// Skin effects and the skin's visibility.

TEST_F(SkinTest, EffectsSwitchMaterialPropertiesOnEveryRenderer) {
  SkinTemplate("Runner");
  ASSERT_TRUE(Load(skintest::SkinSection("Runner")));
  // The head's renderer is inactive and is left alone; a renderer whose material lacks the
  // properties is never given them.
  auto* cape =
      engine::GameObject::Create("Cape", controller->skin()->transform())->AddComponent<engine::MeshRenderer>();
  cape->SetSharedMaterial(std::make_shared<engine::Material>("Cloth"));
  std::vector<engine::Renderer*> renderers = SkinRenderers();
  engine::Material* body = renderers[0]->material();
  engine::Material* head = renderers[1]->material();
  ASSERT_EQ(renderers[1]->gameObject()->name(), "Head");

  // Stands still for the game's clock: the tween runs on real time.
  engine::Time::SetTimeScale(0.f);
  controller->ShowSkinEffect("DEFENCE", true);
  EXPECT_FLOAT_EQ(body->GetFloat("_Shield"), 1.f);  // at once
  Step(0.25f);
  float halfway = body->GetFloat("_Glow");
  // Strictly between the ends is enough to show a tween under way, without tying the test to the
  // curve it follows.
  EXPECT_GT(halfway, 0.f);
  EXPECT_LT(halfway, 1.f);
  // 30 steps of 0.05 make 1.5 seconds, which takes the tween past its end so that the exact end
  // value can be compared.
  StepFrames(30, 0.05f);
  EXPECT_FLOAT_EQ(body->GetFloat("_Glow"), 1.f);
  EXPECT_FLOAT_EQ(head->GetFloat("_Glow"), 0.f);
  EXPECT_FLOAT_EQ(head->GetFloat("_Shield"), 0.f);
  EXPECT_FALSE(cape->material()->HasProperty("_Glow"));
  EXPECT_FALSE(cape->material()->HasProperty("_Shield"));

  controller->ShowSkinEffect("DEFENCE", false);
  EXPECT_FLOAT_EQ(body->GetFloat("_Shield"), 0.f);
  StepFrames(30, 0.05f);
  EXPECT_FLOAT_EQ(body->GetFloat("_Glow"), 0.f);

  // An unknown effect name must be ignored: the load succeeded and the properties are already at
  // 0, so any change would come from this call.
  controller->ShowSkinEffect("RAM", true);  // the skin has no such effect
  StepFrames(2);
  EXPECT_FLOAT_EQ(body->GetFloat("_Shield"), 0.f);
  // The time scale is set by a static call and does not belong to this test's objects, so it is
  // put back. The checks in between are EXPECTs, which do not leave the test early and skip this
  // line.
  engine::Time::SetTimeScale(1.f);
}

TEST_F(SkinTest, AnEffectSwitchedBackQuicklyEndsOnTheLastValue) {
  SkinTemplate("Runner");
  ASSERT_TRUE(Load(skintest::SkinSection("Runner")));
  engine::Material* body = SkinRenderers()[0]->material();
  controller->ShowSkinEffect("DEFENCE", true);
  // Short enough to catch the tween still rising, so that the switch back below overlaps it.
  Step(0.1f);
  float rising = body->GetFloat("_Glow");
  EXPECT_GT(rising, 0.f);
  // Both tweens write until each ends; the later one ends last, on its own end value.
  controller->ShowSkinEffect("DEFENCE", false);
  StepFrames(40, 0.05f);
  EXPECT_FLOAT_EQ(body->GetFloat("_Glow"), 0.f);
}

TEST_F(SkinTest, SwitchingTheSkinOffEndsEveryEffect) {
  SkinTemplate("Runner");
  ASSERT_TRUE(Load(skintest::SkinSection("Runner")));
  engine::Material* body = SkinRenderers()[0]->material();
  controller->ShowSkinEffect("DEFENCE", true);
  // Has to hold before the skin is switched off, otherwise the 0 expected below would prove
  // nothing.
  ASSERT_FLOAT_EQ(body->GetFloat("_Shield"), 1.f);
  controller->skin()->SetEnabled(false);
  // No frame is stepped in between, so the effects have to be ended within SetEnabled itself.
  EXPECT_FLOAT_EQ(body->GetFloat("_Shield"), 0.f);
}

TEST_F(SkinTest, RagdollDeathHidesTheSkinAndTheResetShowsIt) {
  SkinTemplate("Runner");
  ASSERT_TRUE(Load(skintest::SkinSection("Runner")));
  engine::GameObject* skin = controller->skin()->gameObject();
  engine::GameObject* ragdoll = controller->ragdollController()->ragdollObject();
  DamageImpact melee;
  melee.DamageForce = {0.f, 0.f, 10.f};
  controller->ActivateRagdoll(melee);
  EXPECT_FALSE(skin->activeSelf());
  EXPECT_TRUE(ragdoll->activeSelf());
  controller->DisableRagdollColliders();
  EXPECT_TRUE(ragdoll->GetComponentInChildren<engine::Collider>(true)->isTrigger());
  controller->ResetRagdoll();
  EXPECT_TRUE(skin->activeSelf());
  EXPECT_FALSE(ragdoll->activeSelf());
  // ResetRagdoll must also undo DisableRagdollColliders, or the next death would start with
  // colliders that are still triggers. The ragdoll is inactive by now, so the search has to
  // include inactive objects.
  EXPECT_FALSE(ragdoll->GetComponentInChildren<engine::Collider>(true)->isTrigger());
  controller->DisableSkin();
  EXPECT_FALSE(skin->activeSelf());
  controller->EnableSkin();
  EXPECT_TRUE(skin->activeSelf());
}

// ---------------------------------------------------------------------------------------------
// Skins outside a unit's own list: the scene's pack, skins taken from content, content bundles.

// A bundle that lies can hold a text under the template's name, or a list can name another hash
// than the file's.
struct BundleLies {
  // The asset is added as text holding the same JSON, not as an object template.
  bool text = false;
  // The content list carries a digest that differs from the one of the saved file.
  bool staleHash = false;
};

// Points the persistent data path at a temporary folder, so that content bundles can be written
// and found there without touching real data.
class SkinManagerTest : public testsupport::EngineTest {
 protected:
  SkinManagerTest() {
    _previousData = engine::Application::persistentDataPath();
    engine::Application::SetPersistentDataPath(_folder.path());
  }
  // Runs before the members are destroyed, so the path is already back when the temporary folder
  // goes away.
  ~SkinManagerTest() override { engine::Application::SetPersistentDataPath(_previousData); }

  static UnitSkin* PackSkin(const std::string& name) {
    auto* skin = engine::GameObject::CreateTemplate(name + "Pack")->AddComponent<UnitSkin>();
    skin->skinName = name;
    return skin;
  }

  // A bundle "<name lower-case>.skin" in the content folder holding one template, and a content
  // manager whose list knows it.
  DLCManager* ContentWithSkin(const std::string& name, const Json& description, const std::string& assetName = "",
                              BundleLies lies = BundleLies{}) {
    std::string bundle = UniUnit::UnitSkinManager::BundleName(name);
    engine::AssetBundleBuilder builder(bundle);
    std::string error;
    std::string asset = assetName.empty() ? UniUnit::UnitSkinManager::AssetName(name) : assetName;
    // EXPECT is used throughout this helper because GoogleTest's ASSERT macros return without a
    // value and cannot stand in a function that returns one.
    EXPECT_TRUE(lies.text ? builder.AddText(asset, description.dump(), &error)
                          : builder.AddObjectTemplate(asset, description, &error))
        << error;
    std::filesystem::path file = _folder.path() / "DLC" / bundle;
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(builder.Save(file, &error)) << error;
    // Taken from the saved file, so it must come after Save: the list names the file's own bytes,
    // not the JSON that went in.
    std::string hash = engine::Md5File(file).value_or("");
    auto* manager = engine::GameObject::Create("DLCManager")->AddComponent<DLCManager>();
    DLCManager::DLCConfig config;
    if (lies.staleHash) hash = std::string(32, '0');
    config.DLCList.push_back({bundle, {"http://127.0.0.1:9/none"}, hash});
    engine::Task<void> init = manager->Init(config);
    // Init completes asynchronously, so frames are stepped until its task is done. Returning
    // sooner would let a test ask for a skin before the list is ready.
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return init.IsCompleted(); }, 10.0, 0.f));
    return manager;
  }

 private:
  // Members are built before the constructor's body runs, so the folder's path is available when
  // the data path is set there.
  testsupport::TempFolder _folder{"skins"};
  std::filesystem::path _previousData;
};

// The skin of the fixture bundle folder, as tools/bundle would take it.
Json RunnerTemplate() {
  std::ifstream in(std::filesystem::path(TARNBY_TEST_FIXTURES) / "runner.skin" / "Runner.skin.template.json");
  return Json::parse(in);
}

// Returns a reference into the given description, so writing through it changes that description
// and it must not outlive it. Relies on the skin being the first component in the file.
Json& RunnerFields(Json& description) { return description["components"][0]["fields"]; }

TEST_F(SkinManagerTest, TheScenePackWinsOverSkinsFromContent) {
  ContentWithSkin("Runner", RunnerTemplate());
  auto* manager = UniUnit::UnitSkinManager::Instanse();
  engine::GameObject* fromContent = manager->GetSkinTemplateFromOneDLC("Runner");
  ASSERT_NE(fromContent, nullptr);
  UnitSkin* packed = PackSkin("Runner");
  // Added after the skin from content was already loaded and kept. The next lookup must still
  // return the packed one, so the pack is searched before the kept skins.
  UniUnit::UnitSkinPack::Instanse()->Skins.emplace_back(packed);
  EXPECT_EQ(manager->GetSkinTemplateFromOneDLC("Runner"), packed->gameObject());
}

TEST_F(SkinManagerTest, LoadsASkinFromItsBundleOnceAndKeepsIt) {
  DLCManager* content = ContentWithSkin("Runner", RunnerTemplate());
  auto* manager = UniUnit::UnitSkinManager::Instanse();
  engine::GameObject* skinTemplate = manager->GetSkinTemplateFromOneDLC("Runner");
  ASSERT_NE(skinTemplate, nullptr);
  // The bundle is the lower-case name, the asset inside keeps the name's case.
  EXPECT_NE(content->Find("runner.skin"), nullptr);
  EXPECT_TRUE(content->Find("runner.skin")->Active);
  UnitSkin* skin = skinTemplate->GetComponent<UnitSkin>();
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->skinName, "Runner");
  EXPECT_EQ(skin->GetTextureScale(), engine::Vector2(0.25f, 0.5f));
  EXPECT_EQ(skin->GetTextureOffset("green"), engine::Vector2(0.5f, 0.5f));
  ASSERT_EQ(manager->loadedSkins().size(), 1u);
  // The same pointer and an unchanged count show that the second request is answered from the kept
  // skins and not by building the template again.
  EXPECT_EQ(manager->GetSkinTemplateFromOneDLC("Runner"), skinTemplate);
  EXPECT_EQ(manager->loadedSkins().size(), 1u);

  // A unit is built from it like from its own list, on a peer that shows it.
  const std::string unit = skintest::TestUnitName();
  skintest::Store(skintest::UnitDocument(unit, skintest::SkinSection("Runner", "green", 2.f)));
  auto* controller = engine::GameObject::Create("Scripts")->AddComponent<SkinController>();
  // Left empty, so the skin can be found only through the content bundle.
  UniUnit::UnitSkinList ownList;
  ASSERT_TRUE(controller->Load(unit, &ownList, false, true));
  std::vector<engine::Renderer*> renderers = controller->skin()->GetComponentsInChildren<engine::Renderer>(true);
  ASSERT_EQ(renderers.size(), 2u);
  for (engine::Renderer* renderer : renderers) {
    EXPECT_EQ(renderer->sharedMaterial()->shaderName(), "Zombie");
    EXPECT_EQ(renderer->sharedMaterial()->GetTextureScale("_MainTex"), engine::Vector2(0.25f, 0.5f));
    EXPECT_EQ(renderer->sharedMaterial()->GetTextureOffset("_MainTex"), engine::Vector2(0.5f, 0.5f));
  }
  EXPECT_EQ(controller->skin()->transform()->localScale(), engine::Vector3(2.f));
  controller->ShowSkinEffect("DEFENCE", true);
  for (engine::Renderer* renderer : renderers) EXPECT_FLOAT_EQ(renderer->material()->GetFloat("_Shield"), 1.f);
}

struct BundleFaultCase {
  const char* name;
  std::string bundleSkin;  // the skin the bundle is made for
  // The whole asset description given to the builder, with components and children, not just the
  // fields of one component.
  Json fields;
  std::string assetName;  // empty: the right one
  BundleLies lies = {};
};

void PrintTo(const BundleFaultCase& c, std::ostream* out) { *out << c.name; }

class SkinBundleFaults : public SkinManagerTest, public ::testing::WithParamInterface<BundleFaultCase> {};

// Asks for "Runner" whatever the bundle was made for, so a bundle for "Walker" stands for content
// that lacks the skin. A refused template must not end up among the kept skins either, or a later
// request would be given it.
TEST_P(SkinBundleFaults, GiveNoTemplateAndNameTheSkin) {
  const BundleFaultCase& c = GetParam();
  ContentWithSkin(c.bundleSkin, c.fields, c.assetName, c.lies);
  EXPECT_EQ(UniUnit::UnitSkinManager::Instanse()->GetSkinTemplateFromOneDLC("Runner"), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Skin Runner not found"));
  EXPECT_TRUE(UniUnit::UnitSkinManager::Instanse()->loadedSkins().empty());
}

// Puts one cell into the first texture entry and leaves the rest of the runner as it is, so a
// refusal can be traced to the grid.
Json WithGrid(int rows, int columns, int row, int col) {
  Json description = RunnerTemplate();
  Json& material = RunnerFields(description)["skinMaterial"];
  material["rowsCount"] = rows;
  material["columnsCount"] = columns;
  material["skinTextureList"][0]["textureCoords"] = {{{"row", row}, {"col", col}}};
  return description;
}

// Replaces the whole value under the key and does not merge: WithFields("skinMaterial",
// {"rowsCount": "two"}) leaves a material section with no other keys.
Json WithFields(const char* key, Json value) {
  Json description = RunnerTemplate();
  RunnerFields(description)[key] = std::move(value);
  return description;
}

// Content is held to stricter rules than a grid set in code: there a zero count or a cell off the
// grid is corrected, here the skin is refused. With 2 rows and 4 columns, cell {3, 1} lies one row
// too far, and {1, 0} lies before the first column because cells count from 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinBundleFaults,
    ::testing::Values(BundleFaultCase{"NoSuchBundle", "Walker", RunnerTemplate(), ""},
                      BundleFaultCase{"AssetNameInLowerCase", "Runner", RunnerTemplate(), "runner.skin"},
                      BundleFaultCase{"ZeroRows", "Runner", WithGrid(0, 4, 1, 1), ""},
                      BundleFaultCase{"ZeroColumns", "Runner", WithGrid(2, 0, 1, 1), ""},
                      BundleFaultCase{"CellOutsideTheGrid", "Runner", WithGrid(2, 4, 3, 1), ""},
                      BundleFaultCase{"CellBeforeTheGrid", "Runner", WithGrid(2, 4, 1, 0), ""},
                      BundleFaultCase{"NegativeScale", "Runner", WithFields("scale", -1), ""},
                      BundleFaultCase{"GridNotANumber", "Runner",
                                      WithFields("skinMaterial", Json{{"rowsCount", "two"}}), ""},
                      BundleFaultCase{"FloatsNotNumbers", "Runner",
                                      WithFields("skinMaterial", Json{{"floats", {{"_Shield", "on"}}}}), ""},
                      BundleFaultCase{"NoSkinComponent", "Runner", Json{{"children", Json::array()}}, ""},
                      BundleFaultCase{"TextUnderTheTemplatesName", "Runner", RunnerTemplate(), "", {.text = true}},
                      BundleFaultCase{"FileNotTheListedOne", "Runner", RunnerTemplate(), "", {.staleHash = true}}),
    [](const auto& info) { return std::string(info.param.name); });

// No content is set up, so there is no content manager to ask. The lookup has to end in null and a
// log line, as for an unknown skin.
TEST_F(SkinManagerTest, WithoutContentManagerASkinIsNotFound) {
  EXPECT_EQ(UniUnit::UnitSkinManager::Instanse()->GetSkinTemplateFromOneDLC("Runner"), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Skin Runner not found"));
}

TEST_F(SkinManagerTest, ASecondPackRemovesItself) {
  UniUnit::UnitSkinPack* first = UniUnit::UnitSkinPack::Instanse();
  auto* second = engine::GameObject::Create("AnotherPack")->AddComponent<UniUnit::UnitSkinPack>();
  (void)second;
  // The surplus pack is looked for after a frame has passed, when its removal has taken effect.
  // The pack that was there first has to be the survivor.
  Step();
  EXPECT_EQ(UniUnit::UnitSkinPack::Instanse(), first);
  EXPECT_EQ(engine::FindObjectsOfType<UniUnit::UnitSkinPack>().size(), 1u);
}

TEST_F(SkinManagerTest, AKeptPackDropsTheSkinsOfTheOldSceneAndTheManagerGoesWithIt) {
  engine::SceneManager::RegisterScene("NextLevel", [](engine::Scene&) {});
  auto* packObject = engine::GameObject::Create("[UnitSkinPack]");
  // The object is inactive while the component is added, so IsDontDestroyOnLoad is already set
  // when the object is activated.
  packObject->SetActive(false);
  auto* pack = packObject->AddComponent<UniUnit::UnitSkinPack>();
  pack->IsDontDestroyOnLoad = true;
  packObject->SetActive(true);
  UnitSkin* kept = PackSkin("Kept");  // a template: it outlives scenes
  // An ordinary scene object, not a template, so it is destroyed together with the scene.
  auto* sceneSkin = engine::GameObject::Create("SceneSkin")->AddComponent<UnitSkin>();
  sceneSkin->skinName = "Local";
  pack->Skins = {kept, sceneSkin};
  UniUnit::UnitSkinManager* manager = UniUnit::UnitSkinManager::Instanse();
  // Shows that "Local" can be found before the change of scene, which gives the null at the end
  // its meaning.
  EXPECT_EQ(manager->GetSkinTemplateFromOneDLC("Local"), sceneSkin->gameObject());

  engine::SceneManager::LoadScene("NextLevel");
  Step();

  ASSERT_EQ(UniUnit::UnitSkinPack::Instanse(), pack);
  // The entry of the destroyed skin has to be removed, not left behind as an empty reference.
  ASSERT_EQ(pack->Skins.size(), 1u);
  EXPECT_EQ(pack->Skins[0].get(), kept);
  // Fetched again, because the manager obtained earlier went with the old scene and its pointer
  // must not be used any more.
  UniUnit::UnitSkinManager* fresh = UniUnit::UnitSkinManager::Instanse();
  EXPECT_EQ(engine::FindObjectsOfType<UniUnit::UnitSkinManager>().size(), 1u);
  EXPECT_EQ(fresh->GetSkinTemplateFromOneDLC("Kept"), kept->gameObject());
  EXPECT_EQ(fresh->GetSkinTemplateFromOneDLC("Local"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The skin and the equipment in a unit's assembly, on every peer: each copy by its own role.

class Hands : public UniUnit::Equipment {
 public:
  void Use() override {}
  void UnUse() override {}
};

// Adds a skin, a ragdoll and one piece of equipment to the template and common data of the base
// fixture, before any peer is started or unit spawned.
class SkinAcrossPeers : public unitframeworktest::ComponentUnitTest {
 protected:
  SkinAcrossPeers() {
    UnitSkin* skin = skinTemplate->GetComponent<UnitSkin>();
    skin->skinMaterial.material = std::make_shared<engine::Material>("Standard");
    skin->skinMaterial.materialPropertyNames = {"_MainTex"};
    skin->skinMaterial.rowsCount = 2;
    skin->skinMaterial.columnsCount = 2;
    // Cell {2, 1} of the 2 x 2 grid has offset (0, 0.5), which ViewOf expects wherever a material
    // was set.
    skin->skinMaterial.skinTextureList = {{"green", {{2, 1}}}};
    engine::GameObject::Create("Body", skinTemplate->transform())->AddComponent<engine::MeshRenderer>();
    auto* ragdoll = engine::GameObject::CreateTemplate("WalkerRagdoll");
    auto* body = engine::GameObject::Create("Body", ragdoll->transform());
    // Without gravity the body does not drop while frames are stepped with the ragdoll active.
    body->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    body->AddComponent<engine::MeshRenderer>();
    skinTemplate->AddComponent<UniUnit::RagdollController>()->ragdollTemplate = ragdoll;
    auto* hands = engine::GameObject::CreateTemplate("Hands")->AddComponent<Hands>();
    hands->nameId = "Hands";
    equipmentList->equipments.emplace_back(hands);
    // Common data is given a plain pointer; the shared pointer in the fixture is what keeps the
    // list alive.
    commonData->unitEquipmentList = equipmentList.get();
  }

  struct View {
    bool material;
    bool ragdoll;
  };
  // Checks on the spot what must hold on any peer, and returns the parts that depend on the role
  // for the caller to compare.
  static View ViewOf(UniUnit::Unit& unit) {
    UniUnit::SkinController* skin = unit.skinController();
    EXPECT_NE(skin, nullptr);
    EXPECT_NE(skin->skin(), nullptr);
    if (skin == nullptr || skin->skin() == nullptr) return {};
    // The same everywhere: the skin in its place, shown, at the document's scale, with the hands.
    EXPECT_TRUE(skin->skin()->gameObject()->activeSelf());
    EXPECT_EQ(skin->skin()->transform()->localScale(), engine::Vector3(1.2f));
    UniUnit::Equipment* hands = unit.equipmentController()->GetEquipment("Hands");
    EXPECT_NE(hands, nullptr);
    if (hands != nullptr) {
      EXPECT_EQ(hands->transform()->parent()->gameObject()->name(), "RIGHT_HAND");
      EXPECT_EQ(hands->transform()->localScale(), engine::Vector3(1.2f));
    }
    engine::Renderer* renderer = skin->skin()->GetComponentInChildren<engine::Renderer>(true);
    bool material = renderer != nullptr && renderer->sharedMaterial() != nullptr;
    if (material) {
      EXPECT_EQ(renderer->sharedMaterial()->GetTextureOffset("_MainTex"), engine::Vector2(0.f, 0.5f));
    }
    UniUnit::RagdollController* ragdoll = skin->ragdollController();
    bool built = ragdoll != nullptr && ragdoll->ragdollObject() != nullptr;
    if (built) {
      // A ragdoll that has been built waits inactive until the unit dies, so that it is not seen
      // beside the living skin.
      EXPECT_FALSE(ragdoll->ragdollObject()->activeSelf());
    }
    return {material, built};
  }

  std::shared_ptr<UniUnit::UnitEquipmentList> equipmentList = std::make_shared<UniUnit::UnitEquipmentList>();
};

TEST_F(SkinAcrossPeers, TheDedicatedServersCopyGetsNoViewAndTheClientsGetsItAll) {
  [[maybe_unused]] unitframeworktest::Peer server = StartServer();
  unitframeworktest::Peer client = StartClient(server, "client");
  // The server's copy comes first and the client's second, and the indices below rely on that
  // order.
  std::vector<unitframeworktest::CountingUnit*> units = SpawnEverywhere({client});
  ASSERT_EQ(units.size(), 2u);
  View onServer = ViewOf(*units[0]);
  View onClient = ViewOf(*units[1]);
  EXPECT_FALSE(onServer.material);
  EXPECT_FALSE(onServer.ragdoll);
  EXPECT_TRUE(onClient.material);
  EXPECT_TRUE(onClient.ragdoll);
  // Leaving out the view on a dedicated server is normal and must not be logged as an error.
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(SkinAcrossPeers, ParkingAUnitThatDiedShowsItsSkinAndHidesItsRagdollAgain) {
  [[maybe_unused]] unitframeworktest::Peer server = StartServer();
  unitframeworktest::Peer client = StartClient(server, "client");
  std::vector<unitframeworktest::CountingUnit*> units = SpawnEverywhere({client});
  ASSERT_EQ(units.size(), 2u);
  StepFrames(2);  // in play
  UniUnit::SkinController* skin = units[1]->skinController();
  DamageImpact shot;
  shot.HitPointPosition = units[1]->transform()->position() + engine::Vector3(0.f, 1.f, 0.f);
  shot.DamageForce = {0.f, 0.f, 50.f};
  skin->ActivateRagdoll(shot);
  // The client's copy must really be in its dead state here, otherwise the checks after parking
  // would hold without a reset.
  ASSERT_FALSE(skin->skin()->gameObject()->activeSelf());
  ASSERT_TRUE(skin->ragdollController()->ragdollObject()->activeSelf());

  // Called on the server's copy, while the checks look at the client's. The frames stepped next
  // give the change time to arrive there.
  units[0]->Deactivate();
  StepFrames(3);
  EXPECT_EQ(units[1]->transform()->position(), UniUnit::kParkedPosition);
  EXPECT_TRUE(skin->skin()->gameObject()->activeSelf());
  EXPECT_FALSE(skin->ragdollController()->ragdollObject()->activeSelf());
}

TEST_F(SkinAcrossPeers, AHostsCopyIsShown) {
  [[maybe_unused]] unitframeworktest::Peer host = StartHost();
  // No clients are passed, so the host's own copy is the single one, and it must have the full
  // view although its peer is also the server.
  std::vector<unitframeworktest::CountingUnit*> units = SpawnEverywhere({});
  ASSERT_EQ(units.size(), 1u);
  View onHost = ViewOf(*units[0]);
  EXPECT_TRUE(onHost.material);
  EXPECT_TRUE(onHost.ragdoll);
}

}  // namespace
