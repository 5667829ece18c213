/*
 * Checks the registry of unit types, which is built from files under the data folder, and the
 * units that find their type in it by name. The registry builds itself on the first lookup and
 * hangs on a scene object, while the loaded types live in the resource cache and outlast a scene.
 * The fixture therefore sets the data path and the test kind before any lookup. Further tests
 * cover the bytes a unit writes to the network and the spacing of queued spawns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "seams/OneButtonDialog.h"
#include "seams/Performance.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/UnitTypeManager.h"

namespace {

using unittest::TestUnit;
using unittest::TestUnitType;

class RegistryTest : public testsupport::EngineTest {
 protected:
  // Order matters: the old cache goes first, then the folder and the kind are set, all before a
  // lookup can build the registry.
  RegistryTest() {
    engine::Resources::Clear();
    engine::Application::SetDataPath(TARNBY_TEST_LEVEL);
    unittest::RegisterTestKind();
  }
  ~RegistryTest() override {
    // The cache and data path are static, so they must not leak into later tests.
    engine::Resources::Clear();
    engine::Application::SetDataPath({});
  }
  // Builds the registry if there is none yet. The result is null both for an unknown name and for
  // a type of another kind.
  TestUnitType* Type(const char* name) { return dynamic_cast<TestUnitType*>(UnitTypeManager::GetUnitType(name)); }
};

TEST_F(RegistryTest, BuiltFromTheFolderOnceWithTheDuplicateReported) {
  const auto& all = UnitTypeManager::AllUnitTypes();
  std::vector<std::string> names;
  for (const auto& [name, type] : all) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ogre", "Runner", "Walker"}));
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Некоторые UNIT_TYPE имеют одинаковые имена"), 1);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Broken.unittype is not a JSON object"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "unknown kind \"NoSuchKind\""));
  // The first by path stays: Old/Walker, whose meta type names no kind.
  TestUnitType* walker = Type("Walker");
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->Reward, 9.f);
  EXPECT_EQ(walker->MetaType(), ZombieMetaType{});
  EXPECT_EQ(walker->RewardExp, 0);  // a value of the wrong type is ignored
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Walker.unittype: RewardExp must be a number from 0 to 2147483647"));
  TestUnitType* ogre = Type("Ogre");
  EXPECT_TRUE(ogre->IsBoss());
  EXPECT_EQ(ogre->Reward, 50.f);
  EXPECT_EQ(ogre->IconName, "ogre");
  EXPECT_EQ(ogre->MetaType(), ZombieMetaType::BOSS_ZOMBIE_OGRE);
  EXPECT_EQ(Type("Runner")->Reward, 1.f);  // not in the file: the default
  for (const char* name : {"Ogre", "Runner", "Walker"}) {
    EXPECT_EQ(Type(name)->configLoads, 1) << name;
    EXPECT_TRUE(Type(name)->Initialized) << name;
  }
  UnitTypeManager::Init();  // a second read neither builds nor loads again
  EXPECT_EQ(Type("Walker")->configLoads, 1);
  EXPECT_EQ(UnitTypeManager::GetUnitType("Nobody"), nullptr);
  EXPECT_NE(engine::GameObject::Find("[UnitTypeManager]"), nullptr);
  EXPECT_EQ(engine::FindObjectOfType<OneButtonDialog>(), nullptr);  // no box outside developer mode
}

TEST_F(RegistryTest, RewardsOutsideTheirRangeKeepTheDefaultNamingFileAndField) {
  testsupport::TempFolder folder("unittypes");
  struct Case {
    const char* fields;
    float reward;
    int rewardExp;
    const char* warning;  // empty: none
  };
  // The bounds are those of the target types: 99999999999 does not fit an int and 1e39 exceeds the
  // largest float, about 3.4e38. A refused value leaves the default, 1 for Reward and 0 for
  // RewardExp.
  const Case cases[] = {
      {R"("Reward": 2.5, "RewardExp": 7)", 2.5f, 7, ""},
      {R"("RewardExp": 99999999999)", 1.f, 0, "RewardExp must be a number from 0 to 2147483647"},
      {R"("RewardExp": 1e20)", 1.f, 0, "RewardExp must be a number from 0 to 2147483647"},
      {R"("RewardExp": -3)", 1.f, 0, "RewardExp must be a number from 0 to 2147483647"},
      {R"("Reward": 1e39)", 1.f, 0, "Reward must be a number from 0 to"},
      {R"("Reward": -5)", 1.f, 0, "Reward must be a number from 0 to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    std::filesystem::remove_all(folder.path() / "Resources");
    testsupport::WriteFile(folder.path() / "Resources" / "Zombies" / "Mob.unittype",
                           std::string(R"({"Kind": "TestUnit", )") + c.fields + "}");
    engine::Application::SetDataPath(folder.path());
    // The registry object and the cached resources would both still hold the previous case's Mob.
    // In the first case there is no registry object to destroy.
    if (engine::GameObject* registry = engine::GameObject::Find("[UnitTypeManager]"))
      engine::DestroyImmediate(registry);
    engine::Resources::Clear();
    unittest::RegisterTestKind();
    logs().Clear();
    UnitTypeManager::Init();
    TestUnitType* mob = Type("Mob");
    ASSERT_NE(mob, nullptr);
    EXPECT_EQ(mob->Reward, c.reward);
    EXPECT_EQ(mob->RewardExp, c.rewardExp);
    if (*c.warning != '\0') {
      EXPECT_TRUE(HasLog(engine::LogType::Warning, std::string("Mob.unittype: ") + c.warning));
    } else {
      // Searching by file name proves that no field of an accepted file was complained about.
      EXPECT_EQ(logs().Count(engine::LogType::Warning, "Mob.unittype"), 0);
    }
  }
}

TEST_F(RegistryTest, ANewSceneBuildsTheRegistryAgainAndReloadsEveryType) {
  EXPECT_EQ(Type("Walker")->configLoads, 1);
  engine::SceneManager::RegisterScene("Level", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("Level");
  StepFrames(2);
  // This has to come before the next Type() call, which builds a new registry on demand.
  EXPECT_EQ(engine::GameObject::Find("[UnitTypeManager]"), nullptr);  // it belonged to the old scene
  // The count goes on from 1 because the type object itself survived the scene change and was
  // configured a second time.
  EXPECT_EQ(Type("Walker")->configLoads, 2);
  EXPECT_NE(engine::GameObject::Find("[UnitTypeManager]"), nullptr);
}

TEST_F(RegistryTest, TheClashIsShownInABoxOnlyToDevelopers) {
  Performance::DeveloperGUI = true;
  UnitTypeManager::Init();
  // The flag is static, so it is put back at once. The box still appears in the following frames,
  // since Init has already made the choice.
  Performance::DeveloperGUI = false;
  StepFrames(2);
  EXPECT_NE(engine::FindObjectOfType<OneButtonDialog>(), nullptr);
  EXPECT_EQ(UnitTypeManager::AllUnitTypes().size(), 3u);  // not waited for: the registry is usable
}

TEST_F(RegistryTest, AFailingConfigurationDoesNotStopTheOthers) {
  // Loading the type ahead of the registry puts it in the cache; Init then works on this same
  // object and meets the flag set below.
  auto* bad = dynamic_cast<TestUnitType*>(engine::Resources::Load<UnitType>("Zombies/Runner"));
  ASSERT_NE(bad, nullptr);
  bad->failConfig = true;
  UnitTypeManager::Init();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "config of Runner failed"));
  EXPECT_FALSE(bad->Initialized);
  EXPECT_TRUE(Type("Walker")->Initialized);
  EXPECT_TRUE(Type("Ogre")->Initialized);
}

TEST_F(RegistryTest, UnitResolvesItsTypeByTheSynchronisedName) {
  TestUnit* unit = Type("Walker")->MakeUnit();
  EXPECT_EQ(unit->unitTypeName(), "Walker");
  EXPECT_EQ(unit->GetUnitType(), Type("Walker"));
  EXPECT_EQ(unit->syncVarDirtyBits(), Unit::kUnitTypeNameBit);
  // The next GetUnitType() has to look the type up again by the name that was kept.
  unit->SetUnitType(nullptr);  // clears the cache, keeps the name
  EXPECT_EQ(unit->unitTypeName(), "Walker");
  EXPECT_EQ(unit->GetUnitType(), Type("Walker"));

  auto* stray = engine::GameObject::Create("stray")->AddComponent<TestUnit>();
  engine::NetworkWriter writer;
  // The initial state has no mask in front, so the bare name is a complete message for this unit.
  writer.WriteString("Ghost");
  engine::NetworkReader reader(writer.data());
  stray->OnDeserialize(reader, true);
  EXPECT_EQ(stray->GetUnitType(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Unit type Ghost is not in the registry"));
  EXPECT_EQ(stray->GetUnitType(), nullptr);  // tried again, logged again
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Ghost"), 2);
}

TEST_F(RegistryTest, UnitStateWrittenForcedOrByDirtyBit) {
  TestUnit* unit = Type("Walker")->MakeUnit();
  struct Case {
    bool initial;
    bool dirty;
    std::vector<std::uint8_t> bytes;
    bool wrote;
  };
  // A string is written as a two-byte length, low byte first, and then its characters. An update
  // puts the dirty mask in front, where 1 stands for the type name; the initial state goes without
  // it.
  const Case cases[] = {
      {true, false, {6, 0, 'W', 'a', 'l', 'k', 'e', 'r'}, true},
      {false, true, {1, 6, 0, 'W', 'a', 'l', 'k', 'e', 'r'}, true},
      {false, false, {0}, false},  // only the mask
  };
  for (const auto& c : cases) {
    // MakeUnit leaves the name marked dirty, which would spoil the cases that expect a clean unit.
    unit->ClearAllDirtyBits();
    if (c.dirty) unit->SetDirtyBit(Unit::kUnitTypeNameBit);
    engine::NetworkWriter writer;
    EXPECT_EQ(unit->OnSerialize(writer, c.initial), c.wrote);
    EXPECT_EQ(std::vector<std::uint8_t>(writer.data().begin(), writer.data().end()), c.bytes);
    auto* copy = engine::GameObject::Create("copy")->AddComponent<TestUnit>();
    engine::NetworkReader reader(writer.data());
    copy->OnDeserialize(reader, c.initial);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(copy->unitTypeName(), c.wrote ? "Walker" : "");
  }
}

// A kind with a value of its own: its bits follow the base's.
class ArmouredUnit : public TestUnit {
 public:
  // SetSyncVar also marks the value's dirty bit; a plain assignment would leave the change out of
  // the next update.
  void SetPlating(int value) { SetSyncVar(_own.plating, value); }
  int plating() const { return _own.plating; }

 protected:
  struct OwnState {
    int plating = 0;
  };
  static constexpr auto kOwnTable = engine::MakeSyncTable<OwnState>(engine::Sync<&OwnState::plating>());
  void DescribeSyncVars(engine::SyncVars& vars) override {
    // The base must describe its values first. That gives the type name mask value 1 and plating
    // 2; the other order would swap them in the messages.
    TestUnit::DescribeSyncVars(vars);
    vars.Add(_own, kOwnTable);
  }

 private:
  OwnState _own;
};

TEST_F(RegistryTest, AKindsOwnValuesFollowTheTypeNameFromBitTwo) {
  auto* unit = engine::GameObject::Create("armoured")->AddComponent<ArmouredUnit>();
  unit->SetUnitType(Type("Walker"));
  // Setting the type marked the name dirty, and the mask would otherwise be 3 and not 2.
  unit->ClearAllDirtyBits();
  unit->SetPlating(7);
  EXPECT_EQ(unit->syncVarDirtyBits(), 2u);
  engine::NetworkWriter update;
  EXPECT_TRUE(unit->OnSerialize(update, false));
  EXPECT_EQ(std::vector<std::uint8_t>(update.data().begin(), update.data().end()),
            (std::vector<std::uint8_t>{2, 7}));  // the mask, then the packed value

  // No name bit is dirty here, yet the initial state carries both values, as the copy shows.
  engine::NetworkWriter initial;
  EXPECT_TRUE(unit->OnSerialize(initial, true));
  auto* copy = engine::GameObject::Create("copy")->AddComponent<ArmouredUnit>();
  engine::NetworkReader reader(initial.data());
  copy->OnDeserialize(reader, true);
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(copy->unitTypeName(), "Walker");
  EXPECT_EQ(copy->plating(), 7);
}

TEST_F(RegistryTest, QueuedSpawnsAreAHundredMillisecondsApartGameWide) {
  TestUnitType* walker = Type("Walker");
  TestUnitType* runner = Type("Runner");
  // The failing spawn sits between two good ones, to show that an exception neither blocks the
  // queue nor gives its time slot away.
  runner->failSpawn = true;
  std::vector<engine::Task<Unit*>> spawns;
  spawns.push_back(walker->QueueSpawnNewUnit({}, {1, 0, 0, 0}, false));
  spawns.push_back(runner->QueueSpawnNewUnit({}, {1, 0, 0, 0}, false));  // throws, still holds 100 ms
  spawns.push_back(walker->QueueSpawnNewUnit({}, {1, 0, 0, 0}, false));
  ASSERT_TRUE(StepUntil([&] { return spawns[2].IsCompleted(); }, 100, 0.01f));
  ASSERT_EQ(walker->spawnTimes.size(), 2u);
  // The walker's two spawns are two slots apart, hence 0.2 s; per-type queues would give 0.1 s.
  // The small allowance covers float rounding.
  EXPECT_GE(walker->spawnTimes[1] - walker->spawnTimes[0], 0.2f - 1e-4f);
  EXPECT_TRUE(spawns[1].IsFaulted());
  EXPECT_FALSE(spawns[0].IsFaulted());
  EXPECT_FALSE(spawns[2].IsFaulted());
}

}  // namespace
