#pragma once
// The window manager as the rest of the game sees it: static openers of the message boxes that
// forward to the manager's operations. The manager is the one in the loaded scenes, else one
// made from the template "Managers/UIManager", else the headless manager, which stands in
// where no manager template is registered (the dedicated server, tests below the windows).
//
//   co_await AbstractUIManager::OneButtonDialog(DialogLocalization("DownloadConfigError"));
//   auto box = co_await AbstractUIManager::MessageDialog(MessageLocalization("ConnectionLoss"));
//   if (box) box->SetShowCloseButton(false);
//
// Each task is started in its own statement before it is awaited: g++ 12 destroys temporaries
// of a co_await expression twice.

#include <functional>
#include <string>
#include <utility>

#include "foundations/Localization.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"
#include "platform/core/Task.h"
#include "seams/AbstractDialog.h"
#include "seams/ILoadingWindow.h"
#include "seams/OneButtonDialog.h"

using OneButtonDialogRef = engine::Ref<OneButtonDialog>;

class AbstractUIManager : public engine::Component {
 public:
  // The box without an action button; completes with the box once it is shown. The caller
  // destroys the box's object when done.
  static engine::Task<OneButtonDialogRef> MessageDialog(std::string header, std::string message) {
    engine::Task<OneButtonDialogRef> shown =
        AbstractInstanse()->InstanseOneButtonDialog(std::move(header), std::move(message), {}, nullptr);
    co_return co_await shown;
  }
  static engine::Task<OneButtonDialogRef> MessageDialog(MessageLocalization localization) {
    engine::Task<OneButtonDialogRef> shown =
        MessageDialog(std::move(localization.Header), std::move(localization.Message));
    co_return co_await shown;
  }

  // The box whose action button runs the callback; completes with the box once it is shown.
  static engine::Task<OneButtonDialogRef> OneButtonDialog(std::string header, std::string message,
                                                          std::string buttonText,
                                                          std::function<void()> buttonClickCallback) {
    engine::Task<OneButtonDialogRef> shown = AbstractInstanse()->InstanseOneButtonDialog(
        std::move(header), std::move(message), std::move(buttonText), std::move(buttonClickCallback));
    co_return co_await shown;
  }
  static engine::Task<OneButtonDialogRef> OneButtonDialog(DialogLocalization localization,
                                                          std::function<void()> buttonClickCallback) {
    engine::Task<OneButtonDialogRef> shown =
        OneButtonDialog(std::move(localization.Header), std::move(localization.Message),
                        std::move(localization.ButtonText), std::move(buttonClickCallback));
    co_return co_await shown;
  }

  // The box that is waited for: completes once it is gone, however it was closed (its action
  // button, its close button, Escape or Return, or destroyed).
  static engine::Task<void> OneButtonDialog(std::string header, std::string message, std::string buttonText) {
    engine::Task<void> closed =
        AbstractInstanse()->InstanseOneButtonDialog(std::move(header), std::move(message), std::move(buttonText));
    co_await closed;
  }
  static engine::Task<void> OneButtonDialog(DialogLocalization localization) {
    engine::Task<void> closed = OneButtonDialog(std::move(localization.Header), std::move(localization.Message),
                                                std::move(localization.ButtonText));
    co_await closed;
  }

  // The loading overlay "UI/LoadingWindow" under the manager, without a text or showing the key's
  // text; the caller disposes it. Null (logged) when the game has no such template.
  static engine::Ref<ILoadingWindow> LoadingWindow();
  static engine::Ref<ILoadingWindow> LoadingWindow(const std::string& localizationKey);

  // The object of the template `path` made under the manager and shown, for windows that are
  // plain components rather than modal windows; completes with it once shown, or with null
  // (logged) when the template is missing. The object is the caller's.
  static engine::Task<engine::Ref<engine::GameObject>> PlainWindow(std::string path) {
    engine::Task<engine::Ref<engine::GameObject>> shown = AbstractInstanse()->InstansePlainWindow(std::move(path));
    co_return co_await shown;
  }

  // The windows that their callers keep and drive: the manager's template of "UI/Map",
  // "UI/Missions" or "UI/GameMode" made under it, its back action set; completes with the
  // window once it is shown, or with null (logged) when there is none.
  static engine::Task<engine::Ref<AbstractDialog>> MapWindow() { return KeptWindow("UI/Map"); }
  static engine::Task<engine::Ref<AbstractDialog>> MissionsWindow() { return KeptWindow("UI/Missions"); }
  static engine::Task<engine::Ref<AbstractDialog>> GameModeWindow() { return KeptWindow("UI/GameMode"); }

  // The reward window "UI/RewardWindow", showing the reward the reward manager set; completes
  // when it is closed, or at once where there are no windows.
  static engine::Task<void> RewardWindow() {
    engine::Task<void> closed = AbstractInstanse()->InstanseRewardWindow();
    co_await closed;
  }

  // The welcome window, once a run; completes when it is closed, or at once when it is not shown.
  static engine::Task<void> WelcomeWindow() {
    engine::Task<void> closed = AbstractInstanse()->InstanseWelcomeWindow();
    co_await closed;
  }

 protected:
  // Once per manager object, when it is first found or made.
  virtual void Init() = 0;
  virtual engine::Task<OneButtonDialogRef> InstanseOneButtonDialog(std::string header, std::string message,
                                                                   std::string buttonText,
                                                                   std::function<void()> buttonClickCallback) = 0;
  virtual engine::Task<void> InstanseOneButtonDialog(std::string header, std::string message, std::string buttonText) {
    // The action itself does nothing: the caller goes on once the box is gone.
    engine::Task<OneButtonDialogRef> shown =
        InstanseOneButtonDialog(std::move(header), std::move(message), std::move(buttonText), [] {});
    OneButtonDialogRef box = co_await shown;
    if (!box) co_return;
    engine::Task<void> closed = box->Closed();
    co_await closed;
  }

  // The window of the template `path` that its caller keeps. This one makes it at once.
  virtual engine::Task<engine::Ref<AbstractDialog>> InstanseKeptWindow(std::string path) {
    return engine::FromResult(InstanseWindow(path.c_str()));
  }

  // The plain window of the template `path`. This one makes it at once.
  virtual engine::Task<engine::Ref<engine::GameObject>> InstansePlainWindow(std::string path) {
    return engine::FromResult(engine::Ref<engine::GameObject>(MakeFromTemplate(path.c_str())));
  }

  // Without windows there is nothing to welcome with, nor to show a reward in.
  virtual engine::Task<void> InstanseWelcomeWindow() { return engine::CompletedTask(); }
  virtual engine::Task<void> InstanseRewardWindow() { return engine::CompletedTask(); }
  static AbstractUIManager* AbstractInstanse();
  static engine::Task<engine::Ref<AbstractDialog>> KeptWindow(std::string path) {
    engine::Task<engine::Ref<AbstractDialog>> shown = AbstractInstanse()->InstanseKeptWindow(std::move(path));
    co_return co_await shown;
  }
  // The window of the template `path` made under this manager, its back action destroying it;
  // null (logged) when the template is missing or holds no window.
  engine::Ref<AbstractDialog> InstanseWindow(const char* path);
  // The object of the template `path` made under this manager and shown; null (logged) when
  // the template is missing.
  engine::GameObject* MakeFromTemplate(const char* path);
};
