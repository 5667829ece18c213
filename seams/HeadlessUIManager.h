#pragma once
// The window manager without windows: it logs every box it opens and keeps it as a child
// object whose buttons tests press. In batch mode (the dedicated server) nobody can press a
// button, so a box with an action is pressed at once, after it was logged: no start-up step
// waits on it.

#include "foundations/Role.h"
#include "platform/core/GameObject.h"
#include "seams/AbstractUIManager.h"

class HeadlessUIManager final : public AbstractUIManager {
 protected:
  void Init() override {}

  engine::Task<OneButtonDialogRef> InstanseOneButtonDialog(std::string header, std::string message,
                                                           std::string buttonText,
                                                           std::function<void()> buttonClickCallback) override {
    engine::GameObject* object = engine::GameObject::Create("OneButtonDialog", transform());
    auto* box = object->AddComponent<::OneButtonDialog>();
    box->Init(std::move(header), std::move(message), std::move(buttonText), std::move(buttonClickCallback));
    engine::Debug::Log(engine::Format("OneButtonDialog \"{0}\": {1} [{2}]", box->Header(), box->Message(),
                                      box->ShowButton() ? box->ButtonText() : std::string("no action")),
                       box);
    OneButtonDialogRef shown(box);
    if (Role::IsHeadless() && box->ShowButton()) {
      engine::Debug::Log("OneButtonDialog pressed at once in batch mode", box);
      box->ClickButton();
    }
    return engine::FromResult(shown);
  }
  using AbstractUIManager::InstanseOneButtonDialog;

  // The window's object is made from its template, which carries the window's own component.
  engine::Task<engine::Ref<AbstractDialog>> InstanseMissionsWindow() override {
    return engine::FromResult(InstanseWindow("UI/Missions"));
  }
  engine::Task<engine::Ref<AbstractDialog>> InstanseGameModeWindow() override {
    return engine::FromResult(InstanseWindow("UI/GameMode"));
  }
};
