/*
 * Builds the HUD's object tree in code, points the GameGUIManager's fields at it, and turns the
 * labels' text back into numbers. Building runs under an inactive root, so the components wake
 * only when their references are set. Reading goes the other way: it takes only labels that show
 * now and parses their text, so a change to a label's wording or separators also changes what bots
 * and tests get.
 */
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include <tuple>
#include <utility>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowParts.h"
#include "ui/BoosterBlock.h"
#include "ui/GameplayHUD.h"
#include "ui/HudAlerts.h"
#include "ui/HudWeaponSelector.h"
#include "ui/MatchHudWidgets.h"
#include "ui/PiggyBank.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using windowparts::Child;
using windowparts::Label;
using windowparts::Place;

// A text at a place of the screen.
engine::Text* PlacedLabel(GameObject& root, const char* name, Vector2 anchor, Vector2 size) {
  engine::Text* text = Label(root, name);
  Place(*text->gameObject(), anchor, Vector2(0.f), size);
  return text;
}

// A full-screen group that lets touches through, shown by the HUD.
engine::CanvasGroup* Screen(GameObject& root, const char* name) {
  GameObject* object = Child(root, name);
  windowparts::Stretch(*object);
  auto* group = object->AddComponent<engine::CanvasGroup>();
  group->SetBlocksRaycasts(false);
  // A screen starts both transparent and inactive, so showing one takes activating the object as
  // well as raising the alpha.
  group->SetAlpha(0.f);
  object->SetActive(false);
  return group;
}

// A 140 by 20 bar whose fill is anchored and pivoted at its left middle: when the fill's width
// changes, the left edge stays put and only the right end moves. The value label starts at "100",
// which Read can already parse.
SolidColorProgressBar* Bar(GameObject& root, const char* name, Vector2 anchor) {
  GameObject* object = Child(root, name);
  Place(*object, anchor, Vector2(0.f), Vector2(140.f, 20.f));
  auto* bar = object->AddComponent<SolidColorProgressBar>();
  GameObject* fill = Child(*object, "Fill");
  bar->ProgressBarImage = Place(*fill, Vector2(0.f, 0.5f), Vector2(0.f), Vector2(140.f, 20.f));
  bar->ProgressBarImage->SetPivot(Vector2(0.f, 0.5f));
  auto* image = fill->AddComponent<engine::Image>();
  image->SetRaycastTarget(false);
  bar->Text = Label(*object, "Value", "100");
  return bar;
}

// Accepts a text only when all of it is one int: "12" gives 12, while "12s", " 12", an empty text
// and a number too large for int give none. Comparing at with end is what rejects trailing
// characters, since from_chars stops at them without an error.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// The number after the label's last blank ("Волна  3").
std::optional<int> Trailing(const std::string& text) {
  // With no blank the whole text is tried. A label that ends in a blank leaves an empty tail and
  // so gives none.
  const std::size_t blank = text.rfind(' ');
  return Number(blank == std::string::npos ? std::string_view(text) : std::string_view(text).substr(blank + 1));
}

// "a/b" as two numbers, after the label's last blank.
std::pair<std::optional<int>, std::optional<int>> Fraction(const std::string& text) {
  // "30/90" gives 30 and 90. Blanks around the slash break this: "30 / 90" is cut to "90", has no
  // slash left, and both come back as none. Each side parses by itself, so "30/" gives 30 and
  // none.
  const std::size_t blank = text.rfind(' ');
  const std::string_view tail =
      blank == std::string::npos ? std::string_view(text) : std::string_view(text).substr(blank + 1);
  const std::size_t slash = tail.find('/');
  if (slash == std::string_view::npos) return {std::nullopt, std::nullopt};
  return {Number(tail.substr(0, slash)), Number(tail.substr(slash + 1))};
}

// A label under a hidden parent counts as not shown even if it is active itself; an unset label
// counts the same.
bool Showing(const engine::Text* text) { return text != nullptr && text->gameObject()->activeInHierarchy(); }

}  // namespace

GameplayHUD::Reading GameplayHUD::Read(const GameGUIManager& hud) {
  Reading reading;
  if (Showing(hud.CurrentWave.get())) reading.wave = Trailing(hud.CurrentWave->text);
  if (Showing(hud.EnemiesCount.get())) {
    const std::string& text = hud.EnemiesCount->text;
    // One label serves two phases, told apart by the slash: "3/12" is 3 killed of 12, which makes
    // enemiesLeft 9, and a bare "5" is the countdown. The fields of the other phase stay none.
    if (text.find('/') != std::string::npos) {
      std::tie(reading.killed, reading.enemies) = Fraction(text);
    } else {
      reading.countdown = Number(text);
    }
  }
  if (Showing(hud.Ammo.AmmoText.get()))
    std::tie(reading.ammoInMag, reading.ammoInPack) = Fraction(hud.Ammo.AmmoText->text);
  if (hud.HPBar && Showing(hud.HPBar->Text.get())) reading.health = Number(hud.HPBar->Text->text);
  return reading;
}

GameGUIManager* GameplayHUD::Build() {
  GameObject* root = GameObject::Create(kRootName);
  root->SetActive(false);  // wired first, woken after
  root->AddComponent<engine::Canvas>();
  engine::RectTransform::Ensure(*root);
  auto* hud = root->AddComponent<GameGUIManager>();

  hud->HPBar = Bar(*root, "Health", Vector2(0.1f, 0.95f));
  hud->ArmorBar = Bar(*root, "Armor", Vector2(0.1f, 0.9f));
  hud->CurrentWave = PlacedLabel(*root, "Wave", Vector2(0.5f, 0.95f), Vector2(300.f, 40.f));
  hud->EnemiesCount = PlacedLabel(*root, "Enemies", Vector2(0.5f, 0.9f), Vector2(300.f, 40.f));
  hud->MessageForPlayer = PlacedLabel(*root, "Message", Vector2(0.5f, 0.85f), Vector2(600.f, 40.f));
  hud->Ammo.AmmoText = PlacedLabel(*root, "Ammo", Vector2(0.9f, 0.95f), Vector2(200.f, 40.f));
  hud->MedkitCount = PlacedLabel(*root, "Medkits", Vector2(0.9f, 0.9f), Vector2(100.f, 40.f));

  GameObject* cross = Child(*root, "AimCross");
  Place(*cross, Vector2(0.5f), Vector2(0.f), Vector2(40.f));
  cross->AddComponent<engine::Image>()->SetRaycastTarget(false);
  hud->aimCross = cross;

  // The place buttons, apart from each other so that a touch finds each.
  const auto button = [&](const char* name, const char* label, Vector2 anchor) {
    return windowparts::LabelledButton(*root, name, label, anchor, Vector2(0.f));
  };
  hud->ButtonPlay = button("Play", "PLAY", Vector2(0.9f, 0.1f));
  hud->ButtonMap = button("Map", "MAP", Vector2(0.7f, 0.1f));
  hud->ButtonShop = button("Shop", "SHOP", Vector2(0.5f, 0.1f));
  hud->ButtonGetGun = button("GetGun", "GALLERY", Vector2(0.3f, 0.1f));
  hud->ButtonSkins = button("Skins", "SKINS", Vector2(0.1f, 0.1f));
  hud->ButtonAutomaticShopAmmo = button("AmmoShop", "AMMO", Vector2(0.5f, 0.25f));
  hud->ButtonAutomaticShopEquipments = button("EquipmentShop", "MEDKITS", Vector2(0.3f, 0.25f));
  hud->BattleMenuButton = button("Pause", "PAUSE", Vector2(0.9f, 0.8f));
  hud->UseMedkitButton = button("UseMedkit", "MEDKIT", Vector2(0.9f, 0.25f));
  hud->ZoomButton = button("Zoom", "ZOOM", Vector2(0.7f, 0.25f))->gameObject();
  hud->JumpButton = button("Jump", "JUMP", Vector2(0.1f, 0.25f))->gameObject();
  // The take and drop button shows its action by a sprite of the HUD's atlas.
  GameObject* action = Child(*root, "Action");
  Place(*action, Vector2(0.7f, 0.4f), Vector2(0.f), Vector2(300.f, 100.f));
  action->AddComponent<engine::AtlasImage>();
  action->AddComponent<engine::Button>();
  Label(*action, "Label", "ACTION");
  action->SetActive(false);
  hud->ActionButton = action;
  GameObject* download = Child(*hud->ButtonPlay->gameObject(), "Downloading");
  windowparts::Stretch(*download);
  hud->ButtonPlayLoadingDLC = download;
  // The overlay draws the content manager's progress over the play button.
  engine::Ref<UI::LoadingButtonView> progress(MatchHudWidgets::AddLoadingView(*download, "GameplayHUD.Downloading"));
  // The listener keeps a Ref and tests it on each call, so a percentage that arrives after the
  // progress view is gone is dropped.
  hud->onPlayDownloadProgress.Add([progress](int percent) {
    if (progress) progress->SetValue(percent);
  });

  GameObject* badge = Child(*root, "PlayerBadge");
  Place(*badge, Vector2(0.1f, 0.8f), Vector2(0.f), Vector2(300.f, 100.f));
  hud->PlayerBadge = badge;
  PiggyBank::Build(*root);
  BoosterBlock::Build(*root, BoosterBlock::kAntiDeath);

  // The weapon buttons in a row above the place buttons.
  for (int slot = 0; slot < kWeaponSlots; ++slot) {
    GameObject* object = Child(*root, "Weapon" + std::to_string(slot));
    // Anchors run from 0.05 for slot 0 in steps of 0.1: slot 3 sits at 0.35 and slot 9 at 0.95. An
    // eleventh slot would land at 1.05, past the right edge.
    Place(*object, Vector2(0.05f + 0.1f * static_cast<float>(slot), 0.7f), Vector2(0.f), Vector2(150.f, 100.f));
    object->AddComponent<engine::Image>();
    object->AddComponent<engine::Button>();
    auto* selector = object->AddComponent<GUISelector>();
    selector->SlotID = slot;
    selector->Icon = Child(*object, "Icon")->AddComponent<engine::Image>();
    selector->Icon->SetRaycastTarget(false);
    selector->TextAmmo = Label(*object, "Ammo");
  }

  GameObject* widgets = Child(*root, kMatchWidgets);
  windowparts::Stretch(*widgets);

  // The screens cover everything but take no touch: the death screen's own controls do.
  hud->RedScreen = Screen(*root, "RedScreen");
  hud->NewWaveScreen = Screen(*root, "NewWave");
  hud->NewWaveText = Label(*hud->NewWaveScreen->gameObject(), "Text");
  hud->WaveEndScreen = Screen(*root, "WaveEnd");
  hud->LastWaveEndScreen = Screen(*root, "LastWaveEnd");
  hud->DeathScreen = Screen(*root, "DeathScreen");
  // Has to follow the match-widget layer and the death screen: without the first the alerts would
  // hang on the root itself, and without the second Attach would skip the respawn timer and
  // button. It also has to precede the activation below, so that the views wake fully wired.
  HudAlerts::Attach(*hud);

  root->SetActive(true);
  return hud;
}

GameGUIManager* GameplayHUD::Find() { return engine::FindObjectOfType<GameGUIManager>(); }

engine::GameObject* GameplayHUD::MatchWidgets(const GameGUIManager& hud) {
  // Looks at direct children only, by name, so the layer has to stay right under the root. On
  // null, HudAlerts::Attach uses the root instead.
  for (engine::Transform* child : hud.transform()->children()) {
    if (child->gameObject()->name() == kMatchWidgets) return child->gameObject();
  }
  return nullptr;
}
