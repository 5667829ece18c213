/*
 * Runs the HUD's passing signals: a colour flash, a low-health vignette, the death screen's
 * countdown and respawn, the lock of a button, and the mark over an alerted enemy. Attach adds the
 * first three to a HUD, while LockButton and PlaceExclamation add the others to a given button or
 * enemy. The flash is set off through the HUD's ShowAlert; the others follow events, stored values
 * or their own waits.
 */
#include "ui/HudAlerts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analytics/Metrica.h"
#include "foundations/MainSoundManager.h"
#include "foundations/OwnedListener.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/render/ColorUtility.h"
#include "platform/ui/WindowParts.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonState.h"
#include "player/LocalPlayer.h"
#include "seams/PlayerDataController.h"
#include "ui/GameplayHUD.h"
#include "units/AbstractHitPoints.h"
#include "zombies/UnitState.h"

namespace {

constexpr float kFlashStrength = 0.5f;
constexpr const char* kTutorialCompleted = "TutorialCompleted";
constexpr int kExtraLockMinMs = 5000;
constexpr int kExtraLockEndMs = 7000;  // exclusive
constexpr int kLockPollMs = 100;
constexpr float kExclamationSeconds = 2.f;
// Above the tallest shipped body's head.
constexpr float kExclamationHeight = 3.5f;

const engine::Color kWhite{1.f, 1.f, 1.f, 1.f};

}  // namespace

// ---- colour flash

void ColorAlertView::Awake() { _instance = engine::Ref<ColorAlertView>(this); }

void ColorAlertView::Start() {
  _alpha = 0.f;
  if (cg) cg->SetAlpha(0.f);
}

void ColorAlertView::Update() {
  // Each frame removes the same share of what is left: with a factor of 0.1, 0.5 goes to 0.45 and
  // then 0.405. The clamp makes a very long frame end the fade at zero instead of swinging the
  // alpha below it. Unscaled time lets the fade go on while game time is slowed or stopped.
  const float factor = std::clamp(_fadeSpeed * engine::Time::unscaledDeltaTime(), 0.f, 1.f);
  _alpha += (0.f - _alpha) * factor;
  if (cg) cg->SetAlpha(_alpha);
}

// Sets only the colour and the starting alpha; the next Update fades it one step and puts it on
// the canvas group. A second call during a fade starts again from kFlashStrength instead of adding
// up.
void ColorAlertView::Show(const std::string& mode) {
  SetColor(mode);
  _alpha = kFlashStrength;
}

// The one table of modes, used for both reading and replacing a colour. Null means an unknown
// mode, which SetColor shows as white.
const std::string* ColorAlertView::ColorText(const std::string& mode) const {
  if (mode == "Samples") return &_samplesAlertColor;
  if (mode == "Supplies") return &_suppliesAlertColor;
  if (mode == "Healing") return &_healAlertColor;
  return nullptr;
}

void ColorAlertView::SetColor(const std::string& mode) {
  if (!image) return;
  const std::string* text = ColorText(mode);
  if (text == nullptr) {
    image->SetColor(kWhite);
    return;
  }
  engine::Color color = image->color();
  if (!engine::ColorUtility::TryParseHtmlString(*text, color)) {
    // A broken layout colour keeps the flash's last colour rather than a parser's leftover.
    engine::Debug::LogWarning("ColorAlertView: the colour \"" + *text + "\" of mode " + mode + " does not parse", this);
    return;
  }
  image->SetColor(color);
}

// Changes the stored text only, so a flash in progress keeps its colour and the next Show of that
// mode parses the new one. An unknown mode is ignored.
void ColorAlertView::SetAlertColor(const std::string& mode, std::string html) {
  if (auto* text = const_cast<std::string*>(ColorText(mode))) *text = std::move(html);
}

void ColorAlertView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(image);
  map.Remap(cg);
}

// ---- low-health vignette

float LowHPScreenView::AlphaFor(int health) {
  // Zero or less clears the vignette, so this test has to come before the others. The upper bounds
  // are exclusive: 9 gives full alpha, 10 gives 0.75, 29 gives 0.5 and 30 gives none.
  if (health <= 0) return 0.f;
  if (health < 10) return 1.f;
  if (health < 20) return 0.75f;
  if (health < 30) return 0.5f;
  return 0.f;
}

void LowHPScreenView::OnHPChanged(int health) {
  if (canvasGroup) canvasGroup->SetAlpha(AlphaFor(health));
}

void LowHPScreenView::OnRespawn() {
  if (canvasGroup) canvasGroup->SetAlpha(0.f);
}

void LowHPScreenView::OnEnable() {
  if (canvasGroup) canvasGroup->SetAlpha(0.f);
  Bind();
}

void LowHPScreenView::OnDisable() { Unbind(); }

void LowHPScreenView::Update() {
  if (_bound) return;
  if (!characterHP) {
    // In a level the local rig comes with the avatar, after the HUD woke.
    if (auto* rig = dynamic_cast<engine::Component*>(FirstPersonState::Instanse()))
      characterHP = engine::Ref<CharacterHitPoints>(rig->GetComponent<CharacterHitPoints>());
  }
  Bind();
}

void LowHPScreenView::Bind() {
  if (_bound || !characterHP) return;
  // _bound remembers which hit points hold the two listeners, apart from characterHP, so that
  // Unbind takes them off that same object even if characterHP has been pointed elsewhere. The
  // guard above keeps repeated calls, from OnEnable and Update, from subscribing twice.
  _bound = characterHP;
  _changed = _bound->OnHPChanged.Add([this](const AbstractHitPoints::HitPoints& hp) { OnHPChanged(hp.Health); });
  _respawned = _bound->OnRespawn.Add([this] { OnRespawn(); });
}

void LowHPScreenView::Unbind() {
  if (_bound) {
    _bound->OnHPChanged.Remove(_changed);
    _bound->OnRespawn.Remove(_respawned);
  }
  _bound = {};
  _changed = _respawned = 0;
}

void LowHPScreenView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(canvasGroup);
  map.Remap(characterHP);
}

// ---- death screen

void DeathScreen::ChangeTimer(int seconds) {
  if (_timer) _timer->text = std::to_string(seconds);
}

void DeathScreen::OnRespawnClick() {
  PlayerDataController* store = PlayerDataController::Instanse();
  // The count is tested at the click too, not just by hiding the button, so with no booster left
  // the click does nothing.
  if (store == nullptr || store->AntiDeathBooster.Value() <= 0) return;
  Metrica::ReportEvent("GUI.Dead.UseBooster.AntiDeath");
  store->SubtractAntiDeathBooster(1);
  MainSoundManager::PlayUI("Booster_AntiDeath_Use");
  LocalPlayer* local = LocalPlayer::Instanse();
  AbstractHitPoints* hitPoints = local != nullptr ? local->HitPoints() : nullptr;
  if (hitPoints == nullptr) {
    engine::Debug::LogWarning("DeathScreen: no local player to respawn", this);
    return;
  }
  hitPoints->Respawn();
}

// AddListenerAndRun also calls the listener at once with the present value, so the respawn button
// and the timer are right without waiting for a change.
void DeathScreen::Awake() {
  if (PlayerDataController* store = PlayerDataController::Instanse()) {
    store->AntiDeathBooster.AddListenerAndRun(this, [this](const int& count) {
      if (_respawnButton) _respawnButton->gameObject()->SetActive(count > 0);
    });
  }
  if (_respawnButton) {
    engine::Ref<DeathScreen> self(this);
    _respawnButton->onClick.AddListener([self] {
      if (self) self->OnRespawnClick();
    });
  }
  PlayerIndicatorsController* model = PlayerIndicatorsController::Instance();
  model->DeathTimer.AddListenerAndRun(this, [this](int seconds) { ChangeTimer(seconds); });
  model->LocalLevelState.LevelProgress.AddListenerAndRun(this, [this](PlayerIndicatorsController::LevelProgress p) {
    // Leaving the Playing state takes the screen down, even in the middle of a respawn countdown.
    if (p != PlayerIndicatorsController::LevelProgress::Playing) gameObject()->SetActive(false);
  });
}

void DeathScreen::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_timer);
  map.Remap(_respawnButton);
}

// ---- hub button lock

void BlockButtonTimerView::Start() {
  if (targetButton) targetButton->SetInteractable(false);
  engine::Task<void> unlock = Unlock(engine::Ref<BlockButtonTimerView>(this));
}

// Waits for the login, then on later visits for an extra delay, then for the completed tutorial.
// The overlay may be destroyed during a wait, so self is tested after each one before it is used.
// With no player data store the tutorial test stays false and the button stays locked.
engine::Task<void> BlockButtonTimerView::Unlock(engine::Ref<BlockButtonTimerView> self) {
  if (PlayerDataController* store = PlayerDataController::Instanse()) {
    engine::Task<void> authenticated = store->AuthenticatedTask();
    co_await authenticated;
  }
  if (!self) co_return;
  // Once an overlay has run to its end, _firstLoad is false and later ones wait a further 5000 to
  // 6999 ms. An overlay destroyed halfway leaves the flag as it was.
  if (!_firstLoad) {
    co_await engine::Delay(engine::Random::Range(kExtraLockMinMs, kExtraLockEndMs));
    if (!self) co_return;
  }
  const auto completed = [] {
    PlayerDataController* store = PlayerDataController::Instanse();
    return store != nullptr && store->TutorialMainState.Value().Contains(kTutorialCompleted);
  };
  // Asked again every 100 ms, so the button opens about that long, at most, after the tutorial
  // state changes.
  while (!completed()) {
    co_await engine::Delay(kLockPollMs);
    if (!self) co_return;
  }
  _firstLoad = false;
  if (self->targetButton) self->targetButton->SetInteractable(true);
  self->gameObject()->SetActive(false);
}

void BlockButtonTimerView::RemapReferences(const engine::ObjectRemap& map) { map.Remap(targetButton); }

// ---- exclamation mark

void GUIExclamation::Start() {
  if (!_image) _image = engine::Ref<engine::Image>(GetComponent<engine::Image>());
  // The mark hangs under the enemy, so the unit state is looked for among its parents, inactive
  // ones included. Without one the mark subscribes to nothing and no alert shows it.
  _state = engine::Ref<UnitState>(GetComponentInParent<UnitState>(true));
  if (!_state) return;
  _listener = _state->OnExclamationStart.Add([this] { StartRoutine(ExclamationStart()); });
}

void GUIExclamation::OnDestroy() {
  if (_state && _listener != 0) _state->OnExclamationStart.Remove(_listener);
  _listener = 0;
}

engine::Routine GUIExclamation::ExclamationStart() {
  if (_image) _image->SetEnabled(true);
  StartRoutine(ScaleImage());
  co_await engine::WaitForSeconds{kExclamationSeconds};
  if (_image) _image->SetEnabled(false);
}

engine::Routine GUIExclamation::ScaleImage() {
  while (_image) {
    // The absolute sine pulses the scale between 0 and 1, once in pi/3 or about 1.05 seconds: at
    // time 0 it is 0, at about 0.52 it is 1. An alert of two seconds so covers nearly two pulses.
    transform()->SetLocalScale(engine::Vector3(std::fabs(std::sin(3.f * engine::Time::time()))));
    co_await engine::NextFrame{};
  }
}

void GUIExclamation::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_image);
  map.Remap(_state);
}

// ---- layout

void HudAlerts::Attach(GameGUIManager& hud) {
  engine::GameObject* widgets = GameplayHUD::MatchWidgets(hud);
  engine::GameObject* parent = widgets != nullptr ? widgets : hud.gameObject();

  const auto screen = [parent](const char* name) {
    engine::GameObject* object = windowparts::Child(*parent, name);
    windowparts::Stretch(*object);
    auto* image = object->AddComponent<engine::Image>();
    image->SetRaycastTarget(false);
    auto* group = object->AddComponent<engine::CanvasGroup>();
    group->SetBlocksRaycasts(false);
    group->SetAlpha(0.f);
    return std::pair{image, group};
  };
  auto [vignetteImage, vignette] = screen("LowHPScreen");
  auto* lowHP = vignette->gameObject()->AddComponent<LowHPScreenView>();
  lowHP->canvasGroup = engine::Ref<engine::CanvasGroup>(vignette);

  auto [flashImage, flash] = screen("ColorAlert");
  auto* alert = flash->gameObject()->AddComponent<ColorAlertView>();
  alert->image = engine::Ref<engine::Image>(flashImage);
  alert->cg = engine::Ref<engine::CanvasGroup>(flash);

  // Looks the view up at each call instead of capturing it, so a flash asked for while no view
  // exists is dropped.
  hud.ShowAlert = [](const std::string& mode) {
    if (ColorAlertView* view = ColorAlertView::Instance()) view->Show(mode);
  };

  // The timer text and the button have to be set before the death screen wakes, because its Awake
  // adds the click listener only if the button is there.
  if (hud.DeathScreen) {
    engine::GameObject& death = *hud.DeathScreen->gameObject();
    auto* screenView = death.AddComponent<DeathScreen>();
    screenView->_timer = engine::Ref<engine::Text>(windowparts::Label(death, "Timer"));
    windowparts::Place(*screenView->_timer->gameObject(), engine::Vector2(0.5f, 0.6f), engine::Vector2(0.f),
                       engine::Vector2(200.f, 80.f));
    screenView->_respawnButton = engine::Ref<engine::Button>(
        windowparts::LabelledButton(death, "Respawn", "RESPAWN", engine::Vector2(0.5f, 0.3f), engine::Vector2(0.f)));
    // The screen lets touches through to the HUD below, but its own button takes them.
    hud.DeathScreen->SetBlocksRaycasts(true);
  }
}

BlockButtonTimerView* HudAlerts::LockButton(engine::Button& button) {
  engine::GameObject* overlay = windowparts::Child(*button.gameObject(), "Lock");
  windowparts::Stretch(*overlay);
  overlay->AddComponent<engine::Image>()->SetRaycastTarget(false);
  // Locked from here: the overlay's routine starts only once the button is first shown.
  button.SetInteractable(false);
  auto* lock = overlay->AddComponent<BlockButtonTimerView>();
  lock->targetButton = engine::Ref<engine::Button>(&button);
  return lock;
}

GUIExclamation* HudAlerts::PlaceExclamation(engine::GameObject& enemy) {
  // A repeated call returns the mark already there, an inactive one included, so the enemy gets no
  // second one.
  if (auto* placed = enemy.GetComponentInChildren<GUIExclamation>(true)) return placed;
  engine::GameObject* mark = engine::GameObject::Create("Exclamation", enemy.transform());
  mark->transform()->SetLocalPosition(engine::Vector3(0.f, kExclamationHeight, 0.f));
  auto* image = mark->AddComponent<engine::Image>();
  image->SetRaycastTarget(false);
  image->SetEnabled(false);  // shown by each alert
  auto* exclamation = mark->AddComponent<GUIExclamation>();
  exclamation->_image = engine::Ref<engine::Image>(image);
  return exclamation;
}
