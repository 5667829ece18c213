/*
 * Checks how a unit type gets its boss flag, rewards and icon from a JSON document looked up by
 * unit name. A test writes a document into a local folder, makes a type with that name and steps
 * the engine until the type is initialised or an error naming the unit is logged. Parsed documents
 * go into a store shared through ConfigLoader, whose load event also reaches types still waiting
 * for their name. The last tests start the same loading from a scene component and read types from
 * resource files.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/HTTPConfigsController.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "tests/support/config/LocalConfigs.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/UnitCfgLoader.h"
#include "units/framework/UnitType.h"

namespace unitframeworktest {
namespace {

namespace fs = std::filesystem;
using UniUnit::ConfigLoader;

// Unit documents served from the local configuration folder.
class UnitTypeConfigTest : public ComponentUnitTest {
 protected:
  // Registered templates and loaded type files live in the shared Resources, so they are dropped
  // here to keep them out of the next test. This body runs before `configs` is destroyed.
  ~UnitTypeConfigTest() override { engine::Resources::Clear(); }
  static void Write(const fs::path& file, const std::string& text) { testsupport::WriteFile(file, text); }
  void Serve(const std::string& key, const std::string& text) { configs.Serve("units/" + key + ".json", text); }
  std::shared_ptr<UniUnit::UnitType> TypeOf(const std::string& unit) {
    // The type's own name differs from the unit name on purpose: documents are found by
    // `configUnitName`.
    auto made = std::make_shared<UniUnit::UnitType>("Type_" + unit);
    made->configUnitName = unit;
    return made;
  }
  // Loads and steps until the type is initialised or the load has said why not.
  bool Load(UniUnit::UnitType& loading) {
    // An error line counts only if it contains this unit's name, so each load needs a name that
    // earlier errors did not mention. The result of the wait is dropped; a failed or unfinished
    // load shows as `Initialized` still being false.
    loading.LoadCurrentConfig();
    StepUntilWorkersFinish(
        [&] { return loading.Initialized || logs().Count(engine::LogType::Error, loading.configUnitName) > 0; });
    return loading.Initialized;
  }

  testsupport::LocalConfigs configs{"uniunit", "1", true};
  // Refers into `configs`, so it has to be declared after it: members are initialised in
  // declaration order.
  const fs::path& root = configs.root();
};

TEST_F(UnitTypeConfigTest, OnlyANameWithBossBigMakesABoss) {
  struct Case {
    const char* unit;
    bool boss;
  };
  // The match is case-sensitive and may sit anywhere in the name: "xBOSS_BIGx" passes, while
  // "BOSS_BI" is one letter short.
  const Case cases[] = {{"BOSS_BIG", true},  {"ZOMBIE_BOSS_BIG_2", true}, {"xBOSS_BIGx", true}, {"ZOMBIE_BOSS", false},
                        {"boss_big", false}, {"BOSS BIG", false},         {"BOSS_BI", false}};
  for (const Case& c : cases) {
    auto boss = TypeOf(c.unit);
    boss->SetIsBoss(!c.boss);  // what a type file said is replaced
    // Nothing is served and no frame is stepped, so the flag has to be set from the name inside
    // this call.
    boss->LoadCurrentConfig();
    EXPECT_EQ(boss->IsBoss(), c.boss) << c.unit;
  }
}

TEST_F(UnitTypeConfigTest, TheDocumentGivesTheTypeItsRewardsAndIcon) {
  const std::string unit = TestUnitName("Cfg");
  Serve(unit, UnitDocument(unit, 40, 12).dump());
  auto loaded = TypeOf(unit);
  ASSERT_TRUE(Load(*loaded));
  EXPECT_EQ(loaded->Reward, 40.f);
  EXPECT_EQ(loaded->RewardExp, 12);
  EXPECT_EQ(loaded->IconName, "icon_walker");
  EXPECT_FALSE(loaded->IsBoss());

  // A later load (after a scene change) sets the same values again from the stored document.
  Serve(unit, UnitDocument(unit, 99, 99).dump());
  // Without this reset, Load would find the type initialised already. Reward is set to 3 so that
  // reading 40 proves it was written again, while the newly served 99 is not used.
  loaded->Initialized = false;
  loaded->Reward = 3.f;
  ASSERT_TRUE(Load(*loaded));
  EXPECT_EQ(loaded->Reward, 40.f);
  EXPECT_EQ(loaded->RewardExp, 12);
}

TEST_F(UnitTypeConfigTest, ADocumentOfAnotherUnitNameIsStoredUnderItsOwnAndLeavesTheDefaults) {
  const std::string unit = TestUnitName("Cfg");
  const std::string other = unit + "_other";
  Serve(unit, UnitDocument(other, 40, 12).dump());
  auto mismatched = TypeOf(unit);
  // The type counts as initialised even though the store has nothing under its name; it keeps
  // reward 1, experience 0 and an empty icon.
  ASSERT_TRUE(Load(*mismatched));
  EXPECT_EQ(mismatched->Reward, 1.f);
  EXPECT_EQ(mismatched->RewardExp, 0);
  EXPECT_EQ(mismatched->IconName, "");
  EXPECT_NE(ConfigLoader::GetRewardsConfig(other), nullptr);
  EXPECT_EQ(ConfigLoader::GetRewardsConfig(unit), nullptr);

  // Still listening: the right document, taken in later, fills the values in.
  ASSERT_TRUE(ConfigLoader::LoadUnitConfig(UnitDocument(unit, 7, 2).dump()));
  // No step follows, so the values must arrive through the load event during this call.
  EXPECT_EQ(mismatched->Reward, 7.f);
  EXPECT_EQ(mismatched->RewardExp, 2);
}

TEST_F(UnitTypeConfigTest, ATypeGoneWhileItWaitsForItsNameLeavesTheStoresEvent) {
  const std::string unit = TestUnitName("Cfg");
  Serve(unit, UnitDocument(unit + "_other").dump());
  auto waiting = TypeOf(unit);
  ASSERT_TRUE(Load(*waiting));
  // Taken while the waiting type is still subscribed. Comparing with this count, not with zero,
  // allows for other listeners on the shared event.
  const std::size_t listening = ConfigLoader::onConfigLoaded().Count();
  waiting.reset();
  // Raises the event for the very name the destroyed type waited for, so a handler left behind
  // would be called here.
  EXPECT_TRUE(ConfigLoader::LoadUnitConfig(UnitDocument(unit).dump()));
  EXPECT_EQ(ConfigLoader::onConfigLoaded().Count(), listening - 1);
}

TEST_F(UnitTypeConfigTest, ARefusedOrMissingDocumentLeavesTheTypeUninitialised) {
  const std::string unit = TestUnitName("Cfg");
  struct Case {
    const char* suffix;
    const char* text;  // null: not served
    const char* line;
  };
  // Different suffixes keep one case's error line from ending the wait of the next.
  const Case cases[] = {{"_text", "not a document", "was refused"},
                        {"_array", "[1, 2]", "was refused"},
                        {"_missing", nullptr, "was not served"}};
  for (const Case& c : cases) {
    const std::string name = unit + c.suffix;
    if (c.text != nullptr) Serve(name, c.text);
    auto refused = TypeOf(name);
    EXPECT_FALSE(Load(*refused)) << name;
    EXPECT_TRUE(HasLog(engine::LogType::Error, "Unit document " + name + " " + c.line)) << name;
    EXPECT_EQ(refused->Reward, 1.f);
  }
}

TEST_F(UnitTypeConfigTest, UnusableRewardsAreNamedAndCountAsNothing) {
  const std::string unit = TestUnitName("Cfg");
  nlohmann::json document = UnitDocument(unit);
  // A negative number and a text: both end up as 0, not as the default reward of 1, and the load
  // still succeeds.
  document["rewards"] = {{"coins", -5}, {"xp", "many"}};
  Serve(unit, document.dump());
  auto bad = TypeOf(unit);
  ASSERT_TRUE(Load(*bad));
  EXPECT_EQ(bad->Reward, 0.f);
  EXPECT_EQ(bad->RewardExp, 0);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "\"rewards\".\"coins\""));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "\"rewards\".\"xp\""));
}

TEST_F(UnitTypeConfigTest, TheSceneLoaderStartsEveryListedTypeBeforeItsFirstFrame) {
  const std::string first = TestUnitName("CfgA");
  const std::string second = TestUnitName("CfgB");
  Serve(first, UnitDocument(first, 1, 1).dump());
  Serve(second, UnitDocument(second, 2, 2).dump());
  auto a = TypeOf(first);
  auto b = TypeOf(second);
  auto* loader = engine::GameObject::Create("Loader")->AddComponent<UniUnit::UnitCfgLoader>();
  // The list is filled after the component is added, so the loader must read it later, once frames
  // are stepped. The null entry in the middle must not keep the second type from loading.
  loader->unitTypeList = {a.get(), nullptr, b.get()};
  EXPECT_FALSE(a->Initialized);
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return a->Initialized && b->Initialized; }));
  EXPECT_EQ(a->RewardExp, 1);
  EXPECT_EQ(b->RewardExp, 2);
}

// A type file names the unit and the resource path of its template; the unit spawns from it.
TEST_F(UnitTypeConfigTest, TypeFilesOfTheComponentKindNameTheirUnitAndTemplate) {
  // Needed before the first type file is loaded, since the files choose their class through
  // "Kind".
  UniUnit::UnitType::RegisterKind();
  engine::Resources::RegisterObject("Units/Walker", unitTemplate);
  const fs::path folder = root / "data" / "Resources" / "Zombies";
  Write(folder / "Walker.unittype",
        R"({"Kind": "ComponentUnitType", "configUnitName": ")" + unitName + R"(", "unitTemplate": "Units/Walker"})");
  // A number for the unit name and no template at all: the type still loads, each field logs its
  // own error, and spawning gives null.
  Write(folder / "Nameless.unittype", R"({"Kind": "ComponentUnitType", "configUnitName": 3})");

  // The path is relative to the Resources folder and leaves out the ".unittype" ending.
  auto* walker = engine::Resources::Load<UniUnit::UnitType>("Zombies/Walker");
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->UnitTypeName(), unitName);
  EXPECT_EQ(walker->unitTemplatePath, "Units/Walker");
  [[maybe_unused]] Peer server = StartServer();
  // Null either when nothing was spawned or when the template named by path is not the fixture's
  // CountingUnit.
  auto* unit = dynamic_cast<CountingUnit*>(walker->SpawnNewUnit({}, engine::math::Identity(), false));
  ASSERT_NE(unit, nullptr);
  EXPECT_TRUE(AssembleAll({unit}));

  auto* nameless = engine::Resources::Load<UniUnit::UnitType>("Zombies/Nameless");
  ASSERT_NE(nameless, nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Nameless.unittype: \"configUnitName\" must be a text"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Nameless.unittype: \"unitTemplate\" must be a text"));
  EXPECT_EQ(nameless->SpawnNewUnit({}, engine::math::Identity(), false), nullptr);
}

}  // namespace
}  // namespace unitframeworktest
