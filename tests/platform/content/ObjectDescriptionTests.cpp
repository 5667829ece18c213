/*
 * Tests how JSON descriptions become game objects, both through a loaded bundle and by calling
 * ObjectDescription directly. Parse checks the shape of the JSON, CheckTypes then compares
 * component types and fields with what is registered, and Build makes live objects. The bundle
 * tests load the template and the scene from the shared Weapons bundle and compare them with its
 * JSON. The fault tests check that a refusal comes from the right step and that its message says
 * where the fault lies.
 */
#include <gtest/gtest.h>

#include "platform/content/AssetBundle.h"
#include "platform/content/ObjectDescription.h"
#include "platform/content/SceneAsset.h"
#include "platform/core/Scene.h"
#include "tests/platform/content/BundleFixture.h"

using contenttest::Marker;
using contenttest::Spinner;
using engine::AssetBundle;
using engine::GameObject;
using engine::ObjectDescription;
using engine::SceneManager;
using engine::Vector3;

namespace {

// Registered scenes belong to SceneManager and not to a test, so they are cleared here; otherwise
// a scene registered by one test could still be found by name in the next.
class ObjectDescriptionTest : public contenttest::BundleTest {
 protected:
  ~ObjectDescriptionTest() override { SceneManager::ClearRegisteredScenes(); }
};

// Compares each axis within 1e-4, so that rounding in a stored transform, above all in its angles,
// does not fail a test.
void ExpectNear(const Vector3& actual, const Vector3& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "axis " << i;
}

TEST_F(ObjectDescriptionTest, TemplateFromABundleCarriesEverythingItsDescriptionSays) {
  // The file is called w.bundle although the bundle's own name is weapons.bundle; loading goes by
  // the path.
  auto bundle = AssetBundle::LoadFromFile(Save(contenttest::Weapons(), "w.bundle"));
  ASSERT_TRUE(bundle);
  GameObject* pistol = bundle->LoadAsset<GameObject>("Pistol");
  ASSERT_TRUE(pistol);
  EXPECT_EQ(pistol->name(), "Pistol");  // the asset's name when the description has none
  EXPECT_EQ(pistol->tag(), "Weapon");
  EXPECT_EQ(pistol->layer(), 5);
  ExpectNear(pistol->transform()->localPosition(), {1, 2, 3});
  ExpectNear(pistol->transform()->localEulerAngles(), {0, 90, 0});
  ExpectNear(pistol->transform()->localScale(), {2, 2, 2});
  Spinner* spinner = pistol->GetComponent<Spinner>();
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->speed, 7);
  EXPECT_EQ(spinner->label, "pistol");
  EXPECT_TRUE(pistol->GetComponent<Marker>());
  // ASSERT, because GetChild(0) on the next line needs a child to be there.
  ASSERT_EQ(pistol->transform()->childCount(), 1);
  GameObject* barrel = pistol->transform()->GetChild(0)->gameObject();
  EXPECT_EQ(barrel->name(), "Barrel");
  EXPECT_FALSE(barrel->activeSelf());
  ExpectNear(barrel->transform()->localPosition(), {0, 0, 0.5f});

  // An instance is live, with the template's field values already set when it wakes.
  GameObject* clone = engine::Instantiate(pistol);
  Spinner* live = clone->GetComponent<Spinner>();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->speedAtAwake, 7);
  EXPECT_EQ(spinner->speedAtAwake, -1);  // the template itself never wakes
}

TEST_F(ObjectDescriptionTest, SceneFromABundleLoadsByNameAfterItsBundleIsGone) {
  auto bundle = AssetBundle::LoadFromFile(Save(contenttest::Weapons(), "w.bundle"));
  ASSERT_TRUE(bundle);
  engine::SceneAsset* range = bundle->LoadAsset<engine::SceneAsset>("Range");
  ASSERT_TRUE(range);
  // Registration has to come before Unload(true). From then on the test uses only the name "Range"
  // and never touches the range pointer again.
  range->RegisterScene();
  bundle->Unload(true);
  ASSERT_TRUE(SceneManager::IsSceneRegistered("Range"));

  SceneManager::LoadScene("Range");
  // The active scene is read only after a step, which gives the requested load a frame to take
  // place.
  Step();
  engine::Scene* scene = SceneManager::GetActiveScene();
  ASSERT_EQ(scene->name(), "Range");
  ASSERT_EQ(scene->rootCount(), 2);
  GameObject* target = scene->GetRootGameObjects()[0];
  EXPECT_EQ(target->name(), "Target");
  ASSERT_TRUE(target->GetComponent<Spinner>());
  // The JSON sets speed to 3, so any other value here would mean that Awake ran before the fields
  // were filled in, or did not run at all.
  EXPECT_EQ(target->GetComponent<Spinner>()->speedAtAwake, 3);
  EXPECT_EQ(scene->GetRootGameObjects()[1]->layer(), 2);
}

TEST_F(ObjectDescriptionTest, LiveBuildSetsFieldsBeforeAwakeOutsideASceneLoadToo) {
  // The null error pointer is allowed; it only means that no message is wanted.
  auto description = ObjectDescription::Parse(
      nlohmann::json::parse(R"({"name": "Turret", "components": [{"type": "Spinner", "fields": {"speed": 9}}],
                                "children": [{"name": "Head", "components": [{"type": "Spinner", "fields": {"speed": 4}}]}]})"),
      nullptr);
  ASSERT_TRUE(description);
  // Types are checked before Build, the order in which a description is meant to be used.
  ASSERT_TRUE(description->CheckTypes(nullptr));
  GameObject* turret = description->Build();
  EXPECT_TRUE(turret->activeInHierarchy());
  EXPECT_EQ(turret->GetComponent<Spinner>()->speedAtAwake, 9);
  // The list starts with the object's own component, so index 0 is the Spinner on Turret and index
  // 1 is the one on Head. Its 4 shows that children also get their fields before they wake.
  EXPECT_EQ(turret->GetComponentsInChildren<Spinner>()[1]->speedAtAwake, 4);
}

TEST_F(ObjectDescriptionTest, ShapeFaultsNameTheObjectAndTheKey) {
  // reason is only a part of the expected message, so the wording around it may change without
  // breaking the case.
  struct Case {
    const char* json;
    const char* reason;
  };
  // The layer cases lie just outside 0 to 31 or between two integers. 1e300 is finite as a double
  // but far beyond a float's largest value, about 3.4e38, so it is refused as a scale. Gun/Sight
  // shows that a fault in a child is reported with the path from the root.
  const Case cases[] = {
      {R"([1])", "must be a JSON object"},
      {R"({"nmae": "x"})", "unknown key \"nmae\""},
      {R"({"name": 3})", "\"name\" must be a string"},
      {R"({"tag": false})", "\"tag\" must be a string"},
      {R"({"layer": 32})", "from 0 to 31"},
      {R"({"layer": -1})", "from 0 to 31"},
      {R"({"layer": 1.5})", "from 0 to 31"},
      {R"({"active": 1})", "\"active\" must be true or false"},
      {R"({"position": [1, 2]})", "\"position\" must be three finite numbers"},
      {R"({"rotation": [1, "2", 3]})", "\"rotation\" must be three finite numbers"},
      {R"({"scale": [1, 1, 1e300]})", "\"scale\" must be three finite numbers"},
      {R"({"components": {}})", "\"components\" must be an array"},
      {R"({"components": [{"fields": {}}]})", "needs a \"type\" name"},
      {R"({"components": [{"type": "Spinner", "fields": 3}]})", "the fields of \"Spinner\" must be an object"},
      {R"({"components": [{"type": "Spinner", "enabled": true}]})", "unknown component key \"enabled\""},
      {R"({"name": "Gun", "children": [{"name": "Sight", "layer": "top"}]})", "Gun/Sight: \"layer\" must be"},
      {R"({"children": 1})", "\"children\" must be an array"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a message left by one case cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(ObjectDescription::Parse(nlohmann::json::parse(c.json), &error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << ": " << error;
  }

  nlohmann::json deep = nlohmann::json::object();
  // Each pass makes the object so far the only child of a new one. With the object it starts from,
  // that gives kMaxDepth + 3 levels, which is past the limit.
  for (int i = 0; i < ObjectDescription::kMaxDepth + 2; ++i) deep = {{"children", {deep}}};
  std::string error;
  EXPECT_FALSE(ObjectDescription::Parse(deep, &error));
  EXPECT_NE(error.find("nest deeper"), std::string::npos) << error;
}

// A description copies the fields it reads, and a copy recurses once per level.
TEST_F(ObjectDescriptionTest, FieldsNestedPastTheJsonLimitAreRefusedBeforeTheyAreCopied) {
  constexpr std::size_t limit = engine::JsonUtility::kMaxDepth;
  // Tries the deepest nesting that is accepted, the first that is refused, and one so deep that a
  // recursive copy would exhaust the stack before any message could be given.
  for (std::size_t depth : {limit, limit + 1, std::size_t{300000}}) {
    // Moved into place, never copied.
    nlohmann::json component = {{"type", "Spinner"}};
    component["fields"] = contenttest::Nested(depth);
    nlohmann::json object = nlohmann::json::object();
    object["components"] = nlohmann::json::array();
    // push_back without the move would copy the component, and with it all 300000 levels.
    object["components"].push_back(std::move(component));
    nlohmann::json data = {{"type", "WeaponStats"}};
    data["fields"] = contenttest::Nested(depth);

    std::string objectError;
    std::string dataError;
    // Only success or failure is kept; the parsed description is dropped at once.
    bool objectRead = ObjectDescription::Parse(object, &objectError).has_value();
    bool dataRead = engine::DataAssetDescription::Parse(data, &dataError).has_value();
    // At the limit itself both parsers must accept, so at 256 the expected value is true and at
    // 257 it is false.
    EXPECT_EQ(objectRead, depth <= limit) << depth << ": " << objectError;
    EXPECT_EQ(dataRead, depth <= limit) << depth << ": " << dataError;
    if (depth > limit) {
      // The object has no name, so the message calls it GameObject. The 256 is written out, so a
      // change to kMaxDepth means changing these strings as well.
      EXPECT_EQ(objectError, "GameObject: the fields of \"Spinner\" nest deeper than 256 levels");
      EXPECT_EQ(dataError, "the fields of \"WeaponStats\" nest deeper than 256 levels");
    }
  }
}

TEST_F(ObjectDescriptionTest, TypeFaultsAreFoundBeforeAnythingIsBuilt) {
  // The shape is valid and both types are registered, so Parse succeeds. The fault is that Marker
  // takes no fields, which only CheckTypes can find, and it has to go down into the child to do
  // so.
  auto description =
      ObjectDescription::Parse(nlohmann::json::parse(R"({"name": "Gun", "components": [{"type": "Spinner"}],
                                "children": [{"name": "Sight", "components": [{"type": "Marker", "fields": {"zoom": 2}}]}]})"),
                               nullptr);
  ASSERT_TRUE(description);
  std::string error;
  EXPECT_FALSE(description->CheckTypes(&error));
  EXPECT_NE(error.find("Gun/Sight: fields of component \"Marker\": the type has no fields"), std::string::npos)
      << error;
}

}  // namespace
