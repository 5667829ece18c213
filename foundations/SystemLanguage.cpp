/*
 * Converts between language values, their names and the locale names that the environment holds.
 * Names and values are tied by position in one table, while locale codes go through a separate
 * list of pairs, in which several codes may lead to one language. The device's language comes from
 * the test override if one is set, else from the environment, and is worked out afresh on each
 * call.
 */
#include "foundations/SystemLanguage.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// A name's index is the numeric value of its enumerator, in both directions, so the order must
// match the enum. "Unknown" must stay last, because it is also the answer for values out of range.
constexpr std::array<std::string_view, 43> kNames = {
    "Afrikaans",  "Arabic",   "Basque",  "Belarusian",    "Bulgarian",  "Catalan",           "Chinese",
    "Czech",      "Danish",   "Dutch",   "English",       "Estonian",   "Faroese",           "Finnish",
    "French",     "German",   "Greek",   "Hebrew",        "Hungarian",  "Icelandic",         "Indonesian",
    "Italian",    "Japanese", "Korean",  "Latvian",       "Lithuanian", "Norwegian",         "Polish",
    "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak",     "Slovenian",         "Spanish",
    "Swedish",    "Thai",     "Turkish", "Ukrainian",     "Vietnamese", "ChineseSimplified", "ChineseTraditional",
    "Unknown",
};

// ISO 639 codes of a locale name ("ru_RU.UTF-8") to the platform's languages.
constexpr std::pair<std::string_view, SystemLanguage> kCodes[] = {
    {"af", SystemLanguage::Afrikaans},     {"ar", SystemLanguage::Arabic},        {"eu", SystemLanguage::Basque},
    {"be", SystemLanguage::Belarusian},    {"bg", SystemLanguage::Bulgarian},     {"ca", SystemLanguage::Catalan},
    {"cs", SystemLanguage::Czech},         {"da", SystemLanguage::Danish},        {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},       {"et", SystemLanguage::Estonian},      {"fo", SystemLanguage::Faroese},
    {"fi", SystemLanguage::Finnish},       {"fr", SystemLanguage::French},        {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},         {"he", SystemLanguage::Hebrew},        {"iw", SystemLanguage::Hebrew},
    {"hu", SystemLanguage::Hungarian},     {"is", SystemLanguage::Icelandic},     {"id", SystemLanguage::Indonesian},
    {"in", SystemLanguage::Indonesian},    {"it", SystemLanguage::Italian},       {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},        {"lv", SystemLanguage::Latvian},       {"lt", SystemLanguage::Lithuanian},
    {"no", SystemLanguage::Norwegian},     {"nb", SystemLanguage::Norwegian},     {"nn", SystemLanguage::Norwegian},
    {"pl", SystemLanguage::Polish},        {"pt", SystemLanguage::Portuguese},    {"ro", SystemLanguage::Romanian},
    {"ru", SystemLanguage::Russian},       {"sh", SystemLanguage::SerboCroatian}, {"sr", SystemLanguage::SerboCroatian},
    {"hr", SystemLanguage::SerboCroatian}, {"bs", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
    {"sl", SystemLanguage::Slovenian},     {"es", SystemLanguage::Spanish},       {"sv", SystemLanguage::Swedish},
    {"th", SystemLanguage::Thai},          {"tr", SystemLanguage::Turkish},       {"uk", SystemLanguage::Ukrainian},
    {"vi", SystemLanguage::Vietnamese},
};

// Holds the value that the test setter writes and DeviceSystemLanguage reads; empty means that the
// environment decides.
std::optional<SystemLanguage>& Override() {
  static std::optional<SystemLanguage> language;
  return language;
}

// The code is the part before the first separator, or the whole text without one: "ru_RU.UTF-8"
// gives "ru", then Russian. It is compared whole, so "fil_PH" does not pass for "fi".
SystemLanguage FromLocale(std::string_view locale) {
  std::string_view code = locale.substr(0, locale.find_first_of("_.@-"));
  if (code == "zh") {
    // Territory or script decides the writing system; plain "zh" stays generic.
    if (locale.find("TW") != std::string_view::npos || locale.find("HK") != std::string_view::npos ||
        locale.find("Hant") != std::string_view::npos) {
      return SystemLanguage::ChineseTraditional;
    }
    // With the code "zh", position 2 is the separator. "zh_CN.UTF-8" has '_' there and gives
    // ChineseSimplified; "zh.UTF-8" names only an encoding and stays Chinese, as does "zh", where
    // the size check also guards the index.
    if (locale.size() > 2 && locale[2] != '.') return SystemLanguage::ChineseSimplified;
    return SystemLanguage::Chinese;
  }
  for (const auto& [iso, language] : kCodes) {
    if (code == iso) return language;
  }
  return SystemLanguage::Unknown;
}

}  // namespace

std::string_view SystemLanguageName(SystemLanguage language) {
  auto index = static_cast<std::size_t>(language);
  // A negative value turns into a huge index in the cast, so this one comparison covers both ends.
  return index < kNames.size() ? kNames[index] : kNames.back();
}

// Matches exactly, letter case included. The text "Unknown" is a valid name and gives a value;
// nullopt means that no name matched.
std::optional<SystemLanguage> ParseSystemLanguage(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<SystemLanguage>(i);
  }
  return std::nullopt;
}

SystemLanguage DeviceSystemLanguage() {
  if (Override()) return *Override();
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable that is set and not empty decides, even if its locale matches no
    // language: LC_ALL=C gives Unknown although LANG may say de_DE.
    if (value != nullptr && *value != '\0') return FromLocale(value);
  }
  return SystemLanguage::Unknown;
}

// Passing nullopt ends the override, which otherwise lasts for the rest of the process.
void SetDeviceSystemLanguageForTests(std::optional<SystemLanguage> language) { Override() = language; }
