#include <gtest/gtest.h>

#include "platform/core/Json.h"

namespace {

struct Record {
  bool NeedUpdate = false;
  std::string DLCVersion = "0";
  std::vector<int> Levels;
  TARNBY_JSON_FIELDS(Record, NeedUpdate, DLCVersion, Levels)
};

struct Settings : engine::JsonOverwritable {
  int speed = 3;
  std::string label = "scene value";
  TARNBY_JSON_COMPONENT_FIELDS(Settings, speed, label)
};

TEST(JsonTest, RecordsReadByFieldNameKeepingDefaultsForMissingKeys) {
  auto record = engine::JsonUtility::FromJson<Record>(R"({"DLCVersion": "7", "Unknown": 1})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->DLCVersion, "7");
  EXPECT_FALSE(record->NeedUpdate);
  auto again = engine::JsonUtility::FromJson<Record>(engine::JsonUtility::ToJson(*record));
  EXPECT_EQ(again->DLCVersion, "7");

  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {Case{"null", "null"}, Case{"[1]", "object"}, Case{"{\"NeedUpdate\": \"yes\"}", "boolean"},
                        Case{"{broken", "object"}}) {
    std::string error;
    EXPECT_FALSE(engine::JsonUtility::FromJson<Record>(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(JsonTest, OverwriteChangesOnlyNamedFieldsAndNothingOnAFault) {
  Settings settings;
  EXPECT_TRUE(engine::JsonUtility::FromJsonOverwrite(R"({"speed": 9})", settings));
  EXPECT_EQ(settings.speed, 9);
  EXPECT_EQ(settings.label, "scene value");
  EXPECT_TRUE(engine::JsonUtility::FromJsonOverwrite("  ", settings));

  std::string error;
  // The first field is fine, the second is not: neither changes.
  EXPECT_FALSE(engine::JsonUtility::FromJsonOverwrite(R"({"speed": 1, "label": 5})", settings, &error));
  EXPECT_EQ(settings.speed, 9);
  EXPECT_EQ(settings.label, "scene value");
  EXPECT_FALSE(engine::JsonUtility::FromJsonOverwrite("{not json", settings, &error));
}

}  // namespace
