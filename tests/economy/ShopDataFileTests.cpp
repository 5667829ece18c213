// The weapon catalogue's data file: the definitions it names by resource path, in its order;
// an entry that names no definition is left out with a line, a document of another shape is no
// catalogue.

#include "economy/ShopDataFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Resources.h"
#include "tests/support/EngineFixture.h"

namespace {

class ShopDataFileTest : public testsupport::EngineTest {
 protected:
  // Registers Rifle before Knife, under the resource paths the documents use. The test's document
  // lists them the other way round, so the resulting order can only come from the document.
  ShopDataFileTest() {
    for (const char* name : {"Rifle", "Knife"}) {
      auto weapon = std::make_shared<WeaponSettings>();
      weapon->SetName(name);
      weapon->ShopSettings.itemName = name;
      engine::Resources::Register(std::string("Weapons/") + name, weapon);
    }
  }
  ~ShopDataFileTest() override { engine::Resources::Clear(); }

  static std::vector<std::string> Names(const ShopData& catalogue) {
    std::vector<std::string> names;
    for (const auto& weapon : catalogue.AllWeapons) names.push_back(weapon->ShopSettings.itemName);
    return names;
  }
};

TEST_F(ShopDataFileTest, ListsTheNamedDefinitionsInItsOrderAndLeavesOutAnEntryThatNamesNone) {
  auto catalogue =
      ShopDataFile::FromJson(R"({"AllWeapons": ["Weapons/Knife", "Weapons/Nothing", 7, "Weapons/Rifle"]})", "ShopData");
  // The next line dereferences the catalogue, so a null one has to end the test here.
  ASSERT_NE(catalogue, nullptr);
  EXPECT_EQ(Names(*catalogue), (std::vector<std::string>{"Knife", "Rifle"}));
  // Entries are counted from 0 in the document, with those left out included: Weapons/Nothing is
  // entry 1 and the number 7 is entry 2. An entry of the wrong type costs only itself, not the
  // catalogue.
  EXPECT_TRUE(HasLog(engine::LogType::Error, "entry 1 (\"Weapons/Nothing\") names no weapon definition"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "entry 2 (7) names no weapon definition"));
}

TEST_F(ShopDataFileTest, ADocumentOfAnotherShapeIsNoCatalogue) {
  struct Case {
    const char* name;
    const char* text;
    const char* said;
  };
  // Only text that does not parse gets its own message; a wrong top level, a missing list and a
  // list that is no array share the other one.
  const Case cases[] = {
      {"not JSON", "{\"AllWeapons\": [", "can't be read"},
      {"an array", "[\"Weapons/Rifle\"]", "is not a JSON object"},
      {"no list", "{\"Weapons\": []}", "is not a JSON object"},
      {"a list of another kind", "{\"AllWeapons\": \"Weapons/Rifle\"}", "is not a JSON object"},
  };
  for (const Case& c : cases) {
    // Three cases expect the same words, so without clearing the log a line from an earlier case
    // would satisfy a later one.
    logs().Clear();
    EXPECT_EQ(ShopDataFile::FromJson(c.text, "ShopData"), nullptr) << c.name;
    EXPECT_TRUE(HasLog(engine::LogType::Error, c.said)) << c.name;
  }
}

}  // namespace
