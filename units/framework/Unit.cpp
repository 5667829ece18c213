/*
 * Assembles a unit from its parts and then switches it on and off with the synchronised state.
 * Awake waits for that state; Init then starts a chain of skin, equipment, health, skills and
 * animator, each step subscribing to its part's loaded event before starting it. The event calls
 * the next step, so the later steps run nested inside the earlier ones, and _step tells how far
 * the chain has come. SendUnitLoaded ends it by parking the unit, after which Update turns changes
 * of the active flag into OnActivate and OnDeactivate. Fail stops the chain for good, and both
 * ends settle the tasks given out by WhenLoaded.
 */
#include "units/framework/Unit.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Singleton.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "seams/PlayerDataController.h"
#include "seams/PlayerTaskManager.h"
#include "seams/RPGController.h"
#include "units/Damageable.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/IKHandler.h"
#include "units/framework/Skill.h"
#include "units/framework/SkillsController.h"
#include "units/framework/SkinController.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitSoundController.h"
#include "units/framework/UnitState.h"

namespace UniUnit {

namespace {

// Never destroyed: a unit may still leave it at the program's end.
std::vector<Unit*>& AllUnits() {
  static auto* units = new std::vector<Unit*>();
  return *units;
}

Unit::BirthSkillHooks& BirthSkill() {
  static Unit::BirthSkillHooks hooks;
  return hooks;
}

Unit::ExperienceCredit& Credit() {
  static Unit::ExperienceCredit credit;
  return credit;
}

// The server in this process that spawned `object`, or null.
engine::NetworkServer* ServerOf(engine::GameObject* object) {
  // One process may hold several servers, and their net ids can coincide. A server therefore
  // counts only if the object it finds under the id is this very identity.
  auto* identity = object != nullptr ? object->GetComponent<engine::NetworkIdentity>() : nullptr;
  if (identity == nullptr) return nullptr;
  for (engine::NetworkManager* manager : engine::FindObjectsOfType<engine::NetworkManager>()) {
    engine::NetworkServer* server = manager->server();
    if (server != nullptr && server->FindLocalObject(identity->netId()) == identity) return server;
  }
  return nullptr;
}

}  // namespace

Unit::Unit() = default;

// A clone takes the template's references and settings, never its parts or listeners.
Unit::Unit(const Unit& other)
    : ::Unit(other),
      agent(other.agent),
      scriptRoot(other.scriptRoot),
      unitCommonData(other.unitCommonData),
      unitServer(other.unitServer),
      killRewards(other.killRewards) {}

Unit::~Unit() {
  // The flag is set in Awake, so a unit that never woke skips the search, as does one that
  // OnDestroy has already taken off the list.
  if (_inAll) std::erase(AllUnits(), this);
}

const std::vector<Unit*>& Unit::all() { return AllUnits(); }

void Unit::SetBirthSkillHooks(BirthSkillHooks hooks) { BirthSkill() = std::move(hooks); }

void Unit::SetExperienceCredit(ExperienceCredit credit) { Credit() = std::move(credit); }

UnitState* Unit::unitState() {
  if (!_unitState) _unitState = GetComponent<UnitState>();
  return _unitState.get();
}

UnitAnimationController* Unit::animationController() {
  if (!_animationController && scriptRoot) {
    _animationController = scriptRoot->GetComponent<UnitAnimationController>();
  }
  return _animationController.get();
}

const std::vector<engine::Ref<UnitItemPlacement>>& Unit::placementList() {
  // Dead handles are dropped at each call, but the children are searched only when none is left.
  // While one known placement lives, a placement added later is not picked up.
  std::erase_if(_placementList, [](const engine::Ref<UnitItemPlacement>& placement) { return !placement; });
  if (_placementList.empty()) {
    for (UnitItemPlacement* placement : GetComponentsInChildren<UnitItemPlacement>()) {
      _placementList.emplace_back(placement);
    }
  }
  return _placementList;
}

UnitItemPlacement* Unit::GetPlacement(std::string_view placementName) {
  for (const engine::Ref<UnitItemPlacement>& placement : placementList()) {
    if (placement && placement->placement == placementName) return placement.get();
  }
  return nullptr;
}

// False until a birth skill has been started by SendUnitLoaded, and also while no isPlaying hook
// is set.
bool Unit::inBornNow() const {
  const Skill* born = _bornSkill.get();
  const BirthSkillHooks& hooks = BirthSkill();
  return born != nullptr && hooks.isPlaying && hooks.isPlaying(*born);
}

void Unit::KillUnit() { KillChildUnit(gameObject()); }

// Only the server in this process that spawned the child can destroy it. On any other peer the
// call logs a warning and the child stays.
void Unit::KillChildUnit(engine::GameObject* child) {
  if (child == nullptr) return;
  engine::NetworkServer* server = ServerOf(child);
  if (server == nullptr) {
    engine::Debug::LogWarning(
        engine::Format("Unit \"{0}\": {1} is destroyed only by the server that spawned it", _unitName, child->name()),
        this);
    return;
  }
  server->Destroy(child);
}

void Unit::OnUnitKilled(const DamageImpact& /*impact*/) {
  if (agent && agent->isOnOffMeshLink()) agent->CompleteOffMeshLink();
  onCanUsedAgain.Invoke();
}

bool Unit::Alive() const { return _healthController && _healthController->IsAlive() && !InPool; }

void Unit::Awaken() {
  if (UnitState* state = unitState()) state->SetAwakened(true);
}

void Unit::Activate(engine::Vector3 position, engine::Quaternion rotation, bool awakenedByDefault) {
  UnitState* state = unitState();
  if (state == nullptr) return;
  // The pose is written before the active flag, because Update reads it from the state at the
  // moment it sees the flag turn on.
  state->SetActivatePosition(position);
  state->SetActivateRotation(rotation);
  state->SetAwakened(awakenedByDefault);
  state->SetActive(true);
}

void Unit::Activate() {
  UnitState* state = unitState();
  if (state == nullptr) return;
  state->SetAwakened(true);
  state->SetActive(true);
}

void Unit::Deactivate() {
  if (UnitState* state = unitState()) state->SetActive(false);
}

void Unit::Awake() {
  AllUnits().push_back(this);
  _inAll = true;
  UnitState* state = unitState();
  if (state == nullptr) {
    Fail("its object has no UnitState");
    return;
  }
  // Init must not run before the state has synchronised, since it takes the unit's name from it.
  WaitFor(
      state, [](UnitState& s) -> engine::Event<>& { return s.onSynchronized; }, &Unit::Init);
  _deadClientSubscription = state->onDie.Add([this](const DamageImpact& impact) { OnDeadClient(impact); });
}

void Unit::Start() {
  isServerMode = isServer();
  isClientMode = isClient();
}

void Unit::OnStartServer() {
  UniUnitLogger::Log("START SERVER");
  unitServer = true;
}

// The roles were decided at assembly: the frame only watches the synchronised `active` flag.
void Unit::Update() {
  // Until assembly has ended the active flag is not looked at, so OnActivate can rely on the
  // scripts root being there.
  if (!_initialized) return;
  // The two flags are shared by the whole class, so units of a server and a client in one process
  // overwrite each other's values. Each unit puts its own back before it goes on.
  isServerMode = _peerIsServer;
  isClientMode = _peerIsClient;
  UnitState* state = unitState();
  if (state == nullptr) return;
  bool active = state->active();
  if (active == _prevActive) return;
  if (active) {
    OnActivate(state->activatePosition(), state->activateRotation());
  } else {
    OnDeactivate();
  }
  _prevActive = active;
}

void Unit::OnDestroy() {
  if (_step != Step::Loaded && _step != Step::Failed) {
    // Set directly and not through Fail, so a unit destroyed while still assembling writes no
    // error line, yet whoever waits in WhenLoaded gets an exception and does not wait forever.
    _step = Step::Failed;
    _failure = "the unit was destroyed before it loaded";
    SettleWaiters();
  }
  StopWaiting();
  if (_documentWait != 0) ConfigLoader::onConfigLoaded().Remove(std::exchange(_documentWait, 0));
  if (agent) {
    if (agent->isOnOffMeshLink()) agent->CompleteOffMeshLink();
    engine::GameObject* agentObject = agent->gameObject();
    // An agent among the unit's own objects goes with them; a template's is never destroyed.
    if (!agentObject->isTemplate() && !agentObject->transform()->IsChildOf(transform())) engine::Destroy(agentObject);
  }
  // Reads the kept handle and not unitState(), which would search the object for the component
  // again while it is being destroyed.
  if (UnitState* state = _unitState.get(); state != nullptr && _deadClientSubscription != 0) {
    state->onDie.Remove(_deadClientSubscription);
  }
  if (_healthController && _deadServerSubscription != 0) _healthController->OnDead.Remove(_deadServerSubscription);
  if (_inAll) std::erase(AllUnits(), this);
  _inAll = false;
}

void Unit::RemapReferences(const engine::ObjectRemap& map) {
  ::Unit::RemapReferences(map);
  map.Remap(scriptRoot);
  map.Remap(agent);
  for (engine::Ref<UnitItemPlacement>& placement : _placementList) map.Remap(placement);
}

engine::Task<void> Unit::WhenLoaded() {
  engine::TaskCompletionSource<void> waiter;
  // The task is taken before its source moves into the list. If the unit has already loaded or
  // failed, SettleWaiters completes it at once, so a late caller does not hang.
  engine::Task<void> task = waiter.Task();
  _loadWaiters.push_back(std::move(waiter));
  SettleWaiters();
  return task;
}

void Unit::SettleWaiters() {
  if (_step != Step::Loaded && _step != Step::Failed) return;
  // The list is moved out first, so a WhenLoaded call made while a waiter is being settled can't
  // change the vector under the loop.
  std::vector<engine::TaskCompletionSource<void>> waiters = std::move(_loadWaiters);
  _loadWaiters.clear();
  for (engine::TaskCompletionSource<void>& waiter : waiters) {
    if (_step == Step::Loaded) {
      waiter.TrySetResult();
    } else {
      waiter.TrySetException(
          std::make_exception_ptr(std::runtime_error("Unit \"" + _unitName + "\" did not assemble: " + _failure)));
    }
  }
}

const char* Unit::StepName(Step step) {
  switch (step) {
    case Step::Waiting:
      return "start";
    case Step::Skin:
      return "skin";
    case Step::Equipment:
      return "equipment";
    case Step::Health:
      return "health";
    case Step::Skills:
      return "skills";
    case Step::Animator:
      return "animator";
    case Step::Loaded:
      return "end";
    case Step::Failed:
      break;
  }
  return "stop";
}

// Runs `next` when the part raises the event. Only one wait exists at a time: an earlier one is
// removed first. The remover holds the part by handle, so it does nothing if the part has gone by
// then.
template <class Part, class GetEvent>
void Unit::WaitFor(Part* part, GetEvent event, void (Unit::*next)()) {
  StopWaiting();
  engine::Ref<Part> ref(part);
  int id = event(*part).Add([this, next] { (this->*next)(); });
  _stopWaiting = [ref, event, id] {
    if (Part* live = ref.get()) event(*live).Remove(id);
  };
}

void Unit::StopWaiting() {
  if (!_stopWaiting) return;
  // The member is emptied before the call and set to null explicitly, because a moved-from
  // std::function is not guaranteed to be empty.
  std::function<void()> stop = std::move(_stopWaiting);
  _stopWaiting = nullptr;
  stop();
}

// Relies on the part raising its event before `start` returns. When the skin loads, SetupEquipment
// has already moved _step on from Skin, so the last test passes over it. When Load returns false,
// _step is still Skin and the unit fails with "its skin did not report that it loaded". A part
// that reported later, in another frame, would count as failed.
template <class Launch>
void Unit::StartPart(Step waiting, Launch start) {
  try {
    start();
  } catch (const std::exception& e) {
    Fail(std::string("its ") + StepName(waiting) + " threw: " + e.what());
    return;
  }
  if (_step == waiting) Fail(std::string("its ") + StepName(waiting) + " did not report that it loaded");
}

void Unit::Fail(const std::string& reason) {
  // The first failure wins. As the steps are nested, the outer StartPart calls still return after
  // an inner one has failed, and they must not replace its reason.
  if (_step == Step::Loaded || _step == Step::Failed) return;
  Step at = _step;
  _step = Step::Failed;
  _failure = reason;
  StopWaiting();
  engine::Debug::LogError(engine::Format("Unit \"{0}\" stopped assembling at its {1}: {2}",
                                         _unitName.empty() ? name() : _unitName, StepName(at), reason),
                          this);
  SettleWaiters();
}

void Unit::Init() {
  if (_step != Step::Waiting) return;
  StopWaiting();
  UnitState* state = unitState();
  _unitName = state->unitName().value_or(std::string());
  gameObject()->SetName(_unitName);
  _peerIsServer = isServer();
  _peerIsClient = isClient();
  isServerMode = _peerIsServer;
  isClientMode = _peerIsClient;
  _serverRole = _peerIsServer;
  // False only for a dedicated server: server alone gives false, server and client together give
  // true, and a copy with neither role counts as a client.
  _clientRole = _peerIsClient || !_peerIsServer;
  if (!scriptRoot) {
    Fail("it has no scripts root");
    return;
  }
  // A client can get a unit before its type has fetched the document: the chain waits for it.
  // The server spawns only units of types that have theirs.
  if (!_peerIsServer && !_unitName.empty() && !ConfigLoader::IsLoaded(_unitName)) {
    // Init can be entered again while the document is awaited, because _step is still Waiting; the
    // id keeps it from subscribing twice.
    if (_documentWait == 0) {
      engine::Debug::Log(engine::Format("Unit \"{0}\" waits for its document", _unitName), this);
      engine::Ref<Unit> self(this);
      _documentWait = ConfigLoader::onConfigLoaded().Add([self](const std::string& loaded) {
        Unit* unit = self.get();
        // The event reports the documents of all unit names, so other names are passed over and
        // the wait goes on.
        if (unit == nullptr || loaded != unit->_unitName || !ConfigLoader::IsLoaded(loaded)) return;
        ConfigLoader::onConfigLoaded().Remove(std::exchange(unit->_documentWait, 0));
        unit->ContinueInit();
      });
    }
    return;
  }
  ContinueInit();
}

void Unit::ContinueInit() {
  if (!unitCommonData) {
    Fail("it has no unit data lists");
    return;
  }
  try {
    // An AI already on the scripts root is kept, and one is added only if there is none. It is
    // initialised in SendUnitLoaded, once the other parts exist.
    _unitAI = scriptRoot->GetComponent<UnitAI>();
    if (!_unitAI) _unitAI = UnitAI::AddTo(*scriptRoot);
  } catch (const std::exception& e) {
    Fail(std::string("its AI could not be made: ") + e.what());
    return;
  }
  SetupSkin();
}

void Unit::SetupSkin() {
  _step = Step::Skin;
  SkinController* skin = scriptRoot->AddComponent<SkinController>();
  _skinController = skin;
  // The subscription has to come before the start: the event is raised inside skin->Init, and a
  // listener added afterwards would miss it.
  WaitFor(
      skin, [](SkinController& s) -> engine::Event<>& { return s.onSkinLoaded; }, &Unit::SetupEquipment);
  StartPart(Step::Skin, [&] { skin->Init(this, unitCommonData->unitSkinList.get()); });
}

void Unit::SetupEquipment() {
  StopWaiting();
  _step = Step::Equipment;
  EquipmentController* equipment = scriptRoot->AddComponent<EquipmentController>();
  _equipmentController = equipment;
  WaitFor(
      equipment, [](EquipmentController& e) -> engine::Event<>& { return e.onEquipmentLoaded; }, &Unit::SetupHealth);
  // LoadEquipments takes the unit and its name from what is set here; without a unit it only logs
  // an error.
  equipment->SetUnit(this);
  StartPart(Step::Equipment, [&] { equipment->LoadEquipments(); });
}

void Unit::SetupHealth() {
  StopWaiting();
  _step = Step::Health;
  _ikHandler = scriptRoot->AddComponent<IKHandler>();
  _ikHandler->Init();
  _damageable = gameObject()->AddComponent<Damageable>();
  UnitHealthController* health = gameObject()->AddComponent<UnitHealthController>();
  _healthController = health;
  // The receiver looked for its hit points when it was added, before they existed.
  _damageable->HitPoints = health;
  WaitFor(
      health, [](UnitHealthController& h) -> engine::Event<>& { return h.events.onHealthLoaded; }, &Unit::SetupSkills);
  _deadServerSubscription = health->OnDead.Add([this](DamageImpact impact) { OnDeadServer(impact); });
  StartPart(Step::Health, [&] { health->Init(this); });
  // After the whole rest of the chain: the networked state hooks the receiver only now.
  if (_healthLoaded) {
    if (UnitState* state = unitState()) state->Init();
  }
}

void Unit::SetupSkills() {
  StopWaiting();
  _step = Step::Skills;
  _healthLoaded = true;
  SkillsController* skills = scriptRoot->AddComponent<SkillsController>();
  _skillsController = skills;
  WaitFor(
      skills, [](SkillsController& s) -> engine::Event<>& { return s.onSkillsLoaded; }, &Unit::SetupAnimator);
  StartPart(Step::Skills, [&] { skills->Init(this, unitCommonData->unitSkillList.get()); });
}

void Unit::SetupAnimator() {
  StopWaiting();
  _step = Step::Animator;
  // Unlike the parts before it, this one is not added here: it must already be on the scripts
  // root.
  UnitAnimationController* animation = animationController();
  if (animation == nullptr) {
    Fail("its scripts root has no UnitAnimationController");
    return;
  }
  WaitFor(
      animation, [](UnitAnimationController& a) -> engine::Event<>& { return a.onAnimatorLoaded; },
      &Unit::SendUnitLoaded);
  StartPart(Step::Animator, [&] { animation->SetupAnimator(this); });
}

void Unit::SendUnitLoaded() {
  StopWaiting();
  _step = Step::Loaded;
  try {
    // A dedicated server plays no sound: it gets no sound part at all.
    if (_clientRole) {
      _unitSoundController = scriptRoot->AddComponent<UnitSoundController>();
      _unitSoundController->Init(this);
    }
    _unitAI->Init(this);
    const BirthSkillHooks& birth = BirthSkill();
    if (birth.is && birth.start) {
      // Only the first skill the hook recognises is kept and started; any further birth skill is
      // ignored.
      for (Skill* skill : scriptRoot->GetComponents<Skill>()) {
        if (!birth.is(*skill)) continue;
        _bornSkill = skill;
        birth.start(*skill, *this);
        break;
      }
    }
  } catch (const std::exception& e) {
    // Fail does nothing once the step is Loaded, so it is set back first. The error line then
    // names the animator as the place where assembly stopped.
    _step = Step::Animator;  // not loaded after all
    Fail(std::string("its last parts threw: ") + e.what());
    return;
  }
  // An exception from a listener is logged and no more: the unit's own parts are complete, so it
  // still counts as loaded.
  try {
    onUnitLoaded.Invoke();
  } catch (const std::exception& e) {
    engine::Debug::LogException(e, this);
  }
  // A loaded unit starts out parked, with its scripts root off. Update is let in only after this,
  // so an activation can't be undone by the parking.
  OnDeactivate();
  _initialized = true;
  UniUnitLogger::Log("Unit \"" + _unitName + "\" loaded succesfully ");
  UniUnitLogger::Log(std::string("unitServer=") + (unitServer ? "True" : "False"));
  SettleWaiters();
}

void Unit::OnActivate(engine::Vector3 position, engine::Quaternion rotation) {
  // The scripts root goes on first, as the AI activated below sits on it.
  scriptRoot->SetActive(true);
  transform()->SetPositionAndRotation(position, rotation);
  if (_unitAI) _unitAI->Activate();
  if (agent) {
    // The server's agent is warped to the new position. Elsewhere only its transform is moved, and
    // the position is also written to the state's agent position.
    if (unitServer) {
      agent->Warp(position);
    } else {
      agent->transform()->SetPosition(position);
      if (UnitState* state = unitState()) state->SetAgentPosition(position);
    }
    agent->SetRotation(rotation);
  }
  if (_damageable) _damageable->SetEnabled(true);
}

// Also runs at the end of assembly, before the unit has ever been active, so it must not assume
// that anything was switched on. It stops the AI, shows the skin again, refills the health and
// moves the unit to the parking position, with the damage receiver off while it waits there.
void Unit::OnDeactivate() {
  if (_unitAI) _unitAI->Deactivate();
  if (_skinController) _skinController->ResetRagdoll();
  scriptRoot->SetActive(false);
  if (_damageable) _damageable->SetEnabled(false);
  if (_healthController) _healthController->ResetHealth();
  transform()->SetPosition(kParkedPosition);
}

// True only if the experience was handed on: it takes an attacker id, the server role, an
// RPGController and a credit hook. If one is missing, the kill earns nothing.
bool Unit::OnDeadServer(const DamageImpact& impact) {
  if (impact.AttackerID.empty() || !unitServer || RPGController::instance() == nullptr) return false;
  const ExperienceCredit& credit = Credit();
  if (!credit) return false;
  credit(impact.AttackerID, killRewards.xp);
  return true;
}

// Runs on each copy of the unit that hears the death, but counts the kill only where the local
// player's id equals the attacker's. With attacker "7", the peer whose store has ID "7" reports it
// to its tasks and the others return false. It returns true even if no task manager exists.
bool Unit::OnDeadClient(const DamageImpact& impact) {
  if (impact.AttackerID.empty()) return false;
  PlayerDataController* store = engine::Singleton<PlayerDataController>::Peek();
  if (store == nullptr) store = engine::FindObjectOfType<PlayerDataController>();
  if (store == nullptr || store->ID() != impact.AttackerID) return false;
  if (PlayerTaskManager* tasks = PlayerTaskManager::instance()) tasks->OnZombieKilled();
  return true;
}

}  // namespace UniUnit
