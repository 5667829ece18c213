/*
 * Builds the map and missions window templates in code, registers them with the templates of the
 * other windows, and lets a bot read and press what is open. Press looks a button up by name and
 * hands it to Click, which asks TouchPoint for a visible spot and sends a pointer press and
 * release through the event system. Answer goes through Press as well, so a covered or disabled
 * button refuses a bot just as it refuses a finger. Describe turns a window into one line of text,
 * using the same button labels that Press accepts.
 */
#include "ui/ClientWindows.h"

#include <array>
#include <optional>
#include <string>

#include "flow/LoadingSceneWidgets.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/WindowParts.h"
#include "seams/AbstractUIManager.h"
#include "seams/OneButtonDialog.h"
#include "ui/MissionItem.h"
#include "ui/MissionsWindow.h"
#include "ui/ResultWindow.h"
#include "ui/ResultWindowOld.h"
#include "ui/SaveForManager.h"

namespace {

using windowparts::Child;
using windowparts::Label;
using windowparts::LabelledButton;

// A window's parts are placed apart, so that a touch at a button's place reaches that button.
engine::GameObject* MapTemplate() {
  using engine::Vector2;
  engine::GameObject* root = engine::GameObject::CreateTemplate("MapWindow");
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<MapWindow>();
  window->backButton = LabelledButton(*root, "Back", "Back", Vector2(0.f, 1.f), Vector2(170.f, -60.f));
  // The two places share the height 0.5 and differ only in x, 0.3 against 0.7, which keeps their
  // touch areas apart.
  window->swampButton = LabelledButton(*root, "Swamp", "SWAMP", Vector2(0.3f, 0.5f), Vector2(0.f));
  window->cityButton = LabelledButton(*root, "City", "CITY", Vector2(0.7f, 0.5f), Vector2(0.f));
  return root;
}

// Builds the missions window with a single row holding a single mode button. Both stay in the
// hierarchy, and itemTemplate and gamemodeTemplate point at them as the patterns for further rows
// and buttons.
engine::GameObject* MissionsTemplate() {
  using engine::Vector2;
  engine::GameObject* root = engine::GameObject::CreateTemplate("MissionsWindow");
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<MissionsWindow>();
  window->backButton = LabelledButton(*root, "Back", "Back", Vector2(0.f, 1.f), Vector2(170.f, -60.f));
  window->chapterText = Label(*root, "Chapter");
  // The missions one under the other from the top of the screen.
  engine::GameObject* list = Child(*root, "Missions");
  engine::RectTransform* listRect = windowparts::Place(*list, Vector2(0.5f, 1.f), Vector2(0.f), Vector2(700.f, 394.f));
  // With the pivot in the middle of the top edge, the list hangs from the top of the screen and a
  // change of height moves only its lower edge.
  listRect->SetPivot(Vector2(0.5f, 1.f));
  list->AddComponent<engine::GridLayoutGroup>()->SetCellSize(Vector2(700.f, MissionsWindow::kItemHeight));
  engine::GameObject* itemObject = Child(*list, "Mission");
  engine::RectTransform::Ensure(*itemObject);
  auto* item = itemObject->AddComponent<MissionItem>();
  item->image = Child(*itemObject, "Picture")->AddComponent<engine::Image>();
  // The picture takes no raycast, so it cannot become the topmost hit in place of a control.
  item->image->SetRaycastTarget(false);
  item->downloadIcon = Child(*itemObject, "Download")->AddComponent<engine::Image>();
  item->downloadIcon->SetRaycastTarget(false);
  item->missionName = Label(*itemObject, "Name");
  item->gameModesText = Label(*itemObject, "GameModes");
  // The game modes side by side along the foot of the mission.
  engine::GameObject* modes = Child(*itemObject, "Modes");
  engine::RectTransform* modesRect = windowparts::Place(*modes, Vector2(0.f), Vector2(0.f), Vector2(0.f, 100.f));
  // The anchors span the row's whole width, so the width of 0 given above means no extra width,
  // not an invisible strip. The height stays 100, measured upwards from the foot by the pivot
  // below.
  modesRect->SetAnchors(Vector2(0.f), Vector2(1.f, 0.f));
  modesRect->SetPivot(Vector2(0.5f, 0.f));
  modes->AddComponent<engine::GridLayoutGroup>()->SetCellSize(Vector2(230.f, 100.f));
  engine::GameObject* modeObject = Child(*modes, "Play");
  engine::RectTransform::Ensure(*modeObject);
  // The image gives the raycast a graphic to hit; a button component draws nothing by itself.
  modeObject->AddComponent<engine::Image>();
  modeObject->AddComponent<engine::Button>();
  auto* mode = modeObject->AddComponent<MissionItemGameMode>();
  mode->icon = Child(*modeObject, "Icon")->AddComponent<engine::AtlasImage>();
  mode->icon->SetRaycastTarget(false);
  mode->modeName = Label(*modeObject, "Mode");
  item->gamemodeTemplate = mode;
  window->itemTemplate = item;
  return root;
}

// Appends to `out` depth first, in child order. An inactive object ends its whole branch. A
// disabled button labelled Map is added as " [Map (off)]", a plain text as its words in quotes.
void CollectTexts(const engine::GameObject& object, std::string& out) {
  if (!object.activeInHierarchy()) return;
  if (auto* button = object.GetComponent<engine::Button>()) {
    // A button without a label, or with an empty one, is read by its object name, which FindButton
    // accepts too.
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

void ClientWindows::RegisterTemplates() {
  engine::Resources::RegisterObject(kMapWindowPath, MapTemplate());
  engine::Resources::RegisterObject(kMissionsWindowPath, MissionsTemplate());
  LoadingWindow::RegisterTemplate();
  ResultWindow::RegisterTemplate();
  ResultWindowOld::RegisterTemplates();
  SaveForManager::RegisterTemplate();
}

// Looks only at the manager's direct children, so a panel nested inside a window is not listed as
// a window of its own. The pointers are borrowed: a window that closes later leaves its entry
// stale.
std::vector<engine::GameObject*> ClientWindows::Open() {
  std::vector<engine::GameObject*> open;
  auto* manager = engine::FindObjectOfType<AbstractUIManager>();
  if (manager == nullptr) return open;
  for (engine::Transform* child : manager->transform()->children()) {
    if (child->gameObject()->activeInHierarchy()) open.push_back(child->gameObject());
  }
  return open;
}

// Compares exactly, including case. Each button is tested by object name and then by label before
// the next one is looked at, so an earlier button with a matching label wins over a later one with
// a matching object name.
engine::Button* ClientWindows::FindButton(const engine::GameObject& root, std::string_view name) {
  for (engine::Button* button : root.GetComponentsInChildren<engine::Button>()) {
    if (button->gameObject()->name() == name) return button;
    auto* label = button->GetComponentInChildren<engine::Text>();
    if (label != nullptr && label->text == name) return button;
  }
  return nullptr;
}

bool ClientWindows::Press(const engine::GameObject& root, std::string_view name) {
  // A message box's action is read by its caption, its close button as "Close".
  if (auto* box = root.GetComponent<OneButtonDialog>()) {
    // Visibility is tested before the caption, so the text of a hidden button never matches. A
    // name that fits neither of the box's buttons falls through to the general search below.
    if (box->ShowButton() && name == box->ButtonCaption()) return Click(*box->Button);
    if (box->ShowCloseButton() && name == kCloseButton) return Click(*box->CloseButton);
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

// An empty result covers three cases: the object is no message box, it shows no button, or the
// press did not go through.
std::string ClientWindows::Answer(const engine::GameObject& box) {
  auto* dialog = box.GetComponent<OneButtonDialog>();
  if (dialog == nullptr) return {};
  std::string button = dialog->ShowButton()        ? dialog->ButtonCaption()
                       : dialog->ShowCloseButton() ? std::string(kCloseButton)
                                                   : std::string();
  if (button.empty() || !Press(box, button)) return {};
  return button;
}

std::optional<engine::Vector2> ClientWindows::TouchPoint(const engine::Button& button) {
  engine::EventSystem* events = engine::EventSystem::current();
  auto* rect = button.GetComponent<engine::RectTransform>();
  if (events == nullptr || rect == nullptr) return std::nullopt;
  const std::array<engine::Vector3, 4> corners = rect->GetWorldCorners();  // screen pixels under a root canvas
  // Corners 0 and 2 are the opposite ends of the rect, lower left and upper right.
  const engine::Vector2 low(corners[0].x, corners[0].y);
  const engine::Vector2 high(corners[2].x, corners[2].y);
  const engine::Vector2 screen = engine::Canvas::screenSize();
  // The centre first, then points across the rect: the first where this button is on top.
  constexpr float kFractions[] = {0.5f, 0.25f, 0.75f, 0.1f, 0.9f};
  // Tries up to 25 points, row by row. For a rect from (100, 200) to (300, 260) the first is the
  // centre (200, 230), the next (150, 230).
  for (float fy : kFractions) {
    for (float fx : kFractions) {
      const engine::Vector2 point = low + (high - low) * engine::Vector2(fx, fy);
      // The upper bounds are exclusive: on a screen 1920 wide, x = 1920 is already outside.
      if (point.x < 0.f || point.y < 0.f || point.x >= screen.x || point.y >= screen.y) continue;
      engine::GameObject* hit = events->Raycast(point).gameObject.get();
      // The topmost hit may be the button's own label or icon, so the walk goes up the parents
      // until it meets the button or runs out.
      for (engine::Transform* at = hit != nullptr ? hit->transform() : nullptr; at != nullptr; at = at->parent()) {
        if (at == button.transform()) return point;
      }
    }
  }
  return std::nullopt;
}

bool ClientWindows::Click(engine::Button& button) {
  if (!button.IsInteractable()) return false;
  engine::EventSystem* events = engine::EventSystem::current();
  if (events == nullptr || !events->isActiveAndEnabled()) return false;  // no touch reaches a control
  std::optional<engine::Vector2> point = TouchPoint(button);
  if (!point) return false;  // covered by another window, or off the screen
  bool clicked = false;
  // Success is measured by onClick firing, not by the touch having been sent. The listener
  // captures a local by reference, so it has to be removed before this method returns.
  const int listener = button.onClick.AddListener([&clicked] { clicked = true; });
  events->PointerDown(*point, kTouchPointer);
  events->PointerUp(kTouchPointer);
  button.onClick.RemoveListener(listener);
  return clicked;
}

// A message box reads like: Box "Error" "No connection" [OK] [Close]. Other windows get their name
// followed by what CollectTexts finds.
std::string ClientWindows::Describe(const engine::GameObject& root) {
  std::string line = root.name();
  if (auto* box = root.GetComponent<OneButtonDialog>()) {
    line += " \"" + box->Header() + "\" \"" + box->Message() + "\"";
    if (box->ShowButton()) line += " [" + box->ButtonCaption() + "]";
    if (box->ShowCloseButton()) line += std::string(" [") + kCloseButton + "]";
    return line;  // its texts and buttons are all said
  }
  CollectTexts(root, line);
  return line;
}
