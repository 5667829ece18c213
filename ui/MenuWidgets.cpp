/*
 * Drives small menu widgets: a progress bar, a sprite lookup by name, a count of passed maps, the
 * chapter list, a randomly chosen picture, a rocking gift box and an edit icon that follows
 * selection. The chapter list is the one chain among them: ChaptersListView waits for the maps
 * config, clones a ChapterView per chapter and calls its Init, which clones the mission cards and
 * resizes the view, and then adds up the resulting heights for its content. The other widgets work
 * on their own. Most references to labels, images and objects are checked before use, so a layout
 * may leave them out.
 */
#include "ui/MenuWidgets.h"

#include <algorithm>
#include <cmath>

#include "foundations/AppUtilities.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/tween/Easing.h"
#include "platform/ui/GridLayoutGroup.h"
#include "seams/PlayerDataController.h"
#include "ui/MissionView.h"
#include "ui/UIAnimationContainer.h"

// ---- SolidColorProgressBar

void SolidColorProgressBar::SetProgress(float value) {
  // An unchanged value is not redrawn, so a new MaxValue or MaxWidth does not show by setting the
  // same progress again.
  if (value == _progress) return;
  _progress = value;
  Redraw();
}

// Sets the width and the number from the stored progress. Below 1 the bar has no width at all;
// from 1 on it is proportional but held between MinWidth and MaxWidth, and MinWidth must not
// exceed MaxWidth for the clamp to be valid. With MaxValue 100, MaxWidth 200 and MinWidth 20, a
// progress of 5 gives 10 and is raised to 20, 50 gives 100, and 150 gives 300 and is cut to 200.
void SolidColorProgressBar::Redraw() {
  float width = 0.f;
  if (_progress >= 1.f) {
    // A bar without a maximum shows the least fill rather than a division by nothing.
    width = MaxValue > 0.f ? std::clamp(_progress * MaxWidth / MaxValue, MinWidth, MaxWidth) : MinWidth;
  }
  if (ProgressBarImage) ProgressBarImage->SetSizeDelta({width, ProgressBarImage->sizeDelta().y});
  // Rounds to the nearest whole number, with halves going to the even one in the default rounding
  // mode: 2.5 shows 2 and 3.5 shows 4.
  if (Text) Text->text = std::to_string(static_cast<long long>(std::nearbyint(_progress)));
}

void SolidColorProgressBar::OnValidate() {
  if (!ProgressBarImage) engine::Debug::LogError("ProgressBarImage is null", this);
  if (!Text) engine::Debug::LogError("Text is null", this);
  if (ProgressBarImage && Text) Redraw();
}

void SolidColorProgressBar::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(ProgressBarImage);
  map.Remap(Text);
}

// ---- SceneSprites

SceneSprites* SceneSprites::Instanse() {
  // The first call finds the scene's object and indexes its sprites; later calls reuse it until it
  // is destroyed. With none in the scene an empty one is created, so lookups simply find nothing
  // and the error is logged once rather than at each call.
  if (!_instanse) {
    SceneSprites* found = engine::FindObjectOfType<SceneSprites>();
    if (found == nullptr) {
      engine::Debug::LogError("NotFound SceneSprites");
      found = engine::GameObject::Create("[EmptySceneSprites]")->AddComponent<SceneSprites>();
    }
    _instanse = found;
    found->Init();
  }
  return _instanse.get();
}

engine::Sprite* SceneSprites::TryGetSprite(std::string_view name) const {
  auto it = _dic.find(std::string(name));
  return it != _dic.end() ? it->second : nullptr;
}

// Rebuilds the index from _sprites, skipping empty slots. When two sprites share a name the first
// stays, because emplace does not overwrite. The index holds plain pointers and does not follow
// later changes to _sprites.
void SceneSprites::Init() {
  _dic.clear();
  for (const auto& sprite : _sprites) {
    if (sprite) _dic.emplace(sprite->name(), sprite.get());
  }
}

void SceneSprites::OnDestroy() {
  // Only the current instance clears the shared reference; destroying another one must not drop
  // it.
  if (_instanse.get() == this) _instanse = nullptr;
}

void SceneSprites::RemapReferences(const engine::ObjectRemap& map) {
  for (auto& sprite : _sprites) map.Remap(sprite);
}

// ---- PassedMapsView

void PassedMapsView::SetView(const std::map<std::string, int>& maps) {
  // A map counts as passed when its number is above 0, while the total is every entry: values 2, 0
  // and 1 show "2/3", and an empty map shows "0/0".
  const auto passed = std::count_if(maps.begin(), maps.end(), [](const auto& entry) { return entry.second > 0; });
  if (countText) countText->text = std::to_string(passed) + "/" + std::to_string(maps.size());
}

void PassedMapsView::Start() {
  PlayerDataController::Instanse()->CompletedMaps.AddListenerAndRun(
      this, [this](const std::map<std::string, int>& maps) { SetView(maps); });
}

void PassedMapsView::RemapReferences(const engine::ObjectRemap& map) { map.Remap(countText); }

// ---- ChapterView

namespace {

// Puts the copy under the template's own parent and fills in the mission only; scenario, mode and
// arrangement are left to the caller. The copy takes over the template's active state.
MissionView* CloneCard(const MissionView& source, const MapsConfig::Mission& mission) {
  MissionView* card = engine::Instantiate(&source, source.transform()->parent());
  card->Mission = mission;
  return card;
}

// A negative change shrinks the rect; the width is kept.
void GrowHeight(engine::RectTransform& rect, float change) {
  const engine::Vector2 size = rect.sizeDelta();
  rect.SetSizeDelta({size.x, size.y + change});
}

}  // namespace

// Builds the cards once and then fits the heights to them; Chapter must be set before the call,
// since later calls return at once. Each mission gives one card of its own plus one per scenario
// of each arrangement of each mode: two modes with one arrangement of three scenarios each make 1
// + 6 = 7 cards.
void ChapterView::Init() {
  if (_isInit) return;
  _isInit = true;
  if (Header) Header->text = Localization::ToUpper(Localization::Instanse()->Item("MapWindow." + Chapter.Name));
  _cards = 0;
  if (MissionViewTemplate) {
    for (const MapsConfig::Mission& mission : Chapter.Missions) {
      CloneCard(*MissionViewTemplate, mission);
      ++_cards;
      for (const MapsConfig::GameModeLevelInfo& mode : mission.GameModes) {
        for (const MapsConfig::ArrangementScenarioPairInfo& arrangement : mode.Arrangements) {
          for (const std::string& scenario : arrangement.Scenarios) {
            MissionView* card = CloneCard(*MissionViewTemplate, mission);
            card->Scenario = scenario;
            card->GameMode = mode.GameMode;
            card->Arrangement = arrangement.Arrangement;
            card->gameObject()->SetActive(true);
            ++_cards;
          }
        }
      }
    }
    // Hidden only after the cloning, because the mission cards are not activated above and would
    // otherwise copy the inactive state.
    MissionViewTemplate->gameObject()->SetActive(false);
  }
  if (!Background) return;
  auto* grid = Background->GetComponentInChildren<engine::GridLayoutGroup>(true);
  if (grid == nullptr) return;
  auto* gridRect = grid->GetComponent<engine::RectTransform>();
  const int columns = std::max(MaxColumns, 1);
  // Rounds up, so a partly filled row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. The
  // column count is held to at least 1 to keep the division valid.
  const int rows = (_cards + columns - 1) / columns;
  const float before = Background->sizeDelta().y;
  const float gridHeight = gridRect != nullptr ? gridRect->sizeDelta().y : 0.f;
  // Replaces the grid's laid-out height by the height of its rows and keeps the rest of the
  // background. A background of 500 with a grid of 300 and 3 rows of 120 becomes 560.
  const float after = before - gridHeight + static_cast<float>(rows) * grid->cellSize().y;
  GrowHeight(*Background, after - before);
  // The view itself changes by the same amount, which is the height ChaptersListView adds up.
  if (auto* own = GetComponent<engine::RectTransform>()) GrowHeight(*own, after - before);
}

void ChapterView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Header);
  map.Remap(MissionViewTemplate);
  map.Remap(Background);
}

// ---- ChaptersListView

void ChaptersListView::Start() {
  if (ChapterViewTemplate) ChapterViewTemplate->gameObject()->SetActive(false);
  StartRoutine(Build());
}

engine::Routine ChaptersListView::Build() {
  // The config may still be empty when the menu starts; the routine checks again until it holds a
  // chapter.
  co_await engine::WaitWhile{[] { return MapsConfig::Instanse()->Chapters.empty(); }};
  if (!ChapterViewTemplate) co_return;
  float height = 0.f;
  for (const MapsConfig::Chapter& chapter : MapsConfig::Instanse()->Chapters) {
    if (chapter.Name == "system") continue;
    ChapterView* view = engine::Instantiate(ChapterViewTemplate.get(), ChapterViewTemplate->transform()->parent());
    view->gameObject()->SetActive(true);
    view->Chapter = chapter;
    // Init needs the chapter assigned just above and must run before the height is read, since it
    // changes it. Two views of 560 and 500 give a content height of 1060.
    view->Init();
    if (auto* rect = view->GetComponent<engine::RectTransform>()) height += rect->sizeDelta().y;
  }
  if (Content) Content->SetSizeDelta({Content->sizeDelta().x, height});
}

void ChaptersListView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(ChapterViewTemplate);
  map.Remap(Content);
}

// ---- RandomSpriteLoader

void RandomSpriteLoader::Start() { StartRoutine(Load()); }

// Shows black, loads one random sprite in the background and fades it in. An empty path list
// leaves the image black, and without an image the load is awaited but nothing is shown.
engine::Routine RandomSpriteLoader::Load() {
  auto* image = GetComponent<engine::Image>();
  if (image != nullptr) image->SetColor(engine::Color(0.f, 0.f, 0.f, 1.f));
  if (SpritesPath.empty()) co_return;
  // The upper bound of the integer range is excluded, so the size is the right limit and the last
  // path can still be chosen.
  const std::string path = SpritesPath[engine::Random::Range(0, static_cast<int>(SpritesPath.size()))];
  engine::Task<engine::Object*> loading = engine::Resources::LoadAsync(path);
  engine::WaitWhile loaded{[loading] { return !loading.IsCompleted(); }};  // not a temporary of the co_await
  co_await loaded;
  if (image == nullptr) co_return;
  image->SetSprite(dynamic_cast<engine::Sprite*>(loading.Result()));  // none when it is no sprite
  constexpr float kFade = 0.2f;
  // Colour and alpha rise together from 0: with 0.05 s of the 0.2 s remaining, k is 0.75. The loop
  // ends without reaching exactly 1, so the full colour is set after it.
  for (float remaining = kFade; remaining > 0.f; remaining -= engine::Time::deltaTime()) {
    const float k = 1.f - remaining / kFade;
    image->SetColor(engine::Color(k, k, k, k));
    co_await engine::NextFrame{};
  }
  image->SetColor(engine::Color(1.f, 1.f, 1.f, 1.f));
}

// ---- GiftObjectAnimationController

void GiftObjectAnimationController::Start() {
  // Random speeds, amplitudes and starting phases keep several gifts on screen from rocking in
  // step.
  rockingSpeedX = engine::Random::Range(3.5f, 6.5f);
  rockingSpeedY = engine::Random::Range(2.5f, 3.9f);
  rockingSpeedZ = engine::Random::Range(4.f, 8.f);
  rockingAmplitudeX = engine::Random::Range(2.f, 3.f);
  rockingAmplitudeY = engine::Random::Range(1.f, 1.5f);
  rockingAmplitudeZ = engine::Random::Range(1.f, 2.f);
  angleX = engine::Random::Range(0.f, 180.f);
  angleY = engine::Random::Range(0.f, 20.f);
  angleZ = engine::Random::Range(0.f, 180.f);
}

// Rocking runs while the gift is unopened; once Activate sets _active, the box keeps its last
// tilt.
void GiftObjectAnimationController::FixedUpdate() {
  if (!_active) DoRocking();
}

// The angles are phases in degrees that advance by a fixed amount per call, so the pace depends on
// the fixed step. The tilt is the amplitude times the sine of the phase: an amplitude of 2.5 gives
// 2.5 degrees at phase 90 and 0 at 180. The z rotation is read back and kept.
void GiftObjectAnimationController::DoRocking() {
  angleX += rockingSpeedX * _speedQ;
  angleY += rockingSpeedY * _speedQ;
  angleZ += rockingSpeedZ * _speedQ;
  if (!giftRoot) return;
  const float z = giftRoot->localEulerAngles().z;
  giftRoot->SetLocalEulerAngles({rockingAmplitudeX * std::sin(angleX * engine::math::Deg2Rad),
                                 rockingAmplitudeY * std::sin(angleY * engine::math::Deg2Rad), z});
}

// Stops the rocking, then starts the move, the box animation and the sound together. Hiding the
// button keeps it from being pressed again; a second direct call would start them all over.
void GiftObjectAnimationController::Activate() {
  _active = true;
  if (moveZ) {
    AppUtilities::AnimateLocalPosition(moveZ->gameObject(), engine::Vector3(0.f), engine::Vector3(0.f, 0.f, 2.f), 1.f,
                                       0.f, engine::EaseType::easeInOutSine, true);
  }
  if (boxAnimationController) boxAnimationController->Animate();
  MainSoundManager::PlayUI("RewardWindow_ActivateLootBox");
  if (openBoxButton) openBoxButton->SetActive(false);
}

void GiftObjectAnimationController::OnStartShakeLootBox() { MainSoundManager::PlayUI("RewardWindow_ShakeLootBox"); }

void GiftObjectAnimationController::OnAnimationEnded() { onAnimationEnded.Invoke(); }

void GiftObjectAnimationController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(giftRoot);
  map.Remap(yRotatorRoot);
  map.Remap(moveZ);
  map.Remap(boxAnimationController);
  map.Remap(openBoxButton);
}

// ---- ItemSelector

void ItemSelector::Start() {
  // The edit icon marks an item that is not selected, so it is shown from the start.
  if (editIcon) editIcon->SetActive(true);
}

void ItemSelector::Select() {
  if (editIcon) editIcon->SetActive(false);
}

// Restores the icon without raising onDeselect; only the event handler OnDeselect notifies
// listeners.
void ItemSelector::Deselect() {
  if (editIcon) editIcon->SetActive(true);
}

void ItemSelector::OnSelect(engine::PointerEventData*) { Select(); }

void ItemSelector::OnDeselect(engine::PointerEventData*) {
  // The icon is restored before the listeners run, so they see the item already deselected.
  if (editIcon) editIcon->SetActive(true);
  onDeselect.Invoke();
}

void ItemSelector::RemapReferences(const engine::ObjectRemap& map) { map.Remap(editIcon); }
