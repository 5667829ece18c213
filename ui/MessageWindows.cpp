/*
 * Builds window templates in code and gives their buttons behaviour. A template function only
 * creates the root object, its controls and the references to them; the listeners are attached
 * later, in Init for the progress box and in Start for the two back-button windows. The progress
 * box destroys itself and uses _closing to act on one press only, while the other two windows go
 * through BindBackButton to the Back action of AbstractDialog.
 */
#include "ui/MessageWindows.h"

#include <utility>

#include "foundations/MainSoundManager.h"
#include "platform/input/Input.h"
#include "platform/ui/WindowParts.h"
#include "seams/OneButtonDialog.h"
#include "seams/TutorialAPI.h"

namespace {

// Window must be a component type with a _backButton reference; the button gets no listener here,
// since the window's Start binds it.
template <class Window>
engine::GameObject* BackButtonWindowTemplate(const char* name) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<Window>();
  window->_backButton =
      windowparts::LabelledButton(*root, "Back", "Back", engine::Vector2(0.1f, 0.9f), engine::Vector2(0.f));
  return root;
}

}  // namespace

// The texts and the callback are moved in, and the bar starts empty. Every part is optional, so a
// box lacking one of them still works with the rest.
void ProgressDialog::Init(std::string header, std::string message, std::function<void()> buttonCloseCallback) {
  _buttonClickCallback = std::move(buttonCloseCallback);
  if (HeaderText) HeaderText->text = std::move(header);
  if (MessageText) MessageText->text = std::move(message);
  SetProgress(0.f);
  if (CloseButton) {
    if (_buttonClickCallback) {
      // Must be added before the closing listener below: that one sets _closing, and in the
      // reverse order this check would stop the callback on the very first press.
      CloseButton->onClick.AddListener([this] {
        if (!_closing) _buttonClickCallback();
      });
    } else {
      SetShowCloseButton(false);
    }
    // Added with or without a callback, so a box whose button is hidden can still be closed by
    // key. _closing makes further presses do nothing, neither a second sound nor a second Destroy.
    CloseButton->onClick.AddListener([this] {
      if (_closing) return;
      _closing = true;
      MainSoundManager::PlayUI("ButtonClick_Small");
      engine::Destroy(gameObject());
    });
  }
  MainSoundManager::PlayUI("ProgressButtonDialog_Show");
}

void ProgressDialog::SetShowCloseButton(bool show) {
  if (CloseButton) CloseButton->gameObject()->SetActive(show);
}

void ProgressDialog::SetProgress(float progress) {
  if (ProgressImage) ProgressImage->SetFillAmount(progress);
}

void ProgressDialog::Update() {
  if (!engine::Input::GetKeyDown(engine::KeyCode::Escape) && !engine::Input::GetKeyDown(engine::KeyCode::Return))
    return;
  // Goes through the button's event, so a key press takes the same path as a click: callback,
  // sound, then Destroy. Whether the button is shown is not looked at.
  if (CloseButton) CloseButton->onClick.Invoke();
}

// References are passed one by one, so a new Ref field of the class needs its own line here.
void ProgressDialog::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(HeaderText);
  map.Remap(MessageText);
  map.Remap(CloseButton);
  map.Remap(ProgressImage);
}

void ComingSoon::Start() {
  TutorialAPI::Instance()->Events.SkinsStoreScreenActivated.Invoke();
  MessageWindows::BindBackButton(_backButton.get(), *this);
}
void ComingSoon::RemapReferences(const engine::ObjectRemap& map) { map.Remap(_backButton); }

void WelcomeWindow::Start() { MessageWindows::BindBackButton(_backButton.get(), *this); }
void WelcomeWindow::RemapReferences(const engine::ObjectRemap& map) { map.Remap(_backButton); }

namespace MessageWindows {

void BindBackButton(engine::Button* button, AbstractDialog& window) {
  if (button == nullptr) return;
  // The listener holds a Ref instead of the plain reference, so a click that comes after the
  // window has gone still plays the sound but skips Back.
  engine::Ref<AbstractDialog> self(&window);
  button->onClick.AddListener([self] {
    MainSoundManager::PlayUI("ButtonClick_Small");
    if (self) self->Back();
  });
}

engine::GameObject* OneButtonDialogTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("OneButtonDialog");
  OneButtonDialog::Build(*root);
  return root;
}

engine::GameObject* ProgressDialogTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("ProgressDialog");
  windowparts::Backdrop(*root);
  auto* box = root->AddComponent<ProgressDialog>();
  box->HeaderText = windowparts::Label(*root, "Header");
  box->MessageText = windowparts::Label(*root, "Message");
  box->CloseButton = windowparts::LabelledButton(*root, "Close", "Close", engine::Vector2(0.9f), engine::Vector2(0.f));
  box->ProgressImage = windowparts::Child(*root, "Progress")->AddComponent<engine::Image>();
  // The fill amount that SetProgress writes only shows on an image of the Filled type.
  box->ProgressImage->SetType(engine::Image::Type::Filled);
  box->ProgressImage->SetRaycastTarget(false);
  return root;
}

engine::GameObject* ComingSoonTemplate() { return BackButtonWindowTemplate<ComingSoon>("ComingSoon"); }
engine::GameObject* WelcomeWindowTemplate() { return BackButtonWindowTemplate<WelcomeWindow>("BetaTestWindow"); }

}  // namespace MessageWindows
