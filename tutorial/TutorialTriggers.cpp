/*
 * Implements the conditions that let a tutorial step start. Some kinds poll in Update or Check,
 * others subscribe to game events, and both report through SetTriggered, which has no effect until
 * the step has activated the trigger. Once set, the flag stays until the step resets it, except in
 * StepCheckTrigger and TutorialActiveTrigger, which also withdraw it themselves. Event kinds
 * either bind the listener to the trigger as its owner or pair OnEnable with OnDisable.
 */
#include "tutorial/TutorialTriggers.h"

#include <limits>

#include "foundations/AtackWavesEvents.h"
#include "foundations/MatchSelection.h"
#include "foundations/OwnedListener.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesManager.h"
#include "match/LevelProgressManager.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "player/FirstPersonState.h"
#include "player/IPersonObserver.h"
#include "player/IPersonState.h"
#include "player/PlayerInputController.h"
#include "rules/Arrangement.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialManager.h"
#include "ui/MatchHudWidgets.h"
#include "units/framework/Unit.h"

namespace tutorial {

void PolledTrigger::Update() {
  _updateTime -= _clock == Clock::Real ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
  // At exactly 0 nothing happens, so a game-time trigger stays quiet while the pause keeps its
  // delta at 0.
  if (_updateTime >= 0.f) return;
  // Restarts from the full period and drops the overrun: with a period of 0.5 and frames of 0.2
  // seconds, checks come 0.6 seconds apart. A period of 0 checks in each frame in which the clock
  // moves.
  _updateTime = _maxUpdateTime;
  Check();
}

namespace {

// Gives the id back when no marker carries it and an empty string otherwise, the form in which the
// step expects a missing target.
template <class Marker>
std::string MissingMarker(const std::vector<Marker*>& all, const std::string& nameId) {
  return FindMarker(all, nameId) == nullptr ? nameId : std::string();
}

}  // namespace

std::string CanvasObjectActiveTrigger::MissingTarget() const {
  return MissingMarker(CanvasObject::all(), objectNameId);
}
void CanvasObjectActiveTrigger::Check() {
  if (FindMarker(CanvasObject::all(), objectNameId) != nullptr) SetTriggered();
}

std::string MeshObjectActiveTrigger::MissingTarget() const { return MissingMarker(MeshObject::all(), objectNameId); }
void MeshObjectActiveTrigger::Check() {
  if (FindMarker(MeshObject::all(), objectNameId) != nullptr) SetTriggered();
}

// Reports only an absent marker; one that exists but is out of view is not missing.
std::string MobSeeTrigger::MissingTarget() const { return MissingMarker(MeshObject::all(), objectNameId); }

bool MobSeeTrigger::Seen() const {
  MeshObject* marker = FindMarker(MeshObject::all(), objectNameId);
  if (marker == nullptr) return false;
  const auto box = marker->GetBounds();
  const float x = (box[0].x + box[2].x) / 2.f;
  const float y = (box[0].y + box[1].y) / 2.f;
  // Tests the centre of the marker's box, so corners at x 400 and 700 give 550 and fail although
  // part of the box is inside. Written as a negated range so that a NaN coordinate fails too.
  if (!(x > -500.f && x < 500.f && y > -300.f && y < 300.f)) return false;

  engine::Camera* camera = engine::Camera::main();
  if (camera == nullptr) return false;
  engine::Transform* eye = camera->transform();
  auto hit = engine::Physics::Raycast(eye->position(), eye->forward(), seeDistance);
  if (!hit || hit->collider == nullptr) return false;
  // The collider may sit on any child, so the search climbs to the root and takes the first marker
  // below it. Names are compared, not pointers, so another object with the same name id also
  // passes.
  engine::Transform* root = hit->collider->transform()->root();
  auto* seen = root->gameObject()->GetComponentInChildren<MeshObject>();
  return seen != nullptr && seen->nameId == objectNameId;
}

void MobSeeTrigger::Check() {
  if (Seen()) SetTriggered();
}

void ZombiesCountTrigger::Check() {
  int alive = 0;
  for (UniUnit::Unit* unit : UniUnit::Unit::all()) {
    if (unit->Alive()) ++alive;
  }
  // No units at all counts as 0 alive, which meets even a target of 0.
  if (alive <= targetCount) SetTriggered();
}

void UnitPoolLoadCompleteTrigger::Check() {
  LevelProgressManager* progress = LevelProgressManager::instance();
  if (progress != nullptr && progress->unitPoolLoaded()) SetTriggered();
}

void CheckGameModeTrigger::Check() {
  if (MatchSelection::CurrentGamemode == targetGameMode) SetTriggered();
}

void FreeStatusNotActivatedTrigger::Check() {
  PlayerDataController* store = PlayerDataController::Instanse();
  if (store != nullptr && store->TutorialContainers.Value().Contains(freeStatusContainerId)) SetTriggered();
}

void PlayerControlsEnabledTrigger::Check() {
  PlayerInputController* input = PlayerInputController::Instance();
  // Compares with the wanted state, so with triggerIfEnabled off it fires when the player cannot
  // control. Without an input controller it does not fire either way.
  if (input != nullptr && input->CanControl() == triggerIfEnabled) SetTriggered();
}

void PlayerReachLevelTrigger::Check() {
  PlayerDataController* store = PlayerDataController::Instanse();
  if (store == nullptr) return;
  const auto& experience = store->ExperienceData.Value();
  // Until experience data is present the level is unknown and the trigger waits.
  if (experience.has_value() && experience->level >= targetLevel) SetTriggered();
}

void StepCheckTrigger::Check() {
  TutorialManager* runner = TutorialManager::Instance();
  if (runner == nullptr) return;
  // Equal values mean the wanted state is absent. With triggerIfIncomplete off, a completed step
  // gives true against false and fires; an incomplete one gives false against false and resets.
  if (runner->IsStepCompleted(stepNameId) == triggerIfIncomplete) {
    ResetTrigger();
  } else {
    SetTriggered();
  }
}

void TutorialActiveTrigger::Check() {
  TutorialManager* runner = TutorialManager::Instance();
  if (runner == nullptr) return;
  if (runner->IsTutorialCompleted()) {
    ResetTrigger();
  } else {
    SetTriggered();
  }
}

void LobbyLoadedTrigger::Update() {
  if (!MatchSelection::LobbyIsActive) SetTriggered();
}

void MedkitCountTrigger::Update() {
  // An exact match, not a threshold: 2 medkits with a target of 1 do not fire.
  if (PlayerIndicatorsController::Instance()->MedkitsCountChanged.Value() == targetCount) SetTriggered();
}

void WaveActiveTrigger::Update() {
  if (TutorialAPI::Instance()->CurrentWaveIndex() == targetWaveIndex) SetTriggered();
}

void LowHPTrigger::Update() {
  if (_subscribed) return;
  IPersonState* me = FirstPersonState::Instanse();
  if (me == nullptr) return;
  IPersonObserver* observer = me->GetPersonObserver();
  if (observer == nullptr) return;
  AddOwnedListener(observer->Events().Health, this, [this](int health) {
    // With the default minValue, 29 fires while 30 and 0 do not. Only a reported change is tested,
    // not the health at the moment of subscribing.
    if (health >= 1 && health < minValue) SetTriggered();
  });
  // Ends the search, which would otherwise add another listener in each frame.
  _subscribed = true;
}

namespace {

// Fires `trigger` whenever `event` is raised, for the trigger's whole life.
void FireOn(engine::Event<>& event, AbstractTrigger* trigger) {
  // An event raised before the step activates the trigger is lost, not remembered, because
  // SetTriggered ignores it.
  AddOwnedListener(event, trigger, [trigger] { trigger->SetTriggered(); });
}

}  // namespace

void EnterMapsShopTrigger::Start() { FireOn(TutorialAPI::Instance()->Events.EnteredMapStoreTrigger, this); }
void EnterSkinsShopTrigger::Start() { FireOn(TutorialAPI::Instance()->Events.EnteredSkinsStoreTrigger, this); }
void EnterWeaponsShopTrigger::Start() { FireOn(TutorialAPI::Instance()->Events.EnteredWeaponsStoreTrigger, this); }
void PlayerDeathTrigger::Start() { FireOn(TutorialAPI::Instance()->Events.DeathScreenActivated, this); }
void ResultScreenShowTrigger::Start() { FireOn(TutorialAPI::Instance()->Events.VictoryWindowActivated, this); }

void MobArmorSpentTrigger::Awake() {
  AddOwnedListener(TutorialAPI::Instance()->Events.SpentArmorPointsMob, this, [this](int spent) {
    // Each reported value is tested alone; nothing is summed here, so reports of 3 and 4 do not
    // reach 5.
    if (spent >= triggerValue) SetTriggered();
  });
}

void SupplyGotTrigger::Start() {
  PlayerIndicatorsController* model = PlayerIndicatorsController::Instance();
  // Keeps a reference instead of a bare pointer, so the callback can tell when the controller is
  // gone.
  model->PortableItems.CountTakenItems.AddListener(this, [this, model = engine::Ref(model)](int count) {
    if (count <= 0 || !model) return;
    // The rules are read at each pick-up, so rules that were not set at Start are still found.
    const auto& rules = model->GameRules.Value();
    if (rules != nullptr && rules->Goal == Arrangement::Goal::DeliveredObjects) SetTriggered();
  });
}

void LastWaveEndTrigger::Start() { _waiting = true; }

void LastWaveEndTrigger::Update() {
  if (!_waiting) return;
  if (!_runner) {
    // A runner seen once and gone again ends the wait unfired.
    if (_runnerSeen) {
      _waiting = false;
      return;
    }
    TutorialManager* found = TutorialManager::Instance();
    if (found == nullptr) return;
    _runner = engine::Ref<TutorialManager>(found);
    _runnerSeen = true;
  }
  AtackWavesManager* director = _runner->attackWavesManager.get();
  // The runner can exist before its director, so the wait goes on into the next frame.
  if (director == nullptr) return;
  FireOn(director->LastWaveCompleted, this);
  // Subscribed once; a further pass would add a second listener.
  _waiting = false;
}

void WaveStartedTrigger::OnEnable() {
  // The handler captures this, so the returned id is kept for OnDisable to remove it; an event
  // missed while disabled is not made up for.
  _handler = TutorialAPI::Instance()->Events.StartedWave.Add([this] { SetTriggered(); });
}
void WaveStartedTrigger::OnDisable() { TutorialAPI::Instance()->Events.StartedWave.Remove(_handler); }

void WaveEndTrigger::OnEnable() {
  // Hears the indicator's own WaveStarted, not the facade's StartedWave that WaveStartedTrigger
  // uses.
  _handler = AtackWavesIndicatorEvents::WaveStarted.Add([this] { SetTriggered(); });
}
void WaveEndTrigger::OnDisable() { AtackWavesIndicatorEvents::WaveStarted.Remove(_handler); }

void WaveCompositionStateChanged::OnEnable() {
  _handler = WaveCompositionView::onStateChanged.Add([this] { SetTriggered(); });
}
// The event is static and can outlive the trigger, so the handler must not stay behind. A flag
// already set survives the disabling.
void WaveCompositionStateChanged::OnDisable() { WaveCompositionView::onStateChanged.Remove(_handler); }

}  // namespace tutorial
