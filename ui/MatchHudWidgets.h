#pragma once
// The small widgets of a match's HUD canvases, each one component bound to the HUD model, the
// wave hub, the players' records and avatars or the player data store: the other players' bar,
// the objectives (timer, samples, supplies), the delivery bar, the wave's enemy kinds, the wave
// statistics, the coin balance, a download's progress over a button and the rotating tips.
// None needs another: a canvas carries the ones its scene shows.
//
//   auto* bar = hudCanvas->AddComponent<PlayerObjectivesBar>();  // with its layout's fields set
//   loadingView->SetValue(percent);                                // the hub's play button
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/AtackWavesManager.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "rules/Arrangement.h"
#include "ui/UIAnimationContainer.h"

class RemotePersonConroller;
class SupplyLoadingArea;
class SupplyUnloadingArea;

// The part of a full fill that `value` of `maximum` makes, held to 0..1; a maximum of 0 or less
// gives the empty fill instead of a division by it.
float FillFraction(float value, float maximum);

namespace UI {

// One other player in the players bar: health, away state and what the player carries.
class PlayersBarItem : public engine::Component {
 public:
  PlayersBarItem() = default;
  // A clone keeps the layout, not the avatar it showed.
  PlayersBarItem(const PlayersBarItem& other);

  engine::Ref<engine::Image> avatar;
  engine::Ref<engine::Image> health;
  engine::Ref<engine::Image> afk;
  engine::Ref<engine::AtlasImage> PlayerStateIcon;
  engine::Ref<engine::Text> PlayerStateText;
  engine::Ref<engine::GameObject> playerStateRoot;
  int maxHealth = 100;

  static constexpr const char* kSupplySprite = "icon-gruz@2x";

  RemotePersonConroller* rpc() const;
  void Setup(RemotePersonConroller* rpc);
  void UpdateView();
  void SetHealth(int value);
  void CheckAFK();
  void SetAvatarState(bool active);
  void Delete();

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void ChooseState(const Arrangement::GameRulesConfig& rules);

  int _prevHealth = 0;
  engine::Ref<RemotePersonConroller> _rpc;
  std::shared_ptr<Arrangement::GameRulesConfig> _rules;
  std::function<void()> _updateState = [] {};
};

}  // namespace UI

// The bar of the other players of the match, refreshed every 0.5 s of game time.
class PlayersBarManager : public engine::Component {
 public:
  PlayersBarManager() = default;
  PlayersBarManager(const PlayersBarManager& other);

  engine::Ref<UI::PlayersBarItem> donor;  // template of the items, in the layout
  std::vector<engine::Ref<UI::PlayersBarItem>> playersList;

  void UpdateList();
  void UpdateViews();

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  float _updateMaxTime = 0.5f;
  float _updateTime = 0.f;
};

// One entry of the objectives bar: an icon, a value and its gain and loss animations.
class ObjectiveItem : public engine::Component {
 public:
  std::string GruzSpriteName, TimerSpriteName, SamplesSpriteName;
  engine::Ref<engine::AtlasImage> Icon;
  engine::Ref<engine::Text> Text;
  engine::Ref<engine::Text> AddText;       // carries a canvas group
  engine::Ref<engine::Text> SubtractText;  // carries a canvas group
  engine::Ref<ObjectAnimationController> addAnimationController;
  engine::Ref<ObjectAnimationController> subtractAnimationController;

  void PlayAddAnimation();
  // With no text the entry's own text is the one that leaves.
  void PlaySubtractAnimation(const std::optional<std::string>& text = std::nullopt);

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// The match timer (under 15 minutes left), the samples carried and the supplies delivered.
class PlayerObjectivesBar : public engine::Component {
 public:
  PlayerObjectivesBar() = default;
  PlayerObjectivesBar(const PlayerObjectivesBar& other);

  static constexpr const char* kTimerSprite = "icon-timer@2x";
  static constexpr const char* kSamplesSprite = "icon-veshestvo@2x";
  static constexpr const char* kSupplySprite = "icon-gruz@2x";
  static constexpr const char* kTimerSound = "Timer_001";
  static constexpr int kTimerLimitSeconds = 900;

  engine::Ref<ObjectiveItem> _templateItem;

  // "9:05", "0:09": minutes, then seconds in two digits.
  static std::string FormatTimer(int seconds);
  // "3 / 8": the delivered supplies and the total that wins: `toWin` plus the players less one,
  // held to the int range.
  static std::string FormatDelivery(int delivered, int toWin, int players);

  void ShowTimer(int seconds);
  void ShowSamples(int count);
  engine::Routine ShowBox();

  ObjectiveItem* timerItem() const { return _timerItem.get(); }
  ObjectiveItem* samplesItem() const { return _samplesItem.get(); }
  ObjectiveItem* boxItem() const { return _boxItem.get(); }

  void Start() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  ObjectiveItem* Entry(engine::Ref<ObjectiveItem>& entry, const char* sprite);
  void OnRules(const Arrangement::GameRulesConfig& rules);

  engine::Ref<ObjectiveItem> _timerItem, _samplesItem, _boxItem;
  int _prevSamplesCount = 0;
  int _prevTimeCount = 0;
  int _samplesListener = 0;
  engine::RoutineHandle _boxRoutine{};
  bool _boxRunning = false;
};

// A figure that walks along a bar between the supply pick-up and hand-in while the player
// carries supplies.
class DeliveryManBar : public engine::Component {
 public:
  DeliveryManBar() = default;
  DeliveryManBar(const DeliveryManBar& other);

  engine::Ref<engine::CanvasGroup> cg;
  engine::Ref<engine::Transform> player;
  engine::Ref<engine::RectTransform> deliveryManRoot;
  engine::Ref<engine::RectTransform> startPoint;
  engine::Ref<engine::RectTransform> endPoint;
  engine::Ref<engine::Component> deliveryManAnim;  // the figure's walking animation

  bool isShowing() const { return _isShowing; }
  void Show();
  void Hide();
  void PlayAnim(bool play);
  engine::Transform* SearchLoadingArea() const;
  engine::Transform* SearchUnloadingArea() const;
  engine::Routine Init();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  void OnCarried(int count);

  bool _isShowing = false;
  engine::Ref<engine::Transform> _startPoint, _endPoint;
  engine::RoutineHandle _cor{};
  float _time = 0.f;
  float _updateTime = 0.1f;
  engine::Vector3 _prevPos{0.f};
};

// One enemy kind of the wave composition panel; its object's name is the kind's icon name.
class ZombieIndicatorView : public engine::Component {
 public:
  engine::Ref<engine::AtlasImage> Icon;
  engine::Ref<engine::GameObject> Infinity;
  engine::Ref<engine::GameObject> Target;
  engine::Ref<engine::GameObject> Count;
  engine::Ref<engine::Text> TextCount1, TextCount2;

  void RemapReferences(const engine::ObjectRemap& map) override;
};

// The enemy kinds left in the current wave with their counts, in the layout's order.
class WaveCompositionView : public engine::Component {
 public:
  WaveCompositionView() = default;
  WaveCompositionView(const WaveCompositionView& other);

  // Raised after each refresh that shows a composition.
  static inline engine::Event<> onStateChanged;

  engine::Ref<ZombieIndicatorView> ZombieIndicatorTemplate;
  std::vector<engine::Ref<ZombieIndicatorView>> SortedIndicators;

  // Empty: every indicator hidden.
  void Refresh(const std::vector<AtackWavesManager::ZombiMetaTypeCount>& composition);

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// The time and damage of the last wave and of the level, a second after each wave passed.
class StatisticsView : public engine::Component {
 public:
  engine::Ref<engine::GameObject> Panel;
  engine::Ref<engine::Text> LastWaveTime, LastWavePlayerDamage, LevelTime, LevelPlayerDamage;

  engine::Routine ShowPanel();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

// The coin balance, on the label of its own object.
class CoinsView : public engine::Component {
 public:
  void Start() override;
};

namespace UI {

// A download's progress drawn over a button: the fill and "WORD 40%", with the bytes and the
// bundle count while a slow download runs.
class LoadingButtonView : public engine::Component {
 public:
  // What the content manager reports of its downloads.
  struct DownloadState {
    bool downloading = false;
    bool lowSpeed = false;
    int queued = 0;  // waiting, not counting the one being downloaded
    std::int64_t bytesDownloaded = 0;
    std::int64_t size = 0;
  };

  engine::Ref<engine::Image> buttonImage;
  engine::Ref<engine::Text> loadingText;
  std::string loadingWordKey;

  // From the content manager (none: no download).
  void SetValue(int percent);
  void SetValue(int percent, const DownloadState& state);

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  int _firstCounDLCInQueue = -1;
};

}  // namespace UI

// A tip line that changes every few seconds while it is enabled.
class GameTipsViewController : public engine::Component {
 public:
  engine::Ref<engine::Text> tipText;
  float delay = 5.f;  // seconds of game time per tip
  std::string localizationMask = "GameHints.Tip";
  int startIndex = 1, endIndex = 9;  // both included
  engine::Color tipHeaderColor{1.f, 0.8f, 0.2f, 1.f};
  engine::Color tipMainColor{1.f, 1.f, 1.f, 1.f};

  // "<color=#RRGGBBAA>Tip:</color> <color=#RRGGBBAA>text</color>" for that header and body.
  static std::string FormatTip(const engine::Color& headerColor, const std::string& header,
                               const engine::Color& mainColor, const std::string& body);

  engine::Routine IEShow();

  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  engine::RoutineHandle _cor{};
};

// Ready-made layouts of the widgets, each added under a HUD canvas by one call; the scene that
// carries a widget calls its Add (the HUD's own layout decides which and where).
class MatchHudWidgets {
 public:
  MatchHudWidgets() = delete;

  static PlayersBarManager* AddPlayersBar(engine::GameObject& canvas);
  static PlayerObjectivesBar* AddObjectivesBar(engine::GameObject& canvas);
  // `player`: the local player's transform the figure follows.
  static DeliveryManBar* AddDeliveryBar(engine::GameObject& canvas, engine::Transform* player);
  // One indicator per icon name, in display order.
  static WaveCompositionView* AddWaveComposition(engine::GameObject& canvas, const std::vector<std::string>& icons);
  static StatisticsView* AddStatistics(engine::GameObject& canvas);
  static CoinsView* AddCoins(engine::GameObject& canvas);
  // Over `button`: its fill image (filled horizontally) and its loading text.
  static UI::LoadingButtonView* AddLoadingView(engine::GameObject& button, std::string loadingWordKey);
  static GameTipsViewController* AddTips(engine::GameObject& canvas);
};
