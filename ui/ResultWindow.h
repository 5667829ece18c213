#pragma once
// The result window "UI/ResultWindow" that ends a level on a client: one line per player of the
// match (the local player's first, larger) with the figures the match rules show, the victory or
// loss message, and the button that takes the reward and goes back to the home base. It is a
// plain component on a template, not a modal window, loaded by the window manager like the
// others: it is never closed, the home base's scene replaces it.
//
//   match play, a second after the end:  ResultWindow::StartResult(ClientAvatar::GetResult(true));
//
// The reward-doubling video, the booking of the level on the backend and the rate-the-game
// window come with the adverts, the backend and the windows; until then the multiplier is the
// premium status's alone.

#include <string>
#include <vector>

#include "foundations/PremiumStatus.h"
#include "foundations/ResultStatistics.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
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

  void RemapReferences(const engine::ObjectRemap& map) override;
};

// One player's line.
class ResultPlayerSlot : public engine::Component {
 public:
  engine::Ref<engine::Text> _nameText;
  engine::Ref<engine::GameObject> _offlineIcon;
  // Inactive but while figures are made from it.
  engine::Ref<ResultWindowEfficiencyIndicator> _indicatorTemplate;

  ResultStatistics::Player Data;
  ResultStatistics::OptionsClass Options;
  int Multiplier = 1;  // on the shown coins
  bool IsLocalPlayer = false;

  // The figures of `Options`, made again (the argument is not read).
  void InitIndicator(const ResultStatistics::OptionsClass& options);
  void Refresh(const ResultStatistics::Player& data);
  void RemapReferences(const engine::ObjectRemap& map) override;

  // The figures made, in layout order: reward, experience, rating, supplies, samples, kills,
  // damage share (only those the options show).
  ResultWindowEfficiencyIndicator* rewardIndicator() const { return _rewardIndicator.get(); }
  ResultWindowEfficiencyIndicator* killingCountIndicator() const { return _killingCountIndicator.get(); }

 private:
  engine::Ref<ResultWindowEfficiencyIndicator> _rewardIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _experienceIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _ratingIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _suppliesIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _samplesIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _killingCountIndicator;
  engine::Ref<ResultWindowEfficiencyIndicator> _damagePerSecondIndicator;
};

class ResultWindow : public engine::Component {
 public:
  static constexpr const char* kTemplatePath = "UI/ResultWindow";

  ResultStatistics Data;  // set by the opener before the window starts
  engine::Ref<engine::Button> _getButton;
  engine::Ref<ResultPlayerSlot> _playerSlotTemplate;  // becomes the local player's line
  engine::Ref<engine::GameObject> _lossMessage;
  engine::Ref<engine::GameObject> _victoryMessage;

  // Builds the window's template and registers it at kTemplatePath.
  static engine::GameObject* RegisterTemplate();
  // Opens the window under the window manager for the result and tells the experience
  // controller that the mission is complete; completes with the window once it is shown, or
  // with null (logged) without the template.
  static engine::Task<engine::Ref<ResultWindow>> StartResult(ResultStatistics result);

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  // The get button's action: takes the reward once and goes back to the home base.
  void GetButtonClick();
  // The lines shown, the local player's first; empty until the window has started.
  const std::vector<engine::Ref<ResultPlayerSlot>>& slots() const { return _slots; }
  bool completeClicked() const { return _completeClicked; }

 private:
  static engine::Task<void> Run(engine::Ref<ResultWindow> self);
  void GeneratePlayersSlots();
  void ChangeMultiplier();

  PremiumStatus _status = PremiumStatus::NoStatus;
  bool _completeClicked = false;
  std::vector<engine::Ref<ResultPlayerSlot>> _slots;
};
