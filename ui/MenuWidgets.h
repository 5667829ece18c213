#pragma once
// Small widgets of the menus and the HUD: a bar drawn as the width of a rectangle with its
// number, the scene's sprites by name, the counter of completed maps, and the chapters list of
// the map with its mission cards.
//
//   hud->HPBar->SetProgress(health);
//   if (engine::Sprite* picture = SceneSprites::Instanse()->TryGetSprite(scene)) image->SetSprite(picture);

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/MapsConfig.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/render/Sprite.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

class ObjectAnimationController;
class MissionView;

class SolidColorProgressBar : public engine::Component {
 public:
  engine::Ref<engine::RectTransform> ProgressBarImage;
  engine::Ref<engine::Text> Text;
  float MaxWidth = 140.f;
  float MinWidth = 2.f;
  float MaxValue = 100.f;

  float Progress() const { return _progress; }
  // Stores and redraws only when the value differs.
  void SetProgress(float value);
  // Width 0 below 1; else the share of MaxValue between MinWidth and MaxWidth (MinWidth when
  // MaxValue is 0 or less). The label shows the value to the nearest integer, halves to even.
  void Redraw();
  // The editor's check of the wiring; redraws when both parts are there.
  void OnValidate();

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  float _progress = 100.f;
};

class SceneSprites : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Sprite>> _sprites;

  // The scene's registry; without one, "NotFound SceneSprites" is logged and an empty one is
  // made on "[EmptySceneSprites]".
  static SceneSprites* Instanse();
  // The sprite of that name, or null. Of two sprites with one name the first is kept.
  engine::Sprite* TryGetSprite(std::string_view name) const;
  void Init();

  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::unordered_map<std::string, engine::Sprite*> _dic;
  static inline engine::Ref<SceneSprites> _instanse;
};

// "{completed}/{all}" of the player's completed maps.
class PassedMapsView : public engine::Component {
 public:
  engine::Ref<engine::Text> countText;

  void SetView(const std::map<std::string, int>& maps);

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// One chapter of the map: its header and a grid of mission cards, one plain card per mission
// and one per game mode, arrangement and scenario of it.
class ChapterView : public engine::Component {
 public:
  MapsConfig::Chapter Chapter;
  engine::Ref<engine::Text> Header;
  engine::Ref<MissionView> MissionViewTemplate;
  engine::Ref<engine::RectTransform> Background;  // holds the grid of cards
  int MaxColumns = 5;

  // Once; later calls do nothing.
  void Init();
  int cards() const { return _cards; }

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  bool _isInit = false;
  int _cards = 0;
};

// The map's chapters one under the other, built once the catalogue has chapters; the chapter
// "system" is left out.
class ChaptersListView : public engine::Component {
 public:
  engine::Ref<ChapterView> ChapterViewTemplate;
  engine::Ref<engine::RectTransform> Content;

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::Routine Build();
};

// Shows a picture drawn at random from its paths, fading it in from black over 0.2 s.
class RandomSpriteLoader : public engine::Component {
 public:
  std::vector<std::string> SpritesPath;

  void Start() override;

 private:
  engine::Routine Load();
};

// The reward window's loot box: it rocks until Activate, then slides forward, plays its
// opening and tells the window when the opening has ended.
class GiftObjectAnimationController : public engine::Component {
 public:
  static inline engine::Event<> onAnimationEnded;

  engine::Ref<engine::Transform> giftRoot;
  engine::Ref<engine::Transform> yRotatorRoot;
  engine::Ref<engine::Transform> moveZ;
  engine::Ref<ObjectAnimationController> boxAnimationController;
  engine::Ref<engine::GameObject> openBoxButton;
  float rockingSpeedX = 0.f, rockingSpeedY = 0.f, rockingSpeedZ = 0.f;
  float rockingAmplitudeX = 0.f, rockingAmplitudeY = 0.f, rockingAmplitudeZ = 0.f;
  float angleX = 0.f, angleY = 0.f, angleZ = 0.f;

  void Activate();
  // Animation events of the box.
  void OnStartShakeLootBox();
  void OnAnimationEnded();
  void DoRocking();
  bool active() const { return _active; }

  void Start() override;
  void FixedUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  float _speedQ = 0.5f;
  bool _active = false;
};

// Shows an edit icon while its item is not the selected control.
class ItemSelector : public engine::Component, public engine::ISelectHandler, public engine::IDeselectHandler {
 public:
  engine::Event<> onDeselect;
  engine::Ref<engine::GameObject> editIcon;

  void Select();
  void Deselect();
  void OnSelect(engine::PointerEventData* eventData) override;
  void OnDeselect(engine::PointerEventData* eventData) override;

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
