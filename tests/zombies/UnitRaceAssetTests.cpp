// Race assets: the shipped unit types name races that load with their fields, and a type file
// naming a missing or wrong race, or a race file with bad fields, is logged and never crashes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/anim/AnimatorController.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "zombies/AbstractSkin.h"
#include "zombies/MonstersRace.h"
#include "zombies/RaceAssets.h"
#include "zombies/SkinExporter.h"
#include "zombies/SoldiersRace.h"
#include "zombies/UnitTypeV1.h"
#include "zombies/UnitV1.h"

namespace fs = std::filesystem;

namespace {

// Both fixtures call this after setting the data path and before anything is loaded. A type file
// names skins and a race, and a race can name a controller, so loading one type can need all four
// registrations.
void RegisterLoaders() {
  engine::AnimatorController::RegisterFileLoader();
  AbstractSkin::RegisterFileLoader();
  RaceAssets::RegisterFileLoader();
  UnitTypeV1::RegisterKind();
}

// Compares exact names over the whole subtree. The root's own transform is part of the walk, so a
// bone sharing the root's name would be found too.
bool HasBone(const engine::GameObject& root, const std::string& name) {
  for (engine::Transform* t : root.GetComponentsInChildren<engine::Transform>()) {
    if (t->gameObject()->name() == name) return true;
  }
  return false;
}

class ShippedRacesTest : public testsupport::EngineTest {
 protected:
  ShippedRacesTest() {
    // The data path is global to the process, so the old one is kept for the destructor to put
    // back.
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(TARNBY_ASSETS);
    RegisterLoaders();
  }
  ~ShippedRacesTest() override {
    // Clearing comes before the path goes back, so assets loaded under this path are not carried
    // into the next test.
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
  }
  fs::path previousDataPath;
};

// Loads the whole Zombies folder once, then looks up each row by name. A type that is not in the
// table is loaded but not checked, so a new shipped type needs a row of its own.
TEST_F(ShippedRacesTest, EveryShippedTypeLoadsWithItsRace) {
  struct Case {
    const char* type;
    bool soldiers;
  };
  const Case cases[] = {{"Walker", false}, {"Crawler", false}, {"Screamer", false},
                        {"Rammer", false}, {"Boss", false},    {"Rifleman", true}};
  std::map<std::string, UnitTypeV1*> types;
  for (UnitTypeV1* t : engine::Resources::LoadAll<UnitTypeV1>("Zombies")) types[t->name()] = t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The check must come before the subscript below: operator[] on a missing name would insert a
    // null pointer, which would then be dereferenced.
    ASSERT_EQ(types.count(c.type), 1u);
    UnitTypeV1& type = *types[c.type];
    ASSERT_TRUE(type.Race);
    // The controller and the corpse are read through StandardRace; the two casts after it tell the
    // soldiers' race from the monsters'.
    auto* race = dynamic_cast<StandardRace*>(type.Race.get());
    ASSERT_NE(race, nullptr);
    if (c.soldiers) {
      EXPECT_NE(dynamic_cast<SoldiersRace*>(race), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<MonstersRace*>(race), nullptr);
    }
    EXPECT_TRUE(race->AnimatorController);
    ASSERT_TRUE(race->CorpsePrefab);
    for (const auto& skin : type.Skins) {
      ASSERT_TRUE(skin);
      // One throwaway unit is built for each skin and destroyed at the end of its turn, so bodies
      // of different skins are never compared together.
      UnitV1* unit = skin->CreateUnit(engine::Vector3(0.f), engine::math::Identity());
      ASSERT_NE(unit, nullptr);
      // The corpse has every bone of the body, so it can take each part of a dead body over.
      for (engine::Transform* bone : unit->gameObject()->GetComponentsInChildren<engine::Transform>()) {
        // The walk includes the unit's own root, which is not a bone of the body, so it is
        // skipped. Each other transform must have a namesake under the corpse.
        if (bone == unit->transform()) continue;
        EXPECT_TRUE(HasBone(*race->CorpsePrefab->gameObject(), bone->gameObject()->name()))
            << bone->gameObject()->name();
      }
      // A soldier's hand bone is on every body of its type.
      if (auto* soldiers = dynamic_cast<SoldiersRace*>(race)) {
        // The name comes from the race but the bone from the skin, so the two files can drift
        // apart. A soldier whose hand is not found stays unarmed.
        EXPECT_TRUE(HasBone(*unit->gameObject(), soldiers->RightHandName));
      }
      engine::DestroyImmediate(unit->gameObject());
    }
  }
  // Neither the races nor a reference to one had anything to say.
  EXPECT_FALSE(logs().Has(engine::LogType::Error, "Race"));
}

// Type and race files in a folder of the test's own.
class RaceFilesTest : public testsupport::EngineTest {
 protected:
  RaceFilesTest() : folder("races") {
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(folder.path());
    RegisterLoaders();
    // Good is the valid target. Unknown is well-formed JSON whose Kind no loader knows, and Broken
    // ends after a comma, so it does not parse at all.
    Write("Races/Good.unitrace", R"({"Kind": "StandardRace"})");
    Write("Races/Unknown.unitrace", R"({"Kind": "ElvesRace"})");
    Write("Races/Broken.unitrace", R"({"Kind": "StandardRace",)");
    // Serves twice: as the valid skin of the types written here, and as an asset of the wrong kind
    // where a race, a controller or a corpse is expected.
    Write("Skins/Plain.unitskin", R"({"Kind": "SimpleMeshSkin", "Unit": {"Bones": ["Hips"]}})");
    plain = engine::GameObject::CreateTemplate("Plain");
    // Registered as an object instead of written as a file, so the path does resolve and the
    // corpse case fails on the absent exporter, not on a missing asset.
    engine::Resources::RegisterObject("Props/Plain", plain);
  }
  ~RaceFilesTest() override {
    engine::DestroyImmediate(plain);
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
  }
  // Paths are relative to the Resources directory under the data path, so "Races/Good.unitrace"
  // written here is what Load finds as "Races/Good".
  void Write(const std::string& path, const std::string& text) {
    testsupport::WriteFile(folder.path() / "Resources" / path, text);
  }
  // A type file holding the race member `race` ("" for none).
  void WriteType(const std::string& name, const std::string& race) {
    // The race text is pasted in as raw JSON, so a path must bring its own quotes: 7 gives "Race":
    // 7, while a quoted Races/Good gives a string. For an empty text the comma is left out along
    // with the member, which keeps the document valid.
    Write("Zombies/" + name + ".unittype", R"({"Kind": "UnitTypeV1", "UnitSide": "Zombies", "Skins": ["Plain"])" +
                                               (race.empty() ? std::string() : ", \"Race\": " + race) + "}");
  }
  testsupport::TempFolder folder;
  fs::path previousDataPath;
  engine::GameObject* plain = nullptr;  // an object template without a corpse's exporter
};

// Each row must log two errors, one naming the cause and one stating the consequence, while the
// type itself still loads with its skin.
TEST_F(RaceFilesTest, ATypeNamingAMissingOrWrongRaceKeepsItsValuesWithoutRace) {
  struct Case {
    const char* name;
    std::string race;  // the member as JSON
    const char* logged;
  };
  // The rows go from no member, through JSON of the wrong type, to paths that lead to no race. A
  // list is refused even though the path inside it is good. Missing, unknown and unparsable races
  // share one message, because in each case the reference finds no race asset.
  const Case cases[] = {
      {"NoRace", "", "names no Race"},
      {"NumberRace", "7", "must be the resource path of a race"},
      {"ListRace", R"(["Races/Good"])", "must be the resource path of a race"},
      {"MissingRace", R"("Races/Nobody")", "names no race asset"},
      {"UnknownKind", R"("Races/Unknown")", "names no race asset"},
      {"BrokenFile", R"("Races/Broken")", "names no race asset"},
      {"SkinAsRace", R"("Skins/Plain")", "is not a race"},
      {"OutsideResources", R"("../Races/Good")", "names no race asset"},
      {"ItselfAsRace", R"("Zombies/ItselfAsRace")", "leads back to itself"},
  };
  for (const Case& c : cases) WriteType(c.name, c.race);
  WriteType("Fine", R"("Races/Good")");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message about AI and presentation is expected in each row, so without clearing, the
    // first row's copy would satisfy all the later ones.
    logs().Clear();
    auto* type = engine::Resources::Load<UnitTypeV1>(std::string("Zombies/") + c.name);
    ASSERT_NE(type, nullptr);
    EXPECT_FALSE(type->Race);
    EXPECT_EQ(type->Skins.size(), 1u);  // the rest of the file still applies
    EXPECT_TRUE(logs().Has(engine::LogType::Error, c.logged));
    EXPECT_TRUE(logs().Has(engine::LogType::Error, "get no AI or presentation"));
  }
  auto* fine = engine::Resources::Load<UnitTypeV1>("Zombies/Fine");
  ASSERT_NE(fine, nullptr);
  // Compares pointers: the reference and a direct load must give the same object, so types naming
  // one race share it. This row also shows that the errors above come from the bad references and
  // not from the way the type files are written.
  EXPECT_EQ(fine->Race.get(), engine::Resources::Load<UnitRace>("Races/Good"));
}

// Loading Ping needs Pong, which needs Ping again while it is still loading. Neither file is a
// race, so once the loop is broken both references must still end up empty.
TEST_F(RaceFilesTest, TwoTypesNamingEachOtherAsRacesLoadWithoutRace) {
  WriteType("Ping", R"("Zombies/Pong")");
  WriteType("Pong", R"("Zombies/Ping")");
  auto* ping = engine::Resources::Load<UnitTypeV1>("Zombies/Ping");
  auto* pong = engine::Resources::Load<UnitTypeV1>("Zombies/Pong");
  ASSERT_NE(ping, nullptr);
  ASSERT_NE(pong, nullptr);
  EXPECT_FALSE(ping->Race);
  EXPECT_FALSE(pong->Race);
}

TEST_F(RaceFilesTest, ARaceFieldThatNamesNothingStaysEmptyAndTheRaceStillLoads) {
  // The fields text is one or more JSON members placed after the Kind. The logged text is only a
  // part of the expected error.
  struct Case {
    const char* name;
    const char* fields;
    const char* logged;  // nullptr: nothing logged
  };
  // A JSON null counts as a field left out and logs nothing, unlike a path that names nothing. The
  // last two rows are loops: one race names itself, the other reaches itself through the type file
  // Circular.
  const Case cases[] = {
      {"NoController", R"("AnimatorController": "Animators/Nobody")", "AnimatorController \"Animators/Nobody\""},
      {"NumberController", R"("AnimatorController": 3)", "AnimatorController must be a resource path"},
      {"SkinAsController", R"("AnimatorController": "Skins/Plain")", "names nothing of its kind"},
      {"NoBlood", R"("BloodPrefab": "Effects/Nobody")", "BloodPrefab \"Effects/Nobody\""},
      {"CorpseWithoutBones", R"("CorpsePrefab": {"Bones": []})", "CorpsePrefab must list its Bones"},
      {"CorpseWithoutExporter", R"("CorpsePrefab": "Props/Plain")", "CorpsePrefab has no SkinExporter"},
      {"SkinAsCorpse", R"("CorpsePrefab": "Skins/Plain")", "CorpsePrefab \"Skins/Plain\" names nothing of its kind"},
      {"NullFields", R"("AnimatorController": null, "BloodPrefab": null)", nullptr},
      {"SelfController", R"("AnimatorController": "Races/SelfController")", "leads back to itself"},
      {"CorpseOfATypeNamingIt", R"("CorpsePrefab": "Zombies/Circular")", "leads back to itself"},
  };
  // Written before the loop although the race it names does not exist until the last row writes
  // it; the reference is followed only when that row loads.
  WriteType("Circular", R"("Races/CorpseOfATypeNamingIt")");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For NumberController this gives {"Kind": "MonstersRace", "AnimatorController": 3}. The file
    // has to be on disk before the Load below.
    Write(std::string("Races/") + c.name + ".unitrace", std::string(R"({"Kind": "MonstersRace", )") + c.fields + "}");
    logs().Clear();
    auto* race = engine::Resources::Load<MonstersRace>(std::string("Races/") + c.name);
    ASSERT_NE(race, nullptr);
    // All three fields are checked in each row: the ones a row names are bad or null, and the ones
    // it leaves out have no default asset.
    EXPECT_FALSE(race->AnimatorController);
    EXPECT_FALSE(race->BloodPrefab);
    EXPECT_FALSE(race->CorpsePrefab);
    if (c.logged != nullptr) {
      EXPECT_TRUE(logs().Has(engine::LogType::Error, c.logged));
    } else {
      // Stricter than looking for a text: null fields may not cause an error of any kind.
      EXPECT_EQ(logs().ErrorCount(), 0);
    }
  }
}

TEST_F(RaceFilesTest, ASoldiersRaceReadsItsHandAndKeepsTheDefaultForABadOne) {
  Write("Races/Left.unitrace", R"({"Kind": "SoldiersRace", "RightHandName": "Hand_Left_jnt"})");
  Write("Races/Blank.unitrace", R"({"Kind": "SoldiersRace", "RightHandName": ""})");
  Write("Races/Plain.unitrace", R"({"Kind": "SoldiersRace", "CorpsePrefab": {"Bones": ["Hips", "Spine"]}})");
  auto* left = engine::Resources::Load<SoldiersRace>("Races/Left");
  auto* blank = engine::Resources::Load<SoldiersRace>("Races/Blank");
  auto* plain = engine::Resources::Load<SoldiersRace>("Races/Plain");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(blank, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(left->RightHandName, "Hand_Left_jnt");
  // An empty name is refused and the default stays, so the race still has a usable bone name.
  EXPECT_EQ(blank->RightHandName, "Hand_Right_jnt");
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "RightHandName must be a bone name"));
  ASSERT_TRUE(plain->CorpsePrefab);
  // A corpse given as a list of bones is built while loading and comes with this flag on; no
  // exporter had to be named.
  EXPECT_TRUE(plain->CorpsePrefab->AllCorpseBones);
  EXPECT_TRUE(HasBone(*plain->CorpsePrefab->gameObject(), "Spine"));
}

}  // namespace

namespace {

// The same guard keeps a skin file whose unit template leads back to itself from loading itself
// without end.
TEST_F(RaceFilesTest, ASkinWhoseUnitTemplateIsItselfLoadsWithoutATemplate) {
  // Unit may be an object with Bones, as in Plain, or a resource path. Here the path is the file's
  // own, so resolving it would load the same file again.
  Write("Skins/Loop.unitskin", R"({"Kind": "SimpleMeshSkin", "Unit": "Skins/Loop"})");
  auto* skin = engine::Resources::Load<SimpleMeshSkin>("Skins/Loop");
  ASSERT_NE(skin, nullptr);
  EXPECT_FALSE(skin->Unit);
  EXPECT_TRUE(logs().Has(engine::LogType::Error, "leads back to itself"));
}

}  // namespace
