#pragma once
// The result window "UI/ResultWindow" that ends a level on a client: one line per player of the
// match (the local player's first, larger) with the figures the match rules show, the victory or
// loss message, and the button that takes the reward and goes back to the home base. It is a
// plain component on a template, not a modal window, loaded by the window manager like the
// others: it is never closed, the home base's scene replaces it.
//
//   match play, a second after the end:  UIManager::StartResult(ClientAvatar::GetResult(true));
//
// The local coins are multiplied by the premium status (silver 3, gold 4) or, without one, by 2
// after a rewarded video watched to the end. Taking the reward books the level once with that
// multiplier, may offer the rate-the-game window, and loads the home base.

#include <array>
#include <string>
#include <vector>

#include "content/PlayerConfig.h"
#include "foundations/PremiumStatus.h"
#include "foundations/ResultStatistics.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

// One figure of a player's line: its icon, an optional special text and the count.
class ResultWindowEfficiencyIndicator : public engine::Component {
 public:
  engine::Ref<engine::AtlasImage> _icon;
  engine::Ref<engine::Text> _specialText;
  engine::Ref<engine::Text> _countText;

  std::string Icon() const { return _icon ? _icon->spriteName() : std::string(); }
  // The icon is shown only for a name.
  void SetIcon(const std::string& spriteName);
  std::string SpecialText() const { return _specialText ? _specialText->text : std::string(); }
  // The special text is shown only when there is one.
  void SetSpecialText(const std::string& text);
  std::string CountText() const { return _countText ? _countText->text : std::string(); }
  void SetCountText(std::string text);
  engine::Color IconColor() const { return _icon ? _icon->color() : engine::Color{1.f, 1.f, 1.f, 1.f}; }
  void SetIconColor(const engine::Color& color);

  void RemapReferences(const engine::ObjectRemap& map) override;
};

// One player's line.
class ResultPlayerSlot : public engine::Component {
 public:
  static constexpr engine::Color kWhite{1.f, 1.f, 1.f, 1.f};

  engine::Ref<engine::Text> _nameText;
  engine::Ref<engine::AtlasImage> _avatar;  // sprite by skin name
  engine::Ref<engine::GameObject> _offlineIcon;
  engine::Ref<engine::AtlasImage> _placeIcon;
  // Inactive but while figures are made from it.
  engine::Ref<ResultWindowEfficiencyIndicator> _indicatorTemplate;
  engine::Color _localPlayerColor = kWhite;
  engine::Color _standardPlayerColor = kWhite;  // taken from the name text when the slot wakes
  // Places 1, 2 and 3; every later place takes the empty last entry.
  std::array<std::string, 4> _placeSprites{"1-st@2x", "2-nd@2x", "3-rd@2x", ""};
  // By premium status: none, silver, gold.
  std::array<std::string, 3> _statusIconSprites{"", "offer_silver", "offer_gold"};
  std::array<std::string, 3> _statusRimSprites{"", "silver-status-frame", "gold-status-frame"};
  std::array<std::string, 3> _statusSubSprites{"", "substrate-silver", "substrate-gold"};
  std::string _rewardIndicatorSprite = "icon-money@3x";
  std::string _suppliesIndicatorSprite = "icon-gruz@3x";
  std::string _samplesIndicatorSprite = "icon-veshestvo@3x";
  std::string _killingCountIndicatorSprite = "icon-zombie@3x";
  std::string _damagePerSecondIndicatorSprite;
  std::string _experienceIndicatorSprite = "icon-force@3x";
  engine::Color _rewardIndicatorColor = kWhite;
  engine::Color _suppliesIndicatorColor = kWhite;
  engine::Color _sumplesIndicatorColor = kWhite;
  engine::Color _killingCountIndicatorColor = kWhite;
  engine::Color _damagePerSecondIndicatorColor = kWhite;
  engine::Color _experienceIndicatorColor{0.15f, 0.82f, 1.f, 1.f};
  engine::Color _ratingIndicatorColor = kWhite;
  engine::Ref<engine::AtlasImage> _statusRim;
  engine::Ref<engine::AtlasImage> _statusSub;
  engine::Ref<engine::AtlasImage> _statusIcon;

  ResultStatistics::Player Data;
  ResultStatistics::OptionsClass Options;
  int Multiplier = 1;  // on the shown coins
  bool IsLocalPlayer = false;

  // The figures of `Options`, made again (the argument is not read).
  void InitIndicator(const ResultStatistics::OptionsClass& options);
  void Refresh(const ResultStatistics::Player& data);
  // The figures made again, then the line shown.
  void ForceUpdate();
  void ValueUpdate() { Refresh(Data); }
  void Awake() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  // The figures made, in layout order: reward, experience, rating, supplies, samples, kills,
  // damage share (only those the options show).
  ResultWindowEfficiencyIndicator* rewardIndicator() const { return _rewardIndicator.get(); }
  ResultWindowEfficiencyIndicator* killingCountIndicator() const { return _killingCountIndicator.get(); }
  const ResultStatistics::Player& shownData() const { return _data; }

 private:
  engine::Ref<ResultWindowEfficiencyIndicator> _rewardIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _experienceIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _ratingIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _suppliesIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _samplesIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _killingCountIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _damagePerSecondIndicator;
  ResultStatistics::Player _data;
  ResultStatistics::OptionsClass _options;
};

class ResultWindow : public engine::Component {
 public:
  static constexpr const char* kTemplatePath = "UI/ResultWindow";

  ResultStatistics Data;  // set by the opener before the window starts
  engine::Ref<engine::Button> _getButton;
  engine::Ref<engine::Button> _rewardX2But;           // a rewarded video doubles the reward
  engine::Ref<ResultPlayerSlot> _playerSlotTemplate;  // becomes the local player's line
  engine::Ref<engine::GameObject> _lossMessage;
  engine::Ref<engine::GameObject> _victoryMessage;

  // Builds the window's template and registers it at kTemplatePath.
  static engine::GameObject* RegisterTemplate();
  // The window manager's opener (UIManager::StartResult).
  static engine::Task<engine::Ref<ResultWindow>> StartResult(ResultStatistics result);

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  // The get button's action: takes the reward once (GetReward).
  void GetButtonClick();
  // Books the level once with the local line's multiplier, offers the rate-the-game window when
  // the store says so and, once it is closed, loads the home base. Later calls do nothing.
  engine::Task<void> GetReward();
  // The local line's multiplier from the status and the watched video.
  void ChangeMultiplier();
  // The video button's action: shows the rewarded video; only one watched to the end pays.
  void ShowAds();
  void ShowAdsCompleted();
  // Reports the reward of a task claimed after an advert and clears its local preference.
  void ClaimRewardAdAnalytics(const PlayerConfig::ActiveTask& task);
  static void SendAnalytics(const std::string& eventName, const std::string& taskType);
  // The multiplier the booking would send now.
  int multiplier() const;
  // Starts booking the level with `multiplier` (not awaited: the store outlives the scene and
  // handles its own errors), tells the tutorial the reward was taken, offers the rate-the-game
  // window when the store says so and, once it is closed, loads the home base.
  static engine::Task<void> BookAndLeave(int multiplier);
  // The lines shown, the local player's first; empty until the window has started.
  const std::vector<engine::Ref<ResultPlayerSlot>>& slots() const { return _slots; }
  bool completeClicked() const { return _completeClicked; }

 private:
  static engine::Task<void> Run(engine::Ref<ResultWindow> self);
  static engine::Task<void> TakeReward(engine::Ref<ResultWindow> self);
  static engine::Task<void> ComleteRequest(int multiplier);
  void GeneratePlayersSlots();

  bool _adsViewed = false;
  PremiumStatus _status = PremiumStatus::NoStatus;
  bool _completeClicked = false;
  std::vector<engine::Ref<ResultPlayerSlot>> _slots;
};
