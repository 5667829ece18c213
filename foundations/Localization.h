#pragma once
// The localisation table: every text the player reads, by key. It is filled from the built-in
// text resource "default_localization" on first use, and then overwritten entry by entry by the
// language files that the configuration loader merges in. Main thread only.
//
// The text format, for the built-in resource and every language file: one entry per line,
// "key|text"; "\r\n" reads as "\n"; lines shorter than two characters or beginning with '#' are
// skipped, and so is a line without exactly one '|'; nothing is trimmed; a later line of a key
// wins, and a later merged text wins without removing other keys.
//
//   std::string title = Localization::Instanse()->Item("MapWindow.Title");
//   AbstractUIManager::OneButtonDialog(DialogLocalization("NotEnoughMoney", {{"{price}", "50"}, {"{money}", "20"}}));

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundations/SystemLanguage.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"

// A placeholder exactly as written in the text ("{name}") and its replacement.
struct StrigPair {
  StrigPair(std::string key, std::string value) : Key(std::move(key)), Value(std::move(value)) {}
  std::string Key;
  std::string Value;
};

// Header and message of a message window: "DialogWindows.{0}.Header" (upper-cased) and
// "DialogWindows.{0}.Message".
struct MessageLocalization {
  explicit MessageLocalization(std::string_view dialogName);
  MessageLocalization(std::string_view dialogName, const std::vector<StrigPair>& pairs);
  MessageLocalization(std::string_view dialogName, std::string_view keyInText, std::string_view valueInText);

  std::string Header;
  std::string Message;
};

// The same with the action button's caption, "DialogWindows.{0}.Button" (upper-cased).
struct DialogLocalization {
  explicit DialogLocalization(std::string_view dialogName);
  DialogLocalization(std::string_view dialogName, const std::vector<StrigPair>& pairs);
  DialogLocalization(std::string_view dialogName, std::string_view keyInText, std::string_view valueInText);

  std::string Header;
  std::string Message;
  std::string ButtonText;

 private:
  DialogLocalization(MessageLocalization texts, const std::string& buttonText);
};

class Localization : public engine::Component {
 public:
  static constexpr std::string_view DefaultLocalizationResourceFile = "default_localization";

  // The table, made on "[Localization]" and filled from the built-in text on first use; it
  // lives for the whole run.
  static Localization* Instanse();

  // Raised after every merge of a non-empty text.
  engine::Event<> OnLanguageChanged;
  // Raised when the current language is set; the configuration loader then fetches its file.
  engine::Event<> OnChangeLanguageRequest;

  // The "Language" preference; without one, the device's language. A stored name that is no
  // language falls back to the device's language, else English, and is rewritten.
  SystemLanguage CurrenLanguage();
  void SetCurrenLanguage(SystemLanguage language);

  // Merges a localisation text into the table; an empty text changes nothing and raises nothing.
  void Rewrite(std::string_view csv);

  // The key's text; a missing key logs "Localization error key {0}" and gives the empty text.
  std::string Item(std::string_view key) const;
  // With every placeholder of the pairs replaced, pair by pair; a missing key logs
  // "Localization error".
  std::string Item(std::string_view key, const std::vector<StrigPair>& pairs) const;
  std::string Item(std::string_view key, std::string_view keyInText, std::string_view valueInText) const;

  // The first text of the key in the built-in resource itself (not the table); none when absent.
  static std::optional<std::string> GetValueFromKeyInEditor(std::string_view key);

  // Upper case of a UTF-8 text (Latin, Greek and Cyrillic letters).
  static std::string ToUpper(std::string_view text);

 private:
  void LoadBuiltIn();
  const std::string* Find(std::string_view key) const;
  std::string Replace(std::string text, std::string_view key, std::string_view value) const;

  std::unordered_map<std::string, std::string> _dic;
};
