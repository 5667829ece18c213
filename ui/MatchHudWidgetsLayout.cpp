/*
 * Builds the object trees of the HUD widgets in code: an Add call creates a root under the canvas
 * or button it is given, hangs the widget's component on it, makes the labels and pictures and
 * stores them in the component's fields. Child creates and places the objects, and Label and
 * Picture build on it. Where a widget copies or reveals entries, the entry is made inactive here
 * and the widget gets a reference to it. Several roots are switched off while they are filled and
 * on again at the end, so that the component starts with its references set.
 */
#include <string>
#include <utility>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "ui/MatchHudWidgets.h"
#include "ui/UIAnimationContainer.h"

namespace {

using engine::GameObject;
using engine::Vector2;

// A child with a rect at `anchor` of its parent, offset by `position`, of `size`.
GameObject* Child(GameObject& parent, const char* name, Vector2 anchor = Vector2(0.5f), Vector2 position = Vector2(0.f),
                  Vector2 size = Vector2(100.f)) {
  GameObject* child = GameObject::Create(name, parent.transform());
  engine::RectTransform* rect = engine::RectTransform::Ensure(*child);
  // Equal minimum and maximum anchors pin the rect to one point of the parent, so it does not
  // stretch and the size delta is its whole size: 200 by 60 stays 200 by 60 whatever the canvas
  // measures.
  rect->SetAnchorMin(anchor);
  rect->SetAnchorMax(anchor);
  rect->SetAnchoredPosition(position);
  rect->SetSizeDelta(size);
  return child;
}

// A label that catches no touch: the HUD's texts lie over the play field.
engine::Text* Label(GameObject& parent, const char* name, Vector2 position = Vector2(0.f)) {
  // The box is a fixed 160 by 40 anchored at the parent's middle; a caller that needs another
  // anchor changes the rect afterwards, as AddCoins does.
  auto* text = Child(parent, name, Vector2(0.5f), position, Vector2(160.f, 40.f))->AddComponent<engine::Text>();
  text->SetRaycastTarget(false);
  return text;
}

// A child with an image component of type T, plain or atlas, that catches no touch either. It
// returns the component, so a caller can set the fill on it directly or reach the object through
// gameObject().
template <class T>
T* Picture(GameObject& parent, const char* name, Vector2 position = Vector2(0.f), Vector2 size = Vector2(48.f)) {
  auto* image = Child(parent, name, Vector2(0.5f), position, size)->AddComponent<T>();
  image->SetRaycastTarget(false);
  return image;
}

}  // namespace

// Makes one item as the template and hands it to the manager as its donor; no player's row is
// created here. The item's parts are stored before the manager is added, so the donor it receives
// is complete.
PlayersBarManager* MatchHudWidgets::AddPlayersBar(GameObject& canvas) {
  GameObject* root = Child(canvas, "PlayersBar", Vector2(0.f, 1.f), Vector2(120.f, -200.f), Vector2(200.f, 300.f));
  GameObject* donorObject = Child(*root, "PlayerItem", Vector2(0.5f), Vector2(0.f), Vector2(200.f, 60.f));
  auto* item = donorObject->AddComponent<UI::PlayersBarItem>();
  item->avatar = Picture<engine::Image>(*donorObject, "Avatar", Vector2(-70.f, 0.f));
  engine::Image* health = Picture<engine::Image>(*donorObject, "Health", Vector2(20.f, 0.f), Vector2(120.f, 12.f));
  // Only a filled image draws a part of itself by its fill amount; horizontal makes the health
  // shrink along its 120 width.
  health->SetType(engine::Image::Type::Filled);
  health->SetFillMethod(engine::Image::FillMethod::Horizontal);
  item->health = health;
  item->afk = Picture<engine::Image>(*donorObject, "Afk", Vector2(-70.f, 0.f), Vector2(32.f));
  // The away mark lies on the same spot as the avatar, so it starts hidden.
  item->afk->gameObject()->SetActive(false);
  item->playerStateRoot = Child(*donorObject, "State", Vector2(1.f, 0.5f), Vector2(20.f, 0.f), Vector2(40.f));
  item->PlayerStateIcon = Picture<engine::AtlasImage>(*item->playerStateRoot, "Icon");
  item->PlayerStateText = Label(*item->playerStateRoot, "Count");
  donorObject->SetActive(false);
  auto* bar = root->AddComponent<PlayersBarManager>();
  bar->donor = item;
  return bar;
}

// Makes a single entry as the template for the timer, the samples and the supplies; which of them
// it becomes is not decided here, so no sprite or value is set.
PlayerObjectivesBar* MatchHudWidgets::AddObjectivesBar(GameObject& canvas) {
  GameObject* root = Child(canvas, "Objectives", Vector2(0.5f, 1.f), Vector2(0.f, -60.f), Vector2(480.f, 60.f));
  GameObject* entryObject = Child(*root, "Objective", Vector2(0.5f), Vector2(0.f), Vector2(160.f, 60.f));
  auto* entry = entryObject->AddComponent<ObjectiveItem>();
  entry->Icon = Picture<engine::AtlasImage>(*entryObject, "Icon", Vector2(-50.f, 0.f));
  entry->Text = Label(*entryObject, "Value", Vector2(30.f, 0.f));
  entry->AddText = Label(*entryObject, "Add", Vector2(30.f, 30.f));
  entry->AddText->gameObject()->AddComponent<engine::CanvasGroup>();
  entry->SubtractText = Label(*entryObject, "Subtract", Vector2(30.f, -30.f));
  entry->SubtractText->gameObject()->AddComponent<engine::CanvasGroup>();
  // Two controllers of the same type sit on one object, so a lookup by type could not tell gain
  // from loss; the two fields keep them apart.
  entry->addAnimationController = entryObject->AddComponent<ObjectAnimationController>();
  entry->subtractAnimationController = entryObject->AddComponent<ObjectAnimationController>();
  entryObject->SetActive(false);
  auto* bar = root->AddComponent<PlayerObjectivesBar>();
  bar->_templateItem = entry;
  return bar;
}

// Builds the track, its two end markers and the figure. The player's transform is stored as
// passed, without a check.
DeliveryManBar* MatchHudWidgets::AddDeliveryBar(GameObject& canvas, engine::Transform* player) {
  GameObject* root = Child(canvas, "DeliveryBar", Vector2(0.5f, 1.f), Vector2(0.f, -130.f), Vector2(400.f, 40.f));
  root->SetActive(false);  // its fields are in place before it first runs
  auto* bar = root->AddComponent<DeliveryManBar>();
  bar->cg = root->AddComponent<engine::CanvasGroup>();
  bar->player = player;
  // The markers stand at -180 and 180 around the root's middle, a track of 360 inside the 400 wide
  // bar. The figure is a sibling of both with the same anchor, so their anchored positions compare
  // directly: halfway along is x = 0.
  bar->startPoint =
      Child(*root, "Start", Vector2(0.5f), Vector2(-180.f, 0.f), Vector2(8.f))->GetComponent<engine::RectTransform>();
  bar->endPoint =
      Child(*root, "End", Vector2(0.5f), Vector2(180.f, 0.f), Vector2(8.f))->GetComponent<engine::RectTransform>();
  GameObject* figure = Child(*root, "DeliveryMan", Vector2(0.5f), Vector2(-180.f, 0.f), Vector2(40.f));
  bar->deliveryManRoot = figure->GetComponent<engine::RectTransform>();
  bar->deliveryManAnim = figure->AddComponent<ObjectAnimationController>();
  Picture<engine::Image>(*figure, "Figure");
  root->SetActive(true);
  return bar;
}

// Creates one hidden row per icon name under a root that stays off until the list is complete. An
// empty list gives a view without indicators, and a repeated name gives two rows of the same name.
WaveCompositionView* MatchHudWidgets::AddWaveComposition(GameObject& canvas, const std::vector<std::string>& icons) {
  GameObject* root =
      Child(canvas, "WaveComposition", Vector2(1.f, 1.f), Vector2(-120.f, -200.f), Vector2(200.f, 300.f));
  root->SetActive(false);
  auto* view = root->AddComponent<WaveCompositionView>();
  // Rows go downwards in steps of 56, which leaves a gap of 8 between rows 48 high: five icons sit
  // at 120, 64, 8, -48 and -104.
  float y = 120.f;
  for (const std::string& icon : icons) {
    GameObject* go = Child(*root, icon.c_str(), Vector2(0.5f), Vector2(0.f, y), Vector2(200.f, 48.f));
    auto* indicator = go->AddComponent<ZombieIndicatorView>();
    indicator->Icon = Picture<engine::AtlasImage>(*go, "Icon", Vector2(-60.f, 0.f));
    indicator->Infinity = Picture<engine::Image>(*go, "Infinity", Vector2(20.f, 0.f))->gameObject();
    indicator->Target = Child(*go, "Target");
    indicator->Count = Child(*go, "Count", Vector2(0.5f), Vector2(20.f, 0.f));
    indicator->TextCount1 = Label(*indicator->Count, "Count");
    indicator->TextCount2 = Label(*indicator->Count, "CountShadow");
    go->SetActive(false);
    // Appending in the loop's order makes the list match the rows from top to bottom.
    view->SortedIndicators.emplace_back(indicator);
    y -= 56.f;
  }
  root->SetActive(true);
  return view;
}

// The component sits on the root and the visible part is the child Panel, so hiding the panel
// leaves the component's own object active.
StatisticsView* MatchHudWidgets::AddStatistics(GameObject& canvas) {
  GameObject* root = Child(canvas, "Statistics", Vector2(0.f, 0.f), Vector2(200.f, 200.f), Vector2(360.f, 200.f));
  root->SetActive(false);
  auto* view = root->AddComponent<StatisticsView>();
  view->Panel = Child(*root, "Panel", Vector2(0.5f), Vector2(0.f), Vector2(360.f, 200.f));
  view->LastWaveTime = Label(*view->Panel, "LastWaveTime", Vector2(0.f, 60.f));
  view->LastWavePlayerDamage = Label(*view->Panel, "LastWavePlayerDamage", Vector2(0.f, 20.f));
  view->LevelTime = Label(*view->Panel, "LevelTime", Vector2(0.f, -20.f));
  view->LevelPlayerDamage = Label(*view->Panel, "LevelPlayerDamage", Vector2(0.f, -60.f));
  root->SetActive(true);
  return view;
}

// Label anchors to the middle, so both anchors are moved to the top right corner here. They must
// move together, or the rect would stretch between two points; the 160 by 40 size is kept.
CoinsView* MatchHudWidgets::AddCoins(GameObject& canvas) {
  engine::Text* label = Label(canvas, "Coins");
  auto* rect = label->GetComponent<engine::RectTransform>();
  rect->SetAnchorMin(Vector2(1.f, 1.f));
  rect->SetAnchorMax(Vector2(1.f, 1.f));
  rect->SetAnchoredPosition(Vector2(-120.f, -40.f));
  return label->gameObject()->AddComponent<CoinsView>();
}

// Adds a centred child to the button instead of changing the button's own image. The text is
// created after the fill and so is the later sibling. The word is kept as a key, not as finished
// text.
UI::LoadingButtonView* MatchHudWidgets::AddLoadingView(GameObject& button, std::string loadingWordKey) {
  GameObject* root = Child(button, "Loading");
  auto* view = root->AddComponent<UI::LoadingButtonView>();
  engine::Image* fill = Picture<engine::Image>(*root, "Fill", Vector2(0.f), Vector2(100.f));
  fill->SetType(engine::Image::Type::Filled);
  fill->SetFillMethod(engine::Image::FillMethod::Horizontal);
  // Starts empty, so no progress shows before the first value arrives.
  fill->SetFillAmount(0.f);
  view->buttonImage = fill;
  view->loadingText = Label(*root, "Text");
  view->loadingWordKey = std::move(loadingWordKey);
  return view;
}

// The root is activated last, so tipText is already set when OnEnable runs.
GameTipsViewController* MatchHudWidgets::AddTips(GameObject& canvas) {
  GameObject* root = Child(canvas, "Tips", Vector2(0.5f, 0.f), Vector2(0.f, 60.f), Vector2(1200.f, 60.f));
  root->SetActive(false);
  auto* tips = root->AddComponent<GameTipsViewController>();
  tips->tipText = Label(*root, "Tip");
  root->SetActive(true);
  return tips;
}
