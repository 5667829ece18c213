#pragma once
// Writes the built-in texts of MultiLanguages into the UI texts of a screen, found by object
// name in the loaded scenes. Its operations are bound to the screens' scene events. The first
// Translate lives for the whole run; a later one removes its own object.
//
// The current language is kept in the preference "Language" as an int index. The localisation
// table keeps the language's name under the same key as text. The store keeps each value with
// its type: each reader reads a value of the other type as absent, and this one never writes
// over the table's text (see InitializeLanguage).

#include <string_view>

#include "platform/core/Component.h"

class Translate : public engine::Component {
 public:
  static inline bool _isInitialized = false;

  void Awake() override;
  void OnDestroy() override;

  // The stored index when the preference holds one; else the device's language (Portuguese,
  // Russian, German, Spanish, otherwise English), stored as an index unless the key already
  // holds the localisation table's language name, which is left as it is.
  void InitializeLanguage();

  void TranslateMenu();
  void TranslateShop();
  void TranslateInGameMenu();
  void TranslateModalWindow();
  void TranslateTutorial();
  void TranslateLevelShopWindow();

 private:
  // The text of the UI text object of that name; an object that is missing or shows no text is
  // skipped with a warning.
  void SetText(std::string_view objectName, std::string_view text);

  bool _kept = false;
};
