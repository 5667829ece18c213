#include "seams/AbstractUIManager.h"

#include "seams/HeadlessUIManager.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"

AbstractUIManager* AbstractUIManager::AbstractInstanse() {
  return engine::Singleton<AbstractUIManager>::Get<HeadlessUIManager>(
      {.fromTemplate = true,
       .templatePath = "Managers/UIManager",
       .reportWhenMade = true,
       .onAcquired = [](AbstractUIManager& manager) { manager.Init(); }});
}

engine::Ref<ILoadingWindow> AbstractUIManager::LoadingWindow(const std::string& localizationKey) {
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
  window->SetLocalizationKey(localizationKey);
  return engine::Ref<ILoadingWindow>(window);
}

engine::GameObject* AbstractUIManager::InstanseTemplate(const char* path) {
  return AbstractInstanse()->MakeFromTemplate(path);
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
