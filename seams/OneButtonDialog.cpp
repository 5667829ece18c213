/*
 * Build lays out the parts but leaves them inert; Init then fills in the texts and hooks up the
 * buttons, so it has to run before a press can do anything. A click, a key seen by Update or a
 * call from code ends in Close, which runs the matching callback and destroys the object.
 * OnDestroy then completes the task that Closed hands out, so a waiter also resumes when the
 * object is destroyed without a press.
 */
#include "seams/OneButtonDialog.h"

#include <utility>

#include "foundations/MainSoundManager.h"
#include "platform/core/Debug.h"
#include "platform/input/Input.h"
#include "platform/ui/WindowParts.h"
#include "seams/AbstractDialog.h"

OneButtonDialog* OneButtonDialog::Build(engine::GameObject& root) {
  using engine::Vector2;
  windowparts::Backdrop(root);  // a box covers the screen until it is answered
  auto* box = root.AddComponent<OneButtonDialog>();
  box->HeaderText = windowparts::Label(root, "Header");
  box->MessageText = windowparts::Label(root, "Message");
  box->Button = windowparts::LabelledButton(root, "Button", "", Vector2(0.5f, 0.25f), Vector2(0.f));
  box->ButtonText = box->Button->GetComponentInChildren<engine::Text>();
  box->CloseButton = windowparts::LabelledButton(root, "Close", "Close", Vector2(0.9f, 0.9f), Vector2(0.f));
  return box;
}

void OneButtonDialog::Init(std::string header, std::string message, std::string textButton,
                           std::function<void()> buttonClickCallback) {
  _buttonClickCallback = std::move(buttonClickCallback);
  if (HeaderText) HeaderText->text = std::move(header);
  if (MessageText) MessageText->text = std::move(message);
  if (ButtonText) ButtonText->text = std::move(textButton);
  if (!_buttonClickCallback) SetShowButton(false);
  // One listener each, so that a second press in the frame before the box is gone does nothing;
  // the caller's callback runs before the sound and the destroy.
  if (Button) Button->onClick.AddListener([this] { Close(_buttonClickCallback, "ButtonClick_Big"); });
  // CloseButtonCallback is looked up at the press, not here, so it can still be set after Init.
  if (CloseButton) CloseButton->onClick.AddListener([this] { Close(CloseButtonCallback, "ButtonClick_Small"); });
  MainSoundManager::PlayUI("OneButtonDialog_Show");
}

void OneButtonDialog::SetMessage(std::string message) {
  if (MessageText) MessageText->text = std::move(message);
}

bool OneButtonDialog::ShowButton() const { return Button && Button->gameObject()->activeSelf(); }
void OneButtonDialog::SetShowButton(bool show) {
  if (Button) Button->gameObject()->SetActive(show);
}
bool OneButtonDialog::ShowCloseButton() const { return CloseButton && CloseButton->gameObject()->activeSelf(); }
void OneButtonDialog::SetShowCloseButton(bool show) {
  if (CloseButton) CloseButton->gameObject()->SetActive(show);
}

void OneButtonDialog::ClickButton() {
  if (Button) Button->onClick.Invoke();
}
void OneButtonDialog::ClickCloseButton() {
  if (CloseButton) CloseButton->onClick.Invoke();
}

// A box with no close button and a hidden action button ignores both keys.
void OneButtonDialog::Update() {
  if (!engine::Input::GetKeyDown(engine::KeyCode::Escape) && !engine::Input::GetKeyDown(engine::KeyCode::Return))
    return;
  if (!AbstractDialog::TutorialGateOpen()) return;
  // The close button whenever the template has one, shown or not.
  if (CloseButton) {
    ClickCloseButton();
  } else if (ShowButton()) {
    ClickButton();
  }
}

engine::Task<void> OneButtonDialog::Closed() {
  if (_closed.gone) return engine::CompletedTask();
  // The source is made on the first call and shared by later ones, so a box nobody waits for never
  // has one.
  if (!_closed.source) _closed.source.emplace();
  return _closed.source->Task();
}

void OneButtonDialog::OnDestroy() {
  // Set first, so that a waiter resumed by the completion below gets a finished task if it calls
  // Closed again.
  _closed.gone = true;
  if (_closed.source) _closed.source->TrySetResult();
}

void OneButtonDialog::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Button);
  map.Remap(HeaderText);
  map.Remap(MessageText);
  map.Remap(ButtonText);
  map.Remap(CloseButton);
}

void OneButtonDialog::Close(const std::function<void()>& callback, const char* sound) {
  if (_closing) return;  // one press per box
  // Set before the callback runs: if the callback presses either button itself, that call returns
  // above and no callback runs twice.
  _closing = true;
  if (callback) callback();
  MainSoundManager::PlayUI(sound);
  engine::Destroy(gameObject());
}
