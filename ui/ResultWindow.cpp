/*
 * Builds, fills and runs the end-of-level screen, from its template to the return to the home
 * base. Start launches Run, which waits for the player store to authenticate, makes one row per
 * player, binds the buttons and lets ChangeMultiplier settle the local coins. The template row
 * doubles as the local player's line, and its Multiplier is the value both shown and booked. The
 * coroutines that touch the window hold a Ref to it, since it may be destroyed while they wait.
 * The get button leads through TakeReward to BookAndLeave, which needs no window and ends by
 * loading the base.
 */
#include "ui/ResultWindow.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "analytics/Metrica.h"
#include "economy/AdsManager.h"
#include "flow/LoadScene.h"
#include "foundations/MainSoundManager.h"
#include "foundations/MediaManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/ui/WindowParts.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"
#include "seams/TutorialAPI.h"
#include "ui/UIManager.h"

namespace {

void PlayUISound(const char* key) {
  if (MainSoundManager* sounds = MainSoundManager::Instance()) sounds->PlayUISound(key);
}

using windowparts::Child;
using windowparts::Label;

// Only the premium part of the multiplier: the 2 for a watched video is not a status and is chosen
// in ChangeMultiplier.
int MultiplierOf(PremiumStatus status) {
  switch (status) {
    case PremiumStatus::Gold:
      return 4;
    case PremiumStatus::Silver:
      return 3;
    default:
      return 1;
  }
}

std::string Count(const std::string& value) { return "x " + value; }
std::string Count(long long value) { return Count(std::to_string(value)); }

}  // namespace

// ---- one figure

void ResultWindowEfficiencyIndicator::SetIcon(const std::string& spriteName) {
  if (!_icon) return;
  _icon->SetEnabled(!spriteName.empty());
  _icon->SetSpriteName(spriteName);
}

void ResultWindowEfficiencyIndicator::SetSpecialText(const std::string& text) {
  if (!_specialText) return;
  _specialText->SetEnabled(!text.empty());
  _specialText->text = text;
}

void ResultWindowEfficiencyIndicator::SetCountText(std::string text) {
  if (_countText) _countText->text = std::move(text);
}

void ResultWindowEfficiencyIndicator::SetIconColor(const engine::Color& color) {
  if (_icon) _icon->SetColor(color);
}

// A copied figure has to point at its own icon and texts, so a reference added to this class must
// be listed here too.
void ResultWindowEfficiencyIndicator::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_icon);
  map.Remap(_specialText);
  map.Remap(_countText);
}

// ---- one player's line

void ResultPlayerSlot::Awake() {
  // Refresh recolours this same text, so the standard colour is captured before that; taken later
  // it could be the local player's colour.
  if (_nameText) _standardPlayerColor = _nameText->color();
}

void ResultPlayerSlot::ForceUpdate() {
  InitIndicator(Options);
  Refresh(Data);
}

// Rebuilds the row's figures from the member Options, which must therefore be assigned before the
// call. The old figures are destroyed and their references cleared first, so repeated calls
// replace figures rather than add to them. A figure whose option is off stays null, and Refresh
// skips it.
void ResultPlayerSlot::InitIndicator(const ResultStatistics::OptionsClass&) {
  _options = Options;
  for (auto* figure : {&_rewardIndicator, &_experienceIndicator, &_ratingIndicator, &_suppliesIndicator,
                       &_samplesIndicator, &_killingCountIndicator, &_damagePerSecondIndicator}) {
    if (*figure) engine::Destroy((*figure)->gameObject());
    *figure = {};
  }
  if (!_indicatorTemplate) return;
  engine::GameObject* figureTemplate = _indicatorTemplate->gameObject();
  // The copies take over the template's active state, so it is switched on for the cloning and off
  // again at the end; otherwise the figures would start hidden.
  figureTemplate->SetActive(true);
  struct Figure {
    bool shown;
    engine::Ref<ResultWindowEfficiencyIndicator>* made;
    const std::string& icon;
    const engine::Color& color;
    const char* special;
  };
  static const std::string kNoIcon;
  // The order of this table is the order of the copies under their common parent. Rating and
  // damage share carry a word instead of an icon: SetIcon turns the image off for kNoIcon, and the
  // empty special text of the others turns their label off.
  const Figure figures[] = {
      {Options.ShowReward, &_rewardIndicator, _rewardIndicatorSprite, _rewardIndicatorColor, ""},
      {Options.ShowExperience, &_experienceIndicator, _experienceIndicatorSprite, _experienceIndicatorColor, ""},
      {Options.ShowRating, &_ratingIndicator, kNoIcon, _ratingIndicatorColor, "Rating"},
      {Options.ShowSupplies, &_suppliesIndicator, _suppliesIndicatorSprite, _suppliesIndicatorColor, ""},
      {Options.ShowSamples, &_samplesIndicator, _samplesIndicatorSprite, _sumplesIndicatorColor, ""},
      {Options.ShowKillingCount, &_killingCountIndicator, _killingCountIndicatorSprite, _killingCountIndicatorColor,
       ""},
      {Options.DamageShare, &_damagePerSecondIndicator, kNoIcon, _damagePerSecondIndicatorColor, "DMG"},
  };
  for (const Figure& figure : figures) {
    if (!figure.shown) continue;
    engine::GameObject* copy = engine::Instantiate(figureTemplate, figureTemplate->transform()->parent());
    auto* indicator = copy->GetComponent<ResultWindowEfficiencyIndicator>();
    indicator->SetIcon(figure.icon);
    indicator->SetIconColor(figure.color);
    indicator->SetSpecialText(figure.special);
    *figure.made = indicator;
  }
  figureTemplate->SetActive(false);
}

// Writes one player's data into the parts the row already has; it makes no figures, so
// InitIndicator has to come first for the counts to appear. A damage share of 0.125 is 12.5 per
// cent and shows as "x 12 %", while 0.375 shows as "x 38 %".
void ResultPlayerSlot::Refresh(const ResultStatistics::Player& data) {
  _data = data;
  if (_nameText) {
    _nameText->SetColor(IsLocalPlayer ? _localPlayerColor : _standardPlayerColor);
    // A name is another player's own choice: shown as written, never read as markup.
    _nameText->SetSupportRichText(false);
    _nameText->text = data.Name;
  }
  if (_avatar) {
    _avatar->SetSpriteName(data.Skin);
    _avatar->SetColor(data.Online ? kWhite : engine::Color{0.5f, 0.5f, 0.5f, 0.5f});
  }
  if (_offlineIcon) _offlineIcon->SetActive(!data.Online);
  if (_placeIcon) {
    // Place 1 takes entry 0 and place 3 entry 2; place 7 would be index 6 and is capped to 3, the
    // empty entry. Zero or a negative place has no index and gives an empty name.
    const std::size_t last = _placeSprites.size() - 1;
    _placeIcon->SetSpriteName(data.Place >= 1 ? _placeSprites[std::min(static_cast<std::size_t>(data.Place - 1), last)]
                                              : std::string());
  }
  const bool hasStatus = data.PremiumStatus != PremiumStatus::NoStatus;
  // The enum's numeric value indexes the three sprite arrays, so its order must stay none, silver,
  // gold. A value past their end leaves the sprites as they were.
  const auto status = static_cast<std::size_t>(data.PremiumStatus);
  if (hasStatus && status < _statusIconSprites.size()) {
    if (_statusIcon) _statusIcon->SetSpriteName(_statusIconSprites[status]);
    if (_statusRim) _statusRim->SetSpriteName(_statusRimSprites[status]);
    if (_statusSub) _statusSub->SetSpriteName(_statusSubSprites[status]);
  }
  if (_statusRim) _statusRim->gameObject()->SetActive(hasStatus);
  if (_statusSub) _statusSub->gameObject()->SetActive(hasStatus);
  auto show = [](const engine::Ref<ResultWindowEfficiencyIndicator>& figure, std::string text) {
    if (figure) figure->SetCountText(std::move(text));
  };
  // Widened before the multiplication, so the product is computed in 64 bits: 120 coins at
  // multiplier 3 show as "x 360". Only the coins are multiplied; the other figures show the
  // recorded values.
  show(_rewardIndicator, Count(static_cast<long long>(data.Reward) * Multiplier));
  show(_experienceIndicator, Count(data.Experience));
  show(_ratingIndicator, Count(data.Rating));
  show(_suppliesIndicator, Count(data.Supplies));
  show(_samplesIndicator, Count(data.Samples));
  show(_killingCountIndicator, Count(data.KillingCount));
  // Halves go to the even neighbour.
  show(_damagePerSecondIndicator, Count(static_cast<long long>(std::nearbyint(data.DamageShare * 100.f))) + " %");
}

void ResultPlayerSlot::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_nameText);
  map.Remap(_avatar);
  map.Remap(_offlineIcon);
  map.Remap(_placeIcon);
  map.Remap(_indicatorTemplate);
  map.Remap(_statusRim);
  map.Remap(_statusSub);
  map.Remap(_statusIcon);
  for (auto* figure : {&_rewardIndicator, &_experienceIndicator, &_ratingIndicator, &_suppliesIndicator,
                       &_samplesIndicator, &_killingCountIndicator, &_damagePerSecondIndicator}) {
    map.Remap(*figure);
  }
}

// ---- the window

engine::GameObject* ResultWindow::RegisterTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("ResultWindow");
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<ResultWindow>();
  window->_victoryMessage = Label(*root, "Victory", "VICTORY")->gameObject();
  window->_lossMessage = Label(*root, "Loss", "DEFEAT")->gameObject();
  engine::GameObject* row = Child(*Child(*root, "Players"), "Player");
  auto* slot = row->AddComponent<ResultPlayerSlot>();
  auto image = [](engine::GameObject& parent, const char* name) {
    auto* made = Child(parent, name)->AddComponent<engine::AtlasImage>();
    made->SetRaycastTarget(false);
    return made;
  };
  slot->_statusSub = image(*row, "StatusSub");
  slot->_statusRim = image(*row, "StatusRim");
  slot->_statusIcon = image(*row, "StatusIcon");
  slot->_avatar = image(*row, "Avatar");
  slot->_placeIcon = image(*row, "Place");
  slot->_nameText = Label(*row, "Name");
  slot->_standardPlayerColor = slot->_nameText->color();
  slot->_localPlayerColor = {1.f, 0.85f, 0.2f, 1.f};
  slot->_offlineIcon = Label(*row, "Offline", "OFFLINE")->gameObject();
  engine::GameObject* figure = Child(*Child(*row, "Figures"), "Figure");
  auto* indicator = figure->AddComponent<ResultWindowEfficiencyIndicator>();
  indicator->_icon = image(*figure, "Icon");
  indicator->_specialText = Label(*figure, "Special");
  indicator->_countText = Label(*figure, "Count");
  figure->SetActive(false);
  slot->_indicatorTemplate = indicator;
  window->_playerSlotTemplate = slot;
  window->_getButton =
      windowparts::LabelledButton(*root, "Get", "GET", engine::Vector2(0.5f, 0.f), engine::Vector2(0.f, 120.f));
  window->_rewardX2But =
      windowparts::LabelledButton(*root, "RewardX2", "X2", engine::Vector2(0.5f, 0.f), engine::Vector2(0.f, 220.f));
  engine::Resources::RegisterObject(kTemplatePath, root);
  return root;
}

engine::Task<engine::Ref<ResultWindow>> ResultWindow::StartResult(ResultStatistics result) {
  return UIManager::StartResult(std::move(result));
}

void ResultWindow::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_getButton);
  map.Remap(_rewardX2But);
  map.Remap(_playerSlotTemplate);
  map.Remap(_lossMessage);
  map.Remap(_victoryMessage);
}

void ResultWindow::OnEnable() {
  if (MediaManager* media = MediaManager::Instance()) {
    // The mute here is undone in OnDisable; the two must stay in step, or effects and music would
    // remain silent after the window is gone.
    media->MuteSFX();
    media->MuteMusic();
  }
}

void ResultWindow::OnDisable() {
  if (MediaManager* media = MediaManager::Instance()) {
    media->UnMuteSFX();
    media->UnMuteMusic();
  }
}

void ResultWindow::Start() { engine::Task<void> run = Run(this); }

// Sets the window up once the store has authenticated. The template row is hidden first so that no
// unfilled line shows during the wait, and the Ref is tested afterwards because the window may
// have been destroyed meanwhile. The premium status is read only after that wait.
engine::Task<void> ResultWindow::Run(engine::Ref<ResultWindow> self) {
  if (self->_playerSlotTemplate) self->_playerSlotTemplate->gameObject()->SetActive(false);
  PlayerDataController* player = PlayerDataController::Instanse();
  engine::Task<void> authenticated = player->AuthenticatedTask();
  co_await authenticated;
  if (!self) co_return;
  self->_status = player->Status();
  self->GeneratePlayersSlots();
  // Bound whatever the list holds: a window without the local player's line still lets him leave.
  ResultWindow* raw = self.get();
  if (self->_getButton) self->_getButton->onClick.AddListener([raw] { raw->GetButtonClick(); });
  if (self->_rewardX2But) {
    self->_rewardX2But->onClick.AddListener([raw] { raw->ShowAds(); });
    self->_rewardX2But->gameObject()->SetActive(self->_status == PremiumStatus::NoStatus);
  }
  TutorialAPI::Instance()->Events.VictoryWindowActivated.Invoke();
  // Has to follow GeneratePlayersSlots, since it changes and redraws the local row's Data, which
  // that method fills.
  self->ChangeMultiplier();
  // The match's own record says how it ended.
  const bool victory = self->Data.Victory;
  if (self->_victoryMessage) self->_victoryMessage->SetActive(victory);
  if (self->_lossMessage) self->_lossMessage->SetActive(!victory);
  PlayUISound(victory ? "ResultWindow_Win" : "ResultWindow_Lose");
}

// Makes one row per entry of Data.Players and takes the first entry as the local player. With an
// empty list it only logs: the template row stays hidden and slots() stays empty.
void ResultWindow::GeneratePlayersSlots() {
  if (!_playerSlotTemplate) return;
  engine::GameObject* slotTemplate = _playerSlotTemplate->gameObject();
  if (Data.Players.empty()) {
    engine::Debug::LogWarning("The result holds no line of the local player", this);
    return;
  }
  slotTemplate->SetActive(true);
  _slots.assign(1, _playerSlotTemplate);
  // The other rows are copied while the template is still plain; the 1.2 scale given to the local
  // row below would otherwise be copied into them.
  for (std::size_t i = 1; i < Data.Players.size(); ++i) {
    engine::GameObject* copy = engine::Instantiate(slotTemplate, slotTemplate->transform()->parent());
    auto* slot = copy->GetComponent<ResultPlayerSlot>();
    slot->Options = Data.Options;
    slot->Data = Data.Players[i];
    // Another player's coins follow the premium status in the match record, while the local
    // multiplier is left to ChangeMultiplier, which uses the store's status.
    slot->Multiplier = MultiplierOf(Data.Players[i].PremiumStatus);
    slot->IsLocalPlayer = false;
    slot->InitIndicator(slot->Options);
    slot->Refresh(slot->Data);
    _slots.emplace_back(slot);
  }
  ResultPlayerSlot& local = *_playerSlotTemplate;
  local.IsLocalPlayer = true;
  local.Data = Data.Players.front();
  local.Options = Data.Options;
  local.InitIndicator(local.Options);
  local.Refresh(local.Data);
  local.transform()->SetLocalScale(local.transform()->localScale() * 1.2f);
}

// Premium outranks the video and the two are not combined: silver gives 3 with or without a
// watched video, while no status gives 2 with one and 1 without. The video button remains only
// while the result is 1.
void ResultWindow::ChangeMultiplier() {
  int multiplier = 1;
  PremiumStatus shown = PremiumStatus::NoStatus;
  if (_status == PremiumStatus::Silver || _status == PremiumStatus::Gold) {
    multiplier = MultiplierOf(_status);
    shown = _status;
  } else if (_adsViewed) {
    multiplier = 2;
  }
  const bool raised = multiplier > 1;
  if (_rewardX2But) _rewardX2But->gameObject()->SetActive(!raised);
  if (!_playerSlotTemplate) return;
  ResultPlayerSlot& local = *_playerSlotTemplate;
  // Set before the test for an empty list, because multiplier() reads it for the booking: a gold
  // player is booked with 4 even when no line can be shown.
  local.Multiplier = multiplier;
  if (Data.Players.empty()) return;
  local.Data.PremiumStatus = shown;
  if (raised) local.Refresh(local.Data);
}

int ResultWindow::multiplier() const { return _playerSlotTemplate ? _playerSlotTemplate->Multiplier : 1; }

void ResultWindow::ShowAds() {
  Metrica::ReportEvent("ResultWindow.WatchVideo.Try");
  AdsManager::AdsItem* video = AdsManager::rewardedVideo();
  if (video == nullptr) {
    engine::Debug::LogWarning("No rewarded video for the result window", this);
    return;
  }
  // Only a video watched to the end calls back, and only while the window is there.
  video->Show(this, [self = engine::Ref<ResultWindow>(this)] {
    Metrica::ReportEvent("ResultWindow.WatchVideo.Success");
    if (self) self->ShowAdsCompleted();
  });
}

void ResultWindow::ShowAdsCompleted() {
  _adsViewed = true;
  if (_rewardX2But) _rewardX2But->gameObject()->SetActive(false);
  ChangeMultiplier();
}

// The task's type serves both as the event's parameter and as the key of the preference, which is
// set to 0 rather than deleted.
void ResultWindow::ClaimRewardAdAnalytics(const PlayerConfig::ActiveTask& task) {
  SendAnalytics("PlayerTask.RewardClaimed_Advertisement", task.type);
  engine::PlayerPrefs::SetInt(task.type, 0);
}

void ResultWindow::SendAnalytics(const std::string& eventName, const std::string& taskType) {
  Metrica::ReportEvent(eventName, {{"TaskType", taskType}});
}

void ResultWindow::GetButtonClick() { engine::Task<void> taken = GetReward(); }

engine::Task<void> ResultWindow::GetReward() { return TakeReward(this); }

// The flag is raised before the first wait, so a second press while the rate-the-game window is
// open stops at the guard and the level is not booked twice. The multiplier is passed by value,
// and the window is not needed after that.
engine::Task<void> ResultWindow::TakeReward(engine::Ref<ResultWindow> self) {
  if (!self || self->_completeClicked) co_return;
  self->_completeClicked = true;
  PlayUISound("ResultWindow_GetReward");
  engine::Task<void> left = BookAndLeave(self->multiplier());
  co_await left;
}

// Uses no window state, which lets the older result window share it. The booking is started before
// the event and the scene change, so an open rate-the-game window does not hold it back.
engine::Task<void> ResultWindow::BookAndLeave(int multiplier) {
  engine::Task<void> booking = ComleteRequest(multiplier);
  TutorialAPI::Instance()->Events.RewardReceived.Invoke();
  if (PlayerDataController* player = PlayerDataController::Instanse(); player && player->CanShowGameRateWindow()) {
    // A failure in here is only logged: LoadBase still has to run, or the player would be left on
    // the result window.
    try {
      engine::Task<void> rated = UIManager::RateGameWindow();
      co_await rated;
    } catch (const std::exception& failure) {
      engine::Debug::LogWarning(engine::Format("No rate-the-game window: {0}", failure.what()));
    }
  }
  LoadScene::LoadBase();
}

// BookAndLeave does not await this task, so an exception leaving it would find no handler there.
// It is caught and logged here, and the player goes home even when the booking fails.
engine::Task<void> ResultWindow::ComleteRequest(int multiplier) {
  try {
    engine::Task<void> booked = PlayerDataController::Instanse()->LevelComplete(multiplier);
    co_await booked;
  } catch (const std::exception& failure) {
    engine::Debug::LogWarning(engine::Format("The level's booking failed: {0}", failure.what()));
  }
}
