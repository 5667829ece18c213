/*
 * Chooses and shows the target scene's picture, runs the loading overlay and wires the button back
 * to the first scene. The picture loader asks the image list once, in Start. The overlay is built
 * as a template and registered as a resource; its text setters work on the text object created
 * with it.
 */
#include "flow/LoadingSceneWidgets.h"

#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/ui/Button.h"

// Names must match exactly. The scene names of randomList items play no part in the fallback.
engine::Sprite* LoadingSceneImageList::GetSprite(const std::string& sceneName) const {
  for (const SpriteSceneItem& item : sceneList) {
    if (item.sceneName == sceneName) return item.sprite.get();
  }
  if (randomList.empty()) return nullptr;
  int pick = engine::Random::Range(0, static_cast<int>(randomList.size()));
  return randomList[static_cast<std::size_t>(pick)].sprite.get();
}

void LoadingSceneSpriteLoader::Start() {
  if (!loadingSceneImageList) {
    engine::Debug::LogWarning("LoadingSceneSpriteLoader: no image list", this);
    return;
  }
  engine::Scene* active = engine::SceneManager::GetActiveScene();
  engine::Sprite* sprite = loadingSceneImageList->GetSprite(active != nullptr ? active->name() : "");
  // The sprite is picked once before this loop, so preview and background show the same picture
  // even when it was a random one.
  for (const auto& image : {scenePreviewImage, scenePreviewImageBG}) {
    if (image) image->SetSprite(sprite);
  }
}

engine::GameObject* LoadingWindow::RegisterTemplate() {
  engine::GameObject* overlay = engine::GameObject::CreateTemplate("LoadingWindow");
  auto* window = overlay->AddComponent<LoadingWindow>();
  window->upperText = true;
  window->_message = engine::GameObject::Create("Message", overlay->transform())->AddComponent<engine::Text>();
  engine::Resources::RegisterObject(kTemplatePath, overlay);
  return overlay;
}

std::string LoadingWindow::Message() const { return _message ? _message->text : std::string(); }

void LoadingWindow::SetMessage(std::string message) {
  // Without a text object the message is dropped, and Message then returns an empty string.
  if (_message) _message->text = std::move(message);
}

void LoadingWindow::SetLocalizationKey(const std::string& key) {
  std::string text = Localization::Instanse()->Item(key);
  // Only localized text is put in upper case; a message given directly to SetMessage is shown as
  // it is.
  SetMessage(upperText ? Localization::ToUpper(text) : text);
}

void LoadingWindow::Dispose() {
  // Destroys the whole overlay object, not just this component.
  if (gameObject() != nullptr) engine::Destroy(gameObject());
}

void LoadMainSceneButton::Start() {
  auto* button = GetComponent<engine::Button>();
  if (button == nullptr) {
    engine::Debug::LogWarning("LoadMainSceneButton: no button on its object", this);
    return;
  }
  button->onClick.AddListener([] { engine::SceneManager::LoadScene(0); });
}
