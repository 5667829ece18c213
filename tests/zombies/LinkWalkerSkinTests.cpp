// The shipped linked walker with its shipped skin models: both skins load from their files, a
// client installs one of them on a spawned walker, and the walker's death turns it into a corpse
// that takes the model's parts; bad skin files are logged and never crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/anim/Animator.h"
#include "platform/core/Application.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/TempFiles.h"
#include "tests/zombies/ZombiesFixture.h"
#include "units/UnitHitpoints.h"
#include "zombies/LinkUnit.h"
#include "zombies/LinkUnitSkin.h"
#include "zombies/LinkUnitSkinFiles.h"
#include "zombies/LinkUnitType.h"
#include "zombies/SkinExporter.h"
#include "zombies/ZombieAnimator.h"

namespace fs = std::filesystem;

namespace {

// The first two tests load the shipped walker, check its two skin models and then follow one unit
// from a server's spawn to its death on a client. The others write small skin files into a
// temporary folder and load them. Names of objects that carry a renderer serve as the parts list,
// so a model can be compared before and after its parts move to the corpse. Loaded resources,
// registered skins and the data path are shared by the process, so each fixture puts them back
// when it ends.
std::set<std::string> PartNames(const engine::GameObject& root) {
  std::set<std::string> names;
  for (engine::MeshRenderer* r : root.GetComponentsInChildren<engine::MeshRenderer>(true))
    names.insert(r->gameObject()->name());
  return names;
}

class LinkWalkerSkinTest : public zombietest::NetworkedTest {
 protected:
  LinkWalkerSkinTest() {
    engine::Debug::SetConsoleOutput(false);
    // The path is saved before it is changed, so the destructor can return the process to it.
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(TARNBY_ASSETS);
    // Types and skins other tests left loaded name skins of their own.
    engine::Resources::Clear();
    LinkUnitType::ResetSkins();
    LinkUnitType::RegisterKind();
  }
  ~LinkWalkerSkinTest() override {
    // The skins and loaded resources are dropped before the path changes back, so nothing loaded
    // from the shipped assets is left for the next test.
    LinkUnitType::ResetSkins();
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
    engine::Debug::SetConsoleOutput(true);
  }
  fs::path previousDataPath;
};

TEST_F(LinkWalkerSkinTest, TheShippedWalkerNamesBothShippedSkinModels) {
  auto* type = engine::Resources::Load<LinkUnitType>("Zombies/LinkWalker");
  ASSERT_NE(type, nullptr);
  ASSERT_EQ(type->Skins.size(), 2u);
  const char* names[] = {"LinkWalker_Male", "LinkWalker_Female"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    LinkUnitSkin* skin = type->Skins[i].get();
    ASSERT_NE(skin, nullptr);
    // The skins are compared by position, so their order in the type file matters as well as their
    // names; the index sent to clients picks from this list.
    EXPECT_EQ(skin->gameObject()->name(), names[i]);
    ASSERT_TRUE(skin->Material);
    EXPECT_EQ(skin->Material->name(), names[i]);
    EXPECT_NE(skin->GetComponent<engine::Animator>(), nullptr);  // the installer's controller goes there
    std::set<std::string> parts = PartNames(*skin->gameObject());
    // The names form a set, so three entries mean three parts with different names.
    EXPECT_EQ(parts.size(), 3u);
    // Every part must share the skin's one material object; an equal copy of it would fail.
    for (engine::MeshRenderer* r : skin->gameObject()->GetComponentsInChildren<engine::MeshRenderer>(true))
      EXPECT_EQ(r->sharedMaterial(), skin->Material.get());
    ASSERT_TRUE(skin->CorpsePrefab);
    EXPECT_NE(skin->CorpsePrefab->GetComponent<SkinExporter>(), nullptr);
    // Two limbs: a death may tear one of them off.
    EXPECT_EQ(skin->CorpsePrefab->GetComponentsInChildren<engine::CharacterJoint>(true).size(), 2u);
  }
  EXPECT_FALSE(logs().Has(engine::LogType::Error, "LinkWalker"));
}

TEST_F(LinkWalkerSkinTest, AClientShowsTheWalkerInOneOfItsSkinsAndItsCorpseTakesTheParts) {
  auto* type = engine::Resources::Load<LinkUnitType>("Zombies/LinkWalker");
  ASSERT_NE(type, nullptr);
  zombietest::Peer server = StartServer();
  // The client can only build its copy from a template it knows, so the walker's prefab is listed
  // on both peers, and on the client before it connects.
  server.manager->spawnTemplates.push_back(type->_unitPrefab.get());
  zombietest::Peer client = MakePeer("client");
  client.manager->spawnTemplates.push_back(type->_unitPrefab.get());
  client.manager->networkPort = server.manager->server()->port();
  ASSERT_NE(client.manager->StartClient(), nullptr);
  StepFrames(5);

  auto* unit = static_cast<LinkUnit*>(type->SpawnNewUnit({0.f, 0.f, 0.f}, engine::math::Identity(), false));
  ASSERT_NE(unit, nullptr);
  StepFrames(8);
  auto* copy = client.Copy<LinkUnit>(*unit->gameObject());
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->installed());
  engine::GameObject* shown = nullptr;
  for (engine::Transform* child : copy->transform()->children())
    if (child->gameObject()->name() == "skin[LinkWalker]") shown = child->gameObject();
  ASSERT_NE(shown, nullptr);
  // The index is turned into an unsigned number here. That is sound only because installed() was
  // asserted above, since an uninstalled copy may still hold -1.
  const std::string skinName = type->Skins[static_cast<std::size_t>(copy->SkinIndex())]->gameObject()->name();
  const std::set<std::string> parts = PartNames(*shown);
  EXPECT_EQ(parts, (std::set<std::string>{skinName + "_Legs", skinName + "_Torso", skinName + "_Head"}));
  EXPECT_NE(shown->GetComponent<ZombieAnimator>(), nullptr);
  // The plain pointer cannot tell when its object is destroyed, but this reference turns empty,
  // which is what the check after the death relies on.
  engine::Ref<engine::GameObject> shownRef(shown);

  DamageImpact killing;
  killing.DamageValue = 10000.f;
  killing.DamageForce = {0.f, 0.f, 50.f};
  // The damage is dealt to the server's unit only. The client's copy learns of the death over the
  // network, so frames must pass before its corpse is looked for.
  unit->GetComponent<UnitHitpoints>()->SetDamage(killing);
  StepFrames(5);
  // The model's object has given its parts away and is gone.
  EXPECT_FALSE(shownRef);
  auto* runner = copy->GetComponentInChildren<LinkUnitCorpse>();
  ASSERT_NE(runner, nullptr);
  engine::GameObject* corpse = runner->gameObject();
  // Every part of the model now hangs on the corpse's bones, or on the limb it tore off.
  std::set<std::string> onCorpse = PartNames(*corpse);
  for (engine::Transform* child : copy->transform()->children()) {
    // The corpse's parts are already in the set. The loop is for a torn limb, which hangs beside
    // the corpse under the copy and may have taken a part, such as the head, with it.
    if (child->gameObject() == corpse) continue;
    for (const std::string& name : PartNames(*child->gameObject())) onCorpse.insert(name);
  }
  // Equal sets show both that no part was lost with the skin's object and that the corpse brought
  // none of its own.
  EXPECT_EQ(onCorpse, parts);
  EXPECT_EQ(corpse->transform()->parent(), copy->transform());
}

// Skin files in a folder of the test's own.
class LinkSkinFilesTest : public testsupport::EngineTest {
 protected:
  LinkSkinFilesTest() : folder("linkskins") {
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(folder.path());
    LinkUnitSkinFiles::RegisterFileLoader();
  }
  ~LinkSkinFilesTest() override {
    // Models loaded from the temporary folder are dropped before the path moves away from it.
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
  }
  // The file is written with its folder and extension, but loaded by the short resource path. For
  // example, Odd becomes Resources/Skins/Odd.linkskin on disk and Skins/Odd in the call.
  engine::GameObject* Load(const std::string& name, const std::string& text) {
    testsupport::WriteFile(folder.path() / "Resources" / "Skins" / (name + ".linkskin"), text);
    return engine::Resources::Load<engine::GameObject>("Skins/" + name);
  }
  testsupport::TempFolder folder;
  fs::path previousDataPath;
};

TEST_F(LinkSkinFilesTest, AFileWithoutAModelLoadsAsNothing) {
  struct Case {
    const char* name;
    const char* text;
  };
  // The cases go from text that does not parse, through a wrong top-level type, to Bones that are
  // absent, empty or not names. None of them yields a bone to build on.
  const Case cases[] = {
      {"NotJson", "{\"Bones\": ["},
      {"NotAnObject", "[1, 2]"},
      {"NoBones", R"({"Material": "M"})"},
      {"EmptyBones", R"({"Bones": []})"},
      {"BonesOfNumbers", R"({"Bones": [1, 2]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error count starts from zero for each file, so every case has to log an error of its
    // own.
    logs().Clear();
    EXPECT_EQ(Load(c.name, c.text), nullptr);
    EXPECT_GT(logs().ErrorCount(), 0);
  }
}

TEST_F(LinkSkinFilesTest, PartsAndLimbsThatNameNoBoneAreLeftOut) {
  // Of the parts only Face names a known bone: Tail is no bone, Loose names none and 7 is no
  // object. Of the limbs only the first Head counts: the second repeats it, Hips is the root, Wing
  // is unknown and 3 is no name. Head is also listed twice among the bones, and the model still
  // loads.
  engine::GameObject* model = Load("Odd", R"({
    "Bones": ["Hips", "Head", "Head"],
    "Parts": [{"Bone": "Head", "Name": "Face"}, {"Bone": "Tail", "Name": "Fur"}, {"Name": "Loose"}, 7],
    "Corpse": {"Bones": ["Hips", "Head"], "Limbs": ["Head", "Head", "Hips", "Wing", 3]}})");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(PartNames(*model), std::set<std::string>{"Face"});
  auto* skin = model->GetComponent<LinkUnitSkin>();
  ASSERT_NE(skin, nullptr);
  // The file names no material, which leaves the reference empty but does not stop the load.
  EXPECT_FALSE(skin->Material);
  ASSERT_TRUE(skin->CorpsePrefab);
  // One limb only (the head, once): the root is no limb and a bone is a limb at most once.
  auto joints = skin->CorpsePrefab->GetComponentsInChildren<engine::CharacterJoint>(true);
  ASSERT_EQ(joints.size(), 1u);
  EXPECT_EQ(joints[0]->gameObject()->name(), "Head");
  // The limb's joint must hold on to the body of the corpse's first child, the root bone Hips, and
  // not to the corpse object above it.
  EXPECT_EQ(joints[0]->connectedBody.get(),
            skin->CorpsePrefab->transform()->children().front()->GetComponent<engine::Rigidbody>());
  // Leaving an entry out is not silent: the model loads, yet both kinds of bad entry are logged as
  // errors.
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "names no bone of the model"));
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "names no other bone of its chain"));
}

}  // namespace
