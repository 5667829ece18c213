#include "seams/AbstractUIManager.h"

#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/Canvas.h"

// The window manager without windows: it logs every box it opens and keeps it as a child
// object whose buttons tests press. In batch mode (the dedicated server) nobody can press a
// button, so a box with an action is pressed at once, after it was logged: no start-up step
// waits on it. It is the seam's own: it stands in only where no manager template is registered
// (the dedicated server, the tests of the layers below the windows). Outside a namespace, so that
// its log lines name it as before.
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

AbstractUIManager* AbstractUIManager::AbstractInstanse() {
  return engine::Singleton<AbstractUIManager>::Get<HeadlessUIManager>(
      {.fromTemplate = true,
       .templatePath = "Managers/UIManager",
       .reportWhenMade = true,
       .onAcquired = [](AbstractUIManager& manager) { manager.Init(); }});
}

engine::Ref<ILoadingWindow> AbstractUIManager::LoadingWindow(const std::string& localizationKey) {
  engine::Ref<ILoadingWindow> window = LoadingWindow();
  if (window) window->SetLocalizationKey(localizationKey);
  return window;
}

engine::Ref<ILoadingWindow> AbstractUIManager::LoadingWindow() {
  constexpr const char* kTemplate = "UI/LoadingWindow";
  auto* made = engine::Resources::Load<engine::GameObject>(kTemplate);
  if (made == nullptr) {
    engine::Debug::LogWarning(engine::Format("No loading overlay: the template {0} is missing", kTemplate));
    return {};
  }
  engine::GameObject* overlay = engine::Instantiate(made, AbstractInstanse()->transform());
  ILoadingWindow* window = nullptr;
  for (engine::Component* component : overlay->GetComponents<engine::Component>()) {
    if ((window = dynamic_cast<ILoadingWindow*>(component)) != nullptr) break;
  }
  if (window == nullptr) {
    engine::Debug::LogWarning(engine::Format("The template {0} is no loading overlay", kTemplate));
    engine::Destroy(overlay);
    return {};
  }
  return engine::Ref<ILoadingWindow>(window);
}

engine::GameObject* AbstractUIManager::MakeFromTemplate(const char* path) {
  auto* made = engine::Resources::Load<engine::GameObject>(path);
  if (made == nullptr) {
    engine::Debug::LogWarning(engine::Format("No window: the template {0} is missing", path), this);
    return nullptr;
  }
  engine::GameObject* object = engine::Instantiate(made, transform());
  object->SetActive(true);  // a template may be kept hidden
  return object;
}

engine::Ref<AbstractDialog> AbstractUIManager::InstanseWindow(const char* path) {
  engine::GameObject* object = MakeFromTemplate(path);
  if (object == nullptr) return {};
  auto* window = object->GetComponent<AbstractDialog>();
  if (window == nullptr) {
    engine::Debug::LogWarning(engine::Format("The template {0} is no window", path), this);
    engine::Destroy(object);
    return {};
  }
  engine::Ref<engine::GameObject> alive(object);
  window->OnBackClick = [alive] {
    if (alive) engine::Destroy(alive.get());
  };
  engine::Debug::Log(engine::Format("Window {0} opened", path), window);
  return engine::Ref<AbstractDialog>(window);
}
