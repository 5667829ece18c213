/*
 * Builds the client's three scenes in code, creating objects, attaching controllers and handing
 * them their widgets. The start scene also creates the long-lived services, each behind a test for
 * an existing one, so that reopening it makes no duplicates. The loading scene and the base create
 * only their own objects. Once the base is up, its menu turns a click on the map button into an
 * analytics event and a request to the window manager.
 */
#include "flow/ClientScenes.h"

#include <string>
#include <utility>

#include "analytics/Metrica.h"
#include "config/ConfigController.h"
#include "content/DLCManager.h"
#include "content/DLCManagerInitializer.h"
#include "content/DLCManagerSingleton.h"
#include "content/MapsConfig.h"
#include "content/PlayerConfig.h"
#include "flow/BaseLevel.h"
#include "flow/HubPlaces.h"
#include "flow/LoadingSceneProgress.h"
#include "flow/LoadingSceneWidgets.h"
#include "flow/StartScene.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/WindowParts.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

namespace {

// Keeps its object across scene loads from its wake-up on: an object moved out of a scene while
// the scene is being built would never wake.
class KeptAcrossLoads final : public engine::Component {
 public:
  void Awake() override { engine::DontDestroyOnLoad(gameObject()); }
};

using windowparts::Child;
using windowparts::Label;
using windowparts::LabelledButton;

// The bar starts empty and ignores pointer hits, so it never blocks a control behind it. Its owner
// moves it through the fill amount.
engine::Image* FilledBar(engine::GameObject& parent) {
  auto* bar = Child(parent, "ProgressBar")->AddComponent<engine::Image>();
  bar->SetRaycastTarget(false);
  bar->SetType(engine::Image::Type::Filled);
  bar->SetFillAmount(0.f);
  return bar;
}

engine::GameObject* ScreenCanvas(std::string name) {
  engine::GameObject* root = engine::GameObject::Create(std::move(name));
  root->AddComponent<engine::Canvas>();
  return root;
}

}  // namespace

void ClientScenes::BuildStartScene(engine::Scene&) {
  // The catalogue, the content manager and the progression rules live on for the whole run:
  // the first scene makes them at its first opening only.
  if (ConfigController::Main() == nullptr) {
    engine::GameObject* configs = engine::GameObject::Create("[Configs]");
    configs->AddComponent<ConfigController>();
    // LoadScene::Load compares scene names with this value to tell the base from a level, so it
    // has to be set before the first load.
    configs->AddComponent<MapsConfig>()->SystemScenes.LevelBase = MatchSelection::BaseScene;
  }
  if (DLCManagerSingleton::Instanse() == nullptr) {
    engine::GameObject* content = engine::GameObject::Create("[DLCManager]");
    content->AddComponent<DLCManager>();
    content->AddComponent<DLCManagerInitializer>();
  }
  if (PlayerConfig::instanse() == nullptr) {
    engine::GameObject* progression = engine::GameObject::Create("[PlayerConfig]");
    progression->AddComponent<PlayerConfig>();
    progression->AddComponent<KeptAcrossLoads>();
  }
  // The scenes are searched by type here, and the event system is kept across loads so that later
  // scenes can use it without building their own.
  if (engine::FindObjectOfType<engine::EventSystem>() == nullptr) {
    engine::GameObject* events = engine::GameObject::Create("[EventSystem]");
    events->AddComponent<engine::EventSystem>();
    events->AddComponent<KeptAcrossLoads>();
  }

  // From here on everything belongs to this scene and is built anew at each opening, unlike the
  // services above.
  engine::GameObject* root = ScreenCanvas("StartScene");
  auto* controller = root->AddComponent<StartScene>();
  controller->ProgressBar = FilledBar(*root);
  controller->ProgressText = Label(*root, "ProgressText");
  Label(*root, "BuildVersion")->gameObject()->AddComponent<BuildVersionView>();
}

void ClientScenes::BuildLoadingScene(engine::Scene&) {
  engine::GameObject* root = ScreenCanvas("LoadingScene");
  auto* controller = root->AddComponent<LoadingSceneProgress>();
  controller->ProgressBar = FilledBar(*root);
}

void ClientScenes::BuildBaseScene(engine::Scene&) {
  engine::GameObject::Create("[BaseLevel]")->AddComponent<BaseLevel>();
  engine::GameObject* root = ScreenCanvas("BaseMenu");
  auto* menu = root->AddComponent<BaseMenu>();
  // BaseMenu::Start reads mapButton to attach its click handler, so the button must be assigned
  // here in the builder.
  menu->mapButton = LabelledButton(*root, "Map", "MAP");
  HubPlaces::Build(*root);
}

// Without a player data store the event carries NoStatus and an empty id, and the window is still
// requested. The event goes out before the request, so it counts attempts, including those that
// end with no window.
engine::Task<engine::Ref<AbstractDialog>> BaseMenu::OpenMap() {
  PlayerDataController* player = PlayerDataController::Instanse();
  Metrica::ReportEvent(
      "GUI.OpenWindow.MapWindow",
      {{"satus", std::string(PremiumStatusName(player != nullptr ? player->Status() : PremiumStatus::NoStatus))},
       {"playerID", player != nullptr ? player->ID() : std::string()}});
  engine::Task<engine::Ref<AbstractDialog>> shown = AbstractUIManager::MapWindow();
  co_return co_await shown;
}

void BaseMenu::Start() {
  if (!mapButton) {
    engine::Debug::LogWarning("BaseMenu: no map button", this);
    return;
  }
  // The handler captures nothing, as OpenMap is static, and it has no use for the returned window.
  mapButton->onClick.AddListener([] { OpenMap(); });
}
