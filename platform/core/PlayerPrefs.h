#pragma once
// Small typed settings kept between runs: one int, float or string per key. Main thread only.
//
// Stored as one JSON object in "<persistentDataPath>/prefs.json", each key holding its value
// tagged with its type, so that ints stay ints and floats stay floats:
//   {"volume": {"float": 0.8}, "level": {"int": 3}, "name": {"string": "Ann"}}
// Non-finite floats are stored as the strings "NaN", "Infinity" and "-Infinity". Strings are
// UTF-8; bytes that are not valid UTF-8 are stored as U+FFFD.
//
// The file is read on first use, and again when persistentDataPath changes (unsaved changes are
// saved to the folder they were made in first). A file that cannot be read as that shape is
// logged, moved aside to "prefs.json.corrupt" and the preferences start empty.

#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
 public:
  // Setting a key with another type replaces its value and type.
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);

  // The default when the key is missing or holds another type.
  static int GetInt(std::string_view key, int defaultValue = 0);
  static float GetFloat(std::string_view key, float defaultValue = 0.f);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes the file if anything changed since the last load or save. False (and logged) when
  // the write failed; the changes stay pending and the old file stays as it was. The engine
  // saves at the end of its run (Engine::Run), so keys set and never saved survive a quit.
  static bool Save();

  // Forgets everything in memory, unsaved changes included; the next use reads the file again.
  static void ReloadForTests();
};

}  // namespace engine
