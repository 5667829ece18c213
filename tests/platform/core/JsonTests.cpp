/*
 * Pins the contract of the JSON helpers in four areas: typed reads into structs, in-place
 * overwrites, syntax checking, and limits on size and depth. Small structs list their fields
 * through macros, and the tests pass text through them, checking both the result and the wording
 * of the error. Parsing is compared with what nlohmann::json makes of the same text, so that
 * library is the reference for accepted input. Limits are tested at the last accepted value and
 * the first refused one.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Json.h"

namespace {

using engine::JsonUtility;

struct Record {
  bool NeedUpdate = false;
  std::string DLCVersion = "0";
  std::vector<int> Levels;
  TARNBY_JSON_FIELDS(Record, NeedUpdate, DLCVersion, Levels)
};

// Keeps whatever value its document holds: reading it copies the value.
struct Bag {
  nlohmann::json Payload;
  TARNBY_JSON_FIELDS(Bag, Payload)
};

// Target for in-place overwriting, which needs the base struct and a different macro from the
// plain records. The initial values stand for state that an overwrite must leave alone when its
// key is absent.
struct Settings : engine::JsonOverwritable {
  int speed = 3;
  std::string label = "scene value";
  TARNBY_JSON_COMPONENT_FIELDS(Settings, speed, label)
};

TEST(JsonTest, RecordsReadByFieldNameKeepingDefaultsForMissingKeys) {
  // "Unknown" matches no field and is ignored. NeedUpdate has no key and keeps its default.
  auto record = engine::JsonUtility::FromJson<Record>(R"({"DLCVersion": "7", "Unknown": 1})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->DLCVersion, "7");
  EXPECT_FALSE(record->NeedUpdate);
  // Feeds the written form back in, so writer and reader must agree on field names.
  auto again = engine::JsonUtility::FromJson<Record>(engine::JsonUtility::ToJson(*record));
  EXPECT_EQ(again->DLCVersion, "7");

  struct Case {
    const char* text;
    const char* error;
  };
  // Each malformed or mistyped document must fail with an error that mentions its own cause; the
  // second member is the fragment looked for.
  for (const Case& c : {Case{"null", "null"}, Case{"[1]", "object"}, Case{"{\"NeedUpdate\": \"yes\"}", "boolean"},
                        Case{"{broken", "not a JSON object: not valid JSON"}}) {
    std::string error;
    EXPECT_FALSE(engine::JsonUtility::FromJson<Record>(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Three number types with different ranges, so each field has its own bounds to exceed.
struct Numbers {
  int count = 0;
  float seconds = 0.f;
  unsigned char level = 0;
  TARNBY_JSON_FIELDS(Numbers, count, seconds, level)
};

TEST(JsonTest, ANumberItsFieldCannotHoldFailsTheRead) {
  struct Case {
    const char* text;
    bool read;
  };
  // Accepted rows sit at or near the edge: 2147483647 is the largest int and 255 the largest
  // unsigned char. The refused rows go past it, by one (2147483648, 256, -1) or by far.
  // 99999999999 is an integer in JSON while 1e20 is a floating-point number, so both kinds need
  // the range check.
  const Case cases[] = {
      {R"({"count": 2147483647, "seconds": 3.4e38, "level": 255})", true},
      {R"({"count": -2147483648, "seconds": -1.5})", true},
      {R"({"count": 7.9})", true},  // the whole part
      {R"({"count": 2147483648})", false},
      {R"({"count": 99999999999})", false},
      {R"({"count": 1e20})", false},
      {R"({"count": -1e20})", false},
      {R"({"seconds": 1e39})", false},
      {R"({"level": 256})", false},
      {R"({"level": -1})", false},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<Numbers> numbers = JsonUtility::FromJson<Numbers>(c.text, &error);
    EXPECT_EQ(numbers.has_value(), c.read) << c.text << " " << error;
    if (!c.read) {
      EXPECT_NE(error.find("is out of range"), std::string::npos) << error;
    }
  }
  // The fraction is cut off, not rounded: 7.9 gives 7, not 8.
  EXPECT_EQ(JsonUtility::FromJson<Numbers>(R"({"count": 7.9})")->count, 7);
  // Ranges of a field's own.
  EXPECT_EQ(JsonUtility::NumberInRange<int>(nlohmann::json(5), 0, 10), 5);
  // A value outside the bounds gives an empty result, and so does the string "5": text is not
  // converted, even when its digits would be in range.
  EXPECT_FALSE(JsonUtility::NumberInRange<int>(nlohmann::json(-1), 0, 10));
  EXPECT_FALSE(JsonUtility::NumberInRange<float>(nlohmann::json("5"), 0.f, 10.f));
}

TEST(JsonTest, OverwriteChangesOnlyNamedFieldsAndNothingOnAFault) {
  // The same object goes through every call below, so the speed of 9 set first is what the later
  // failures must preserve.
  Settings settings;
  EXPECT_TRUE(engine::JsonUtility::FromJsonOverwrite(R"({"speed": 9})", settings));
  EXPECT_EQ(settings.speed, 9);
  EXPECT_EQ(settings.label, "scene value");
  // Blank text succeeds and changes nothing, unlike the malformed text at the end, which fails.
  EXPECT_TRUE(engine::JsonUtility::FromJsonOverwrite("  ", settings));

  std::string error;
  // The first field is fine, the second is not: neither changes.
  EXPECT_FALSE(engine::JsonUtility::FromJsonOverwrite(R"({"speed": 1, "label": 5})", settings, &error));
  EXPECT_EQ(settings.speed, 9);
  EXPECT_EQ(settings.label, "scene value");
  EXPECT_FALSE(engine::JsonUtility::FromJsonOverwrite("{not json", settings, &error));
}

// `depth` arrays, or objects of one key, one inside the other.
std::string Nested(std::size_t depth, bool objects = false) {
  std::string text;
  // An object level takes five characters to open and one to close, and the final 0 adds one more:
  // six per level plus one.
  text.reserve(depth * 6 + 1);
  for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
  // The innermost object needs a value after its key, while the innermost array is complete when
  // empty. Nested(3) gives [[[]]], and Nested(2, true) gives {"a":{"a":0}}.
  text += objects ? "0" : "";
  text.append(depth, objects ? '}' : ']');
  return text;
}

TEST(JsonTest, ParseBuildsWhatTheLibraryBuildsAndRefusesWhatItRefuses) {
  for (const char* text : {"null", "true", "-0", "18446744073709551615", "-9223372036854775808", "1.5e300",
                           "\"a\\u00e9\\n\"", "[]", "{}", R"({"b": [1, {"c": null}, [[], {}]], "a": "x", "a": "last"})",
                           R"([{"k": 1}, {"k": -1.25}, [true, false], "s"])", " \n {\"sp\" : [ 1 , 2 ] } \t"}) {
    std::string error;
    std::optional<nlohmann::json> document = JsonUtility::Parse(text, "case", &error);
    ASSERT_TRUE(document) << text << ": " << error;
    nlohmann::json expected = nlohmann::json::parse(text);
    EXPECT_EQ(*document, expected) << text;
    // Equality treats 1 and 1.0 as the same number, so the printed forms are compared too.
    EXPECT_EQ(document->dump(), expected.dump()) << text;  // the same number types too
  }
  for (const char* text : {"", "   ", "{", "[1,]", "{} x", "nul", R"({"a" 1})", "[1] [2]"}) {
    std::string error;
    EXPECT_FALSE(JsonUtility::Parse(text, "case.json", &error)) << text;
    // A search backwards from position 0 can match only at the start, so this checks that the
    // message begins with the document's name.
    EXPECT_EQ(error.rfind("case.json: not valid JSON", 0), 0u) << text << ": " << error;
  }
}

TEST(JsonTest, DocumentsNestedPastTheLimitAreRefusedNamingThemAndTheLimitIsAccepted) {
  constexpr std::size_t limit = JsonUtility::kMaxDepth;
  for (bool objects : {false, true}) {
    std::string error;
    EXPECT_TRUE(JsonUtility::Parse(Nested(limit, objects), "deep.json", &error)) << error;
    // At the limit depth is no obstacle, so the answer depends on the outer kind alone: true for
    // objects, false for arrays.
    EXPECT_EQ(JsonUtility::CheckObject(Nested(limit, objects), "deep.json", &error), objects) << error;
    // One level too many finds an off-by-one in the limit; 300000 levels show that extreme depth
    // ends in an ordinary error.
    for (std::size_t depth : {limit + 1, std::size_t{300000}}) {
      error.clear();
      EXPECT_FALSE(JsonUtility::Parse(Nested(depth, objects), "deep.json", &error)) << depth;
      EXPECT_EQ(error, "deep.json: nests deeper than 256 levels") << depth;
      error.clear();
      EXPECT_FALSE(JsonUtility::CheckObject(Nested(depth, objects), "deep.json", &error)) << depth;
      EXPECT_EQ(error, "deep.json: nests deeper than 256 levels") << depth;
    }
  }
  // Reading a record copies its values: a deep one is refused before anything copies it.
  std::string error;
  EXPECT_FALSE(JsonUtility::FromJson<Bag>(R"({"Payload": )" + Nested(300000) + "}", &error));
  EXPECT_NE(error.find("nests deeper than 256 levels"), std::string::npos) << error;
  // The record's own braces count as a level, so 255 arrays inside them make exactly the 256
  // allowed.
  auto bag = JsonUtility::FromJson<Bag>(R"({"Payload": )" + Nested(limit - 1) + "}", &error);
  ASSERT_TRUE(bag) << error;
  EXPECT_EQ(bag->Payload.dump(), Nested(limit - 1));
}

TEST(JsonTest, TextLongerThanAllowedIsRefusedBeforeItIsParsed) {
  std::string error;
  // The limit is inclusive: this text is exactly 6 bytes. One trailing space makes 7 and is
  // refused, although whitespace means nothing to JSON.
  EXPECT_TRUE(JsonUtility::Parse("[1, 2]", "short.json", &error, 6)) << error;
  EXPECT_FALSE(JsonUtility::Parse("[1, 2] ", "short.json", &error, 6));
  EXPECT_EQ(error, "short.json: 7 bytes of text, more than the 6 allowed");
  EXPECT_FALSE(JsonUtility::CheckObject("{}     ", "short.json", &error, 6));
  EXPECT_EQ(error, "short.json: 7 bytes of text, more than the 6 allowed");

  // The two brackets and the padding add up to exactly kDefaultMaxBytes, so the single space added
  // below crosses the default limit.
  std::string big = "[" + std::string(JsonUtility::kDefaultMaxBytes - 2, ' ') + "]";
  EXPECT_TRUE(JsonUtility::Parse(big, "big.json", &error)) << error;
  big += ' ';
  EXPECT_FALSE(JsonUtility::Parse(big, "big.json", &error));
  EXPECT_NE(error.find("more than the 4194304 allowed"), std::string::npos) << error;
  EXPECT_FALSE(JsonUtility::FromJson<Record>("{" + big.substr(1, big.size() - 2) + "}", &error));
  Settings settings;
  EXPECT_FALSE(JsonUtility::FromJsonOverwrite("{" + big.substr(1, big.size() - 2) + "}", settings, &error));
}

TEST(JsonTest, CheckObjectAcceptsOnlyAnObject) {
  struct Case {
    const char* text;
    bool object;
  };
  for (const Case& c : {Case{R"({"a": [1, {}]})", true}, Case{"{}", true}, Case{"[{}]", false}, Case{"1", false},
                        Case{"null", false}, Case{"{", false}}) {
    std::string error;
    EXPECT_EQ(JsonUtility::CheckObject(c.text, "doc", &error), c.object) << c.text;
    if (!c.object) {
      // Text that does not parse and valid JSON of another kind share this opening, so a caller
      // sees the document's name first in both cases.
      EXPECT_EQ(error.rfind("doc: not ", 0), 0u) << c.text << ": " << error;
    }
  }
}

}  // namespace
