#include "ui/ResultWindow.h"

#include <cmath>
#include <utility>

#include "flow/LoadScene.h"
#include "foundations/MainSoundManager.h"
#include "foundations/MediaManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/WindowParts.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"
#include "seams/RPGController.h"
#include "seams/TutorialAPI.h"

namespace {

void PlayUISound(const char* key) {
  if (MainSoundManager* sounds = MainSoundManager::Instance()) sounds->PlayUISound(key);
}

using windowparts::Child;
using windowparts::Label;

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

void ResultWindowEfficiencyIndicator::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_icon);
  map.Remap(_specialText);
  map.Remap(_countText);
}

// ---- one player's line

void ResultPlayerSlot::InitIndicator(const ResultStatistics::OptionsClass&) {
  for (auto* figure : {&_rewardIndicator, &_experienceIndicator, &_ratingIndicator, &_suppliesIndicator,
                       &_samplesIndicator, &_killingCountIndicator, &_damagePerSecondIndicator}) {
    if (*figure) engine::Destroy((*figure)->gameObject());
    *figure = {};
  }
  if (!_indicatorTemplate) return;
  engine::GameObject* figureTemplate = _indicatorTemplate->gameObject();
  figureTemplate->SetActive(true);
  struct Figure {
    bool shown;
    engine::Ref<ResultWindowEfficiencyIndicator>* made;
    const char* icon;
    const char* special;
  };
  const Figure figures[] = {
      {Options.ShowReward, &_rewardIndicator, "icon-money@3x", ""},
      {Options.ShowExperience, &_experienceIndicator, "icon-force@3x", ""},
      {Options.ShowRating, &_ratingIndicator, "", "Rating"},
      {Options.ShowSupplies, &_suppliesIndicator, "icon-gruz@3x", ""},
      {Options.ShowSamples, &_samplesIndicator, "icon-veshestvo@3x", ""},
      {Options.ShowKillingCount, &_killingCountIndicator, "icon-zombie@3x", ""},
      {Options.DamageShare, &_damagePerSecondIndicator, "", "DMG"},
  };
  for (const Figure& figure : figures) {
    if (!figure.shown) continue;
    engine::GameObject* copy = engine::Instantiate(figureTemplate, figureTemplate->transform()->parent());
    auto* indicator = copy->GetComponent<ResultWindowEfficiencyIndicator>();
    indicator->SetIcon(figure.icon);
    indicator->SetSpecialText(figure.special);
    *figure.made = indicator;
  }
  figureTemplate->SetActive(false);
}

void ResultPlayerSlot::Refresh(const ResultStatistics::Player& data) {
  Data = data;
  if (_nameText) _nameText->text = data.Name;
  if (_offlineIcon) _offlineIcon->SetActive(!data.Online);
  auto show = [](const engine::Ref<ResultWindowEfficiencyIndicator>& figure, std::string text) {
    if (figure) figure->SetCountText(std::move(text));
  };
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
  map.Remap(_offlineIcon);
  map.Remap(_indicatorTemplate);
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
  slot->_nameText = Label(*row, "Name");
  slot->_offlineIcon = Label(*row, "Offline", "OFFLINE")->gameObject();
  engine::GameObject* figure = Child(*Child(*row, "Figures"), "Figure");
  auto* indicator = figure->AddComponent<ResultWindowEfficiencyIndicator>();
  indicator->_icon = Child(*figure, "Icon")->AddComponent<engine::AtlasImage>();
  indicator->_icon->SetRaycastTarget(false);
  indicator->_specialText = Label(*figure, "Special");
  indicator->_countText = Label(*figure, "Count");
  figure->SetActive(false);
  slot->_indicatorTemplate = indicator;
  window->_playerSlotTemplate = slot;
  window->_getButton =
      windowparts::LabelledButton(*root, "Get", "GET", engine::Vector2(0.5f, 0.f), engine::Vector2(0.f, 120.f));
  engine::Resources::RegisterObject(kTemplatePath, root);
  return root;
}

engine::Task<engine::Ref<ResultWindow>> ResultWindow::StartResult(ResultStatistics result) {
  engine::Task<engine::Ref<engine::GameObject>> shown = AbstractUIManager::PlainWindow(kTemplatePath);
  engine::Ref<engine::GameObject> object = co_await shown;
  auto* window = object ? object->GetComponent<ResultWindow>() : nullptr;
  if (window == nullptr) {
    if (object) {
      engine::Debug::LogWarning(engine::Format("The template {0} is no result window", kTemplatePath));
      engine::Destroy(object.get());
    }
    co_return engine::Ref<ResultWindow>();
  }
  window->Data = result;
  engine::Debug::Log(engine::Format("Window {0} opened: {1}", kTemplatePath, result.Victory ? "victory" : "loss"),
                     window);
  if (RPGController* experience = RPGController::instance()) {
    experience->MissionCompleted.Invoke({.GameMode = LoadScene::CurrentGamemode, .Scene = LoadScene::CurrentScene});
  }
  co_return engine::Ref<ResultWindow>(window);
}

void ResultWindow::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_getButton);
  map.Remap(_playerSlotTemplate);
  map.Remap(_lossMessage);
  map.Remap(_victoryMessage);
}

void ResultWindow::OnEnable() {
  if (MediaManager* media = MediaManager::Instance()) {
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

void ResultWindow::Start() {
  TutorialAPI::Instance()->Events.VictoryWindowActivated.Invoke();
  engine::Task<void> run = Run(this);
}

engine::Task<void> ResultWindow::Run(engine::Ref<ResultWindow> self) {
  if (self->_playerSlotTemplate) self->_playerSlotTemplate->gameObject()->SetActive(false);
  PlayerDataController* player = PlayerDataController::Instanse();
  engine::Task<void> authenticated = player->AuthenticatedTask();
  co_await authenticated;
  if (!self) co_return;
  self->_status = player->Status();
  self->GeneratePlayersSlots();
  if (self->_getButton) {
    ResultWindow* raw = self.get();
    self->_getButton->onClick.AddListener([raw] { raw->GetButtonClick(); });
  }
  self->ChangeMultiplier();
  // The record match play built from the level's end state.
  const bool victory = self->Data.Victory;
  if (self->_victoryMessage) self->_victoryMessage->SetActive(victory);
  if (self->_lossMessage) self->_lossMessage->SetActive(!victory);
  PlayUISound(victory ? "ResultWindow_Win" : "ResultWindow_Lose");
}

void ResultWindow::GeneratePlayersSlots() {
  if (!_playerSlotTemplate || Data.Players.empty()) return;
  engine::GameObject* slotTemplate = _playerSlotTemplate->gameObject();
  slotTemplate->SetActive(true);
  _slots.assign(1, _playerSlotTemplate);
  for (std::size_t i = 1; i < Data.Players.size(); ++i) {
    engine::GameObject* copy = engine::Instantiate(slotTemplate, slotTemplate->transform()->parent());
    auto* slot = copy->GetComponent<ResultPlayerSlot>();
    slot->Options = Data.Options;
    slot->Data = Data.Players[i];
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

void ResultWindow::ChangeMultiplier() {
  if (!_playerSlotTemplate || Data.Players.empty()) return;
  ResultPlayerSlot& local = *_playerSlotTemplate;
  // Without the adverts no video doubles the reward: only the status raises it.
  local.Multiplier = MultiplierOf(_status);
  if (_status == PremiumStatus::NoStatus) return;
  local.Data.PremiumStatus = _status;
  local.Refresh(local.Data);
}

void ResultWindow::GetButtonClick() {
  if (_completeClicked) return;
  _completeClicked = true;
  PlayUISound("ResultWindow_GetReward");
  TutorialAPI::Instance()->Events.RewardReceived.Invoke();
  // The level's booking goes to the backend's store, which outlives the scene; the offline
  // store books nothing.
  LoadScene::LoadBase();
}
