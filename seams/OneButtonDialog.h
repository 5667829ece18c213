#pragma once
// The message box with one action button and a close button that every subsystem uses for
// errors and notices. It closes itself: either button destroys its object, the action button
// after running the caller's callback. It is not one of the manager's waited-for windows and
// has no back action; Escape or Return press its close button (shown or hidden) while no
// tutorial runs, else its action button when that is shown.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

class OneButtonDialog : public engine::Component {
 public:
  engine::Ref<engine::Button> Button;  // the action button
  engine::Ref<engine::Text> HeaderText;
  engine::Ref<engine::Text> MessageText;
  engine::Ref<engine::Text> ButtonText;  // the action button's caption
  engine::Ref<engine::Button> CloseButton;

  // Run when the close button is pressed (also by Escape or Return).
  std::function<void()> CloseButtonCallback;

  // Makes the box's parts under `root` (texts, the action button with its caption, the close
  // button "Close") and adds the box.
  static OneButtonDialog* Build(engine::GameObject& root);

  // Called once by the window manager right after the box is made. Without a callback the
  // action button is hidden.
  void Init(std::string header, std::string message, std::string textButton, std::function<void()> buttonClickCallback);

  std::string Header() const { return HeaderText ? HeaderText->text : std::string(); }
  std::string Message() const { return MessageText ? MessageText->text : std::string(); }
  void SetMessage(std::string message);
  std::string ButtonCaption() const { return ButtonText ? ButtonText->text : std::string(); }

  // Whether the buttons' objects are active; false for a button the template lacks.
  bool ShowButton() const;
  void SetShowButton(bool show);
  bool ShowCloseButton() const;
  void SetShowCloseButton(bool show);

  // Raise the buttons' clicks as the keys do, also on a hidden button.
  void ClickButton();
  void ClickCloseButton();

  // Completes when the box is gone, however it was closed.
  engine::Task<void> Closed();

  void Update() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void Close(const std::function<void()>& callback, const char* sound);

  // A box cloned from a template gets its own signal.
  struct ClosedSignal {
    ClosedSignal() = default;
    ClosedSignal(const ClosedSignal&) {}
    ClosedSignal& operator=(const ClosedSignal&) { return *this; }
    std::optional<engine::TaskCompletionSource<void>> source;
    bool gone = false;
  };

  std::function<void()> _buttonClickCallback;
  bool _closing = false;
  ClosedSignal _closed;
};
