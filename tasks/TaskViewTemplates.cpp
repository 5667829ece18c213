// The task views laid out in code: the task window's template with its card, the home base's
// task bar and the alert icon.

#include <string>

#include "platform/core/Resources.h"
#include "platform/ui/WindowParts.h"
#include "tasks/TaskViews.h"
#include "ui/UIAnimation.h"
#include "ui/UIAnimationContainer.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// Returns the new child so that callers can chain AddComponent on it, as the card does for its
// images.
engine::GameObject* Block(engine::GameObject& parent, const char* name, Vector2 anchor, Vector2 size) {
  engine::GameObject* object = windowparts::Child(parent, name);
  windowparts::Place(*object, anchor, Vector2(0.f), size);
  return object;
}

engine::Text* PlacedLabel(engine::GameObject& parent, const char* name, Vector2 anchor, Vector2 size) {
  engine::Text* text = windowparts::Label(parent, name);
  windowparts::Place(*text->gameObject(), anchor, Vector2(0.f), size);
  return text;
}

engine::Button* PlacedButton(engine::GameObject& parent, const char* name, const char* label, Vector2 anchor,
                             Vector2 size) {
  engine::Button* button = windowparts::LabelledButton(parent, name, label);
  windowparts::Place(*button->gameObject(), anchor, Vector2(0.f), size);
  return button;
}

// A controller that scales `target` from `from` to `to` when asked; the scale animation is
// returned through `animation` so that its end can be listened to.
ObjectAnimationController* ScaleAnimation(engine::GameObject& holder, engine::GameObject& target, float from, float to,
                                          float seconds, UIAnimation** animation = nullptr) {
  // The scale and its container sit on the target, the controller that plays them on the holder. A
  // second call adds a second set, so one target can carry an opening and a closing scale side by
  // side.
  auto* scale = target.AddComponent<UIAnimationScale>();
  scale->from = from;
  scale->to = to;
  scale->animationTime = seconds;
  auto* container = target.AddComponent<UIAnimationContainer>();
  container->animationList.push_back({.item = engine::Ref<UIAnimation>(scale)});
  auto* controller = holder.AddComponent<ObjectAnimationController>();
  controller->animationContainers.push_back({.item = engine::Ref<UIAnimationContainer>(container)});
  if (animation != nullptr) *animation = scale;
  return controller;
}

// Shared by the grid's cell, the card, its visible part and its rim; they have to agree for the
// visible part to cover the card's place exactly.
constexpr Vector2 kCardSize{1100.f, 200.f};

// Builds a card of two parts: the outer object, which the grid places, and "Item", which holds
// what the player sees and moves under the slots when a clone starts. A reference set here also
// has to be listed in PlayerTaskWindowItem::RemapReferences, or a clone would go on using the
// donor's part.
PlayerTaskWindowItem* CardTemplate(engine::GameObject& cards, PlayerTaskWindowViewController& window,
                                   engine::Transform& slots) {
  engine::GameObject* card = Block(cards, "TaskCard", Vector2(0.5f), kCardSize);
  // Inactive until cloned: only the clones wake, start and move their visible part.
  card->SetActive(false);
  auto* item = card->AddComponent<PlayerTaskWindowItem>();
  item->playerTaskWindow = &window;
  item->activeSlotsRoot = &slots;
  item->dummyItemRoot = card->transform();

  engine::GameObject* visible = Block(*card, "Item", Vector2(0.5f), kCardSize);
  visible->AddComponent<engine::Image>()->SetRaycastTarget(false);
  visible->transform()->SetLocalScale(Vector3(0.f));  // until its entrance
  item->itemRoot = visible->transform();
  item->taskName = PlacedLabel(*visible, "Name", Vector2(0.3f, 0.8f), Vector2(600.f, 40.f));
  item->taskDescription = PlacedLabel(*visible, "Description", Vector2(0.3f, 0.55f), Vector2(600.f, 40.f));
  engine::GameObject* rim = Block(*visible, "CompletedRim", Vector2(0.5f), kCardSize);
  rim->AddComponent<engine::Image>()->SetRaycastTarget(false);
  item->completedRim = rim;
  auto* alert = Block(*visible, "Alert", Vector2(0.02f, 0.9f), Vector2(40.f))->AddComponent<engine::AtlasImage>();
  alert->SetRaycastTarget(false);
  item->alert = alert;
  item->progressText = PlacedLabel(*visible, "Progress", Vector2(0.3f, 0.3f), Vector2(200.f, 30.f));
  auto* line =
      Block(*visible, "ProgressLine", Vector2(0.3f, 0.15f), Vector2(500.f, 20.f))->AddComponent<engine::Image>();
  line->SetRaycastTarget(false);
  // UpdateProgress shows progress as a fill amount, so the line is a filled image cut
  // horizontally: a fill of 0.5 draws 250 of its 500 units.
  line->SetType(engine::Image::Type::Filled);
  line->SetFillMethod(engine::Image::FillMethod::Horizontal);
  item->progressLine = line;

  // Lies on the same anchor as the buttons below. UpdateProgress shows one or the other: the
  // reward while the task is open, the buttons once it is completed.
  engine::GameObject* reward = Block(*visible, "TotalReward", Vector2(0.8f, 0.5f), Vector2(300.f, 150.f));
  item->totalReward = reward;
  engine::Text* rewardLine = PlacedLabel(*reward, "RewardText", Vector2(0.5f), Vector2(300.f, 50.f));
  item->totalRewardText = rewardLine->gameObject();
  // The first of two texts for the plain amount; the second, on the claim button, is added below.
  // WriteRewardTexts fills both from one string.
  item->rewardText.emplace_back(rewardLine);
  engine::GameObject* lootbox = Block(*reward, "Lootbox", Vector2(0.5f), Vector2(120.f));
  lootbox->AddComponent<engine::Image>()->SetRaycastTarget(false);
  item->totalRewardLootbox = lootbox;

  engine::GameObject* buttons = Block(*visible, "Buttons", Vector2(0.8f, 0.5f), Vector2(300.f, 190.f));
  item->buttonsRoot = buttons;
  // Claim and video are centred 95 units apart (half of 190) and are 80 high, which leaves 15
  // between them.
  item->claimButton = PlacedButton(*buttons, "Claim", "CLAIM", Vector2(0.5f, 0.75f), Vector2(280.f, 80.f));
  item->rewardText.emplace_back(
      PlacedLabel(*item->claimButton->gameObject(), "Reward", Vector2(0.5f, 0.1f), Vector2(280.f, 20.f)));
  // The caption starts empty because WriteRewardTexts writes it with the task's multiplier.
  item->adButton = PlacedButton(*buttons, "Video", "", Vector2(0.5f, 0.25f), Vector2(280.f, 80.f));
  // Looked up before the reward label is added to the button, so that the caption is the text
  // found.
  item->adButtonText = item->adButton->gameObject()->GetComponentInChildren<engine::Text>();
  item->adRewardText.emplace_back(
      PlacedLabel(*item->adButton->gameObject(), "AdReward", Vector2(0.5f, 0.1f), Vector2(280.f, 20.f)));
  // Overlaps the two buttons above; UpdateProgress activates either that pair or this one,
  // depending on whether the reward is a lootbox.
  item->lootboxButton = PlacedButton(*buttons, "OpenLootbox", "OPEN", Vector2(0.5f), Vector2(280.f, 120.f));

  item->openAnimation = ScaleAnimation(*card, *visible, 0.f, 1.f, 0.3f);
  UIAnimation* closing = nullptr;
  // The closing scale itself is kept as well as its controller: the card listens for its end and
  // makes the claim there.
  item->closeAnimation = ScaleAnimation(*card, *visible, 1.f, 0.f, 0.25f, &closing);
  item->closeAnimationEnd = closing;
  return item;
}

}  // namespace

// Builds the window from the outside in: the window component has to exist before the card, which
// keeps a reference to it, and the slots before the card that is to use them.
engine::GameObject* PlayerTaskWindowViewController::CreateTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("PlayerTasks");
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<PlayerTaskWindowViewController>();
  window->windowTag = "PlayerTasks";
  window->BackButton = windowparts::LabelledButton(*root, "Back", "BACK", Vector2(0.1f, 0.9f), Vector2(0.f));
  PlacedLabel(*root, "Title", Vector2(0.5f, 0.9f), Vector2(600.f, 60.f))->text = "TASKS";

  // The cards' places in a column; their visible parts lie over them, under "Slots".
  engine::GameObject* cards = Block(*root, "Cards", Vector2(0.5f, 0.45f), Vector2(1100.f, 700.f));
  auto* grid = cards->AddComponent<engine::GridLayoutGroup>();
  grid->SetCellSize(kCardSize);
  // Three cards need 3 * 200 + 2 * 20 = 640 units and fit the 700 high column; a fourth makes it
  // 860.
  grid->SetSpacing(Vector2(0.f, 20.f));
  grid->SetConstraint(engine::GridLayoutGroup::Constraint::FixedColumnCount);
  grid->SetConstraintCount(1);
  engine::GameObject* slots = windowparts::Child(*root, "Slots");
  windowparts::Stretch(*slots);
  // The donor has to be a child of the grid, because LoadItem puts its clones under the donor's
  // own parent.
  window->donor = CardTemplate(*cards, *window, *slots->transform());
  return root;
}

namespace TaskViews {

// Builds a new template at each call and registers it under the window's path; this has to happen
// before the window is asked for by that path.
void RegisterTemplates() {
  engine::Resources::RegisterObject(PlayerTaskWindowViewController::kTemplatePath,
                                    PlayerTaskWindowViewController::CreateTemplate());
}

// Builds the bar under the parent and the alert icon on the tasks button. Without a button no icon
// is made and views.alert keeps its default value.
BaseViews BuildBaseViews(engine::GameObject& parent, engine::Button* tasksButton) {
  BaseViews views;
  // The views are scene parts, not windows: they stay out of the open windows' list, so they
  // are set up inactive and woken once set.
  engine::GameObject* root = Block(parent, "PlayerTaskBar", Vector2(0.12f, 0.5f), Vector2(420.f, 240.f));
  root->SetActive(false);
  // The bar's whole face is the button's surface, so this image keeps its raycast setting, unlike
  // the marker and the divider.
  root->AddComponent<engine::Image>();
  auto* bar = root->AddComponent<PlayerTaskBarViewController>();
  bar->ignored = true;
  bar->button = root->AddComponent<engine::Button>();
  bar->cg = root->AddComponent<engine::CanvasGroup>();
  engine::GameObject* lines = windowparts::Child(*root, "Lines");
  windowparts::Stretch(*lines);
  auto* grid = lines->AddComponent<engine::GridLayoutGroup>();
  grid->SetCellSize(Vector2(420.f, 40.f));
  grid->SetConstraint(engine::GridLayoutGroup::Constraint::FixedColumnCount);
  grid->SetConstraintCount(1);
  bar->variableGrid = grid;

  // The donor line: StartSequence hides it, and LoadItem clones it into the grid for each task it
  // can show.
  engine::GameObject* line = Block(*lines, "TaskLine", Vector2(0.5f), Vector2(420.f, 40.f));
  auto* item = line->AddComponent<PlayerTaskBarItem>();
  item->taskName = PlacedLabel(*line, "Name", Vector2(0.55f, 0.5f), Vector2(360.f, 40.f));
  engine::GameObject* marker = Block(*line, "Marker", Vector2(0.05f, 0.5f), Vector2(30.f));
  item->marker = marker->AddComponent<engine::AtlasImage>();
  item->marker->SetRaycastTarget(false);
  auto* shake = marker->AddComponent<PlayerTaskMarkerAnimationController>();
  shake->rect = marker->GetComponent<engine::RectTransform>();
  shake->animateAnchoredPos = true;
  // Off until UpdateProgress enables it for a completed task; enabling is what starts the shake,
  // through OnEnable.
  shake->SetEnabled(false);
  item->playerTaskMarkerAnimationController = shake;
  bar->donor = item;
  engine::GameObject* divider = Block(*lines, "Divider", Vector2(0.5f), Vector2(420.f, 2.f));
  divider->AddComponent<engine::Image>()->SetRaycastTarget(false);
  bar->dividerDonor = divider;
  // Waking comes after the fields are set: the marker's Awake reads rect and animateAnchoredPos to
  // store its rest position, and the bar's Start needs its button and donors.
  root->SetActive(true);
  views.bar = bar;

  if (tasksButton != nullptr) {
    engine::GameObject* icon = Block(*tasksButton->gameObject(), "TasksAlert", Vector2(0.9f), Vector2(40.f));
    // The same order as for the bar: inactive, filled in, then woken, so that an update finds
    // alertImage set.
    icon->SetActive(false);
    auto* alert = icon->AddComponent<PlayerTasksAlertView>();
    alert->ignored = true;
    alert->alertImage = icon->AddComponent<engine::AtlasImage>();
    alert->alertImage->SetRaycastTarget(false);
    icon->SetActive(true);
    views.alert = alert;
  }
  return views;
}

}  // namespace TaskViews
