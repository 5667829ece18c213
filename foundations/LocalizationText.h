#pragma once
// Keeps the text label on its object in step with the localisation table: the key's text, in
// upper case when asked, between a prefix and a postfix that are never upper-cased.

#include <string>

#include "foundations/Localization.h"
#include "platform/core/Component.h"
#include "platform/ui/Text.h"

class LocalizationText : public engine::Component {
 public:
  std::string LocalizationKey;
  bool UpperText = false;
  std::string Prefix;
  std::string Postfix;

  void OnEnable() override;
  void OnDisable() override;

  void SetText();
  void SetText(const std::string& str);

  // After its settings were edited (design time): shows the built-in text of the key.
  void OnValidate();

 private:
  engine::Ref<engine::Text> _text;
  engine::Ref<Localization> _localization;
  int _listener = 0;
};
