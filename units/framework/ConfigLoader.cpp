/*
 * Turns a unit's JSON document into checked sections stored under the unit's name, and answers
 * lookups from that store. LoadUnitConfig parses the text, checks the one-object sections and
 * refuses the whole document at the first fault, while skill and equipment entries are judged
 * singly and only the bad ones are left out. A finished set is moved into the static Store in one
 * step, then onConfigLoaded tells the listeners. The getters return pointers into the store, or
 * null for an unknown unit; adding other units does not move what they point to.
 */
#include "units/framework/ConfigLoader.h"

#include <optional>
#include <set>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Json.h"

namespace UniUnit {
namespace {

using Json = nlohmann::json;

// The sections that are one object each, in the order they are stored.
constexpr const char* kObjectSections[] = {"skin", "rewards", "hp", "diplomacy", "ai", "nav", "anim", "sound"};

// Why a value cannot be used; empty when it can.
struct Fault {
  // The field is a path within its section, and the reason is worded to follow it directly: field
  // "scale" with the reason "is 0, must be above 0" reads as one sentence in the log.
  std::string field;
  std::string reason;
};

// Names and values as the log shows them: a long one is cut short.
std::string Clip(std::string_view text) {
  constexpr std::size_t kShown = 48;
  // A text of 48 bytes is shown whole; one of 49 becomes its first 48 and three dots.
  return text.size() > kShown ? std::string(text.substr(0, kShown)) + "..." : std::string(text);
}

// The JSON form keeps the quotes of a text, so the log tells the text "5" from the number 5.
std::string Shown(const Json& value) { return Clip(value.dump()); }

// The value at a dotted path of `section` ("health.value"); null when a step is missing.
const Json* At(const Json& section, std::string_view path) {
  // For "health.value" the first round finds "health" and cuts the path to "value"; the second
  // finds that and, with no dot left, returns it. A step into something that is not an object also
  // gives null, so Required reports it as missing. The pointer reaches into `section` and lives no
  // longer than it does.
  const Json* node = &section;
  while (true) {
    std::size_t dot = path.find('.');
    std::string_view step = path.substr(0, dot);
    if (!node->is_object()) return nullptr;
    auto it = node->find(step);
    if (it == node->end()) return nullptr;
    node = &*it;
    if (dot == std::string_view::npos) return node;
    path.remove_prefix(dot + 1);
  }
}

// Usable asks only that the value be a number that fits the type; the other rules add a lower
// limit to that.
enum class Rule { Positive, NonNegative, AtLeastOne, Usable };

// A number that something divides by or counts down from must be usable as such.
template <class T>
std::optional<Fault> Check(const Json& value, std::string_view field, Rule rule, std::optional<T>* out = nullptr) {
  std::optional<T> number = engine::JsonUtility::NumberInRange<T>(value);
  if (!number) {
    return Fault{std::string(field), engine::Format("is {0}, not a usable {1}", Shown(value),
                                                    std::is_integral_v<T> ? "whole number" : "number")};
  }
  // Written before the rule is applied, so a caller may rely on it only when no fault comes back.
  if (out != nullptr) *out = number;
  switch (rule) {
    case Rule::Positive:
      if (!(*number > 0)) return Fault{std::string(field), engine::Format("is {0}, must be above 0", Shown(value))};
      break;
    case Rule::NonNegative:
      if (*number < 0) return Fault{std::string(field), engine::Format("is {0}, must not be below 0", Shown(value))};
      break;
    case Rule::AtLeastOne:
      if (*number < 1) return Fault{std::string(field), engine::Format("is {0}, must be at least 1", Shown(value))};
      break;
    case Rule::Usable:
      break;
  }
  return std::nullopt;
}

// An absent field is a fault here, whereas CheckRules passes over it: these fields must be present
// in their sections, while those of an entry depend on its kind.
template <class T>
std::optional<Fault> Required(const Json& section, std::string_view path, Rule rule, std::optional<T>* out = nullptr) {
  const Json* value = At(section, path);
  if (value == nullptr) return Fault{std::string(path), "is missing"};
  return Check<T>(*value, path, rule, out);
}

// The fields of the one-object sections that something divides by.
std::optional<Fault> CheckSection(std::string_view name, const Json& section) {
  // Sections with no branch here, such as "rewards" or "ai", pass without a check of their fields;
  // LoadUnitConfig has only made sure that they are objects.
  if (name == "skin") return Required<float>(section, "scale", Rule::Positive);
  if (name == "hp") {
    // Health must be above 0, while an armour of 0 is a valid value.
    if (auto fault = Required<float>(section, "health.value", Rule::Positive)) return fault;
    return Required<float>(section, "armor.value", Rule::NonNegative);
  }
  if (name == "nav") {
    std::optional<int> least;
    std::optional<int> most;
    if (auto fault = Required<int>(section, "prior_min", Rule::NonNegative, &least)) return fault;
    if (auto fault = Required<int>(section, "prior_max", Rule::NonNegative, &most)) return fault;
    // The priority is drawn from [prior_min, prior_max): an empty range has nothing to draw.
    if (*most <= *least) {
      return Fault{"prior_max", engine::Format("is {0}, must be above prior_min ({1})", *most, *least)};
    }
    return Required<float>(section, "jump_speed", Rule::Positive);
  }
  if (name == "sound") {
    // The keys of this section are free, so every entry is checked whatever its name. An empty
    // section passes.
    for (const auto& [kind, sound] : section.items()) {
      if (!sound.is_object()) return Fault{kind, engine::Format("is {0}, not an object", Shown(sound))};
      std::optional<float> least;
      std::optional<float> most;
      if (auto fault = Required<float>(sound, "cd_min", Rule::NonNegative, &least)) {
        // Required knows the field only as cd_min; the kind is put in front so that the log shows
        // which sound is meant.
        fault->field = kind + "." + fault->field;
        return fault;
      }
      if (auto fault = Required<float>(sound, "cd_max", Rule::NonNegative, &most)) {
        fault->field = kind + "." + fault->field;
        return fault;
      }
      // Equal limits are allowed here, unlike in "nav": they simply describe a fixed pause.
      if (*most < *least) {
        return Fault{kind + ".cd_max", engine::Format("is {0}, must not be below cd_min ({1})", *most, *least)};
      }
    }
  }
  return std::nullopt;
}

// The fields of a skill or equipment entry that something divides by, where the entry has them
// (which keys an entry holds depends on its template's kind).
struct EntryRule {
  // `whole` selects the type the value is checked as: int when true, float otherwise.
  const char* field;
  Rule rule;
  bool whole;
};
// CheckRules stops at the first fault, so the order of these rows decides which of several bad
// fields the log names.
constexpr EntryRule kEntryRules[] = {
    {"duration", Rule::Positive, false},        {"speed", Rule::Positive, false},
    {"offset_time", Rule::Positive, false},     {"rotate_speed", Rule::Positive, true},
    {"culldown", Rule::NonNegative, false},     {"max_count", Rule::NonNegative, true},
    {"fire_rate", Rule::Positive, true},        {"fire_queue", Rule::AtLeastOne, true},
    {"max_attack_dist", Rule::Positive, false}, {"min_attack_dist", Rule::NonNegative, false},
    {"bullet_speed", Rule::Positive, false},
};

// What a weapon reads besides: a blast or blow radius, and the numbers it scales its hits by.
constexpr EntryRule kEquipmentRules[] = {
    {"damage_radius", Rule::NonNegative, false},
    {"damage", Rule::Usable, false},
    {"force", Rule::Usable, false},
    {"spread", Rule::Usable, false},
};

// The array size is deduced, which lets tables of different length share this loop. A key that the
// entry lacks is no fault.
template <std::size_t N>
std::optional<Fault> CheckRules(const Json& entry, const EntryRule (&rules)[N]) {
  for (const EntryRule& rule : rules) {
    auto it = entry.find(rule.field);
    if (it == entry.end()) continue;
    std::optional<Fault> fault =
        rule.whole ? Check<int>(*it, rule.field, rule.rule) : Check<float>(*it, rule.field, rule.rule);
    if (fault) return fault;
  }
  return std::nullopt;
}

std::optional<Fault> CheckEntry(const Json& entry, bool equipment) {
  if (auto fault = CheckRules(entry, kEntryRules)) return fault;
  // A skill's own damage or radius keys are not checked at this point; Kamikaze and DeadlyAura
  // test their distances for negative values in Init.
  if (equipment) {
    if (auto fault = CheckRules(entry, kEquipmentRules)) return fault;
  }
  // This must follow CheckRules: both values are then known to be numbers, so get<double> cannot
  // throw. A minimum of 10 with a maximum of 5 is refused, equal values pass, and an entry with
  // only one of the two is not compared.
  auto least = entry.find("min_attack_dist");
  auto most = entry.find("max_attack_dist");
  if (least != entry.end() && most != entry.end() && most->get<double>() < least->get<double>()) {
    return Fault{"max_attack_dist",
                 engine::Format("is {0}, must not be below min_attack_dist ({1})", Shown(*most), Shown(*least))};
  }
  return std::nullopt;
}

// The entries of "skills" or "equipments" that a unit can use: each an object with a name of
// its own and usable numbers. The others are named in the log and left out; past the first
// few, one line counts the rest, so a document cannot flood the log.
constexpr std::size_t kSkipLines = 8;

// Returns copies of the good entries in their original order. Names and Entry depend on what is
// ensured here: each kept entry is an object whose "name" is a text, not empty and not used twice.
Json UsableEntries(const std::string& unitName, const char* list, const Json& entries) {
  Json kept = Json::array();
  std::set<std::string, std::less<>> names;
  std::size_t skipped = 0;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const Json& entry = entries[index];
    // Every skipped entry is counted, but only the first 8 get a line. Unusable numbers are logged
    // as errors, the other reasons as warnings.
    auto skip = [&](const std::string& why, bool error = false) {
      if (++skipped > kSkipLines) return;
      std::string line =
          engine::Format("Unit document \"{0}\": skipped \"{1}\" entry {2}: {3}", Clip(unitName), list, index, why);
      if (error) {
        engine::Debug::LogError(line);
      } else {
        engine::Debug::LogWarning(line);
      }
    };
    if (!entry.is_object()) {
      skip(engine::Format("is {0}, not an object", Shown(entry)));
      continue;
    }
    auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) {
      skip("has no \"name\" text");
      continue;
    }
    const std::string& text = name->get_ref<const std::string&>();
    if (text.empty()) {
      skip("its \"name\" is empty");
      continue;
    }
    if (names.contains(text)) {
      skip(engine::Format("\"{0}\" repeats the name of an earlier entry, which is kept", Clip(text)));
      continue;
    }
    if (std::optional<Fault> fault = CheckEntry(entry, std::string_view(list) == "equipments")) {
      skip(engine::Format("\"{0}\": field \"{1}\" {2}", Clip(text), fault->field, fault->reason), true);
      continue;
    }
    // A name is taken only by an entry that is kept. If the first "bite" has a bad number, a later
    // "bite" with good ones can still be used.
    names.insert(text);
    kept.push_back(entry);
  }
  // With 11 entries skipped, 8 have their own line and this one reports 3 more.
  if (skipped > kSkipLines) {
    engine::Debug::LogWarningFormat("Unit document \"{0}\": skipped {1} more \"{2}\" entries", Clip(unitName),
                                    skipped - kSkipLines, list);
  }
  return kept;
}

void Refuse(std::string_view unitName, std::string_view why) {
  // The name is empty while it has not been read yet, or when the document itself gives an empty
  // one.
  if (unitName.empty()) {
    engine::Debug::LogErrorFormat("Unit document refused: {0}; nothing was stored", why);
  } else {
    engine::Debug::LogErrorFormat("Unit document \"{0}\" refused: {1}; nothing was stored", Clip(unitName), why);
  }
}

}  // namespace

std::map<std::string, ConfigLoader::Sections, std::less<>>& ConfigLoader::Store() {
  // Created on first use, so code that runs during static set-up can already reach it. The
  // transparent std::less<> allows a lookup by string_view without building a string.
  static std::map<std::string, Sections, std::less<>> store;
  return store;
}

engine::Event<const std::string&>& ConfigLoader::onConfigLoaded() {
  static engine::Event<const std::string&> event;
  return event;
}

bool ConfigLoader::LoadUnitConfig(std::string_view config) {
  // An empty text is turned down without a log line; the refusals further down each write one.
  if (config.empty()) return false;
  std::string error;
  std::optional<Json> document = engine::JsonUtility::Parse(config, "its text", &error, kMaxDocumentBytes);
  if (!document) {
    Refuse({}, error);
    return false;
  }
  if (!document->is_object()) {
    Refuse({}, engine::Format("it is {0}, not a JSON object", document->type_name()));
    return false;
  }
  // Read ahead of the other sections so that each later refusal can name the unit.
  auto nameField = document->find("unit_name");
  if (nameField == document->end() || !nameField->is_string()) {
    Refuse({}, "\"unit_name\" is missing or not a text");
    return false;
  }
  const std::string unitName = nameField->get<std::string>();

  auto icon = document->find("unit_icon");
  // A number or a boolean gets through as an icon, because GetSubJson turns it into text; null,
  // objects and arrays do not.
  if (icon == document->end() || icon->is_structured() || icon->is_null()) {
    Refuse(unitName, "\"unit_icon\" is missing or not a text");
    return false;
  }
  // The sections gather in this local and reach the store only at the end, so a refusal halfway
  // leaves nothing behind.
  Sections sections;
  sections.emplace("icon", GetSubJson(*document, "unit_icon"));
  for (const char* name : kObjectSections) {
    auto section = document->find(name);
    if (section == document->end() || !section->is_object()) {
      Refuse(unitName, engine::Format("section \"{0}\" is missing or not an object", name));
      return false;
    }
    if (std::optional<Fault> fault = CheckSection(name, *section)) {
      Refuse(unitName, engine::Format("section \"{0}\", field \"{1}\" {2}", name, fault->field, fault->reason));
      return false;
    }
    sections.emplace(name, *section);
  }
  // Only the presence and the array type are required here. A bad entry does not refuse the
  // document; UsableEntries drops it later.
  for (const char* list : {"skills", "equipments"}) {
    auto entries = document->find(list);
    if (entries == document->end() || !entries->is_array()) {
      Refuse(unitName, engine::Format("section \"{0}\" is missing or not an array", list));
      return false;
    }
  }
  // Such a document still counts as loaded: listeners hear of it and the result is true, but no
  // getter will find it.
  if (unitName.empty()) {
    engine::Debug::LogWarning("Unit document with an empty \"unit_name\" taken in but not stored");
  } else if (!Store().contains(unitName)) {
    // Entries are sorted out only for a document that is stored: a refused one writes one line,
    // and the same document taken in again after a scene change writes none.
    for (const char* list : {"skills", "equipments"}) {
      // Each list is wrapped in an object under its own name, as {"skills": [...]}, which is why
      // Names and Entry reach it through at(list).
      sections.emplace(list, Json{{list, UsableEntries(unitName, list, (*document)[list])}});
    }
    // The first document for a name stays. A later one is checked just the same but does not
    // replace it, so pointers already handed out keep their content.
    Store().emplace(unitName, std::move(sections));
  }
  // Sent after storing, so a listener can query the unit at once, and sent again when the unit was
  // already known.
  SendConfigLoaded(unitName);
  return true;
}

// Wraps one field in an object of its own and turns a plain value that is no text into one: an
// icon of 7 becomes {"unit_icon": "7"}. A missing field, or an `obj` that is no object, gives a
// JSON null.
Json ConfigLoader::GetSubJson(const Json& obj, std::string_view fieldName) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(fieldName);
  if (it == obj.end()) return nullptr;
  Json value = it->is_primitive() && !it->is_string() ? Json(it->dump()) : *it;
  return Json{{std::string(fieldName), std::move(value)}};
}

void ConfigLoader::SendConfigLoaded(const std::string& unitName) { onConfigLoaded().Invoke(unitName); }

const Json* ConfigLoader::Section(std::string_view unitName, std::string_view section) {
  auto unit = Store().find(unitName);
  if (unit == Store().end()) return nullptr;
  auto it = unit->second.find(section);
  return it == unit->second.end() ? nullptr : &it->second;
}

bool ConfigLoader::IsLoaded(std::string_view unitName) { return Store().find(unitName) != Store().end(); }

std::optional<std::string> ConfigLoader::GetUnitIconName(std::string_view unitName) {
  const Json* icon = Section(unitName, "icon");
  if (icon == nullptr) return std::nullopt;
  // The key is present and holds a text, since LoadUnitConfig refuses a document without a usable
  // icon and GetSubJson converts the rest.
  return (*icon)["unit_icon"].get<std::string>();
}

// This and the getters below lend a pointer into the store: the caller must not free it and has to
// expect null for a unit that was not loaded.
const Json* ConfigLoader::GetSkin(std::string_view unitName) { return Section(unitName, "skin"); }
const Json* ConfigLoader::GetRewardsConfig(std::string_view unitName) { return Section(unitName, "rewards"); }
const Json* ConfigLoader::GetHPBarConfig(std::string_view unitName) { return Section(unitName, "hp"); }
const Json* ConfigLoader::GetDiplomacyConfig(std::string_view unitName) { return Section(unitName, "diplomacy"); }
const Json* ConfigLoader::GetAiConfig(std::string_view unitName) { return Section(unitName, "ai"); }
const Json* ConfigLoader::GetNavigationConfig(std::string_view unitName) { return Section(unitName, "nav"); }
const Json* ConfigLoader::GetAnimationConfig(std::string_view unitName) { return Section(unitName, "anim"); }
const Json* ConfigLoader::GetSoundConfig(std::string_view unitName) { return Section(unitName, "sound"); }

std::vector<std::string> ConfigLoader::Names(std::string_view unitName, std::string_view list) {
  std::vector<std::string> names;
  const Json* section = Section(unitName, list);
  if (section == nullptr) return names;
  // `list` serves twice, as the name of the section and as the key of the array inside it. at()
  // finds both keys because UsableEntries let only named entries through.
  for (const Json& entry : section->at(list)) names.push_back(entry.at("name").get<std::string>());
  return names;
}

std::vector<std::string> ConfigLoader::GetSkillNames(std::string_view unitName) { return Names(unitName, "skills"); }
std::vector<std::string> ConfigLoader::GetEquipmentNames(std::string_view unitName) {
  return Names(unitName, "equipments");
}

// Searches the list in order; names are unique in it, so the first match is the only one. An
// unknown unit gives null silently, while a known unit without such an entry also gets a log line,
// in which `what` is the word for the kind of data.
const Json* ConfigLoader::Entry(std::string_view unitName, std::string_view list, std::string_view name,
                                std::string_view what) {
  const Json* section = Section(unitName, list);
  if (section == nullptr) return nullptr;
  for (const Json& entry : section->at(list)) {
    if (entry.at("name").get_ref<const std::string&>() == name) return &entry;
  }
  engine::Debug::LogFormat("No \"{0}\" {1} data for unit \"{2}\"", name, what, unitName);
  return nullptr;
}

const Json* ConfigLoader::GetSkillConfig(std::string_view unitName, std::string_view skillName) {
  return Entry(unitName, "skills", skillName, "skill");
}
const Json* ConfigLoader::GetEquipmentConfig(std::string_view unitName, std::string_view equipmentName) {
  return Entry(unitName, "equipments", equipmentName, "equipment");
}

}  // namespace UniUnit
