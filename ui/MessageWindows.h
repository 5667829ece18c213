#pragma once
// The progress box and the two small windows of the set: "coming soon" in place of a feature
// that is not there yet, and the welcome window shown once a run. The one-button box is the
// seams' (every layer opens it); this layer builds the templates of all of them.

#include <functional>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"

// A box with a progress bar and a close button. It closes itself; Escape or Return press its
// close button, also while a tutorial runs.
class ProgressDialog : public engine::Component {
 public:
  engine::Ref<engine::Text> HeaderText;
  engine::Ref<engine::Text> MessageText;
  engine::Ref<engine::Button> CloseButton;
  engine::Ref<engine::Image> ProgressImage;

  // Called once by the window manager. Without a callback the close button is hidden.
  void Init(std::string header, std::string message, std::function<void()> buttonCloseCallback);

  bool ShowCloseButton() const { return CloseButton && CloseButton->gameObject()->activeSelf(); }
  void SetShowCloseButton(bool show);
  // The bar's fill, 0 to 1.
  float Progress() const { return ProgressImage ? ProgressImage->fillAmount() : 0.f; }
  void SetProgress(float progress);

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::function<void()> _buttonClickCallback;
  bool _closing = false;
};

// Raises the tutorial's skins-store event when it starts.
class ComingSoon : public AbstractDialog {
 public:
  engine::Ref<engine::Button> _backButton;
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

class WelcomeWindow : public AbstractDialog {
 public:
  engine::Ref<engine::Button> _backButton;
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// The templates this layer registers.
namespace MessageWindows {
engine::GameObject* OneButtonDialogTemplate();
engine::GameObject* ProgressDialogTemplate();
engine::GameObject* ComingSoonTemplate();
engine::GameObject* WelcomeWindowTemplate();
// A back button that plays the small click and runs the window's back action, when it has one.
void BindBackButton(engine::Button* button, AbstractDialog& window);
}  // namespace MessageWindows
