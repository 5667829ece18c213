/*
 * Checks how ConfigLoader takes in a unit's document: what it refuses outright, what it leaves out
 * while keeping the rest, what it logs, and what the getters hand back afterwards. Each load goes
 * through LoadUnitConfig as text, and the result is read from the return value, from the names
 * heard on onConfigLoaded and from the static getters. That store and listener list outlive a
 * single test, so unit names must not be shared between tests and listeners are removed by their
 * id. A true return means the text was accepted, not that it was stored: a second document of a
 * known name and one with an empty name also return true.
 */
#include "units/framework/ConfigLoader.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitAssemblyFixture.h"

namespace {

using Json = nlohmann::json;
using testsupport::LogCapture;
using UniUnit::ConfigLoader;

// A whole document of the shape the mirrors serve, with a melee attack and a follow skill
// beside the death. The store keeps documents for the whole run, so every test names its units
// after itself.
Json Document(const std::string& unitName) {
  // The base document brings the sections that are not set here, among them one "Hands" equipment.
  // The expected names and entry numbers below count on exactly three skills and one equipment.
  Json document = unitframeworktest::UnitDocument(unitName);
  document["rewards"] = {{"coins", 10}, {"xp", 5}};
  document["skills"] = Json::parse(R"([
    {"name": "Melee", "priority": 1, "culldown": 2, "duration": 1, "equipment": "Hands", "prepare_delay": 0.2,
     "alert": true},
    {"name": "Death"},
    {"name": "Follow", "speed": 2, "offset_radius": 1, "offset_time": 3}])");
  return document;
}

// One way of changing the whole document, with what the load must then do. The defaults describe
// an untouched document, so a case lists skills or equipments only when its change costs it one of
// them.
struct LoadCase {
  const char* name;
  // Makes the document's text from a whole one.
  std::function<std::string(Json)> text;
  // True when the unit must be readable afterwards. When it is false, the two lists below are not
  // looked at.
  bool stored;
  // A line the load writes, when it must write one.
  engine::LogType lineType = engine::LogType::Log;
  // A fragment that exactly one line of lineType must contain. Null skips the check, as in
  // "Whole".
  const char* line = nullptr;
  std::vector<std::string> skills = {"Melee", "Death", "Follow"};
  std::vector<std::string> equipments = {"Hands"};
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

// Turns an edit of the document into a text maker. The returned function takes the document by
// value, so the edit works on its own copy and the case can be run again.
std::function<std::string(Json)> With(std::function<void(Json&)> change) {
  return [change](Json document) {
    change(document);
    return document.dump();
  };
}

// Valid JSON of empty arrays inside each other: Nested(2) gives "[[]]". Being valid, it can be
// refused only for its depth.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class ConfigLoaderLoad : public ::testing::TestWithParam<LoadCase> {};

// Loads one document per case and compares four views of the outcome: the return value, the event,
// the log and the getters. A refused document must leave no trace in the getters, while a document
// with a bad part must still load and lose only that part.
TEST_P(ConfigLoaderLoad, StoresWhatIsUsableAndNamesWhatItRefusesOrSkips) {
  const LoadCase& c = GetParam();
  // The case name becomes part of the unit name, which keeps the cases apart in the store.
  // Expected lines such as "\"Load_NoHp\" refused" depend on this prefix, so renaming a case means
  // changing its line too.
  const std::string unit = std::string("Load_") + c.name;
  std::vector<std::string> heard;
  // The listener holds a reference to the local heard, so it has to be removed before the test
  // ends. It is removed right after the load, ahead of the checks.
  int id = ConfigLoader::onConfigLoaded().Add([&](const std::string& name) { heard.push_back(name); });
  LogCapture logs;
  bool taken = ConfigLoader::LoadUnitConfig(c.text(Document(unit)));
  ConfigLoader::onConfigLoaded().Remove(id);

  EXPECT_EQ(taken, c.stored);
  // A stored document is announced once and under its own name. A refused one is not announced at
  // all.
  EXPECT_EQ(heard, c.stored ? std::vector<std::string>{unit} : std::vector<std::string>{});
  EXPECT_EQ(ConfigLoader::GetSkin(unit) != nullptr, c.stored);
  // Counting to exactly 1 also catches a line that is written twice.
  if (c.line != nullptr) {
    EXPECT_EQ(logs.Count(c.lineType, c.line), 1) << ::testing::PrintToString(logs.messages());
  }
  if (!c.stored) {
    // One line says why, and nothing else is written.
    EXPECT_EQ(logs.entries().size(), 1u) << ::testing::PrintToString(logs.messages());
    // The single line of a refusal must be an error. A skipped part may be a warning or an error,
    // depending on the case, and does not stop the load.
    EXPECT_EQ(logs.ErrorCount(), 1);
    EXPECT_TRUE(ConfigLoader::GetSkillNames(unit).empty());
    return;
  }
  // The lists are compared in document order, so a skipped entry must not reorder the others.
  EXPECT_EQ(ConfigLoader::GetSkillNames(unit), c.skills);
  EXPECT_EQ(ConfigLoader::GetEquipmentNames(unit), c.equipments);
}

// The refusals come first, broken text before broken sections and fields, and the skipped parts
// follow. "Load_" plus the case name appears in a line where the unit's name must be reported as
// well.
const LoadCase kLoadCases[] = {
    {"Whole", [](Json d) { return d.dump(); }, true},
    {"NotJson", [](Json) { return std::string("{\"unit_name\": \"Load_NotJson\", "); }, false, engine::LogType::Error,
     "not valid JSON"},
    {"Truncated", [](Json d) { return d.dump().substr(0, d.dump().size() / 2); }, false, engine::LogType::Error,
     "not valid JSON"},
    {"TopLevelArray", [](Json d) { return Json::array({d}).dump(); }, false, engine::LogType::Error,
     "not a JSON object"},
    {"DeeplyNested", With([](Json& d) { d["skin"]["blood"] = Json::parse(Nested(200)); }), true},
    {"TooDeep",
     [](Json d) {
       // The dump starts with "{", so inserting at index 1 makes "deep" the first member and the
       // text stays valid JSON. It nests 301 levels with the outer object and is refused, while
       // "DeeplyNested" reaches 202 (the document, "skin" and 200 arrays) and is stored. The limit
       // has to lie between the two.
       std::string text = d.dump();
       return text.insert(1, "\"deep\": " + Nested(300) + ",");
     },
     false, engine::LogType::Error, "nests deeper"},
    {"Huge",
     [](Json d) {
       // The padding alone is as long as the limit, so the text is over it whatever the rest of
       // the document measures.
       d["padding"] = std::string(ConfigLoader::kMaxDocumentBytes, 'x');
       return d.dump();
     },
     false, engine::LogType::Error, "bytes of text, more than the 262144 allowed"},
    {"NoUnitName", With([](Json& d) { d.erase("unit_name"); }), false, engine::LogType::Error, "\"unit_name\""},
    {"NoIcon", With([](Json& d) { d.erase("unit_icon"); }), false, engine::LogType::Error,
     "\"Load_NoIcon\" refused: \"unit_icon\""},
    {"NoHp", With([](Json& d) { d.erase("hp"); }), false, engine::LogType::Error,
     "\"Load_NoHp\" refused: section \"hp\" is missing"},
    {"AiNotObject", With([](Json& d) { d["ai"] = 3; }), false, engine::LogType::Error, "section \"ai\""},
    {"SkillsNotArray", With([](Json& d) {
       // This builds the object {"name": "Melee"}, so the section is present but of the wrong
       // type.
       d["skills"] = Json{{"name", "Melee"}};
     }),
     false, engine::LogType::Error, "section \"skills\" is missing or not an array"},
    // Values that something divides by or draws from.
    {"ZeroMaxHealth", With([](Json& d) { d["hp"]["health"]["value"] = 0; }), false, engine::LogType::Error,
     "\"Load_ZeroMaxHealth\" refused: section \"hp\", field \"health.value\" is 0, must be above 0"},
    {"NoMaxHealth", With([](Json& d) { d["hp"]["health"].erase("value"); }), false, engine::LogType::Error,
     "field \"health.value\" is missing"},
    {"NegativeArmour", With([](Json& d) { d["hp"]["armor"]["value"] = -5; }), false, engine::LogType::Error,
     "field \"armor.value\""},
    {"ZeroSkinScale", With([](Json& d) { d["skin"]["scale"] = 0; }), false, engine::LogType::Error,
     "section \"skin\", field \"scale\""},
    {"EmptyPriorityRange", With([](Json& d) { d["nav"]["prior_max"] = 10; }), false, engine::LogType::Error,
     "section \"nav\", field \"prior_max\" is 10, must be above prior_min (10)"},
    {"JumpSpeedText", With([](Json& d) { d["nav"]["jump_speed"] = "fast"; }), false, engine::LogType::Error,
     "section \"nav\", field \"jump_speed\" is \"fast\", not a usable number"},
    {"JumpSpeedBeyondFloat", With([](Json& d) { d["nav"]["jump_speed"] = 1e300; }), false, engine::LogType::Error,
     "field \"jump_speed\" is 1e+300, not a usable number"},
    {"SoundPausesReversed", With([](Json& d) { d["sound"]["FOOTSTEPS"]["cd_max"] = 0.1; }), false,
     engine::LogType::Error, "section \"sound\", field \"FOOTSTEPS.cd_max\""},
    // Parts: the rest of the document loads; the line names what was left out.
    {"RepeatedSkill", With([](Json& d) {
       // The document already has three skills, so this one lands at index 3, the number in the
       // expected line. The default skill list still applies, because the repeat is dropped and
       // the first "Melee" keeps its place.
       d["skills"].push_back({{"name", "Melee"}, {"duration", 5}});
     }),
     true, engine::LogType::Warning, "\"Load_RepeatedSkill\": skipped \"skills\" entry 3: \"Melee\" repeats"},
    {"EmptySkillName",
     With([](Json& d) { d["skills"][1]["name"] = ""; }),
     true,
     engine::LogType::Warning,
     "skipped \"skills\" entry 1: its \"name\" is empty",
     {"Melee", "Follow"}},
    {"UnnamedSkill",
     With([](Json& d) { d["skills"][0].erase("name"); }),
     true,
     engine::LogType::Warning,
     "skipped \"skills\" entry 0: has no \"name\"",
     {"Death", "Follow"}},
    {"SkillNotObject",
     With([](Json& d) { d["skills"][2] = "Follow"; }),
     true,
     engine::LogType::Warning,
     "skipped \"skills\" entry 2: is \"Follow\"",
     {"Melee", "Death"}},
    {"ZeroSkillDuration",
     With([](Json& d) { d["skills"][0]["duration"] = 0; }),
     true,
     engine::LogType::Error,
     "\"Load_ZeroSkillDuration\": skipped \"skills\" entry 0: \"Melee\": field \"duration\" is 0",
     {"Death", "Follow"}},
    {"ZeroFireRate",
     With([](Json& d) { d["equipments"][0]["fire_rate"] = 0; }),
     true,
     engine::LogType::Error,
     "skipped \"equipments\" entry 0: \"Hands\": field \"fire_rate\" is 0, must be above 0",
     {"Melee", "Death", "Follow"},
     {}},
    {"NoShotsInQueue",
     With([](Json& d) { d["equipments"][0]["fire_queue"] = 0; }),
     true,
     engine::LogType::Error,
     "field \"fire_queue\" is 0, must be at least 1",
     {"Melee", "Death", "Follow"},
     {}},
    {"RangeBelowMinimum",
     With([](Json& d) { d["equipments"][0]["min_attack_dist"] = 3; }),
     true,
     engine::LogType::Error,
     "field \"max_attack_dist\" is 1.5, must not be below min_attack_dist (3)",
     {"Melee", "Death", "Follow"},
     {}},
    {"RepeatedEquipment", With([](Json& d) {
       // "Hands" is entry 0 already, so the repeat is entry 1. Its different placement does not
       // make it another piece: the name decides.
       d["equipments"].push_back({{"name", "Hands"}, {"placement", "LEFT_HAND"}});
     }),
     true, engine::LogType::Warning, "skipped \"equipments\" entry 1: \"Hands\" repeats"},
};

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigLoaderLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads one stored document back through the getters, then asks for parts and units that do not
// exist. A getter answers an unknown unit with null, nullopt or an empty list.
TEST(ConfigLoader, SectionsAreTheDocumentsObjectsAndPartsAreFoundByName) {
  const std::string unit = "Sections_Walker";
  Json document = Document(unit);
  // A number as the icon does not cause a refusal. It is read back as the text "42", whereas the
  // "NoIcon" case shows that a missing icon does refuse the document.
  document["unit_icon"] = 42;
  ASSERT_TRUE(ConfigLoader::LoadUnitConfig(document.dump()));

  EXPECT_EQ(ConfigLoader::GetUnitIconName(unit), "42");
  // The section getters share one signature, so a table of function pointers can pair each with
  // its key. A new section getter needs only a row here.
  const std::pair<const Json* (*)(std::string_view), const char*> sections[] = {
      {&ConfigLoader::GetSkin, "skin"},
      {&ConfigLoader::GetRewardsConfig, "rewards"},
      {&ConfigLoader::GetHPBarConfig, "hp"},
      {&ConfigLoader::GetDiplomacyConfig, "diplomacy"},
      {&ConfigLoader::GetAiConfig, "ai"},
      {&ConfigLoader::GetNavigationConfig, "nav"},
      {&ConfigLoader::GetAnimationConfig, "anim"},
      {&ConfigLoader::GetSoundConfig, "sound"},
  };
  for (const auto& [get, key] : sections) {
    const Json* section = get(unit);
    ASSERT_NE(section, nullptr) << key;
    EXPECT_EQ(*section, document[key]) << key;
    EXPECT_EQ(get("Sections_Unknown"), nullptr) << key;
  }

  // Capturing starts only now, so lines from the load above cannot mix with those of the lookups.
  LogCapture logs;
  const Json* follow = ConfigLoader::GetSkillConfig(unit, "Follow");
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(*follow, document["skills"][2]);
  const Json* hands = ConfigLoader::GetEquipmentConfig(unit, "Hands");
  ASSERT_NE(hands, nullptr);
  EXPECT_EQ((*hands)["placement"], "RIGHT_HAND");
  EXPECT_TRUE(logs.entries().empty());

  // A stored unit without the part says so as information; an unknown unit says nothing.
  EXPECT_EQ(ConfigLoader::GetSkillConfig(unit, "Fly"), nullptr);
  EXPECT_EQ(ConfigLoader::GetEquipmentConfig(unit, "Gun"), nullptr);
  EXPECT_EQ(ConfigLoader::GetSkillConfig("Sections_Unknown", "Fly"), nullptr);
  EXPECT_EQ(ConfigLoader::GetUnitIconName("Sections_Unknown"), std::nullopt);
  EXPECT_TRUE(ConfigLoader::GetEquipmentNames("Sections_Unknown").empty());
  // The whole list is compared, in order, which also shows that the lookups for "Sections_Unknown"
  // wrote nothing.
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{"No \"Fly\" skill data for unit \"Sections_Walker\"",
                                                       "No \"Gun\" equipment data for unit \"Sections_Walker\""}));
  EXPECT_EQ(logs.Count(engine::LogType::Log, "No \""), 2);
}

// Offers four texts in turn: a good document, a different one of the same name, a refused one and
// an empty text. The getters must still show the first at the end.
TEST(ConfigLoader, TheFirstDocumentOfANameStaysAndARefusedOneChangesNothing) {
  const std::string unit = "Keep_Walker";
  std::vector<std::string> heard;
  int id = ConfigLoader::onConfigLoaded().Add([&](const std::string& name) { heard.push_back(name); });
  ASSERT_TRUE(ConfigLoader::LoadUnitConfig(Document(unit).dump()));

  Json second = Document(unit);
  second["skin"]["name"] = "Other";
  second["skills"] = Json::array({{{"name", "Fly"}}});
  // Accepted although nothing of it is kept: the skin name "Other" and the lone "Fly" skill must
  // not show up below.
  EXPECT_TRUE(ConfigLoader::LoadUnitConfig(second.dump()));
  Json refused = Document(unit);
  // Maximum health must be above 0, so -1 refuses the whole document and the stored value stays at
  // 100.
  refused["hp"]["health"]["value"] = -1;
  {
    // The capture ends with this block, so the error count covers the refused document and not the
    // empty text that follows.
    LogCapture logs;
    EXPECT_FALSE(ConfigLoader::LoadUnitConfig(refused.dump()));
    EXPECT_EQ(logs.ErrorCount(), 1);
  }
  EXPECT_FALSE(ConfigLoader::LoadUnitConfig(""));
  ConfigLoader::onConfigLoaded().Remove(id);

  // Taken in twice, heard twice; the refused and the empty text are not heard.
  EXPECT_EQ(heard, (std::vector<std::string>{unit, unit}));
  EXPECT_EQ((*ConfigLoader::GetSkin(unit))["name"], "Walker");
  EXPECT_EQ(ConfigLoader::GetSkillNames(unit), (std::vector<std::string>{"Melee", "Death", "Follow"}));
  EXPECT_EQ((*ConfigLoader::GetHPBarConfig(unit))["health"]["value"], 100);
}

// Keeps the log small when a document is full of faults. The added skills are entries 3 to 2002;
// the first is new and kept, which makes 4 names with the original three. The other 1999 give 8
// single lines and one line for the remaining 1991, so 9 in all.
TEST(ConfigLoader, ManySkippedEntriesAreCountedInOneLineAndLongNamesAreCut) {
  // The unit name is 5006 characters long, yet each line must stay under 300, so names have to be
  // shortened in the log.
  const std::string unit = "Flood_" + std::string(5000, 'w');
  Json document = Document(unit);
  for (int i = 0; i < 2000; ++i) document["skills"].push_back({{"name", std::string(60, 'M')}});
  LogCapture logs;
  ASSERT_TRUE(ConfigLoader::LoadUnitConfig(document.dump()));

  // The first repeat is kept; of the 1999 repeats, 8 are named and the rest counted.
  EXPECT_EQ(ConfigLoader::GetSkillNames(unit).size(), 4u);
  EXPECT_EQ(logs.entries().size(), 9u);
  EXPECT_EQ(logs.Count(engine::LogType::Warning, "skipped 1991 more \"skills\" entries"), 1);
  for (const std::string& line : logs.messages()) EXPECT_LT(line.size(), 300u) << line.substr(0, 300);

  // Taken in again, as after a scene change, the stored document stays and nothing is repeated.
  logs.Clear();
  ASSERT_TRUE(ConfigLoader::LoadUnitConfig(document.dump()));
  EXPECT_TRUE(logs.entries().empty());
  EXPECT_EQ(ConfigLoader::GetSkillNames(unit).size(), 4u);
}

// An empty name has nothing to be stored under. The load still returns true and the event still
// carries the empty name, with one warning to tell of it.
TEST(ConfigLoader, AnEmptyUnitNameIsHeardButNotStored) {
  std::vector<std::string> heard;
  int id = ConfigLoader::onConfigLoaded().Add([&](const std::string& name) { heard.push_back(name); });
  LogCapture logs;
  EXPECT_TRUE(ConfigLoader::LoadUnitConfig(Document("").dump()));
  ConfigLoader::onConfigLoaded().Remove(id);
  EXPECT_EQ(heard, std::vector<std::string>{""});
  EXPECT_EQ(ConfigLoader::GetSkin(""), nullptr);
  EXPECT_EQ(logs.Count(engine::LogType::Warning, "empty \"unit_name\""), 1);
}

TEST(ConfigLoader, AListenerMayLeaveAndLoadAnotherDocumentWhileItHearsItsName) {
  // A unit type listens until it hears its own name; what it starts from there is heard too.
  std::vector<std::string> heard;
  // Declared ahead of the listener, which captures it by reference: the id exists only once Add
  // has returned, and the listener needs it to remove itself.
  int own = 0;
  own = ConfigLoader::onConfigLoaded().Add([&](const std::string& name) {
    if (name != "Listen_Boss") return;
    ConfigLoader::onConfigLoaded().Remove(own);
    ConfigLoader::LoadUnitConfig(Document("Listen_Minion").dump());
  });
  // Added after the first listener, so for "Listen_Boss" it is called second. By then the nested
  // load has already announced "Listen_Minion".
  int all = ConfigLoader::onConfigLoaded().Add([&](const std::string& name) { heard.push_back(name); });
  ConfigLoader::LoadUnitConfig(Document("Listen_Other").dump());
  ConfigLoader::LoadUnitConfig(Document("Listen_Boss").dump());
  // The first listener is gone by now, so this load announces "Listen_Boss" alone and no second
  // "Listen_Minion".
  ConfigLoader::LoadUnitConfig(Document("Listen_Boss").dump());
  ConfigLoader::onConfigLoaded().Remove(all);

  // "Listen_Minion" comes before the first "Listen_Boss" because its load runs inside the first
  // listener, before the second one is told about the boss.
  EXPECT_EQ(heard, (std::vector<std::string>{"Listen_Other", "Listen_Minion", "Listen_Boss", "Listen_Boss"}));
  EXPECT_NE(ConfigLoader::GetSkin("Listen_Minion"), nullptr);
}

// A field's value and the form it must have once wrapped. Single values turn into text, so 42
// becomes "42" and null becomes "null", while objects and arrays keep their structure.
struct SubJsonCase {
  const char* name;
  Json value;
  Json wrapped;
};

void PrintTo(const SubJsonCase& c, std::ostream* out) { *out << c.name; }

class ConfigLoaderSubJson : public ::testing::TestWithParam<SubJsonCase> {};

TEST_P(ConfigLoaderSubJson, WrapsOneFieldUnderItsName) {
  const SubJsonCase& c = GetParam();
  // The second member is there to show that GetSubJson leaves out what was not asked for.
  Json document = {{"field", c.value}, {"other", 1}};
  EXPECT_EQ(ConfigLoader::GetSubJson(document, "field"), (Json{{"field", c.wrapped}}));
}

const SubJsonCase kSubJsonCases[] = {
    {"Text", "icon_a", "icon_a"},
    {"TextWithQuote", "a\"b", "a\"b"},
    {"WholeNumber", 42, "42"},
    {"Fraction", 1.5, "1.5"},
    {"Flag", true, "true"},
    {"Null", nullptr, "null"},
    {"Object", Json{{"a", Json{{"b", 1}}}}, Json{{"a", Json{{"b", 1}}}}},
    {"Array", Json::array({Json{{"name", "x"}}, 2}), Json::array({Json{{"name", "x"}}, 2})},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigLoaderSubJson, ::testing::ValuesIn(kSubJsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The result here is a null JSON value without any wrapping. That differs from a field that exists
// and holds null, which the "Null" case expects as {"field": "null"}.
TEST(ConfigLoader, SubJsonOfAMissingFieldOrANonObjectIsNull) {
  EXPECT_TRUE(ConfigLoader::GetSubJson(Json{{"a", 1}}, "b").is_null());
  EXPECT_TRUE(ConfigLoader::GetSubJson(Json::array({1}), "a").is_null());
}

}  // namespace
