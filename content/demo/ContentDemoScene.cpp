/*
 * Builds the content demo in code instead of from a scene file. Register only stores a builder
 * under the scene's name; the objects come into being when the scene manager runs it. The builder
 * makes the set and the view before the controller, whose fields refer to both.
 */
#include "content/demo/ContentDemoScene.h"

#include "content/DLCSystem.h"
#include "content/demo/DLCControllerExample.h"
#include "content/demo/DemoWidgets.h"
#include "content/demo/Weapon.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/ui/Text.h"

namespace {

template <class T>
T* Child(engine::GameObject& parent, const char* name) {
  return engine::GameObject::Create(name, parent.transform())->AddComponent<T>();
}

}  // namespace

void ContentDemoScene::Register(std::string weaponsListUrl, std::string folderName) {
  Weapon::RegisterType();
  // The strings are captured by value, because the builder can run after Register has returned and
  // its parameters are gone.
  engine::SceneManager::RegisterScene(kName, [weaponsListUrl, folderName](engine::Scene&) {
    auto* weapons = engine::GameObject::Create("[DLC Weapons]")->AddComponent<DLC::DLCSystem>();
    weapons->DLCType = DLC::DLCType::Weapons;
    weapons->assetBundlesListURL = weaponsListUrl;
    weapons->assetBundlesFolderName = folderName;

    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    engine::GameObject* viewObject = engine::GameObject::Create("LoadView", canvas->transform());
    auto* view = viewObject->AddComponent<DLCLoaderViewController>();
    view->loadButton = Child<DemoButton>(*viewObject, "LoadButton");
    view->title = Child<engine::Text>(*viewObject, "Title");
    view->info = Child<engine::Text>(*viewObject, "Info");
    view->progress = Child<DemoImage>(*viewObject, "Progress");

    auto* controller = engine::GameObject::Create("DLCController")->AddComponent<DLCControllerExample>();
    controller->dlcList = {weapons};
    // This view serves as a template: the controller copies it for each loader, then hides it.
    controller->donor = view;
    controller->spawnRoot = canvas->transform();
  });
}
