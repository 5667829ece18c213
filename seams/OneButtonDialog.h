#pragma once
// The message box with one action button and a close button that every subsystem uses for
// errors and notices. It closes itself: either button destroys its object, the action button
// after running the caller's callback. It is not one of the manager's waited-for windows.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Task.h"

class OneButtonDialog : public engine::Component {
 public:
  // Called once by the window manager right after the box is made. Without a callback the
  // action button is hidden.
  void Init(std::string header, std::string message, std::string textButton,
            std::function<void()> buttonClickCallback) {
    _header = std::move(header);
    _message = std::move(message);
    _buttonText = std::move(textButton);
    _buttonClickCallback = std::move(buttonClickCallback);
    _showButton = static_cast<bool>(_buttonClickCallback);
  }

  const std::string& Header() const { return _header; }
  const std::string& ButtonText() const { return _buttonText; }
  const std::string& Message() const { return _message; }
  void SetMessage(std::string message) { _message = std::move(message); }

  bool ShowButton() const { return _showButton; }
  void SetShowButton(bool show) { _showButton = show; }
  bool ShowCloseButton() const { return _showCloseButton; }
  void SetShowCloseButton(bool show) { _showCloseButton = show; }

  // Run when the close button is pressed.
  std::function<void()> CloseButtonCallback;

  // A press of the action button: the caller's callback, then the box goes away.
  void ClickButton() {
    if (!_showButton) {
      engine::Debug::LogWarning("OneButtonDialog: the action button is hidden", this);
      return;
    }
    Close(_buttonClickCallback);
  }
  // A press of the close button: its callback, then the box goes away.
  void ClickCloseButton() { Close(CloseButtonCallback); }

  // Completes when the box is gone, however it was closed.
  engine::Task<void> Closed() {
    if (_closed.gone) return engine::CompletedTask();
    if (!_closed.source) _closed.source.emplace();
    return _closed.source->Task();
  }

  void OnDestroy() override {
    _closed.gone = true;
    if (_closed.source) _closed.source->TrySetResult();
  }

 private:
  void Close(const std::function<void()>& callback) {
    if (_closing) return;  // one press per box
    _closing = true;
    if (callback) callback();
    engine::Destroy(gameObject());
  }

  // A box cloned from a template gets its own signal.
  struct ClosedSignal {
    ClosedSignal() = default;
    ClosedSignal(const ClosedSignal&) {}
    ClosedSignal& operator=(const ClosedSignal&) { return *this; }
    std::optional<engine::TaskCompletionSource<void>> source;
    bool gone = false;
  };

  std::string _header;
  std::string _message;
  std::string _buttonText;
  std::function<void()> _buttonClickCallback;
  bool _showButton = true;
  bool _showCloseButton = true;
  bool _closing = false;
  ClosedSignal _closed;
};
