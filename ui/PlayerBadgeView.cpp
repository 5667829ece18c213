/*
 * Draws the player's card and animates changes of coins and experience on it. Build lays out the
 * widgets; Start wires the buttons, waits for authentication and then subscribes to the store's
 * values, while the premium status is polled from Update. A change of coins or experience restarts
 * its routine, which waits until the player has control, shows the values last saved in
 * PlayerPrefs, flies particles on a gain and counts to the new values. The new values are saved
 * only near the routine's end, so a routine stopped before that leaves the old starting point to
 * the next one.
 */
#include "ui/PlayerBadgeView.h"

#include <algorithm>

#include "flow/BaseLevel.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/WindowParts.h"
#include "player/PlayerInputController.h"
#include "seams/PlayerDataController.h"
#include "seams/PlayerTaskManager.h"
#include "ui/UIManager.h"

namespace {

using engine::Vector2;

// One layer of the status badge, stretched over its parent. It is no raycast target, so a click on
// it is left to the card's button.
engine::AtlasImage* StatusImage(engine::GameObject& parent, const char* name) {
  engine::GameObject* object = windowparts::Child(parent, name);
  windowparts::Stretch(*object);
  auto* image = object->AddComponent<engine::AtlasImage>();
  image->SetRaycastTarget(false);
  return image;
}

void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

}  // namespace

PlayerBadgeView* PlayerBadgeView::Build(engine::GameObject& parent) {
  engine::GameObject* root = windowparts::Child(parent, "PlayerBadgeView");
  windowparts::Stretch(*root);
  // The whole card opens the profile.
  root->AddComponent<engine::Image>();
  auto* badge = root->AddComponent<PlayerBadgeView>();
  // The root's own button goes into the same list that StartSequence wires, so further profile
  // buttons need no code of their own.
  badge->openProfileButtons.emplace_back(root->AddComponent<engine::Button>());
  const auto label = [&](const char* name, Vector2 anchor) {
    engine::Text* text = windowparts::Label(*root, name);
    windowparts::Place(*text->gameObject(), anchor, Vector2(0.f), Vector2(140.f, 30.f));
    text->SetRaycastTarget(false);
    return text;
  };
  badge->playerName = label("Name", Vector2(0.3f, 0.85f));
  badge->playerRating = label("Rating", Vector2(0.8f, 0.85f));
  // Shares the rating's anchor, as the two take turns: UpdateRating shows one and hides the other.
  engine::GameObject* loading = windowparts::Child(*root, "RatingLoading");
  windowparts::Place(*loading, Vector2(0.8f, 0.85f), Vector2(0.f), Vector2(30.f));
  badge->playerRatingLoadingObject = loading;
  badge->playerLevel = label("Level", Vector2(0.1f, 0.5f));
  badge->playerCoins = label("Coins", Vector2(0.3f, 0.15f));
  engine::GameObject* bar = windowparts::Child(*root, "XPBar");
  windowparts::Place(*bar, Vector2(0.5f, 0.5f), Vector2(0.f), Vector2(200.f, 20.f));
  badge->playerExperience.image = bar->AddComponent<engine::Image>();
  badge->playerExperience.image->SetRaycastTarget(false);
  badge->playerExperience.label = label("XP", Vector2(0.5f, 0.5f));
  badge->tasksButton = windowparts::LabelledButton(*root, "Tasks", "TASKS", Vector2(0.85f, 0.15f), Vector2(0.f));

  engine::GameObject* status = windowparts::Child(*root, "Status");
  windowparts::Place(*status, Vector2(0.9f, 0.5f), Vector2(0.f), Vector2(40.f));
  StatusItem& item = badge->statusObject;
  item.root = status;
  item.frameImage = StatusImage(*status, "Frame");
  item.subImage = StatusImage(*status, "Sub");
  item.iconImage = StatusImage(*status, "Icon");
  item.silverFrameName = "status_frame_silver";
  item.goldFrameName = "status_frame_gold";
  item.silverSubName = "status_sub_silver";
  item.goldSubName = "status_sub_gold";
  item.silverIconName = "status_icon_silver";
  item.goldIconName = "status_icon_gold";
  // Hidden until UpdateStatus finds a premium status, so the card does not start with an empty
  // badge.
  status->SetActive(false);
  return badge;
}

// Every status but Gold gets the silver sprites, NoStatus included; UpdateStatus hides the badge
// in that case, so they are not seen.
void PlayerBadgeView::StatusItem::SetIcon(PremiumStatus status) const {
  const bool gold = status == PremiumStatus::Gold;
  if (frameImage) frameImage->SetSpriteName(gold ? goldFrameName : silverFrameName);
  if (subImage) subImage->SetSpriteName(gold ? goldSubName : silverSubName);
  if (iconImage) iconImage->SetSpriteName(gold ? goldIconName : silverIconName);
}

void PlayerBadgeView::Start() { StartRoutine(StartSequence()); }

// The buttons are wired before the wait, so the profile and the tasks can be opened while
// authentication is still running. The value listeners come after it, and each also runs at once,
// which fills the card with what the store holds.
engine::Routine PlayerBadgeView::StartSequence() {
  for (const engine::Ref<engine::Button>& button : openProfileButtons) {
    if (!button) continue;
    button->onClick.AddListener([] { engine::Task<void> closed = UIManager::PlayerProfile(); });
  }
  if (tasksButton) {
    tasksButton->onClick.AddListener([] { engine::Task<void> closed = UIManager::PlayerTasks(); });
  }
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) {
    engine::Debug::LogError("PlayerBadgeView: no player data store", this);
    co_return;
  }
  co_await player->AuthenticatedTask();
  // Fetched again, since the store may have gone or been replaced during the wait.
  player = PlayerDataController::Instanse();
  if (player == nullptr) co_return;
  player->ActualDisplayName.AddListenerAndRun(this,
                                              [this](const std::optional<std::string>& name) { UpdateName(name); });
  player->LeaderboardRating.AddListenerAndRun(this, [this](const int& value) { UpdateRating(value); });
  player->ExperienceData.AddListenerAndRun(
      this, [this](const std::optional<RPGController::ExperienceData>& data) { UpdatePlayerXPData(data); });
  player->StandardCoins.AddListenerAndRun(this, [this](const int& value) { UpdatePlayerCoins(value); });
  // The routines read these when they decide on particles: the value picks the flight path, and
  // Other turns the particles off.
  coinsParticlesPathType = ParticlePathType::FromPlayToBadge;
  experienceParticlesPathType = ParticlePathType::FromPlayToBadge;
}

void PlayerBadgeView::Update() {
  // A countdown shared by the status poll and the BaseLevel checks in UpdateStatus. It restarts
  // from the full _updateTime, so the real period is up to a frame longer than that.
  _time -= engine::Time::deltaTime();
  if (_time < 0.f) {
    _time = _updateTime;
    UpdateStatus();
  }
}

void PlayerBadgeView::UpdateStatus() {
  PlayerDataController* player = PlayerDataController::Instanse();
  const PremiumStatus status = player != nullptr ? player->Status() : PremiumStatus::NoStatus;
  statusObject.SetIcon(status);
  SetShown(statusObject.root, status != PremiumStatus::NoStatus);
  // Keeps the last real status: when a premium status ends, _prevStatus still tells which one it
  // was.
  if (status != PremiumStatus::NoStatus) _prevStatus = status;
  BaseLevel::CheckFreeStatus();
  BaseLevel::CheckNameEdited();
}

void PlayerBadgeView::UpdateName(const std::optional<std::string>& name) {
  if (playerName) playerName->text = name.value_or(std::string());
}

// The first call comes from subscribing and carries whatever the store held then, so it counts as
// not loaded yet: the text is filled but hidden, and the loading object shows. From the second
// call on, the rating is shown and the loading object hidden, even if the number is the same.
void PlayerBadgeView::UpdateRating(int value) {
  ++_ratingLoadCount;
  if (playerRating) {
    playerRating->text = std::to_string(value);
    playerRating->gameObject()->SetActive(_ratingLoadCount > 1);
  }
  SetShown(playerRatingLoadingObject, _ratingLoadCount == 1);
}

bool PlayerBadgeView::PlayerHasControl() {
  // Without an input source nobody can hold the controls.
  PlayerInputController* input = PlayerInputController::Instance();
  return input == nullptr || input->CanControl();
}

// ---------------------------------------------------------------- coins

void PlayerBadgeView::UpdatePlayerCoins(int newValue) {
  // A stopped routine never reaches its own HideParticles, so its particles are hidden here. The
  // tween is cancelled separately because it outlives the routine that started it.
  if (_coinsAnimationCor) {
    StopRoutine(_coinsAnimationCor);
    _coinsAnimationCor = {};
    if (particlePathFlowController) {
      particlePathFlowController->HideParticles(ParticleType::Coin, coinsParticlesPathType);
    }
  }
  _coinsTween.Cancel();
  _coinsAnimationCor = StartRoutine(CoinsRoutine(newValue));
}

// Counts from the saved balance to newValue. With 100 saved, if 150 arrives and then 180 before
// the first routine saves, the second one counts from 100 to 180. A loss is counted down too, but
// without particles or sound.
engine::Routine PlayerBadgeView::CoinsRoutine(int newValue) {
  co_await engine::WaitUntil{[] { return PlayerHasControl(); }};
  const float time = kAnimationTime;
  const int old = GetOldPlayerCoins();
  ShowCoins(old);
  co_await engine::WaitForSeconds{time};
  if (old < newValue && coinsParticlesPathType != ParticlePathType::Other) {
    // Copied, so that HideParticles gets the path ShowParticles was given even if the member
    // changes during the wait.
    const ParticlePathType path = coinsParticlesPathType;
    if (particlePathFlowController) particlePathFlowController->ShowParticles(ParticleType::Coin, path, time);
    co_await engine::WaitForSeconds{time / 2.f};
    if (particlePathFlowController) particlePathFlowController->HideParticles(ParticleType::Coin, path);
    MainSoundManager::PlayUI("Money_Counter");
  }
  // A path chosen by other code, or Other, lasts for one change only; the next one uses the
  // default again.
  coinsParticlesPathType = ParticlePathType::FromPlayToBadge;
  ShowCoinsEffect(old, newValue, time);
  // Saved as the count starts, not when it ends. A value that arrives during the count therefore
  // cancels it and starts from newValue.
  SavePlayerCoins(newValue);
  _coinsAnimationCor = {};
}

void PlayerBadgeView::ShowCoins(int count) {
  if (playerCoins) playerCoins->text = std::to_string(count);
}

// The ease runs fast at first and slows towards the end: from 100 to 150, half the time already
// shows 135. Fractions are cut off, not rounded.
void PlayerBadgeView::ShowCoinsEffect(int oldValue, int newValue, float time) {
  _coinsTween.Cancel();
  _coinsTween = engine::Tweens::Value(gameObject(), static_cast<float>(oldValue), static_cast<float>(newValue), time,
                                      [this](float value) { ShowCoins(static_cast<int>(value)); })
                    .SetEase(engine::EaseType::easeOutSine);
}

// ---------------------------------------------------------------- experience

void PlayerBadgeView::UpdatePlayerXPData(const std::optional<RPGController::ExperienceData>&) {
  // The same restart as for coins, except that the listener's argument is ignored: XPRoutine reads
  // the store itself once the player has control, and so gets the newest data.
  if (_xpAnimationCor) {
    StopRoutine(_xpAnimationCor);
    _xpAnimationCor = {};
    if (particlePathFlowController) {
      particlePathFlowController->HideParticles(ParticleType::Experience, experienceParticlesPathType);
    }
  }
  _xpTween.Cancel();
  _xpAnimationCor = StartRoutine(XPRoutine());
}

engine::Routine PlayerBadgeView::XPRoutine() {
  co_await engine::WaitUntil{[] { return PlayerHasControl(); }};
  const int oldXP = GetOldPlayerXP();
  const int oldLevel = GetOldPlayerLevel();
  const int oldMax = GetOldLevelMaxXP();
  PlayerDataController* player = PlayerDataController::Instanse();
  // Without a store or without data yet, a default ExperienceData stands in for the new state.
  const RPGController::ExperienceData data =
      player != nullptr ? player->ExperienceData.Value().value_or(RPGController::ExperienceData{})
                        : RPGController::ExperienceData{};
  const int newXP = data.xp;
  const int newLevel = data.level;
  const int newMax = data.xpMax;
  const float time = kAnimationTime;
  ShowLevel(oldLevel);
  ShowXP(oldXP, oldMax);

  // The level is compared first, as XP starts over with each level: going from level 3 with 90 XP
  // to level 4 with 10 XP is a gain.
  const bool gain = oldLevel < newLevel || (oldLevel == newLevel && oldXP < newXP);
  if (gain && experienceParticlesPathType != ParticlePathType::Other) {
    const ParticlePathType path = experienceParticlesPathType;
    if (particlePathFlowController) particlePathFlowController->ShowParticles(ParticleType::Experience, path, time);
    co_await engine::WaitForSeconds{time / 2.f};
    if (particlePathFlowController) particlePathFlowController->HideParticles(ParticleType::Experience, path);
  }
  experienceParticlesPathType = ParticlePathType::FromPlayToBadge;

  // A level change is shown in two halves around the new level number. From 80/100 on level 3 to
  // 20/150 on level 4, the bar fills from 80 to 100 of 100, the level switches, and the bar runs
  // from 0 to 20 of 150. The way back drains 20 to 0 of 150, then runs from 100 to 80 of 100. A
  // jump of several levels takes the same two steps and skips the levels between.
  if (oldLevel == newLevel) {
    ShowXPProgressEffect(oldXP, newXP, newMax, time);
  } else if (oldLevel < newLevel) {
    ShowXPProgressEffect(oldXP, oldMax, oldMax, time / 2.f);
    co_await engine::WaitForSeconds{time / 2.f};
    ShowLevelUp(oldLevel, newLevel);
    ShowXPProgressEffect(0, newXP, newMax, time / 2.f);
  } else {
    ShowXPProgressEffect(oldXP, 0, oldMax, time / 2.f);
    co_await engine::WaitForSeconds{time / 2.f};
    ShowLevelDown(oldLevel, newLevel);
    ShowXPProgressEffect(newMax, newXP, newMax, time / 2.f);
  }
  BaseLevel::CheckPendingRewards();
  // The three values are saved with no wait between them, so a restart cannot leave the XP of one
  // level stored beside the maximum of another.
  SavePlayerXP(newXP);
  SaveLevelMaxXP(newMax);
  SavePlayerLevel(newLevel);
  _xpAnimationCor = {};
}

// Cancels the running tween first, so that two never write to the bar together; the second half of
// a level change relies on this. The maximum is captured by value because the tween goes on after
// this call returns.
void PlayerBadgeView::ShowXPProgressEffect(int oldXP, int newXP, int maxLevelXP, float time) {
  _xpTween.Cancel();
  _xpTween = engine::Tweens::Value(gameObject(), static_cast<float>(oldXP), static_cast<float>(newXP), time,
                                   [this, maxLevelXP](float value) { ShowXP(static_cast<int>(value), maxLevelXP); })
                 .SetEase(engine::EaseType::easeOutSine);
}

// The label shows the numbers as they are, while the bar is held between leastFill and 1: with a
// least fill of 0.05, 50 of 200 fills 0.25 and 0 of 200 fills 0.05. A maximum of 0, as on a first
// run with nothing saved, counts as an empty bar instead of dividing by zero. leastFill must not
// exceed 1, as std::clamp needs ordered bounds.
void ShowExperienceBar(engine::Text* label, engine::Image* bar, int xp, int levelMaxXP, float leastFill) {
  if (label != nullptr) label->text = engine::Format("{0} / {1}", xp, levelMaxXP);
  if (bar == nullptr) return;
  const float fraction = levelMaxXP > 0 ? static_cast<float>(xp) / static_cast<float>(levelMaxXP) : 0.f;
  bar->SetFillAmount(std::clamp(fraction, leastFill, 1.f));
}

void PlayerBadgeView::ShowXP(int xp, int levelMaxXP) {
  ShowExperienceBar(playerExperience.label.get(), playerExperience.image.get(), xp, levelMaxXP, kMinFill);
}

// Also tells the task manager, on each call: XPRoutine shows the old level before the new one, so
// the same level is reported repeatedly, and a lower one after a level down.
void PlayerBadgeView::ShowLevel(int level) {
  if (playerLevel) playerLevel->text = std::to_string(level);
  if (PlayerTaskManager* tasks = PlayerTaskManager::instance()) tasks->OnReachPowerLevel(level);
}

void PlayerBadgeView::ShowLevelUp(int, int newLevel) { ShowLevel(newLevel); }
void PlayerBadgeView::ShowLevelDown(int, int newLevel) { ShowLevel(newLevel); }

// ---------------------------------------------------------------- preferences

void PlayerBadgeView::SavePlayerCoins(int value) { engine::PlayerPrefs::SetInt(kPrevCoins, value); }
void PlayerBadgeView::SavePlayerXP(int value) { engine::PlayerPrefs::SetInt(kPrevXP, value); }
void PlayerBadgeView::SaveLevelMaxXP(int value) { engine::PlayerPrefs::SetInt(kPrevLevelMaxXP, value); }
void PlayerBadgeView::SavePlayerLevel(int value) { engine::PlayerPrefs::SetInt(kPrevLevel, value); }
// The defaults are the starting point when nothing is saved: a first balance of 500 counts up from
// 0, and the level starts at 1, so a new player on level 1 gets no level-up.
int PlayerBadgeView::GetOldPlayerCoins() { return engine::PlayerPrefs::GetInt(kPrevCoins, 0); }
int PlayerBadgeView::GetOldPlayerXP() { return engine::PlayerPrefs::GetInt(kPrevXP, 0); }
int PlayerBadgeView::GetOldLevelMaxXP() { return engine::PlayerPrefs::GetInt(kPrevLevelMaxXP, 0); }
int PlayerBadgeView::GetOldPlayerLevel() { return engine::PlayerPrefs::GetInt(kPrevLevel, 1); }

void PlayerBadgeView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(playerName);
  map.Remap(playerRating);
  map.Remap(playerRatingLoadingObject);
  map.Remap(playerLevel);
  map.Remap(playerExperience.label);
  map.Remap(playerExperience.image);
  map.Remap(playerCoins);
  // Taken by reference, so the list's own entries are remapped and not copies of them.
  for (engine::Ref<engine::Button>& button : openProfileButtons) map.Remap(button);
  map.Remap(tasksButton);
  map.Remap(statusObject.root);
  map.Remap(statusObject.frameImage);
  map.Remap(statusObject.subImage);
  map.Remap(statusObject.iconImage);
  map.Remap(particlePathFlowController);
}
