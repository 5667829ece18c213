#include "foundations/Translate.h"

#include <climits>
#include <optional>
#include <string>

#include "foundations/MultiLanguages.h"
#include "foundations/SystemLanguage.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/ui/Text.h"

namespace {

constexpr std::string_view kLanguagePreference = "Language";

// The stored index when the key holds an int. The store gives the default for a value of another
// type, so an int is the value that two different defaults both read back as.
std::optional<int> StoredIndex() {
  int low = engine::PlayerPrefs::GetInt(kLanguagePreference, INT_MIN);
  int high = engine::PlayerPrefs::GetInt(kLanguagePreference, INT_MAX);
  if (low != high) return std::nullopt;
  return low;
}

std::string_view CodeOf(SystemLanguage language) {
  switch (language) {
    case SystemLanguage::Portuguese:
      return MultiLanguages::Portugal;
    case SystemLanguage::Russian:
      return MultiLanguages::Russian;
    case SystemLanguage::German:
      return MultiLanguages::Deutsch;
    case SystemLanguage::Spanish:
      return MultiLanguages::Spanish;
    default:
      return MultiLanguages::English;
  }
}

}  // namespace

void Translate::Awake() {
  if (_isInitialized) {
    engine::Destroy(gameObject());
    return;
  }
  _isInitialized = true;
  _kept = true;
  engine::DontDestroyOnLoad(this);
}

void Translate::OnDestroy() {
  // Once the kept one is gone (the end of a run), a new one may take its place.
  if (_kept) _isInitialized = false;
}

void Translate::InitializeLanguage() {
  if (std::optional<int> index = StoredIndex()) {
    MultiLanguages::SetLanguage(*index);
    return;
  }
  MultiLanguages::Language = std::string(CodeOf(DeviceSystemLanguage()));
  // A text under the key is the localisation table's language name: writing the index over it
  // would lose the player's choice there.
  if (engine::PlayerPrefs::HasKey(kLanguagePreference)) return;
  engine::PlayerPrefs::SetInt(kLanguagePreference, MultiLanguages::GetLanguage());
  engine::PlayerPrefs::Save();
}

void Translate::SetText(std::string_view objectName, std::string_view text) {
  engine::GameObject* go = engine::GameObject::Find(objectName);
  engine::Text* label = go != nullptr ? go->GetComponent<engine::Text>() : nullptr;
  if (label == nullptr) {
    engine::Debug::LogWarning(
        engine::Format("Translate: no text object \"{0}\" in the loaded scenes; it is skipped", objectName), this);
    return;
  }
  label->text = text;
}

void Translate::TranslateMenu() {
  SetText("StartText", MultiLanguages::START_GAME());
  SetText("SettingsText", MultiLanguages::SETTINGS());
  SetText("MoreText", MultiLanguages::MORE_GAMES());
  SetText("ScoreText", MultiLanguages::SCORE_TABLE());
  SetText("QualityText", MultiLanguages::QUALITY());
  SetText("LanguageText", MultiLanguages::LANGUAGE());
}

void Translate::TranslateShop() {
  SetText("InventoryText", MultiLanguages::INVENTORY());
  SetText("ShopText", MultiLanguages::SHOP());
  SetText("CloseText", MultiLanguages::CLOSE());
}

void Translate::TranslateInGameMenu() {
  SetText("PauseText", MultiLanguages::PAUSE());
  SetText("ResumeText", MultiLanguages::RESUME());
  SetText("MainMenuText", MultiLanguages::MAIN_MENU());
}

void Translate::TranslateModalWindow() {
  SetText("RestartText", MultiLanguages::RESTART_GAME());
  SetText("RecoveryText", MultiLanguages::RECOVERY());
}

void Translate::TranslateTutorial() {
  SetText("SkipText", MultiLanguages::SKIP());
  SetText("Header", MultiLanguages::TUTORIAL());
}

void Translate::TranslateLevelShopWindow() {
  SetText("YesText", MultiLanguages::YES());
  SetText("NoText", MultiLanguages::NO());
}
