#pragma once
// The older menu and message texts, compiled in for five languages, and the current language
// code. Each text property gives its key's text in the current language: Russian, Spanish,
// German or Portuguese for "ru", "es", "de" or "pt", English for "en" and for any other code.
// Main thread only.
//
// The language is stored by index (0 "en", 1 "ru", 2 "es", 3 "de", 4 "pt"); Translate keeps it
// in the preference "Language".

#include <array>
#include <string>
#include <string_view>

class MultiLanguages {
 public:
  MultiLanguages() = delete;

  static constexpr std::string_view English = "en";
  static constexpr std::string_view Russian = "ru";
  static constexpr std::string_view Spanish = "es";
  static constexpr std::string_view Deutsch = "de";
  static constexpr std::string_view Portugal = "pt";

  // The current language code.
  static inline std::string Language = "en";

  // The languages' own names, in index order.
  static std::array<std::string_view, 5> GetLanguages();
  // The index of Language; 0 (English) for an empty or unknown code.
  static int GetLanguage();
  // The code of index 0 to 4; any other index sets English.
  static void SetLanguage(int language);

  static std::string_view START_GAME();
  static std::string_view SETTINGS();
  static std::string_view MORE_GAMES();
  static std::string_view EXIT();
  static std::string_view QUALITY();
  static std::string_view LANGUAGE();
  static std::string_view INVENTORY();
  static std::string_view SHOP();
  static std::string_view CLOSE();
  static std::string_view PAUSE();
  static std::string_view RESUME();
  static std::string_view MAIN_MENU();
  static std::string_view RESTART_GAME();
  static std::string_view START_MESSAGE();
  static std::string_view SPAWN_MESSAGE();
  static std::string_view SHOP_MESSAGE();
  static std::string_view GAME_OVER_MESSAGE();
  static std::string_view SKIP();
  static std::string_view TUTORIAL();
  static std::string_view INTERNET_MESSAGE();
  static std::string_view ERROR_MESSAGE();
  static std::string_view ERROR_SERVER();
  static std::string_view GAME_TUTORIAL_1();
  static std::string_view GAME_TUTORIAL_2();
  static std::string_view GAME_TUTORIAL_3();
  static std::string_view GAME_TUTORIAL_4();
  static std::string_view GAME_TUTORIAL_5();
  static std::string_view GAME_TUTORIAL_6();
  static std::string_view LEVEL_SHOP_MESSAGE();
  static std::string_view YES();
  static std::string_view NO();
  static std::string_view ZOMBIES();
  static std::string_view ZOMBIE_COUNT();
  static std::string_view SCORE();
  static std::string_view CURRENT_WAVE();
  static std::string_view RECOVERY();
  static std::string_view SCORE_TABLE();
};
