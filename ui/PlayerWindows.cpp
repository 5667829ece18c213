/*
 * Builds and drives four dialogs (pause, settings, display name, game rating) and the auto-shoot
 * switch placed on the settings. A static creation method assembles the objects and stores
 * references to the parts; click listeners are added later, from Start or a routine it starts.
 * Settings and display name poll the player store each frame until it reports a login and only
 * then wire the controls that depend on it. The rating window keeps the chosen stars in one field,
 * which the confirm path reads. The switch treats the stored auto-shoot preference as its state
 * and makes the knob follow it.
 */
#include "ui/PlayerWindows.h"

#include <algorithm>
#include <memory>

#include "analytics/Metrica.h"
#include "analytics/MissionsStatistics.h"
#include "analytics/PlayerStatistics.h"
#include "config/MParseJsonConfig.h"
#include "content/PlayerConfig.h"
#include "flow/LoadScene.h"
#include "foundations/AppUtilities.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Resources.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Image.h"
#include "platform/ui/WindowParts.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "ui/ShopWindowParts.h"

namespace {

using engine::Vector2;

// A click listener that acts only while the window lives.
template <class Window, class Action>
void OnClick(const engine::Ref<engine::Button>& button, Window* window, Action action) {
  // A button that was never assigned is skipped, so a window with a missing part still starts.
  if (!button) return;
  // The listener holds a reference it can test instead of a bare pointer: a click that arrives
  // after the window is gone finds it empty and does nothing.
  engine::Ref<Window> self(window);
  button->onClick.AddListener([self, action] {
    if (self) action(*self.get());
  });
}

// A store that does not exist yet counts as not logged in, so the routines that wait on this keep
// polling through startup instead of failing.
bool LoggedIn() {
  PlayerDataController* player = PlayerDataController::Instanse();
  return player != nullptr && player->Authenticated();
}

using shopwindows::NewWindow;
using shopwindows::SetShown;

// A star picture of the rating window, kept as a resource beside its template.
engine::Sprite* StarSprite(const char* name, float x) {
  // Both stars are 64 by 64 cuts of the same sheet, so x = 0 takes the first cell and x = 64 the
  // one next to it.
  auto sprite = std::make_shared<engine::Sprite>(name, "UI/Stars", engine::Rect{x, 0.f, 64.f, 64.f});
  // The local shared pointer ends with this function, so the raw pointer returned below relies on
  // the share handed to the resource registry.
  engine::Resources::Register(std::string("UI/RateGameWindow/") + name, sprite);
  return sprite.get();
}

}  // namespace

// ---------------------------------------------------------------- pause

engine::GameObject* PauseWindow::CreateTemplate() {
  auto* window = NewWindow<PauseWindow>("Pause");
  engine::GameObject* root = window->gameObject();
  window->BackButton = windowparts::LabelledButton(*root, "Back", "BACK", Vector2(0.1f, 0.9f), Vector2(0.f));
  window->ContinueButton =
      windowparts::LabelledButton(*root, "Continue", "CONTINUE", Vector2(0.5f, 0.6f), Vector2(0.f));
  window->MainMenuButton =
      windowparts::LabelledButton(*root, "MainMenu", "MAIN MENU", Vector2(0.5f, 0.4f), Vector2(0.f));
  return root;
}

void PauseWindow::Start() {
  OnClick(BackButton, this, [](PauseWindow& window) {
    MainSoundManager::PlayUI("ButtonClick_Small");
    window.Back();
  });
  // Continue and Back both just close the window; they differ only in the click sound.
  OnClick(ContinueButton, this, [](PauseWindow& window) {
    MainSoundManager::PlayUI("ButtonClick_Big");
    window.Back();
  });
  // No back action: the scene change removes the window.
  OnClick(MainMenuButton, this, [](PauseWindow&) {
    MissionsStatistics::PlayerLeave();
    MainSoundManager::PlayUI("ButtonClick_Big");
    LoadScene::LoadBase();
    TutorialAPI::Instance()->Events.LeaveTutorialBattle.Invoke();
  });
  MainSoundManager::PlayUI("PauseWindow_Show");
}

void PauseWindow::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(BackButton);
  map.Remap(ContinueButton);
  map.Remap(MainMenuButton);
}

// ---------------------------------------------------------------- settings

engine::GameObject* SettingsWindow::CreateTemplate() {
  auto* window = NewWindow<SettingsWindow>("Settings");
  engine::GameObject* root = window->gameObject();
  window->BackButton = windowparts::LabelledButton(*root, "Back", "BACK", Vector2(0.1f, 0.9f), Vector2(0.f));
  AutoShootViewController* autoShoot = AutoShootViewController::Create(*root);
  windowparts::Place(*autoShoot->gameObject(), Vector2(0.5f), Vector2(0.f), Vector2(200.f, 80.f));
  windowparts::Label(*root, "AutoShootLabel", "AUTO SHOOT");
  return root;
}

void SettingsWindow::Start() {
  StartRoutine(WireWhenLoggedIn());
  MainSoundManager::PlayUI("SettingsWindow_Show");
}

// The login test comes before the wait, so a player who is already logged in costs no extra frame.
// Until the loop ends the back button has no listener.
engine::Routine SettingsWindow::WireWhenLoggedIn() {
  while (!LoggedIn()) co_await engine::NextFrame{};
  OnClick(BackButton, this, [](SettingsWindow& window) {
    MainSoundManager::PlayUI("ButtonClick_Small");
    window.Back();
  });
}

void SettingsWindow::RemapReferences(const engine::ObjectRemap& map) { map.Remap(BackButton); }

// ---------------------------------------------------------------- display name

engine::GameObject* PlayerOptionsDialog::CreateTemplate() {
  auto* window = NewWindow<PlayerOptionsDialog>("PlayerOptions");
  engine::GameObject* root = window->gameObject();
  engine::GameObject* field = windowparts::Child(*root, "PlayerName");
  windowparts::Place(*field, Vector2(0.5f, 0.6f), Vector2(0.f), Vector2(600.f, 100.f));
  field->AddComponent<engine::Image>();
  window->PlayerName = field->AddComponent<engine::InputField>();
  window->OkButton = windowparts::LabelledButton(*root, "Ok", "OK", Vector2(0.35f, 0.3f), Vector2(0.f));
  window->CancelButton = windowparts::LabelledButton(*root, "Cancel", "CANCEL", Vector2(0.65f, 0.3f), Vector2(0.f));
  return root;
}

// The name field and OK stay hidden until the stored name can be shown, so nothing can be
// submitted before login. Cancel is wired at once and can close the window during the wait.
void PlayerOptionsDialog::Start() {
  if (OkButton) OkButton->gameObject()->SetActive(false);
  if (PlayerName) PlayerName->gameObject()->SetActive(false);
  OnClick(CancelButton, this, [](PlayerOptionsDialog& window) { window.Back(); });
  StartRoutine(FillWhenLoggedIn());
}

engine::Routine PlayerOptionsDialog::FillWhenLoggedIn() {
  while (!LoggedIn()) co_await engine::NextFrame{};
  // Not null here: the loop ends only when the store exists and is authenticated, and the routine
  // does not suspend again before using it.
  PlayerDataController* player = PlayerDataController::Instanse();
  if (PlayerName) {
    // Filling in the current name is not an edit by the player, so the field's change listeners
    // are not notified.
    PlayerName->SetTextWithoutNotify(player->DisplayName());
    PlayerName->gameObject()->SetActive(true);
  }
  if (OkButton) OkButton->gameObject()->SetActive(true);
  // The text goes as typed: the backend judges it and answers a refusal with its message.
  OnClick(OkButton, this, [](PlayerOptionsDialog& window) {
    // The store is looked up again at click time rather than captured, since any amount of time
    // may pass between the fill and the click.
    if (PlayerDataController* store = PlayerDataController::Instanse(); store != nullptr && window.PlayerName) {
      store->SetDisplayName(window.PlayerName->text());
    }
    // The window closes without waiting for the backend's answer, and also when there was no store
    // to send the name to.
    window.Back();
  });
}

void PlayerOptionsDialog::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(PlayerName);
  map.Remap(OkButton);
  map.Remap(CancelButton);
}

// ---------------------------------------------------------------- rating

engine::GameObject* RateGameWindow::CreateTemplate() {
  auto* window = NewWindow<RateGameWindow>("RateGameWindow");
  engine::GameObject* root = window->gameObject();
  window->_activeStars = StarSprite("ActiveStar", 0.f);
  window->_inactiveStars = StarSprite("InactiveStar", 64.f);
  for (int i = 0; i < 5; ++i) {
    engine::GameObject* star = windowparts::Child(*root, "Star" + std::to_string(i + 1));
    // Centres the row on the middle star: i = 0 gives -240, i = 2 gives 0 and i = 4 gives 240.
    // With stars 100 wide, a step of 120 leaves gaps of 20.
    windowparts::Place(*star, Vector2(0.5f, 0.6f), Vector2((i - 2) * 120.f, 0.f), Vector2(100.f, 100.f));
    star->AddComponent<engine::Image>();
    window->_stars.emplace_back(star->AddComponent<engine::Button>());
  }
  window->_goodRatePanel = windowparts::Child(*root, "GoodRatePanel");
  windowparts::Label(*window->_goodRatePanel.get(), "Text", "DO YOU LIKE THE GAME?");
  window->_badRatePanel = windowparts::Child(*root, "BadRatePanel");
  windowparts::Label(*window->_badRatePanel.get(), "Text", "THANK YOU!");
  window->_yesButton = windowparts::LabelledButton(*root, "Yes", "RATE", Vector2(0.35f, 0.3f), Vector2(0.f));
  window->_noButton = windowparts::LabelledButton(*root, "No", "NOT NOW", Vector2(0.65f, 0.3f), Vector2(0.f));
  return root;
}

void RateGameWindow::Start() {
  SetShown(_badRatePanel, false);
  SetShown(_goodRatePanel, true);
  OnClick(_noButton, this, [](RateGameWindow& window) { window.OnNo(); });
  OnClick(_yesButton, this, [](RateGameWindow& window) { window.OnYes(); });
  engine::Ref<RateGameWindow> self(this);
  for (std::size_t i = 0; i < _stars.size(); ++i) {
    const int rating = static_cast<int>(i) + 1;
    // The listener ids run parallel to the stars, because OnYes removes them by the same index. A
    // missing star therefore stores 0 as a placeholder instead of being skipped.
    _starListeners.push_back(_stars[i] ? _stars[i]->onClick.AddListener([self, rating] {
      if (self) self->ChooseRating(rating);
    })
                                       : 0);
  }
  // Opens with the top rating chosen, 5 for the five stars of the template, so confirming without
  // touching a star sends that value. The call also sets the star pictures and plays the star
  // click sound.
  ChooseRating(static_cast<int>(_stars.size()));
  MainSoundManager::PlayUI("RateGameWindow_Show");
}

void RateGameWindow::ChooseRating(int rating) {
  _rating = rating;
  for (std::size_t i = 0; i < _stars.size(); ++i) {
    if (!_stars[i]) continue;
    // Star i stands for rating i + 1, so a rating of 3 lights indices 0, 1 and 2 and leaves 3 and
    // 4 inactive.
    engine::Sprite* sprite = static_cast<int>(i) < rating ? _activeStars.get() : _inactiveStars.get();
    for (engine::Image* image : _stars[i]->GetComponentsInChildren<engine::Image>(true)) image->SetSprite(sprite);
  }
  MainSoundManager::PlayUI("RateGameWindow_StarClick");
}

void RateGameWindow::OnNo() {
  MainSoundManager::PlayUI("ButtonClick_Small");
  Back();
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) return;
  // The raised count is written first and then read back for the statistic, so the report includes
  // this refusal: a stored 2 becomes 3, and 3 is reported.
  player->SetCancellGameRateCount(player->CancellGameRateCount() + 1);
  PlayerStatistics::CancellGameRate(player->CancellGameRateCount());
}

void RateGameWindow::OnYes() {
  PlayerStatistics::SetGameRate(_rating);
  if (PlayerDataController* player = PlayerDataController::Instanse()) player->SetGameRate(_rating);
  // The rating is fixed from now on.
  for (std::size_t i = 0; i < _stars.size(); ++i) {
    if (_stars[i]) _stars[i]->onClick.RemoveListener(_starListeners[i]);
  }
  // With the default threshold of 3, ratings 1 and 2 stay in the window with the thanks panel and
  // close on a timer, while 3 to 5 go to the store page and close at once.
  if (_rating < _minGoodRating) {
    SetShown(_badRatePanel, true);
    SetShown(_goodRatePanel, false);
    StartRoutine(CloseLater());
    return;
  }
  engine::Application::OpenURL(engine::Format(kStorePage, MBuildParams::bundle));
  MainSoundManager::PlayUI("ButtonClick_Small");
  Back();
}

engine::Routine RateGameWindow::CloseLater() {
  const bool low = _rating < _minGoodRating;
  SetShown(_badRatePanel, low);
  SetShown(_goodRatePanel, !low);
  PlayerStatistics::SetGameRate(_rating);
  if (PlayerDataController* player = PlayerDataController::Instanse()) player->SetGameRate(_rating);
  // Counts real seconds, so a changed game time scale does not stretch or stop the delay.
  co_await engine::WaitForSecondsRealtime{kLowRatingCloseSeconds};
  Back();
}

// The star sprites are left out because they are shared resources and not objects inside the
// window. The listener ids need no mapping either, as Start fills them.
void RateGameWindow::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_yesButton);
  map.Remap(_noButton);
  for (engine::Ref<engine::Button>& star : _stars) map.Remap(star);
  map.Remap(_badRatePanel);
  map.Remap(_goodRatePanel);
}

// ---------------------------------------------------------------- auto-shoot switch

AutoShootViewController* AutoShootViewController::Create(engine::GameObject& parent) {
  engine::GameObject* root = windowparts::Child(parent, "AutoShoot");
  windowparts::Place(*root, Vector2(0.5f), Vector2(0.f), Vector2(200.f, 80.f));
  auto* view = root->AddComponent<AutoShootViewController>();
  view->cg = root->AddComponent<engine::CanvasGroup>();
  root->AddComponent<engine::Image>();
  view->autoshootButton = root->AddComponent<engine::Button>();
  engine::GameObject* knob = windowparts::Child(*root, "Handle");
  view->triggerHandle.handle = windowparts::Place(*knob, Vector2(0.5f), Vector2(-50.f, 0.f), Vector2(80.f, 80.f));
  view->triggerHandle.handleCG = knob->AddComponent<engine::CanvasGroup>();
  // The knob lies over the switch's own graphic; without this it would catch the taps meant for
  // the button on the root.
  knob->AddComponent<engine::Image>()->SetRaycastTarget(false);
  // The knob's centre moves 50 to either side of the middle. Being 80 wide, it reaches 90 at most,
  // which keeps it 10 inside the edge of the 200 wide switch.
  view->triggerHandle.disabledPosX = -50.f;
  view->triggerHandle.enabledPosX = 50.f;
  view->triggerHandle.disabledAlpha = 0.5f;
  view->triggerHandle.enabledAlpha = 1.f;
  return view;
}

void AutoShootViewController::Start() {
  const std::string& mode = LoadScene::CurrentGamemode;
  // An empty list disables the switch in no mode.
  const bool disabled =
      std::find(disabledInGameModes.begin(), disabledInGameModes.end(), mode) != disabledInGameModes.end();
  if (cg) {
    cg->SetAlpha(disabled ? 0.5f : 1.f);
    cg->SetInteractable(!disabled);
    cg->SetBlocksRaycasts(!disabled);
  }
  if (disabled) {
    // Shows the knob as off without storing it, so visiting such a mode leaves the player's
    // preference as it was. The return below also keeps the click listener from being added.
    Switch(false, 0.f, false);
    return;
  }
  engine::Ref<AutoShootViewController> self(this);
  if (autoshootButton) {
    autoshootButton->onClick.AddListener([self] {
      if (self) self->Toggle();
    });
  }
  // A duration of 0 puts the knob in place without an animation when the window opens; storing
  // here writes back the value just read.
  Switch(PlayerConfig::IsAutoshootEnabled(), 0.f, true);
}

void AutoShootViewController::Toggle() {
  // The stored preference decides, not the knob.
  if (PlayerConfig::IsAutoshootEnabled()) {
    MainSoundManager::PlayUI("SettingsWindow_Autoshoot_Off");
    Metrica::ReportEvent("GUI.SettingsWindow.Autoshoot.Off");
    // The preference changes at once, before the knob arrives, so a second tap during the
    // animation already reads the new value and turns the switch back.
    Switch(false, animationTime, true);
  } else {
    MainSoundManager::PlayUI("SettingsWindow_Autoshoot_On");
    Metrica::ReportEvent("GUI.SettingsWindow.Autoshoot.On");
    Switch(true, animationTime, true);
  }
}

void AutoShootViewController::Switch(bool on, float duration, bool store) {
  // Stored before the knob is checked, so the preference is saved even when the switch has no knob
  // to move.
  if (store) on ? PlayerConfig::EnableAutoshoot() : PlayerConfig::DisableAutoshoot();
  engine::RectTransform* knob = triggerHandle.handle.get();
  if (knob == nullptr) return;
  engine::CanvasGroup* group = triggerHandle.handleCG.get();
  const float x = on ? triggerHandle.enabledPosX : triggerHandle.disabledPosX;
  const float alpha = on ? triggerHandle.enabledAlpha : triggerHandle.disabledAlpha;
  // Stops a slide still running on the knob, which would otherwise compete with the new one for
  // the same position.
  engine::Tweens::Cancel(knob->gameObject());
  if (duration <= 0.f) {
    knob->SetAnchoredPosition(Vector2(x, knob->anchoredPosition().y));
    if (group != nullptr) group->SetAlpha(alpha);
    return;
  }
  // Starts from where the knob is now, not from the opposite end. Turned off while passing x = 10,
  // it glides from 10 to -50 without a jump, and the alpha below continues from its current value
  // in the same way.
  AppUtilities::AnimateAnchoredPositionX(knob, knob->anchoredPosition().x, x, duration, 0.f,
                                         engine::EaseType::easeOutSine, true);
  if (group != nullptr) {
    AppUtilities::AnimateAlpha(group, group->alpha(), alpha, duration, 0.f, engine::EaseType::easeOutSine, true);
  }
}

void AutoShootViewController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(autoshootButton);
  map.Remap(triggerHandle.handle);
  map.Remap(triggerHandle.handleCG);
  map.Remap(cg);
}
