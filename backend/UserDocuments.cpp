/*
 * Converts the player's documents between records and JSON, and dates between the clock and ISO
 * 8601 text. Each record has a to_json that writes its members in a fixed order and a from_json
 * that first insists on an object, then takes the members one by one through the Take helpers.
 * Problems are reported by throwing, and ReadDocument in the header turns those exceptions into
 * CorruptDocument. A record may be half filled when from_json throws, so it must be thrown away
 * then, as ReadDocument does.
 */
#include "backend/UserDocuments.h"

#include <charconv>
#include <cstdio>

#include "platform/core/Json.h"

namespace backend {

namespace {

using namespace std::chrono;

// Succeeds only when the number fills the whole field: "07" reads as 7, while "7:" fails because
// parsing stops one character early.
bool ReadInt(std::string_view text, std::size_t at, std::size_t length, int& out) {
  if (at + length > text.size()) return false;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, out);
  return error == std::errc() && end == text.data() + at + length;
}

// A member that is present and not null; a wrong type throws from get_to.
template <class T>
void Take(const nlohmann::json& j, const char* name, T& field) {
  auto it = j.find(name);
  if (it != j.end()) it->get_to(field);
}
template <class T>
void Take(const nlohmann::json& j, const char* name, std::optional<T>& field) {
  // Overload resolution prefers this version for optional fields. A null clears the field, while a
  // missing member leaves it as it was.
  auto it = j.find(name);
  if (it == j.end()) return;
  if (it->is_null()) {
    field.reset();
  } else {
    field = it->get<T>();
  }
}
// Null counts as missing here and keeps the field's value; text that is no date throws, so a
// damaged date is not mistaken for an absent one.
void TakeDate(const nlohmann::json& j, const char* name, DateTime& field) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return;
  std::optional<DateTime> time = FromIso8601(it->get<std::string>());
  if (!time) throw std::invalid_argument(std::string(name) + " is not an ISO 8601 date");
  field = *time;
}
// Keeps "no value" apart from "empty": an unset list is written as null, an empty one as [].
template <class T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
// Needed because find on a JSON value that is not an object just reports nothing found: without
// this check an array or a number would read as a record full of defaults.
void RequireObject(const nlohmann::json& j, const char* type) {
  if (!j.is_object()) throw std::invalid_argument(std::string("expected an object for ") + type);
}

}  // namespace

std::string ToIso8601(DateTime time) {
  // Handled first, since the clock's minimum really lies in the year 1677 and would be written as
  // such. FromIso8601 turns this text back into the same minimum, so the value survives a round
  // trip.
  if (time == kMinDateTime) return "0001-01-01T00:00:00";
  // Rounds down, not towards zero, so times before 1970 get the right day: one second before the
  // epoch gives 1969-12-31 and 23:59:59.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{floor<milliseconds>(time - day)};
  char text[40];
  // Anything finer than a millisecond is dropped: 0.1239 seconds is written as .123.
  const int millis = static_cast<int>(clock.subseconds().count());
  if (millis != 0) {
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), millis);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
  }
  return text;
}

std::optional<DateTime> FromIso8601(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // The 19 characters are the fixed part, "2026-12-28T02:45:00". Checking the length first keeps
  // the indexing that follows inside the text.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (!ReadInt(text, 0, 4, y) || !ReadInt(text, 5, 2, mo) || !ReadInt(text, 8, 2, d) || !ReadInt(text, 11, 2, h) ||
      !ReadInt(text, 14, 2, mi) || !ReadInt(text, 17, 2, s))
    return std::nullopt;
  std::size_t at = 19;
  long long nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    // The first fraction digit is worth 100,000,000 ns, so ".5" adds 500,000,000. After nine
    // digits the scale is 0, and further digits are accepted but add nothing.
    long long scale = 100000000;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      nanos += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    // A point with no digit after it is refused.
    if (at == first) return std::nullopt;
  }
  std::string_view zone = text.substr(at);
  if (!(zone.empty() || zone == "Z" || zone == "+00:00")) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() refuses days the month does not have, such as 30 February. Second 60 is let through for
  // leap seconds and runs on into the next minute: 23:59:60 becomes 00:00:00 of the next day.
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // The clock holds about 292 years either side of 1970; earlier dates are the minimum.
  if (y < 1678) return kMinDateTime;
  // The clock's range ends within 2262, so that whole year is refused rather than risking overflow
  // in the sum below.
  if (y > 2261) return std::nullopt;
  return time_point_cast<DateTime::duration>(sys_days(date) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(nanos));
}

void to_json(nlohmann::ordered_json& j, const UserState& v) {
  j = nlohmann::ordered_json::object();
  if (!v.SelectedWeapons) {
    j["SelectedWeapons"] = nullptr;
    return;
  }
  nlohmann::ordered_json slots = nlohmann::ordered_json::array();
  // Empty slots are written as null instead of being skipped, so each weapon keeps its position:
  // the second slot of ["a", null, "b"] stays empty.
  for (const std::optional<std::string>& slot : *v.SelectedWeapons) {
    slots.push_back(slot ? nlohmann::ordered_json(*slot) : nlohmann::ordered_json(nullptr));
  }
  j["SelectedWeapons"] = std::move(slots);
}
void from_json(const nlohmann::json& j, UserState& v) {
  RequireObject(j, "UserState");
  auto it = j.find("SelectedWeapons");
  if (it == j.end()) return;
  if (it->is_null()) {
    v.SelectedWeapons.reset();
    return;
  }
  if (!it->is_array()) throw std::invalid_argument("SelectedWeapons is not an array");
  // Filled aside and moved in at the end, so a slot of the wrong type throws before v is changed.
  std::vector<std::optional<std::string>> slots;
  for (const nlohmann::json& slot : *it) {
    if (slot.is_null()) {
      slots.emplace_back();
    } else {
      slots.emplace_back(slot.get<std::string>());
    }
  }
  v.SelectedWeapons = std::move(slots);
}

void to_json(nlohmann::ordered_json& j, const UserStatistics& v) {
  // The member names must match those in from_json letter for letter, odd spellings included. A
  // name changed on one side only would make reading silently keep the default.
  j = nlohmann::ordered_json::object();
  j["Sesions"] = v.Sesions;
  j["Sessions10Sec"] = v.Sessions10Sec;
  j["Sessions1Minutes"] = v.Sessions1Minutes;
  j["Sessions5Minutes"] = v.Sessions5Minutes;
  j["Sessions10Minutes"] = v.Sessions10Minutes;
  j["Sessions30Minutes"] = v.Sessions30Minutes;
  j["Sessions60Minutes"] = v.Sessions60Minutes;
  j["InstallationTime"] = ToIso8601(v.InstallationTime);
  j["FirstRunTime"] = ToIso8601(v.FirstRunTime);
  j["GameRate"] = v.GameRate;
  j["CancellGameRateCount"] = v.CancellGameRateCount;
}
void from_json(const nlohmann::json& j, UserStatistics& v) {
  RequireObject(j, "UserStatistics");
  Take(j, "Sesions", v.Sesions);
  Take(j, "Sessions10Sec", v.Sessions10Sec);
  Take(j, "Sessions1Minutes", v.Sessions1Minutes);
  Take(j, "Sessions5Minutes", v.Sessions5Minutes);
  Take(j, "Sessions10Minutes", v.Sessions10Minutes);
  Take(j, "Sessions30Minutes", v.Sessions30Minutes);
  Take(j, "Sessions60Minutes", v.Sessions60Minutes);
  // In a freshly made record a missing InstallationTime stays the minimum date, while a missing
  // FirstRunTime stays the moment the record was made.
  TakeDate(j, "InstallationTime", v.InstallationTime);
  TakeDate(j, "FirstRunTime", v.FirstRunTime);
  Take(j, "GameRate", v.GameRate);
  Take(j, "CancellGameRateCount", v.CancellGameRateCount);
}

void to_json(nlohmann::ordered_json& j, const UserTasks& v) {
  j = nlohmann::ordered_json::object();
  j["tutorialTasksCompleted"] = v.tutorialTasksCompleted;
  j["completedTutorialTasks"] = OrNull(v.completedTutorialTasks);
  // The field is a plain json value and the document an ordered one, so it is carried over as
  // text. Members inside the tasks come out sorted by name, as plain json holds them.
  j["activeTasks"] = nlohmann::ordered_json::parse(v.activeTasks.dump());
}
void from_json(const nlohmann::json& j, UserTasks& v) {
  RequireObject(j, "UserTasks");
  Take(j, "tutorialTasksCompleted", v.tutorialTasksCompleted);
  Take(j, "completedTutorialTasks", v.completedTutorialTasks);
  if (auto it = j.find("activeTasks"); it != j.end()) {
    // Only the outer shape is checked; the entries are passed on unread.
    if (!it->is_null() && !it->is_array()) throw std::invalid_argument("activeTasks is not an array");
    v.activeTasks = *it;
  }
}

void to_json(nlohmann::ordered_json& j, const UserTutorial& v) {
  j = nlohmann::ordered_json::object();
  j["MainState"] = OrNull(v.MainState);
  j["ContextState"] = OrNull(v.ContextState);
}
void from_json(const nlohmann::json& j, UserTutorial& v) {
  RequireObject(j, "UserTutorial");
  Take(j, "MainState", v.MainState);
  Take(j, "ContextState", v.ContextState);
}

void to_json(nlohmann::ordered_json& j, const TesterState& v) { j = {{"DevelopeGUI", v.DevelopeGUI}}; }
void from_json(const nlohmann::json& j, TesterState& v) {
  RequireObject(j, "TesterState");
  Take(j, "DevelopeGUI", v.DevelopeGUI);
}

void to_json(nlohmann::ordered_json& j, const ClientConfig& v) {
  j = nlohmann::ordered_json::object();
  j["CloudScriptRevision"] = v.CloudScriptRevision;
  j["TutorialVersion"] = v.TutorialVersion;
  j["RateUsPlatforms"] = v.RateUsPlatforms;
}
void from_json(const nlohmann::json& j, ClientConfig& v) {
  RequireObject(j, "ClientConfig");
  Take(j, "CloudScriptRevision", v.CloudScriptRevision);
  Take(j, "TutorialVersion", v.TutorialVersion);
  Take(j, "RateUsPlatforms", v.RateUsPlatforms);
}

}  // namespace backend
