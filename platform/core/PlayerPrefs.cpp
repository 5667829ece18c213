/*
 * Keeps typed settings in memory and stores them as one JSON file in the application's data
 * folder. Reads and changes go through Loaded, which reads the file on first use and again when
 * the folder changes. Changes only mark the store dirty; Save, or a move to another folder, writes
 * it out. A file that can't be read or parsed is moved aside whole and the store starts empty. The
 * single store has no lock, so calls must not overlap.
 */
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Json.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"

namespace engine {
namespace {

using Value = std::variant<int, float, std::string>;
using Json = nlohmann::json;

constexpr const char* kFileName = "prefs.json";

// The settings of one folder. folder is where values were loaded from and where they are written
// back, even after the application's path has changed.
struct Store {
  bool loaded = false;
  std::filesystem::path folder;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, Value, std::less<>> values;
  // Set by a change and cleared only by a successful write or a fresh load.
  bool dirty = false;
  // Set when a corrupt file could not be moved aside: saving would destroy the only copy.
  bool saveBlocked = false;
};

Store& TheStore() {
  static Store store;
  return store;
}

// JSON has no NaN or infinity, and the library would write them as null, which FloatFromJson
// refuses; the whole file would then count as corrupt at the next load. Strings carry them
// instead.
Json FloatToJson(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return static_cast<double>(value);
}

std::optional<float> FloatFromJson(const Json& json) {
  if (json.is_number()) {
    // Only a hand-edited file holds more than a float; converting that would be undefined.
    double number = json.get<double>();
    // For example 1e39 is refused, since the largest float is about 3.4e38.
    if (std::abs(number) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(number);
  }
  if (json.is_string()) {
    const auto& text = json.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<float>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

// Each value is wrapped in an object that names its type, so 3 stored as an int becomes {"int": 3}
// and does not come back as a float.
Json ToJson(const Value& value) {
  if (const int* i = std::get_if<int>(&value)) return {{"int", *i}};
  if (const float* f = std::get_if<float>(&value)) return {{"float", FloatToJson(*f)}};
  return {{"string", std::get<std::string>(value)}};
}

std::optional<Value> FromJson(const Json& json) {
  if (!json.is_object() || json.size() != 1) return std::nullopt;
  const std::string& tag = json.begin().key();
  const Json& inner = json.begin().value();
  if (tag == "int") {
    constexpr auto kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    // The parser keeps non-negative whole numbers as unsigned and negative ones as signed, so each
    // is checked against its own end of the range. 2147483648 is refused instead of wrapping, and
    // 3.0 is refused because it is not an integer.
    if (inner.is_number_unsigned()) {
      auto n = inner.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(kMax)) return static_cast<int>(n);
    } else if (inner.is_number_integer()) {
      auto n = inner.get<std::int64_t>();
      if (n >= kMin && n <= kMax) return static_cast<int>(n);
    }
    return std::nullopt;
  }
  if (tag == "float") {
    if (auto f = FloatFromJson(inner)) return *f;
    return std::nullopt;
  }
  if (tag == "string" && inner.is_string()) return inner.get<std::string>();
  return std::nullopt;
}

// Parses the file's text; on failure returns nullopt and says why.
std::optional<std::map<std::string, Value, std::less<>>> Parse(const std::string& text, std::string& reason) {
  std::optional<Json> parsed = JsonUtility::Parse(text, "the preferences", &reason);
  if (!parsed) return std::nullopt;
  const Json& json = *parsed;
  if (!json.is_object()) {
    reason = "not a JSON object";
    return std::nullopt;
  }
  std::map<std::string, Value, std::less<>> values;
  for (const auto& [key, item] : json.items()) {
    auto value = FromJson(item);
    // One bad entry fails the whole file. Skipping it would lose that key for good at the next
    // save, while a failed file is set aside with everything in it.
    if (!value) {
      reason = fmt::format("the value of \"{}\" is not {{\"int\"|\"float\"|\"string\": value}}", key);
      return std::nullopt;
    }
    values.emplace(key, std::move(*value));
  }
  return values;
}

// Gets the unreadable file out of the way under its name plus ".corrupt", so that a later save
// writes a new file without destroying the old content.
void MoveAside(Store& store, const std::filesystem::path& file, const std::string& reason) {
  std::filesystem::path aside = file;
  aside += ".corrupt";
  // Renaming over an older copy replaces it.
  std::error_code error;
  std::filesystem::rename(file, aside, error);
  if (error) {
    store.saveBlocked = true;
    Debug::LogError(
        fmt::format("PlayerPrefs: \"{}\" is corrupt ({}) and could not be moved to \"{}\" ({}); "
                    "starting empty and not saving this run",
                    file.string(), reason, aside.string(), error.message()));
    return;
  }
  Debug::LogError(fmt::format("PlayerPrefs: \"{}\" is corrupt ({}); moved it to \"{}\" and starting empty",
                              file.string(), reason, aside.string()));
}

void Load(Store& store, std::filesystem::path folder) {
  // Starts from a blank store, which drops unsaved values and lifts a save block. loaded is set
  // before the file is read, so a missing or corrupt file is not tried again on each access.
  store = Store{};
  store.loaded = true;
  store.folder = std::move(folder);
  std::filesystem::path file = store.folder / kFileName;

  // A temp file is only left by a write that never reached its rename: the old file is current.
  std::filesystem::path temp = file;
  temp += ".tmp";
  std::error_code error;
  std::filesystem::remove(temp, error);

  if (!std::filesystem::exists(file, error)) return;
  std::optional<std::string> text = Files::ReadAllText(file);
  // This reason stands when the file gave no text; Parse replaces it with its own when it fails.
  std::string reason = "could not be read";
  auto values = text ? Parse(*text, reason) : std::nullopt;
  if (!values) {
    MoveAside(store, file, reason);
    return;
  }
  store.values = std::move(*values);
}

bool WriteStore(Store& store) {
  std::filesystem::path file = store.folder / kFileName;
  if (store.saveBlocked) {
    Debug::LogError(
        fmt::format("PlayerPrefs: not saving over \"{}\": it is corrupt and could not be moved aside", file.string()));
    return false;
  }
  Json json = Json::object();
  for (const auto& [key, value] : store.values) json[key] = ToJson(value);
  // Bytes that are not valid UTF-8 are replaced in the output, where the library's default would
  // throw. When the write fails, dirty stays set and the next Save tries again.
  if (!Files::WriteFileAtomic(file, json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n")) return false;
  store.dirty = false;
  return true;
}

// The data path is asked for on each call, so a change of folder takes effect at the next access.
Store& Loaded() {
  Store& store = TheStore();
  std::filesystem::path folder = Application::persistentDataPath();
  if (store.loaded && store.folder == folder) return store;
  // Unsaved values go to the old folder first, because Load discards them.
  if (store.loaded && store.dirty) WriteStore(store);
  Load(store, std::move(folder));
  return store;
}

// Floats compare by bits: -0 must replace 0, and NaN must not count as a change every time.
bool Same(const Value& a, const Value& b) {
  const float* fa = std::get_if<float>(&a);
  const float* fb = std::get_if<float>(&b);
  if (fa && fb) return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(*fb);
  return a == b;
}

// A change of type counts as a change: float 1 replaces int 1. Setting an equal value leaves dirty
// alone, so it causes no write.
void Set(std::string_view key, Value value) {
  Store& store = Loaded();
  auto it = store.values.find(key);
  if (it == store.values.end()) {
    store.values.emplace(std::string(key), std::move(value));
  } else if (!Same(it->second, value)) {
    it->second = std::move(value);
  } else {
    return;
  }
  store.dirty = true;
}

template <class T>
const T* Get(std::string_view key) {
  // A key that holds another type gives null just like a missing one, so GetInt on a stored float
  // returns the default. The pointer leads into the map and holds only until the entry changes, so
  // callers copy the value at once.
  Store& store = Loaded();
  auto it = store.values.find(key);
  return it == store.values.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

void PlayerPrefs::SetInt(std::string_view key, int value) { Set(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { Set(key, value); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  const int* value = Get<int>(key);
  return value ? *value : defaultValue;
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
  const float* value = Get<float>(key);
  return value ? *value : defaultValue;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  const std::string* value = Get<std::string>(key);
  return value ? *value : std::string(defaultValue);
}

bool PlayerPrefs::HasKey(std::string_view key) { return Loaded().values.contains(key); }

void PlayerPrefs::DeleteKey(std::string_view key) {
  Store& store = Loaded();
  auto it = store.values.find(key);
  // Removing an absent key is no change and must not cause a write.
  if (it == store.values.end()) return;
  store.values.erase(it);
  store.dirty = true;
}

void PlayerPrefs::DeleteAll() {
  Store& store = Loaded();
  if (store.values.empty()) return;
  store.values.clear();
  store.dirty = true;
}

bool PlayerPrefs::Save() {
  // Nothing read means nothing changed; the end of every run saves, used or not.
  if (!TheStore().loaded) return true;
  // If the folder has changed, Loaded has already written the old store and returns a fresh one
  // with nothing to save.
  Store& store = Loaded();
  return store.dirty ? WriteStore(store) : true;
}

// Drops unsaved values without writing them; the next access reads the file again.
void PlayerPrefs::ReloadForTests() { TheStore() = Store{}; }

}  // namespace engine
