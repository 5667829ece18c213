#pragma once
// The window manager without windows: it logs every box it opens and keeps it as a child
// object whose buttons tests press. In batch mode (the dedicated server) nobody can press a
// button, so a box with an action is pressed at once, after it was logged: no start-up step
// waits on it.

#include "foundations/Role.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "seams/AbstractUIManager.h"

class HeadlessUIManager final : public AbstractUIManager {
 protected:
  // Its boxes lie over the scene's canvases, where touches find their buttons.
  void Init() override {
    if (GetComponent<engine::Canvas>() == nullptr) gameObject()->AddComponent<engine::Canvas>()->SetSortingOrder(10);
  }

  engine::Task<OneButtonDialogRef> InstanseOneButtonDialog(std::string header, std::string message,
                                                           std::string buttonText,
                                                           std::function<void()> buttonClickCallback) override {
    auto* box = ::OneButtonDialog::Build(*engine::GameObject::Create("OneButtonDialog", transform()));
    box->Init(std::move(header), std::move(message), std::move(buttonText), std::move(buttonClickCallback));
    engine::Debug::Log(engine::Format("OneButtonDialog \"{0}\": {1} [{2}]", box->Header(), box->Message(),
                                      box->ShowButton() ? box->ButtonCaption() : std::string("no action")),
                       box);
    OneButtonDialogRef shown(box);
    if (Role::IsHeadless() && box->ShowButton()) {
      engine::Debug::Log("OneButtonDialog pressed at once in batch mode", box);
      box->ClickButton();
    }
    return engine::FromResult(shown);
  }
  using AbstractUIManager::InstanseOneButtonDialog;
};
