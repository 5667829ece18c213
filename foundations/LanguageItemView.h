#pragma once
// One row of the language chooser (its flag, its native name and a selection marker), and the
// button that shows the current choice. Main thread only.

#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

// One entry of the remote language list.
struct LanguageItem {
  std::string system;   // the system-language member name, stored as the current language
  std::string native;   // the language's name in its own language
  std::string flag;     // the flag's sprite in the interface atlas
  bool active = false;  // offered: only then does it get a row
};

class LanguageItemView : public engine::Component {
 public:
  struct TextItem {
    engine::Ref<engine::Text> text;
    engine::Color activeColor{1.f, 1.f, 1.f, 1.f};
    engine::Color inactiveColor{1.f, 1.f, 1.f, 1.f};
  };
  struct ImageItem {
    engine::Ref<engine::AtlasImage> image;
    std::string activeSpriteName;
    std::string inactiveSpriteName;
  };

  // Set by the list view; raised by SendClick.
  std::function<void(LanguageItemView*)> onClick;
  engine::Ref<engine::AtlasImage> flag;
  TextItem languageText;
  ImageItem marker;
  std::string systemLanguageString;

  void Init(const LanguageItem& langItem);
  void Activate(bool active);
  void SetActiveView();
  void SetInactiveView();
  // The row's press.
  void SendClick();

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  void SetMarker(const std::string& spriteName);
};

// The chooser's button: it copies the chosen row and shows its marker while the list is open.
class ActiveLanguageItemView : public LanguageItemView {
 public:
  // The flag and the text of the other view.
  void CopyParams(const LanguageItemView& otherView);
  void ActivateMarker();
  void DeactivateMarker();
};
