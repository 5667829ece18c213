#pragma once
// The loading scene's widgets, and two used elsewhere: the picture of the target
// scene, the loading overlay the window manager opens for long operations, and the button that
// goes back to the first scene.

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "seams/ILoadingWindow.h"

// Pictures of scenes for the loading screen: one per named scene, else one picked at random.
class LoadingSceneImageList : public engine::Object {
 public:
  struct SpriteSceneItem {
    std::string sceneName;
    engine::Ref<engine::Sprite> sprite;
  };
  std::vector<SpriteSceneItem> randomList;
  std::vector<SpriteSceneItem> sceneList;

  // The sprite of the first sceneList item of that scene, else of a random randomList item;
  // null when randomList is empty.
  engine::Sprite* GetSprite(const std::string& sceneName) const;
};

class LoadingSceneSpriteLoader : public engine::Component {
 public:
  engine::Ref<engine::Image> scenePreviewImage;
  engine::Ref<engine::Image> scenePreviewImageBG;
  engine::Ref<LoadingSceneImageList> loadingSceneImageList;

  void Start() override;
};

// The loading overlay, template "UI/LoadingWindow".
class LoadingWindow : public engine::Component, public ILoadingWindow {
 public:
  engine::Ref<engine::Text> _message;
  bool upperText = false;  // set on the template

  static constexpr const char* kTemplatePath = "UI/LoadingWindow";
  // Builds the overlay's template (a text on a canvas) and registers it at kTemplatePath.
  static engine::GameObject* RegisterTemplate();

  std::string Message() const override;
  void SetMessage(std::string message) override;
  void SetLocalizationKey(const std::string& key) override;
  void Dispose() override;
};

// On a button: its click opens the first scene.
class LoadMainSceneButton : public engine::Component {
 public:
  void Start() override;
};
