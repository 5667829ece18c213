/*
 * Keeps the in-game HUD in step with the match and the local player. Awake hides the buttons, and
 * Start subscribes to the indicator model, whose values then show, hide or relabel the widgets.
 * The player may appear later than the HUD, so Update retries BindLocalPlayer until it succeeds,
 * and it also switches the control groups, fades the damage flash and polls the content download.
 * InitDownloadDLC collects the needed bundles after login; Update and ButtonPlayClick both measure
 * quick play against that set. The remaining methods report the HUD's state to analytics.
 */
#include "ui/GameplayHUD.h"

#include <cmath>
#include <string>
#include <utility>

#include "analytics/Metrica.h"
#include "backend/OnlinePlayfabController.h"
#include "content/DLCManager.h"
#include "content/DLCManagerSingleton.h"
#include "content/PlayerConfig.h"
#include "flow/ClientScenes.h"
#include "flow/LoadScene.h"
#include "foundations/AtackWavesEvents.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "foundations/OwnedListener.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/input/TouchButton.h"
#include "platform/ui/Image.h"
#include "player/CharacterHitPoints.h"
#include "player/DesktopGUIActivator.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PlayerInputController.h"
#include "rules/Arrangement.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"
#include "ui/HudWeaponSelector.h"
#include "ui/MissionView.h"
#include "ui/UIAnimation.h"
#include "ui/UIManager.h"
#include "units/AbstractHitPoints.h"

namespace {

using Location = PlayerIndicatorsController::TriggerLocationType;

// Location values below this are battle places; this value and those above it belong to the hub.
constexpr int kFirstHubPlace = 100;

// An unset widget is skipped, so callers can pass references that a HUD layout leaves empty.
void Show(engine::GameObject* object, bool shown) {
  if (object != nullptr) object->SetActive(shown);
}
// Switches the widget's whole game object, not just the component the reference names.
template <class T>
void Show(const engine::Ref<T>& widget, bool shown) {
  if (widget) Show(widget->gameObject(), shown);
}
void Show(const engine::Ref<engine::GameObject>& object, bool shown) { Show(object.get(), shown); }

// Percent of the given bundles that is downloaded. A set not yet collected and an empty one both
// count as 100, so neither holds quick play back; a missing manager counts as 0 and does.
int QuickPlayProgress(const std::optional<std::set<std::string>>& content, bool ignoreError) {
  if (!content || content->empty()) return 100;
  DLCManager* manager = DLCManagerSingleton::Instanse();
  if (manager == nullptr) return 0;  // not yet initialised
  return manager->GetDownloadedProgressDLC(std::vector<std::string>(content->begin(), content->end()), true,
                                           ignoreError);
}

bool TutorialRunnerEnabled() {
  Tutorial::TutorialManager* runner = Tutorial::TutorialManager::Instance();
  return runner != nullptr && runner->isActiveAndEnabled();
}

std::string Upper(const char* key) { return Localization::ToUpper(Localization::Instanse()->Item(key)); }

}  // namespace

bool GameGUIManager::isDesktop() const { return DesktopGUIActivator::instance() != nullptr; }

void GameGUIManager::Awake() { AllSetActiveFalse(); }

// Hides what depends on place or weapon, so nothing of it shows before the first location and
// weapon events arrive. OnLocation turns the fitting buttons on again.
void GameGUIManager::AllSetActiveFalse() {
  for (engine::Button* button : {ButtonMap.get(), ButtonPlay.get(), ButtonShop.get(), ButtonGetGun.get(),
                                 ButtonSkins.get(), ButtonAutomaticShopAmmo.get(), ButtonAutomaticShopEquipments.get(),
                                 BattleMenuButton.get(), UseMedkitButton.get()}) {
    if (button != nullptr) Show(button->gameObject(), false);
  }
  Show(PlayerBadge, false);
  Show(aimCross, false);
  Show(ZoomButton, false);
}

// Connects a click to an optional sound and a coroutine. A null button is ignored and a null sound
// means a silent click. `open` is moved into the listener because it has to outlive this call.
void GameGUIManager::BindButton(engine::Button* button, const char* sound, std::function<engine::Task<void>()> open) {
  if (button == nullptr) return;
  button->onClick.AddListener([sound, open = std::move(open)] {
    if (sound != nullptr) MainSoundManager::PlayUI(sound);
    engine::Task<void> opened = open();  // runs on by itself; nothing follows it here
  });
}

void GameGUIManager::Start() {
  Show(ButtonPlayLoadingDLC, false);
  // Not awaited: Start goes on while the login is pending, and _actualDLC holds no value until
  // then.
  engine::Task<void> content = InitDownloadDLC();
  BindButton(BattleMenuButton.get(), "ButtonClick_Big", &UIManager::Pause);

  BindLocalPlayer();
  // Set after the first attempt to bind, so only a player bound later, from Update, makes
  // BindLocalPlayer announce the weapons.
  _started = true;

  PlayerIndicatorsController* model = PlayerIndicatorsController::Instance();
  model->AmmoInMag.AddListener(this, [this](int) { AmmoChange(); });
  model->AmmoInPack.AddListener(this, [this](int) { AmmoChange(); });
  model->CurrentWave.AddListener(this, [this](int wave) { ShowCurrentWaveIndex(wave); });
  // The listener above hears only later changes, so the current wave is written once by hand.
  ShowCurrentWaveIndex(model->CurrentWave.Value());
  // Three counters feed one text. RefreshEnemiesCount ignores the value it is given and reads all
  // three from the model, so it does not matter which of them changed.
  for (auto* counter : {&model->EnemiesCount, &model->RemainedEnemies, &model->StartTimer}) {
    counter->AddListener(this, [this](int value) { RefreshEnemiesCount(value); });
  }
  RefreshEnemiesCount(0);
  AmmoChange();

  // Without a weapon both the shot button and the crosshair go. With one, the shot button still
  // stays hidden under autoshoot, and the crosshair also needs shooting to be allowed.
  model->WeaponAutoShootChanged.AddListenerAndRun(this, [this](const engine::Ref<FirstPersonWeaponController>& w) {
    const bool weapon = static_cast<bool>(w);
    PlayerInputController* input = PlayerInputController::Instance();
    if (input != nullptr && input->touchScreenInputs.shotButton) {
      Show(input->touchScreenInputs.shotButton, weapon && !PlayerConfig::IsAutoshootEnabled());
    }
    if (aimCross) Show(aimCross, weapon && input != nullptr && input->CanShoot());
  });
  model->GameRules.AddListenerAndRun(this, [](const auto&) {
    PlayerInputController* input = PlayerInputController::Instance();
    if (input != nullptr && input->touchScreenInputs.shotButton) {
      Show(input->touchScreenInputs.shotButton, !PlayerConfig::IsAutoshootEnabled());
    }
  });
  // Runs at once as well, which brings the buttons hidden in Awake to the state of the current
  // location.
  model->CurrentTriggerLocation.AddListenerAndRun(this, [this](Location l) { OnLocation(static_cast<int>(l)); });
  model->ActionButtonVisible.AddListener(
      this, [this](PlayerIndicatorsController::ButtonPlayerAction a) { OnActionButton(static_cast<int>(a)); });

  BindButton(ButtonMap.get(), "ButtonClick_Big", []() -> engine::Task<void> {
    engine::Task<engine::Ref<AbstractDialog>> shown = BaseMenu::OpenMap();
    co_await shown;
  });
  // The click handlers hold a reference they can test rather than a bare `this`, as a click could
  // come after the HUD is gone.
  engine::Ref<GameGUIManager> self(this);
  BindButton(ButtonPlay.get(), "ButtonClick_Big", [self]() -> engine::Task<void> {
    if (!self) co_return;
    engine::Task<void> play = self->ButtonPlayClick();
    co_await play;
  });
  BindButton(ButtonShop.get(), "ButtonClick_Big", &UIManager::WeaponShop);
  BindButton(ButtonAutomaticShopAmmo.get(), "ButtonClick_Small", &UIManager::AmmoShop);
  BindButton(ButtonAutomaticShopEquipments.get(), "ButtonClick_Small", &UIManager::EquipmentsShop);
  BindButton(ButtonGetGun.get(), "ButtonClick_Big", &UIManager::ComingSoon);
  BindButton(ButtonSkins.get(), "ButtonClick_Big", &UIManager::ComingSoon);

  Show(JumpButton, !isDesktop());
  if (!isDesktop()) {
    // On touch devices a delivery mission takes the jump button away while something is carried: a
    // count of 0 shows it, 1 hides it. Under other goals the count leaves the button alone.
    model->PortableItems.CountTakenItems.AddListenerAndRun(this, [this](int count) {
      const auto& rules = PlayerIndicatorsController::Instance()->GameRules.Value();
      if (rules && rules->Goal == Arrangement::Goal::DeliveredObjects) Show(JumpButton, count == 0);
    });
  }

  if (UseMedkitButton) {
    UseMedkitButton->onClick.AddListener([self] {
      // Looked up at the click, because the player, and with it _characterHitPoints, may be bound
      // long after Start.
      if (self && self->_characterHitPoints) self->_characterHitPoints->TryUseMedkits();
    });
  }
  model->MedkitsCountChanged.AddListenerAndRun(this, [this](int count) {
    if (MedkitCount) MedkitCount->text = std::to_string(count);
  });

  if (NewWaveText) NewWaveText->text = Upper("Alerts.NewWave");
  AddOwnedListener(AtackWavesIndicatorEvents::LastWaveStarted, this, [this] { LastWaveStart(); });
  // The event is static and outlives this HUD, so the listener's id is kept for OnDisable to
  // remove.
  _weaponChangedListener =
      AddOwnedListener(FirstPersonWeaponController::onWeaponChanged, this, [this](const WeaponSettings* weapon) {
        Show(ZoomButton, weapon != nullptr && weapon->ShootSettings.enableAim);
        // A change of weapon drops the zoom, so the new weapon does not start out aimed.
        if (PlayerInputController* input = PlayerInputController::Instance()) input->ZoomSwitch(false);
      });
  model->PortableItems.CountTakenItems.AddListener(this, [this](int count) { OnTakenItems(count); });
}

// Subscribes to the local player once. Returns false while there is no player, which makes it
// cheap to call every frame, and true from the moment it is bound.
bool GameGUIManager::BindLocalPlayer() {
  if (_playerBound) return true;
  IPersonState* person = FirstPersonState::Instanse();
  if (person == nullptr) return false;
  // Set before the listeners are added, so that a further call cannot subscribe a second time.
  _playerBound = true;
  ObserverEvents& events = person->GetPersonObserver()->Events();
  AddOwnedListener(events.Health, this, [this](int health) {
    if (HPBar) HPBar->SetProgress(static_cast<float>(health));
  });
  AddOwnedListener(events.Armor, this, [this](int armor) {
    if (ArmorBar) ArmorBar->SetProgress(static_cast<float>(armor));
  });
  _hitpoints = person->GetHitpoints();
  if (_hitpoints) {
    AddOwnedListener(_hitpoints->OnDead, this, [this](const DamageImpact&) { OnDead(); });
    AddOwnedListener(_hitpoints->OnRespawn, this, [this] { OnRespawn(); });
    AddOwnedListener(_hitpoints->OnHPChanged, this,
                     [this](const AbstractHitPoints::HitPoints& hp) { OnHPChanged(hp.Health); });
  }
  // The person is known only by its interface. The cast reaches the component behind it, and from
  // there the CharacterHitPoints on the same object; if it fails, the medkit button does nothing.
  if (auto* rig = dynamic_cast<engine::Component*>(person))
    _characterHitPoints = rig->GetComponent<CharacterHitPoints>();
  if (_started) GUISelector::OnActiveWeaponsChanged.Invoke();  // the weapon buttons take the rig's weapons
  return true;
}

// Splits the HUD into battle and hub: 99 is battle, 100 is hub. The play button and badge show
// throughout the hub, while each shop button shows only at its own place.
void GameGUIManager::OnLocation(int location) {
  const bool battle = location < kFirstHubPlace;
  if (PlayerInputController* input = PlayerInputController::Instance()) input->SetCanShoot(battle);
  const auto at = [location](Location place) { return location == static_cast<int>(place); };
  Show(ButtonMap, at(Location::MapsShop));
  Show(ButtonPlay, !battle);
  Show(ButtonShop, at(Location::WeaponShop));
  Show(ButtonGetGun, at(Location::ShootingGallery));
  Show(ButtonSkins, at(Location::SkinsShop));
  Show(ButtonAutomaticShopAmmo, at(Location::AmmoShop));
  Show(ButtonAutomaticShopEquipments, at(Location::EquipmentShop));
  Show(BattleMenuButton, battle);
  Show(UseMedkitButton, battle);
  Show(PlayerBadge, !battle);
  // Only hides. In battle the crosshair is left to the weapon listener set up in Start.
  if (!battle) Show(aimCross, false);
}

void GameGUIManager::Update() {
  // In a level the local player's rig comes with the avatar, after the HUD started.
  BindLocalPlayer();
  PlayerInputController* input = PlayerInputController::Instance();
  const bool control = input != nullptr && input->CanControl();
  const bool shoot = input != nullptr && input->CanShoot();
  const bool tutorial = TutorialRunnerEnabled();
  // The general controls stay visible during a tutorial even when the player has no control; the
  // mobile ones do not.
  for (auto& object : ControlGUI) Show(object, control || tutorial);
  for (auto& object : MobileControlGUI) Show(object, control && input->UseMobileInput);
  Show(ItemsCamera, control && shoot);
  for (auto& object : BatleControlGUI) Show(object, shoot);

  if (RedScreen && _hitpoints && _hitpoints->IsAlive()) {
    // Fades by one full alpha per second: from 1, a frame of 0.02 s leaves 0.98. While the player
    // is dead the flash stands still.
    RedScreen->SetAlpha(std::max(0.f, RedScreen->alpha() - engine::Time::deltaTime()));
  }

  if (ButtonPlay && _actualDLC && !_actualDLC->empty()) {
    const int progress = QuickPlayProgress(_actualDLC, false);
    // Kept for GetState, which reports a running download ahead of other states.
    _downloadingDLC = progress < 100;
    Show(ButtonPlayLoadingDLC, progress < 100);
    // Sent each frame while content is missing. It stops at completion, so listeners never receive
    // 100 and must not wait for it.
    if (progress < 100) onPlayDownloadProgress.Invoke(progress);
  }
}

void GameGUIManager::OnDead() {
  if (DeathScreen) {
    Show(DeathScreen, true);
    DeathScreen->SetAlpha(1.f);
  }
  // The HUD names itself as the one taking control away, and OnRespawn gives it back under the
  // same name; the two calls belong together.
  if (PlayerInputController* input = PlayerInputController::Instance()) input->DisableControl(this);
  TutorialAPI::Instance()->Events.DeathScreenActivated.Invoke();
}

void GameGUIManager::OnRespawn() {
  Show(RedScreen, false);
  Show(DeathScreen, false);
  if (RedScreen) RedScreen->SetAlpha(0.f);
  if (PlayerInputController* input = PlayerInputController::Instance()) input->EnableControl(this);
  TutorialAPI::Instance()->Events.DeathScreenClosed.Invoke();
  // A value this high makes the next health report count as a drop, so the refill does not raise
  // the healing alert: 100 after 999 is a change of -899.
  _oldHP = 999;
}

// Compares with the last reported health. From 80 to 60 the change is -20 and the flash jumps to
// full; from 60 to 90 it is +30 and the healing alert appears. An equal value does neither.
void GameGUIManager::OnHPChanged(int health) {
  Show(RedScreen, true);
  const int change = health - _oldHP;
  if (change < 0 && RedScreen) RedScreen->SetAlpha(1.f);
  if (change > 0 && ShowAlert) ShowAlert("Healing");
  _oldHP = health;
}

void GameGUIManager::OnActionButton(int action) {
  using Action = PlayerIndicatorsController::ButtonPlayerAction;
  if (!ActionButton) return;
  if (action == static_cast<int>(Action::Null)) {
    ActionButton->SetActive(false);
    return;
  }
  ActionButton->SetActive(true);
  auto* animation = ActionButton->GetComponent<UIAnimation>();
  // Stopped first for both actions; only the hand picture starts it again below.
  if (animation != nullptr) animation->SetEnabled(false);
  auto* image = ActionButton->GetComponent<engine::AtlasImage>();
  if (action == static_cast<int>(Action::DropObject)) {
    if (image != nullptr) image->SetSpriteName("btn-gruz@2x");
  } else {
    if (image != nullptr) image->SetSpriteName("btn-hand@2x");
    if (animation != nullptr) animation->SetEnabled(true);
  }
}

// Reacts to the carried count according to the mission's goal, and does nothing before rules are
// set. Samples sound only when the count is above 0, so a reset to 0 is silent, though the alert
// still comes. For deliveries, 0 means the load was put down.
void GameGUIManager::OnTakenItems(int count) {
  const auto& rules = PlayerIndicatorsController::Instance()->GameRules.Value();
  if (!rules) return;
  if (rules->Goal == Arrangement::Goal::Samples) {
    if (count > 0) MainSoundManager::PlayUI("Pickup_Samples");
    if (ShowAlert) ShowAlert("Samples");
  } else if (rules->Goal == Arrangement::Goal::DeliveredObjects) {
    MainSoundManager::PlayUI(count <= 0 ? "Drop_Supplies" : "Pickup_Supplies");
    if (ShowAlert) ShowAlert("Supplies");
  }
}

void GameGUIManager::ShowCurrentWaveIndex(int wave) {
  if (CurrentWave) CurrentWave->text = "Волна  " + std::to_string(wave);
}

// A running countdown takes the counter over and shows the seconds. Otherwise the kills are
// derived: 20 enemies with 5 remaining give 15/20.
void GameGUIManager::RefreshEnemiesCount(int) {
  PlayerIndicatorsController* model = PlayerIndicatorsController::Instance();
  const int countdown = model->StartTimer.Value();
  if (countdown > 0) {
    if (EnemiesCount) EnemiesCount->text = std::to_string(countdown);
    if (MessageForPlayer) MessageForPlayer->text = "Ожидание новой волны";
    return;
  }
  const int all = model->EnemiesCount.Value();
  if (EnemiesCount) {
    EnemiesCount->text = "Убито  " + std::to_string(all - model->RemainedEnemies.Value()) + "/" + std::to_string(all);
  }
  // Removes the waiting message that the countdown branch left behind.
  if (MessageForPlayer) MessageForPlayer->text.clear();
}

void GameGUIManager::AmmoChange() {
  if (!Ammo.AmmoText) return;
  PlayerIndicatorsController* model = PlayerIndicatorsController::Instance();
  const int mag = model->AmmoInMag.Value();
  const int pack = model->AmmoInPack.Value();
  Ammo.AmmoText->text = std::to_string(mag) + "/" + std::to_string(pack);
  // The warning colour needs both to be empty: 0/30 keeps the default colour, 0/0 does not.
  Ammo.AmmoText->SetColor(mag + pack == 0 ? Ammo.noAmmoColor : Ammo.defaultColor);
}

void GameGUIManager::LastWaveStart() {
  if (NewWaveText) NewWaveText->text = Upper("Alerts.LastWaveStart");
}

// Tries three ways in order: a pending tutorial level, the map while content is missing, then a
// match on the open missions.
engine::Task<void> GameGUIManager::ButtonPlayClick() {
  Metrica::ReportEvent("GUI.FastPlay.Click");
  if (TutorialLevelLoader().TryPlayTutorialLvl("")) co_return;
  // Passes true for ignoreError, where the poll in Update passes false, so the two can see
  // different progress for the same bundles.
  const int progress = QuickPlayProgress(_actualDLC, true);
  if (progress < 100) {
    Metrica::ReportEvent("GUI.FastPlay.WaitingForDownload");
    Tutorial::TutorialManager* runner = Tutorial::TutorialManager::Instance();
    // No runner counts as a finished tutorial. During an unfinished one the click ends here
    // without opening the map.
    if (runner == nullptr || runner->IsTutorialCompleted()) {
      engine::Task<engine::Ref<AbstractDialog>> shown = BaseMenu::OpenMap();
      co_await shown;
    }
    co_return;
  }
  MainSoundManager::PlayUI("ButtonClick_Play");
  std::vector<MapsConfig::LevelInfo> levels;
  // With another kind of data controller the cast gives null and the list stays empty.
  if (auto* online = dynamic_cast<OnlinePlayfabController*>(PlayerDataController::Instanse())) {
    levels = online->GetActualMissions();
  }
  RandomizeList(levels);
  Metrica::ReportEvent("GUI.FastPlay.Multiplayer");
  engine::Task<void> play = MissionView::Play(std::move(levels), true, MatchPlayersGroup::All);
  co_await play;
}

engine::Task<void> GameGUIManager::InitDownloadDLC() {
  engine::Task<void> authenticated = PlayerDataController::Instanse()->AuthenticatedTask();
  // The opened modes are read only after the login has completed.
  co_await authenticated;
  // From here the set counts as collected. If the map configuration is missing it stays empty,
  // which QuickPlayProgress reads as nothing to wait for.
  _actualDLC.emplace();
  const MapsConfig* maps = MapsConfig::Instanse();
  if (maps == nullptr) co_return;
  const PlayerConfig* progression = PlayerConfig::instanse();
  const std::set<std::string> opened =
      progression != nullptr ? progression->GetOpenedSceneModes() : std::set<std::string>{};
  for (const MapsConfig::Chapter& chapter : maps->Chapters) {
    for (const MapsConfig::Mission& mission : chapter.Missions) {
      for (const MapsConfig::GameModeLevelInfo& mode : mission.GameModes) {
        // The key is scene and mode joined without a separator, so "Swamp" and "Waves" give
        // "SwampWaves". It must match the form GetOpenedSceneModes uses, or the mode is skipped.
        // Being a set, _actualDLC holds a bundle shared by several missions once.
        if (opened.count(mission.Scene + mode.GameMode) == 0) continue;
        for (const std::string& bundle : mission.AllNeedDLCWithoutBase()) _actualDLC->insert(bundle);
      }
    }
  }
}

// Whole seconds since `mark`, exact up to 10 and then rounded down to an even number: 7.9 gives 7,
// 13.4 gives 12. Longer times thus fall into fewer distinct values.
int GameGUIManager::GetTime(float mark) {
  const int elapsed = static_cast<int>(engine::Time::time() - mark);
  if (elapsed <= 10) return elapsed;
  return elapsed / 2 * 2;
}

// Names one state, the first that applies: a download hides a death screen, and with neither the
// key carries the scene and scenario. The value is the engine time counted from 0.
engine::AnalyticsParameters GameGUIManager::GetState() const {
  std::string key;
  if (_downloadingDLC) {
    key = "WaitingDLC";
  } else if (DeathScreen && DeathScreen->gameObject()->activeSelf()) {
    key = "DeathScreen";
  } else {
    key = "UnknownCause." + LoadScene::CurrentScene + "." + LoadScene::CurrentScenario;
  }
  return {{key, static_cast<long long>(GetTime(0.f))}};
}

void GameGUIManager::ReportState(const char* event) const { Metrica::ReportEvent(event, GetState()); }

void GameGUIManager::OnApplicationPause(bool paused) {
  ReportState(paused ? "Game.OnApplicationPause" : "Game.OnApplicationResume");
}

void GameGUIManager::OnApplicationFocus(bool focused) {
  ReportState(focused ? "Game.OnApplicationFocus" : "Game.OnApplicationLoseFocus");
}

void GameGUIManager::OnApplicationQuit() { ReportState("Game.OnApplicationQuit"); }

void GameGUIManager::OnDisable() {
  // Only the HUD's own listener goes, so that the next scene's HUD starts from a clean event.
  if (_weaponChangedListener != 0) FirstPersonWeaponController::onWeaponChanged.Remove(_weaponChangedListener);
  // Zero means no listener, so disabling the HUD twice removes it only once.
  _weaponChangedListener = 0;
}

// Passes the HUD's references through the map. A newly added reference field needs its own line
// here, or it is left pointing at the object it named before the remap.
void GameGUIManager::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(HPBar);
  map.Remap(ArmorBar);
  for (auto* list : {&ControlGUI, &MobileControlGUI, &BatleControlGUI}) {
    for (auto& object : *list) map.Remap(object);
  }
  map.Remap(ZoomButton);
  map.Remap(JumpButton);
  map.Remap(ActionButton);
  map.Remap(RedScreen);
  map.Remap(DeathScreen);
  map.Remap(NewWaveScreen);
  map.Remap(WaveEndScreen);
  map.Remap(LastWaveEndScreen);
  map.Remap(NewWaveText);
  map.Remap(ItemsCamera);
  map.Remap(ButtonShop);
  map.Remap(ButtonMap);
  map.Remap(ButtonPlay);
  map.Remap(ButtonGetGun);
  map.Remap(ButtonSkins);
  map.Remap(ButtonAutomaticShopAmmo);
  map.Remap(ButtonAutomaticShopEquipments);
  map.Remap(BattleMenuButton);
  map.Remap(PlayerBadge);
  map.Remap(UseMedkitButton);
  map.Remap(MedkitCount);
  map.Remap(Ammo.AmmoText);
  map.Remap(CurrentWave);
  map.Remap(EnemiesCount);
  map.Remap(MessageForPlayer);
  map.Remap(aimCross);
  map.Remap(ButtonPlayLoadingDLC);
  map.Remap(_hitpoints);
  map.Remap(_characterHitPoints);
}
