// The skin-template unit type: its configuration document applied whole or not at all, its
// loads that always end initialised, and units spawned in a drawn skin whose name reaches
// every client under the unit-type name's bit.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "config/HTTPConfigsController.h"
#include "foundations/Role.h"
#include "platform/core/Application.h"
#include "platform/core/Resources.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/config/LocalConfigs.h"
#include "tests/zombies/ZombiesFixture.h"
#include "units/UnitTypeManager.h"
#include "units/UnitsPool.h"
#include "zombies/AbstractSkin.h"
#include "zombies/SkinExporter.h"
#include "zombies/SkinManager.h"
#include "zombies/SkinUnit.h"
#include "zombies/UnitTypeV1.h"

namespace {

namespace fs = std::filesystem;
using zombietest::Peer;

// Covers a unit type from its document to a dressed body on a client. The base fixture builds one
// body template and three skins around a type named Walker. Its direct tests call Rewrite on
// configurations made in memory, the load tests serve JSON text from a local folder and wait for
// Initialized, and the spawn tests give the type its skins directly and compare server units with
// their client copies. A separate fixture at the end reads the real assets instead. The engine's
// resource registry is shared by all of them, so each fixture clears it when it ends.
class UnitTypeV1Test : public zombietest::NetworkedTest {
 protected:
  // The template must exist before AddSkin runs, because each skin stores a pointer to it. The
  // template's Head child has the same name as the Head in every skin, and that shared name is how
  // a skin's hat finds the bone to hang from.
  UnitTypeV1Test() {
    engine::Debug::SetConsoleOutput(false);
    unitTemplate = enemyTemplate->AddComponent<SimpleMeshUnit>();
    engine::GameObject::Create("Head", enemyTemplate->transform());
    enemyTemplate->AddComponent<SkinExporter>()->AllCorpseBones = true;
    for (const char* name : {"Walker_A", "Walker_B", "Walker_C"}) AddSkin(name);
    type = std::make_shared<UnitTypeV1>("Walker");
  }
  // The type is a member and is released only after this body has run, so for a moment it still
  // holds references to skins that are already destroyed. Nothing here may read type->Skins after
  // the loop.
  ~UnitTypeV1Test() override {
    for (auto* skin : skins) engine::DestroyImmediate(skin);
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // Builds a skin as a small tree, for example Walker_A with a Head that holds Walker_A_Hat. The
  // hat's name is derived from the skin's, so a test can tell from the hat alone which skin
  // dressed a body. The template is also kept in skins, for the destructor to destroy and for
  // UnitSpawnTest to collect.
  void AddSkin(const std::string& name) {
    auto* asset = engine::GameObject::CreateTemplate(name);
    asset->AddComponent<SimpleMeshSkin>()->Unit = unitTemplate;
    auto* head = engine::GameObject::Create("Head", asset->transform());
    engine::GameObject::Create(name + "_Hat", head->transform());
    engine::Resources::RegisterObject("Skins/" + name, asset->GetComponent<SimpleMeshSkin>());
    skins.push_back(asset);
  }

  // A configuration that Rewrite accepts, and whose values all differ from the defaults of a new
  // type, so an applied member always shows. Tests change one member at a time, which leaves that
  // member as the only possible cause of a refusal. ConfigVersion keeps its own default, which
  // Rewrite takes as the current version.
  static UnitTypeV1::UnitTypeConfig Good() {
    UnitTypeV1::UnitTypeConfig config;
    config.DamageArmorK = 0.5f;
    config.DamageValue = 25.f;
    config.Speed = 3.f;
    config.MetaType = "Walker";
    config.Skins = std::vector<std::string>{"Walker_B", "Walker_A"};
    config.WeaponName = "AK47";
    config.UnitSide = "Marauders";
    config.Reward = 4.f;
    config.HitPoints = {300, 20};
    return config;
  }

  // Every value of the type that a document may change.
  static std::string Values(const UnitTypeV1& t) {
    // Names are joined in list order with a comma after each, so two skins read
    // "Walker_C,Walker_A," and a changed order counts as a difference. An empty reference shows as
    // "?" instead of being followed.
    std::string skinNames;
    for (const auto& skin : t.Skins) skinNames += (skin ? skin->gameObject()->name() : "?") + ",";
    return engine::Format("{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}", t.DamageArmorK, t.DamageValue, t.Speed,
                          static_cast<int>(t.UnitSide), t.WeaponName, t.Reward, t.HitPoints.Health, t.HitPoints.Armor,
                          skinNames, static_cast<std::uint64_t>(t.MetaType()));
  }

  SimpleMeshUnit* unitTemplate = nullptr;
  std::vector<engine::GameObject*> skins;
  std::shared_ptr<UnitTypeV1> type;
};

TEST_F(UnitTypeV1Test, NewTypeHasTheEditorDefaultsAndIsNeverParked) {
  // Read in the order Values writes: armour factor 1, damage 10, speed 5.1, side 0, no weapon,
  // reward 1, 200 health, 0 armour, no skins and meta type 0.
  EXPECT_EQ(Values(*type), "1|10|5.1|0||1|200|0||0");
  EXPECT_FALSE(type->CanSpawnDisabledUnit());
  engine::Task<Unit*> parked = type->SpawnDisabledUnit();
  EXPECT_TRUE(parked.IsFaulted());
}

TEST_F(UnitTypeV1Test, ADocumentWithAnyBadMemberIsRefusedWholeWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(UnitTypeV1::UnitTypeConfig&)> spoil;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no skins", [](auto& c) { c.Skins.reset(); }, "Skins is missing"},
      {"only unknown skins", [](auto& c) { c.Skins = std::vector<std::string>{"Nobody"}; }, "no known skin"},
      {"no side", [](auto& c) { c.UnitSide.reset(); }, "UnitSide is missing"},
      {"bad side", [](auto& c) { c.UnitSide = "Aliens"; }, "\"Aliens\" names no side"},
      {"negative speed", [](auto& c) { c.Speed = -1.f; }, "Speed"},
      {"no health", [](auto& c) { c.HitPoints.Health = 0; }, "Health"},
      {"negative reward", [](auto& c) { c.Reward = -5.f; }, "Reward"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own type, so a value wrongly applied by one case cannot hide in the next
    // one's starting state.
    UnitTypeV1 fresh("Walker");
    std::string before = Values(fresh);
    UnitTypeV1::UnitTypeConfig config = Good();
    c.spoil(config);
    std::string reason;
    EXPECT_FALSE(fresh.Rewrite(config, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // Nothing before the bad member was applied either.
    EXPECT_EQ(Values(fresh), before);
  }
}

TEST_F(UnitTypeV1Test, AGoodDocumentAppliesEveryMemberAndDropsUnknownSkins) {
  UnitTypeV1::UnitTypeConfig config = Good();
  // An unknown name is dropped as long as a known one remains: three names go in, and Walker_C and
  // Walker_A come out in the document's order. A list with no known name at all is refused, as the
  // test above shows.
  config.Skins = std::vector<std::string>{"Walker_C", "Missing", "Walker_A"};
  ASSERT_TRUE(type->Rewrite(config));
  EXPECT_EQ(Values(*type),
            engine::Format("0.5|25|3|2|AK47|4|300|20|Walker_C,Walker_A,|{0}",
                           static_cast<std::uint64_t>(ZombieTypeHelper::ParseEnum<ZombieMetaType>("Walker"))));
  // What the type writes reads back as the same values.
  UnitTypeV1 copy("Copy");
  // The copy has another name and starts from the defaults, so equal values can only have come
  // through the configuration that GetConfig wrote.
  ASSERT_TRUE(copy.Rewrite(type->GetConfig()));
  EXPECT_EQ(Values(copy), Values(*type));
}

TEST_F(UnitTypeV1Test, AnotherVersionChangesNothingButCountsAsRead) {
  UnitTypeV1::UnitTypeConfig config = Good();
  config.ConfigVersion = "2.0";
  std::string before = Values(*type);
  // The result is true although nothing is applied: a caller cannot take true to mean that the
  // type now holds the document's values.
  EXPECT_TRUE(type->Rewrite(config));
  EXPECT_EQ(Values(*type), before);
}

TEST_F(UnitTypeV1Test, DocumentsOfTheWrongShapeDoNotRead) {
  std::string error;
  EXPECT_FALSE(engine::JsonUtility::FromJson<UnitTypeV1::UnitTypeConfig>(R"({"Skins": "Walker_A"})", &error));
  EXPECT_FALSE(engine::JsonUtility::FromJson<UnitTypeV1::UnitTypeConfig>(R"({"Speed": "fast"})", &error));
  // Reading checks only the shape. This document has no Skins and still reads, with Skins left
  // unset, while Rewrite would refuse it for that reason. An absent Armor reads as 0.
  auto read = engine::JsonUtility::FromJson<UnitTypeV1::UnitTypeConfig>(
      R"({"ConfigVersion": "1.0", "Speed": 2, "UnitSide": "Peoples", "HitPoints": {"Health": 50}})");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->Skins.has_value());
  EXPECT_EQ(read->UnitSide.value_or(""), "Peoples");
  EXPECT_EQ(read->HitPoints.Health, 50);
  EXPECT_EQ(read->HitPoints.Armor, 0);
}

// Documents served from the local configuration folder.
class UnitConfigLoadTest : public UnitTypeV1Test {
 protected:
  static void Write(const fs::path& file, const std::string& text) { testsupport::WriteFile(file, text); }
  void WriteDocument(const std::string& text) { configs.Serve("units/Walker.json", text); }
  // Starts the load and steps frames until the type reports Initialized, which it must do whether
  // the document was applied, refused or not found. If that never happens, every logged line is
  // added to the failure, since the cause would otherwise stay hidden.
  bool Load() {
    type->LoadCurrentConfig();
    bool done = StepUntilWorkersFinish([&] { return type->Initialized; });
    if (!done) {
      for (const std::string& line : logs().messages()) ADD_FAILURE() << line;
    }
    return done;
  }

  // Must stay declared before root, which is bound to a path inside it: members are initialised in
  // the order of their declaration.
  testsupport::LocalConfigs configs{"units", "1", true};
  const fs::path& root = configs.root();
};

TEST_F(UnitConfigLoadTest, RefusedDocumentsKeepTheDefaultsAndStillInitialiseTheType) {
  struct Case {
    const char* what;
    const char* document;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no skins", R"({"ConfigVersion": "1.0", "Speed": 9, "UnitSide": "Peoples"})", "Skins is missing"},
      {"bad side", R"({"ConfigVersion": "1.0", "Speed": 9, "Skins": ["Walker_A"], "UnitSide": "Robots"})",
       "names no side"},
      {"wrong type", R"({"ConfigVersion": "1.0", "Speed": "nine", "Skins": ["Walker_A"]})", "config error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new type for each case, so that neither Initialized nor any value left by the case before
    // can satisfy this one.
    type = std::make_shared<UnitTypeV1>("Walker");
    std::string before = Values(*type);
    WriteDocument(c.document);
    // Cleared before the load, so that a reason logged by an earlier case is not taken for this
    // one's.
    logs().Clear();
    ASSERT_TRUE(Load());
    EXPECT_EQ(Values(*type), before);
    bool logged = false;
    for (const std::string& line : logs().messages()) logged = logged || line.find(c.reason) != std::string::npos;
    EXPECT_TRUE(logged) << c.reason;
  }
}

TEST_F(UnitConfigLoadTest, AGoodDocumentIsAppliedAndAMissingOneKeepsTheDefaults) {
  WriteDocument(R"({"ConfigVersion": "1.0", "DamageArmorK": 2, "DamageValue": 30, "Speed": 4, "MetaType": "Walker",
                    "Skins": ["Walker_C"], "WeaponName": "", "UnitSide": "Zombies", "Reward": 3,
                    "HitPoints": {"Health": 250, "Armor": 10}})");
  ASSERT_TRUE(Load());
  EXPECT_FLOAT_EQ(type->Speed, 4.f);
  EXPECT_EQ(type->HitPoints.Health, 250);
  ASSERT_EQ(type->Skins.size(), 1u);
  EXPECT_EQ(type->Skins[0]->gameObject()->name(), "Walker_C");

  fs::remove(root / "configs" / "1" / "units" / "Walker.json");
  // The new type must come up with the default speed of 5.1. A speed of 4 here would mean that the
  // removed document was still being used.
  type = std::make_shared<UnitTypeV1>("Walker");
  ASSERT_TRUE(Load());
  EXPECT_FLOAT_EQ(type->Speed, 5.1f);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Download unit Walker config error"));
}

class UnitSpawnTest : public UnitTypeV1Test {
 protected:
  // A client's copy carries the type's name, so the type is registered under that same name. The
  // side is set to Marauders, value 2, because a new type has side 0 and a side that was never
  // copied to the body would then go unnoticed.
  UnitSpawnTest() {
    engine::Resources::Register("Zombies/Walker", type);
    std::vector<engine::Ref<AbstractSkin>> all;
    for (auto* skin : skins) all.emplace_back(skin->GetComponent<AbstractSkin>());
    type->Skins = all;
    type->UnitSide = Damageable::UnitSide::Marauders;
  }
};

TEST_F(UnitSpawnTest, UnitsAreDressedInADrawnSkinWhoseNameReachesEveryClient) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::set<std::string> drawn;
  std::vector<SkinUnit*> spawned;
  for (int i = 0; i < 12; ++i) {
    auto* unit = dynamic_cast<SkinUnit*>(type->SpawnNewUnit({float(i), 0.f, 0.f}, engine::math::Identity(), true));
    ASSERT_NE(unit, nullptr);
    drawn.insert(unit->SkinName());
    spawned.push_back(unit);
  }
  // Twelve units share three skins. If each skin is equally likely, the chance that all twelve get
  // the same one is 3 / 3^12, about 1 in 177,000.
  EXPECT_GT(drawn.size(), 1u);
  StepFrames(5);
  for (SkinUnit* unit : spawned) {
    auto* copy = client.Copy<SkinUnit>(*unit->gameObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->SkinName(), unit->SkinName());
    EXPECT_EQ(copy->unitTypeName(), "Walker");
    // Prepared from the type on the client as on the server.
    ASSERT_NE(copy->damageable(), nullptr);
    EXPECT_EQ(copy->damageable()->Side, Damageable::UnitSide::Marauders);
    EXPECT_EQ(unit->damageable()->Side, Damageable::UnitSide::Marauders);
  }
}

TEST_F(UnitSpawnTest, TheSkinNameTravelsUnderTheTypeNameBit) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  auto* unit = dynamic_cast<SkinUnit*>(type->SpawnNewUnit({}, engine::math::Identity(), false));
  ASSERT_NE(unit, nullptr);
  StepFrames(5);
  // The bits are cleared only after the spawn has reached the client, so the one bit checked below
  // can come only from SetSkinName.
  unit->ClearAllDirtyBits();
  // No skin has this name, so finding it on the copy shows that the string itself travelled. The
  // type name shares its bit and must arrive unchanged beside it.
  unit->SetSkinName("Walker_Z");
  EXPECT_EQ(unit->syncVarDirtyBits(), Unit::kUnitTypeNameBit);
  StepFrames(5);
  auto* copy = client.Copy<SkinUnit>(*unit->gameObject());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->SkinName(), "Walker_Z");
  EXPECT_EQ(copy->unitTypeName(), "Walker");
}

TEST_F(UnitSpawnTest, WithoutSkinsOrServerNoUnitIsSpawned) {
  // Skins are present here and only the server is missing. The second attempt has a server but no
  // skins, so each refusal has a single cause.
  EXPECT_EQ(type->SpawnNewUnit({}, engine::math::Identity(), false), nullptr);
  Peer server = StartServer();
  ASSERT_NE(server.manager->server(), nullptr);
  type->Skins.clear();
  EXPECT_EQ(type->SpawnNewUnit({}, engine::math::Identity(), false), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "has no skin"));
}

TEST_F(UnitSpawnTest, ThePoolSpawnsAFreshUnitEachTimeAndDestroysTheOneGivenBack) {
  Peer server = StartServer();
  ASSERT_NE(server.manager->server(), nullptr);
  Unit* first = AwaitValue(UnitsPool::Instance()->GetUnit(type.get(), {}, engine::math::Identity(), true));
  ASSERT_NE(first, nullptr);
  // Taken before the unit is given back, because the raw pointer must not be used after that. The
  // reference turns empty once the object is destroyed.
  engine::Ref<engine::GameObject> firstObject(first->gameObject());
  UnitsPool::Instance()->ReturnUnitInPool(first);
  StepFrames(2);
  EXPECT_FALSE(firstObject);
  Unit* second = AwaitValue(UnitsPool::Instance()->GetUnit(type.get(), {}, engine::math::Identity(), true));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->Alive());
  EXPECT_THROW(second->Deactivate(), std::logic_error);
}

TEST_F(UnitSpawnTest, EveryClientDressesTheBodyButADedicatedServerNever) {
  // Joins the names of the parts a body wears, so an empty string means that it is bare.
  auto hats = [](const UnitV1& unit) {
    const auto& parts = unit.GetComponent<SkinExporter>()->CurrentSkinParts;
    std::string names;
    for (const auto& part : parts) names += part ? part->gameObject()->name() : "?";
    return names;
  };
  // The role holds for the whole test process, server and client peers alike, and must be set
  // before the unit is spawned. After the reset, a second unit is spawned to be dressed, and the
  // first is not looked at again.
  Role::SetProcess(Role::Process::DedicatedServer);
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  auto* unit = dynamic_cast<SkinUnit*>(type->SpawnNewUnit({}, engine::math::Identity(), false));
  ASSERT_NE(unit, nullptr);
  StepFrames(5);
  // The server process is the dedicated one: its client copy stays bare.
  auto* copy = client.Copy<SkinUnit>(*unit->gameObject());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(hats(*copy), "");
  EXPECT_EQ(hats(*unit), "");
  Role::Reset();
  auto* second = dynamic_cast<SkinUnit*>(type->SpawnNewUnit({}, engine::math::Identity(), false));
  ASSERT_NE(second, nullptr);
  StepFrames(5);
  auto* dressed = client.Copy<SkinUnit>(*second->gameObject());
  ASSERT_NE(dressed, nullptr);
  EXPECT_EQ(hats(*dressed), second->SkinName() + "_Hat");
  // The part hangs under the body's own bone of its parent's name.
  EXPECT_EQ(dressed->GetComponent<SkinExporter>()->CurrentSkinParts.front()->parent()->gameObject()->name(), "Head");
}

}  // namespace

namespace {

// The shipped types, their skins and their documents, read from the game's assets.
class ShippedUnitsTest : public testsupport::EngineTest {
 protected:
  // The data path is global to the process, so the old one is saved before it is replaced. The
  // kind and the skin file loader are registered here because the test's first step already loads
  // types that refer to skins.
  ShippedUnitsTest() {
    previousDataPath = engine::Application::dataPath();
    engine::Application::SetDataPath(TARNBY_ASSETS);
    UnitTypeV1::RegisterKind();
    AbstractSkin::RegisterFileLoader();
  }
  ~ShippedUnitsTest() override {
    engine::Resources::Clear();
    engine::Application::SetDataPath(previousDataPath);
  }
  fs::path previousDataPath;
};

TEST_F(ShippedUnitsTest, EveryKindLoadsWithSkinsAndItsDocumentApplies) {
  std::map<std::string, UnitTypeV1*> types;
  for (UnitTypeV1* t : engine::Resources::LoadAll<UnitTypeV1>("Zombies")) types[t->name()] = t;
  // Six types in all, together with each of the six names found once below, means that no
  // unexpected type is among the assets.
  ASSERT_EQ(types.size(), 6u);
  for (const char* name : {"Walker", "Crawler", "Screamer", "Rammer", "Rifleman", "Boss"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(types.count(name), 1u);
    UnitTypeV1& t = *types[name];
    EXPECT_FALSE(t.Skins.empty());
    EXPECT_NE(static_cast<std::uint64_t>(t.MetaType()), 0u);
    for (const auto& skin : t.Skins) {
      ASSERT_TRUE(skin);
      engine::Vector3 at(0.f);
      UnitV1* unit = skin->CreateUnit(at, engine::math::Identity());
      ASSERT_NE(unit, nullptr);
      auto* skinUnit = dynamic_cast<SkinUnit*>(unit);
      EXPECT_EQ(skinUnit->SkinName(), skin->gameObject()->name());
      // Every shipped skin has parts that find their bones on its body.
      skinUnit->RefreshSkin();
      EXPECT_FALSE(unit->GetComponent<SkinExporter>()->CurrentSkinParts.empty());
      // Only skins of this kind carry a material of their own to compare. For any other kind the
      // cast gives null and the mesh checks are skipped.
      if (auto* skinned = dynamic_cast<SkinnedMeshSkin*>(skin.get())) {
        auto* mesh = unit->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->gameObject()->activeSelf());
        EXPECT_EQ(mesh->sharedMaterial(), skinned->Material.get());
      }
      engine::DestroyImmediate(unit->gameObject());
    }
    std::ifstream in(fs::path(TARNBY_ASSETS) / "mirror" / "tarnby" / "1.0.0" / "1" / "units" /
                     (std::string(name) + ".json"));
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto document = engine::JsonUtility::FromJson<UnitTypeV1::UnitTypeConfig>(text.str(), &error);
    ASSERT_TRUE(document) << error;
    std::string reason;
    UnitTypeV1 fresh(name);
    EXPECT_TRUE(fresh.Rewrite(*document, &reason)) << reason;
    // The document ships the values the type file holds.
    EXPECT_EQ(engine::JsonUtility::ToJson(fresh.GetConfig()), engine::JsonUtility::ToJson(t.GetConfig()));
  }
  EXPECT_TRUE(types["Boss"]->IsBoss());
  EXPECT_EQ(types["Rifleman"]->UnitSide, Damageable::UnitSide::Marauders);
  EXPECT_EQ(types["Rifleman"]->WeaponName, "AK47");
}

}  // namespace
