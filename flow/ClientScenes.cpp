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
#include "flow/LoadingSceneProgress.h"
#include "flow/LoadingSceneWidgets.h"
#include "flow/MissionItem.h"
#include "flow/ResultWindow.h"
#include "flow/StartScene.h"
#include "flow/WindowParts.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "seams/AbstractUIManager.h"
#include "seams/OneButtonDialog.h"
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

engine::Image* FilledBar(engine::GameObject& parent) {
  auto* bar = Child(parent, "ProgressBar")->AddComponent<engine::Image>();
  bar->SetType(engine::Image::Type::Filled);
  bar->SetFillAmount(0.f);
  return bar;
}

engine::GameObject* ScreenCanvas(std::string name) {
  engine::GameObject* root = engine::GameObject::Create(std::move(name));
  root->AddComponent<engine::Canvas>();
  return root;
}

engine::GameObject* MapTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("MapWindow");
  auto* window = root->AddComponent<MapWindow>();
  window->backButton = LabelledButton(*root, "Back", "Back");
  window->swampButton = LabelledButton(*root, "Swamp", "SWAMP");
  window->cityButton = LabelledButton(*root, "City", "CITY");
  return root;
}

engine::GameObject* MissionsTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("MissionsWindow");
  auto* window = root->AddComponent<MissionsWindow>();
  window->backButton = LabelledButton(*root, "Back", "Back");
  window->chapterText = Label(*root, "Chapter");
  engine::GameObject* list = Child(*root, "Missions");
  list->AddComponent<engine::RectTransform>();
  engine::GameObject* itemObject = Child(*list, "Mission");
  auto* item = itemObject->AddComponent<MissionItem>();
  item->image = Child(*itemObject, "Picture")->AddComponent<engine::Image>();
  item->downloadIcon = Child(*itemObject, "Download")->AddComponent<engine::Image>();
  item->missionName = Label(*itemObject, "Name");
  item->gameModesText = Label(*itemObject, "GameModes");
  engine::GameObject* modeObject = Child(*itemObject, "Play");
  modeObject->AddComponent<engine::Button>();
  auto* mode = modeObject->AddComponent<MissionItemGameMode>();
  mode->icon = Child(*modeObject, "Icon")->AddComponent<engine::AtlasImage>();
  mode->modeName = Label(*modeObject, "Mode");
  item->gamemodeTemplate = mode;
  window->itemTemplate = item;
  return root;
}

// The manager's own window maker, so that the map opens as one of its records like the windows
// it has named openers for.
class ManagerWindows : public AbstractUIManager {
 public:
  static engine::Ref<AbstractDialog> Open(const char* path) {
    // A pointer to the member named through this class may be used on any manager.
    engine::Ref<AbstractDialog> (AbstractUIManager::*make)(const char*) = &ManagerWindows::InstanseWindow;
    return (AbstractInstanse()->*make)(path);
  }
};

void CollectTexts(const engine::GameObject& object, std::string& out) {
  if (!object.activeInHierarchy()) return;
  if (auto* button = object.GetComponent<engine::Button>()) {
    auto* label = object.GetComponentInChildren<engine::Text>();
    std::string text = label != nullptr && !label->text.empty() ? label->text : object.name();
    out += " [" + text + (button->IsInteractable() ? "]" : " (off)]");
    return;  // a button's label is read as the button
  }
  if (auto* text = object.GetComponent<engine::Text>(); text != nullptr && !text->text.empty()) {
    out += " \"" + text->text + "\"";
  }
  for (engine::Transform* child : object.transform()->children()) CollectTexts(*child->gameObject(), out);
}

}  // namespace

void ClientScenes::RegisterWindowTemplates() {
  engine::Resources::RegisterObject(kMapWindowPath, MapTemplate());
  engine::Resources::RegisterObject(kMissionsWindowPath, MissionsTemplate());
  LoadingWindow::RegisterTemplate();
  ResultWindow::RegisterTemplate();
}

void ClientScenes::BuildStartScene(engine::Scene&) {
  // The catalogue, the content manager and the progression rules live on for the whole run:
  // the first scene makes them at its first opening only.
  if (ConfigController::Main() == nullptr) {
    engine::GameObject* configs = engine::GameObject::Create("[Configs]");
    configs->AddComponent<ConfigController>();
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
  if (engine::FindObjectOfType<engine::EventSystem>() == nullptr) {
    engine::GameObject* events = engine::GameObject::Create("[EventSystem]");
    events->AddComponent<engine::EventSystem>();
    events->AddComponent<KeptAcrossLoads>();
  }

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
  menu->mapButton = LabelledButton(*root, "Map", "MAP");
}

engine::Ref<MapWindow> BaseMenu::OpenMap() {
  PlayerDataController* player = PlayerDataController::Instanse();
  Metrica::ReportEvent(
      "GUI.OpenWindow.MapWindow",
      {{"satus", static_cast<long long>(player != nullptr ? player->Status() : PremiumStatus::NoStatus)},
       {"playerID", player != nullptr ? player->ID() : std::string()}});
  engine::Ref<AbstractDialog> window = ManagerWindows::Open(ClientScenes::kMapWindowPath);
  auto* map = dynamic_cast<MapWindow*>(window.get());
  if (window && map == nullptr)
    engine::Debug::LogWarning("The map window's template holds another window", window.get());
  return engine::Ref<MapWindow>(map);
}

void BaseMenu::Start() {
  if (!mapButton) {
    engine::Debug::LogWarning("BaseMenu: no map button", this);
    return;
  }
  mapButton->onClick.AddListener([] { OpenMap(); });
}

std::vector<engine::GameObject*> ClientWindows::Open() {
  std::vector<engine::GameObject*> open;
  auto* manager = engine::FindObjectOfType<AbstractUIManager>();
  if (manager == nullptr) return open;
  for (engine::Transform* child : manager->transform()->children()) {
    if (child->gameObject()->activeInHierarchy()) open.push_back(child->gameObject());
  }
  return open;
}

engine::Button* ClientWindows::FindButton(const engine::GameObject& root, std::string_view name) {
  for (engine::Button* button : root.GetComponentsInChildren<engine::Button>()) {
    if (button->gameObject()->name() == name) return button;
    auto* label = button->GetComponentInChildren<engine::Text>();
    if (label != nullptr && label->text == name) return button;
  }
  return nullptr;
}

bool ClientWindows::Press(const engine::GameObject& root, std::string_view name) {
  // A message box has its two buttons in code: its action by the action's text, and "Close".
  if (auto* box = root.GetComponent<OneButtonDialog>()) {
    if (box->ShowButton() && name == box->ButtonText()) {
      box->ClickButton();
      return true;
    }
    if (box->ShowCloseButton() && name == kCloseButton) {
      box->ClickCloseButton();
      return true;
    }
  }
  engine::Button* button = FindButton(root, name);
  if (button == nullptr) {
    engine::Debug::LogWarning(engine::Format("No button \"{0}\" in {1}", name, root.name()));
    return false;
  }
  if (!Click(*button)) {
    engine::Debug::LogWarning(engine::Format("The button \"{0}\" in {1} takes no input", name, root.name()));
    return false;
  }
  return true;
}

std::string ClientWindows::Answer(const engine::GameObject& box) {
  auto* dialog = box.GetComponent<OneButtonDialog>();
  if (dialog == nullptr) return {};
  std::string button = dialog->ShowButton()        ? dialog->ButtonText()
                       : dialog->ShowCloseButton() ? std::string(kCloseButton)
                                                   : std::string();
  if (button.empty() || !Press(box, button)) return {};
  return button;
}

bool ClientWindows::Click(engine::Button& button) {
  if (!button.IsInteractable()) return false;
  engine::EventSystem* events = engine::EventSystem::current();
  if (events == nullptr) return button.Press();
  return events->Click(*button.gameObject()) == button.gameObject();
}

std::string ClientWindows::Describe(const engine::GameObject& root) {
  std::string line = root.name();
  if (auto* box = root.GetComponent<OneButtonDialog>()) {
    line += " \"" + box->Header() + "\" \"" + box->Message() + "\"";
    if (box->ShowButton()) line += " [" + box->ButtonText() + "]";
    if (box->ShowCloseButton()) line += std::string(" [") + kCloseButton + "]";
  }
  CollectTexts(root, line);
  return line;
}
