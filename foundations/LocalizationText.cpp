/*
 * Connects a text label to one key of the localisation table while the component is enabled.
 * Enabling fetches the label and the table, subscribes to table changes and fills the label; each
 * change looks the key up again.
 */
#include "foundations/LocalizationText.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

void LocalizationText::OnEnable() {
  _text = engine::Ref<engine::Text>(GetComponent<engine::Text>());
  if (!_text) engine::Debug::LogError("LocalizationText needs a Text on its object", this);
  _localization = engine::Ref<Localization>(Localization::Instanse());
  _listener = _localization->OnLanguageChanged.Add([this] { SetText(); });
  SetText();
}

// The handler captures this component, so it must go before the component does; the table may
// already be gone.
void LocalizationText::OnDisable() {
  if (Localization* table = _localization.get()) table->OnLanguageChanged.Remove(_listener);
  _listener = 0;
}

void LocalizationText::SetText() {
  if (Localization* table = _localization.get()) SetText(table->Item(LocalizationKey));
}

void LocalizationText::SetText(const std::string& str) {
  if (engine::Text* label = _text.get())
    label->text = Prefix + (UpperText ? Localization::ToUpper(str) : str) + Postfix;
}

void LocalizationText::OnValidate() {
  std::optional<std::string> value = Localization::GetValueFromKeyInEditor(LocalizationKey);
  if (!value) {
    engine::Debug::LogWarning("Invalid key", this);
    return;
  }
  // OnEnable may not have run yet, so the label is fetched here.
  if (!_text) _text = engine::Ref<engine::Text>(GetComponent<engine::Text>());
  SetText(*value);
}
