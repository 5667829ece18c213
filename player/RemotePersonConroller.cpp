/*
 * Gives a networked player avatar its behaviour on whichever peer it runs. Start picks one of two
 * assemblies: the owner gets a first-person rig whose observer feeds RemotePersonView, and other
 * peers get a body driven by an observer of the synchronised values. A report travels from that
 * adapter through SendCommand to a Server step, which checks it and writes _sync with SetSyncVar.
 * Assembly queues its own undoing in _onDisableActions, and OnDisable runs that list. The idle
 * clock _afkStartedTime is reset by observer events and read by Update on the server, which starts
 * the kick.
 */
#include "player/RemotePersonConroller.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "analytics/Metrica.h"
#include "analytics/MissionsStatistics.h"
#include "foundations/Localization.h"
#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "player/FirstPersonState.h"
#include "player/IImpactsPerPersoneTranslator.h"
#include "player/ImpactsPerFirstPersone.h"
#include "player/PersonObserver.h"
#include "player/WeaponSettings.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"
#include "units/IImpactSender.h"

namespace {

// Shared by the whole process and built on first use. It is only a hint: LocalPlayer tests it
// again before trusting it, so a stale entry does no harm.
engine::Ref<RemotePersonConroller>& LocalCache() {
  static engine::Ref<RemotePersonConroller> local;
  return local;
}

// The weapon ids that reports may name, one set per process and shared by all avatars.
struct KnownWeapons {
  // True exactly when ids is not empty. While it is false, IsKnownWeapon reads the definitions
  // again on its next call.
  bool loaded = false;
  // Limits the missing-definitions warning to one per process. Setting a new id list does not
  // reset it.
  bool warned = false;
  std::vector<int> ids;
};

KnownWeapons& Weapons() {
  static KnownWeapons weapons;
  return weapons;
}

// Counters only grow; one that reached the top starts again rather than overflowing.
int NextIndex(int index) { return static_cast<int>((static_cast<std::uint32_t>(index) + 1u) & 0x7FFFFFFFu); }

}  // namespace

// ---- the owner's adapter ------------------------------------------------------------------

void RemotePersonConroller::RemotePersonView::CmdWeaponChanged(int weaponIndex) {
  // The avatar is looked up through its Ref on each call, because the observer may still hold this
  // view when the avatar has gone. The report is then dropped silently. The other members below
  // work the same way.
  if (auto* o = _owner.get()) o->SendCommand(kCmdWeaponChanged, weaponIndex);
}
void RemotePersonConroller::RemotePersonView::CmdAutoShooting(bool state) {
  if (auto* o = _owner.get()) o->SendCommand(kCmdAutoShooting, state);
}
void RemotePersonConroller::RemotePersonView::CmdSpin(bool state) {
  if (auto* o = _owner.get()) o->SendCommand(kCmdSpin, state);
}
void RemotePersonConroller::RemotePersonView::CmdAtack() {
  if (auto* o = _owner.get()) o->SendCommand(kCmdAtack);
}
void RemotePersonConroller::RemotePersonView::CmdReload() {
  if (auto* o = _owner.get()) o->SendCommand(kCmdReload);
}
void RemotePersonConroller::RemotePersonView::CmdSetPosition(engine::Vector3 position) {
  if (auto* o = _owner.get()) o->SendCommand(kCmdSetPosition, position);
}
void RemotePersonConroller::RemotePersonView::CmdSetTarget(engine::Vector3 target) {
  if (auto* o = _owner.get()) o->SendCommand(kCmdSetTarget, target);
}
void RemotePersonConroller::RemotePersonView::CmdSetCrouching(bool state) {
  if (auto* o = _owner.get()) o->SendCommand(kCmdSetCrouching, state);
}
void RemotePersonConroller::RemotePersonView::CmdSetHealth(int state) {
  if (auto* o = _owner.get()) o->SendCommand(kCmdSetHealth, state);
}
void RemotePersonConroller::RemotePersonView::CmdSetArmor(int state) {
  if (auto* o = _owner.get()) o->SendCommand(kCmdSetArmor, state);
}
void RemotePersonConroller::RemotePersonView::CmdDisplayName(const std::optional<std::string>& name) {
  // A missing name goes out as an empty string, which DisplayName() turns back into no name on the
  // receiving side.
  if (auto* o = _owner.get()) o->SendCommand(kCmdDisplayName, name.value_or(std::string()));
}

// ---- registry -----------------------------------------------------------------------------

RemotePersonConroller::RemotePersonConroller(const RemotePersonConroller& other)
    : engine::NetworkBehaviour(other),
      ViewPrefab(other.ViewPrefab),
      LocalPlayerPrefab(other.LocalPlayerPrefab),
      _sync(other._sync) {}

const std::vector<RemotePersonConroller*>& RemotePersonConroller::All() {
  return engine::LiveRegistry<RemotePersonConroller>::All();
}

// Tries the cached avatar first and falls back to a scan of the enabled ones. The cached one must
// still be the local player, since a reconnect or a second client in the process can change which
// avatar that is. A failed search is not remembered, so calling this repeatedly before the avatar
// exists scans and logs an error each time.
RemotePersonConroller* RemotePersonConroller::LocalPlayer() {
  engine::Ref<RemotePersonConroller>& cache = LocalCache();
  if (cache && cache->isLocalPlayer()) return cache.get();
  for (RemotePersonConroller* avatar : All()) {
    if (avatar->isLocalPlayer()) {
      cache = avatar;
      return avatar;
    }
  }
  engine::Debug::LogError("LocalPlayer not found in RemotePersonController");
  return nullptr;
}

void RemotePersonConroller::OnEnable() {
  _networkCommands = GetComponent<IImpactSender>();
  engine::LiveRegistry<RemotePersonConroller>::Join(this);
}

// Leaves the registries first, so that lookups no longer find this avatar while its parts are
// being taken down.
void RemotePersonConroller::OnDisable() {
  engine::LiveRegistry<RemotePersonConroller>::Leave(this);
  if (IPlayersRegistry* manager = _manager.get()) manager->RemovePlayer(this);
  _manager.reset();
  // The list is moved to a local before it runs, so an action that touches _onDisableActions
  // cannot disturb the loop, and a second disable does not repeat the work. Actions run in the
  // order they were added: on the owner the rig is destroyed before the view is removed from its
  // observer, which is why each action checks a Ref first.
  std::vector<std::function<void()>> actions = std::move(_onDisableActions);
  _onDisableActions.clear();
  for (auto& action : actions) action();
}

// ---- assembly -----------------------------------------------------------------------------

bool RemotePersonConroller::IsOwnersAvatar() const { return isLocalPlayer(); }

void RemotePersonConroller::Start() {
  _identity = GetComponent<engine::NetworkIdentity>();
  // Idle time counts from now. Left at 0, an avatar that starts when the game clock reads 200 s
  // would look 200 s idle at once, above the 120 s kick limit.
  _afkStartedTime = engine::Time::time();
  // Only an avatar the network made assembles; a bare one (in a tool or a test) only counts.
  if (!_identity || (!_identity->isServer() && !_identity->isClient())) return;

  // On a host the player's own avatar takes the owner's branch and still joins the registry below,
  // as the two tests are independent.
  if (IsOwnersAvatar()) {
    AssembleForOwner();
  } else {
    AssembleForOthers();
  }
  if (isServer() && links.playersRegistry) {
    if (IPlayersRegistry* manager = links.playersRegistry()) {
      // The registry is kept so that OnDisable leaves the same one that was joined, even if the
      // link has changed by then.
      _manager = engine::Ref<IPlayersRegistry>(manager);
      manager->AddPlayer(this);
    }
  }
}

// The order matters: the rig comes first because the state and the damage sink are searched in it,
// _observer is set before StartReports reads it, and watchOwnerDamage comes last because a hit it
// passes to SetDamage needs _impactsPerPersone.
void RemotePersonConroller::AssembleForOwner() {
  if (engine::GameObject* rigTemplate = LocalPlayerPrefab.get()) {
    engine::GameObject* made = engine::Instantiate(rigTemplate, transform()->position(), transform()->rotation());
    _localPlayerObject = made;
    // Holds a Ref and not the raw pointer, because something else, such as a scene change, may
    // have destroyed the rig before the avatar is disabled.
    _onDisableActions.emplace_back([made = engine::Ref<engine::GameObject>(made)] {
      if (made) engine::Destroy(made.get());
    });
  } else {
    engine::Debug::LogError(engine::Format("Avatar {0} has no first-person rig to build", name()), this);
  }

  // The rig this avatar built wins over any other first-person player of the process (a test
  // may run several clients side by side).
  engine::GameObject* rig = _localPlayerObject.get();
  IPersonState* state = rig != nullptr ? rig->GetComponentInChildren<FirstPersonState>() : nullptr;
  if (state == nullptr) state = FirstPersonState::Instanse();
  IPersonObserver* observer = state != nullptr ? state->GetPersonObserver() : nullptr;
  if (observer == nullptr) {
    engine::Debug::LogError(engine::Format("Avatar {0}: no first-person state to report from", name()), this);
  } else {
    _observer = engine::Ref<IPersonObserver>(observer);
    auto view = std::make_shared<RemotePersonView>(this);
    // A held adapter is not attached to the observer yet, so no changes are queued meanwhile.
    // Update asks again each frame and starts the reports once they are allowed.
    if (links.ownerMayReport && !links.ownerMayReport(*this)) {
      _heldReports = std::move(view);
    } else {
      StartReports(std::move(view));
    }
  }
  IImpactsPerPersone* sink = rig != nullptr ? rig->GetComponentInChildren<ImpactsPerFirstPersone>() : nullptr;
  if (sink == nullptr) sink = ImpactsPerFirstPersone::Instanse();
  // May be empty when neither the rig nor the process has a sink, so SetDamage and the respawn
  // steps test it and log an error.
  _impactsPerPersone = engine::Ref<IImpactsPerPersone>(sink);
  if (links.watchOwnerDamage) links.watchOwnerDamage(*this);
}

// Without an observer the adapter is simply released and no reports start.
void RemotePersonConroller::StartReports(std::shared_ptr<RemotePersonView> view) {
  IPersonObserver* observer = _observer.get();
  if (observer == nullptr) return;
  // Adding a view starts it from the observer's present values: all of them go out now.
  observer->AddPersonView(view.get());
  // The observer is given a raw pointer, so this action's shared_ptr is what keeps the adapter
  // alive until it has been removed.
  _onDisableActions.emplace_back([observed = _observer, view] {
    if (IPersonObserver* o = observed.get()) o->RemovePersonView(view.get());
  });
}

// A missing body template is only a warning: the observer and its activity handlers are still set
// up, because the server's idle clock depends on them.
void RemotePersonConroller::AssembleForOthers() {
  engine::GameObject* body = nullptr;
  if (engine::GameObject* bodyTemplate = ViewPrefab.get()) {
    body = engine::Instantiate(bodyTemplate, transform()->position(), transform()->rotation());
    _viewObject = body;
    // Empty when the body has no view on it. Update then moves the body itself to the synchronised
    // position.
    View = engine::Ref<IPersonView>(body->GetComponent<IPersonView>());
    _onDisableActions.emplace_back([made = engine::Ref<engine::GameObject>(body)] {
      if (made) engine::Destroy(made.get());
    });
  } else {
    engine::Debug::LogWarning(engine::Format("Avatar {0} has no third-person body to build", name()), this);
  }

  // _observer is still empty here, so this call makes the avatar's own PersonObserver. Storing the
  // result lets later calls return it directly.
  IPersonObserver* observer = GetPersonObserver();
  _observer = engine::Ref<IPersonObserver>(observer);
  if (IPersonView* view = View.get()) observer->AddPersonView(view);
  if (body != nullptr) {
    // The avatar becomes the body's impact sink, so damage the translator passes on enters through
    // SetDamage below.
    if (auto* translator = body->GetComponent<IImpactsPerPersoneTranslator>()) translator->SetImpactsPerPersone(this);
  }

  // What counts as activity; crouching, aiming and armour do not.
  ObserverEvents& events = observer->Events();
  // The handlers stay in the observer's events, so they capture a Ref and do nothing once the
  // avatar has gone.
  engine::Ref<RemotePersonConroller> self(this);
  auto active = [self] {
    if (RemotePersonConroller* avatar = self.get()) avatar->UpdateAFK();
  };
  events.Atack.Add([active] { active(); });
  events.AutoShooting.Add([active](bool) { active(); });
  // Any health change counts, so being hit or revived also restarts the idle clock.
  events.Health.Add([active](int) { active(); });
  events.Position.Add([active](const engine::Vector3&) { active(); });
  events.Reload.Add([active] { active(); });
  events.WeaponChanged.Add([active](int) { active(); });
}

// Looks for the observer chosen during assembly, then for one made by an earlier call, and only
// then adds a component. The new one reads its values from this avatar as its IPersonState.
IPersonObserver* RemotePersonConroller::GetPersonObserver() {
  if (IPersonObserver* observer = _observer.get()) return observer;
  // Kept, so that asking again does not stack observers of the same avatar.
  if (auto* own = dynamic_cast<PersonObserver*>(_ownObserver.get())) return own;
  auto* made = gameObject()->AddComponent<PersonObserver>();
  made->SetPersonState(this);
  _ownObserver = made;
  return made;
}

AbstractHitPoints* RemotePersonConroller::GetHitpoints() {
  engine::Debug::LogError("An avatar has no hit points of its own: read the first-person state's", this);
  return nullptr;
}

std::optional<std::string> RemotePersonConroller::DisplayName() const {
  if (_sync.displayName.empty()) return std::nullopt;
  return _sync.displayName;
}

// ---- idle and kick ------------------------------------------------------------------------

float RemotePersonConroller::IdleSeconds() const { return engine::Time::time() - _afkStartedTime; }

// The cast drops the fraction and the limits are compared with >, so 20.9 s reads as 20 and is not
// idle yet, while 21 is. The result is negative while the clock start lies in the future, as it
// does for a dead player on the server.
int RemotePersonConroller::AFKTimer() const { return static_cast<int>(IdleSeconds()); }

// The health test is needed on clients, where Update does not push the clock ahead for a dead
// player.
bool RemotePersonConroller::isAfkNow() const { return AFKTimer() > kIdleDisplaySeconds && _sync.health > 0; }

// Also replaces a start time in the future, so the first activity after a revival ends the grace
// given to the dead.
void RemotePersonConroller::UpdateAFK() { _afkStartedTime = engine::Time::time(); }

void RemotePersonConroller::Update() {
  // Moving the pointer out leaves _heldReports null, so the reports start once even though this
  // test runs every frame.
  if (_heldReports && (!links.ownerMayReport || links.ownerMayReport(*this))) StartReports(std::move(_heldReports));
  // The rest is the server's work for other players. A host's own avatar stops here and is
  // therefore not kicked for idling.
  if (!isServer() || IsOwnersAvatar()) return;
  // A headless body without a view still has to stand where the player is, to be hit.
  if (_viewObject && !View) _viewObject->transform()->SetPosition(_sync.position);
  if (_sync.health <= 0) {
    // If the last dead frame is at 50 s, the clock starts at 350 s and the kick limit is passed at
    // 471 s, unless an activity event sets the clock sooner.
    _afkStartedTime = engine::Time::time() + kDeadGraceSeconds;
    return;
  }
  // Runs again each frame while the player stays idle. _kickStarted turns the repeated calls into
  // no-ops while one kick is waiting.
  if (AFKTimer() > kIdleKickSeconds) ServerKickVoting();
}

engine::Task<void> RemotePersonConroller::ServerKickVoting() {
  return KickVoting(engine::Ref<RemotePersonConroller>(this));
}

// Static with a Ref parameter, so the suspended coroutine holds no bare this: the avatar may be
// destroyed during the wait.
engine::Task<void> RemotePersonConroller::KickVoting(engine::Ref<RemotePersonConroller> self) {
  RemotePersonConroller* avatar = self.get();
  if (avatar == nullptr || avatar->_kickStarted) co_return;
  // Set before the notice and the wait, so the next frame's call already finds it.
  avatar->_kickStarted = true;
  avatar->RpcKick();
  co_await engine::Delay(kKickDisconnectDelayMs);
  // The pointer from before the wait may be stale, so it is fetched again from the Ref.
  avatar = self.get();
  if (avatar == nullptr) co_return;
  try {
    // Idle time is measured again: a player who acted during the ten seconds after the notice is
    // not disconnected.
    if (avatar->AFKTimer() > kIdleKickSeconds) {
      if (engine::NetworkConnection* owner = avatar->connectionToClient()) owner->Disconnect();
    }
  } catch (const std::exception& error) {
    engine::Debug::LogWarning(engine::Format("Kick of {0} failed: {1}", avatar->name(), error.what()), avatar);
  }
  // Reached after a caught exception as well. If the player is still here and still idle, Update
  // can start another round.
  avatar->_kickStarted = false;
}

void RemotePersonConroller::RpcKick() { SendRpc(kRpcKick); }

void RemotePersonConroller::ClientKick() {
  if (!IsOwnersAvatar()) return;
  // Ignoring the notice does not cancel the kick: the server still disconnects the player after
  // its delay if they are idle then.
  if (links.advertShowing && links.advertShowing()) return;
  KickedSequence(engine::Ref<RemotePersonConroller>(this));
}

// Closing the connection may destroy the avatar, so nothing after that step uses it. Scene 0 loads
// only when the dialog's task has finished, so the player sees the reason before leaving.
engine::Task<void> RemotePersonConroller::KickedSequence(engine::Ref<RemotePersonConroller> self) {
  RemotePersonConroller* avatar = self.get();
  if (avatar == nullptr) co_return;
  engine::Debug::Log("You are kicked", avatar);
  Metrica::ReportEvent("Network.PlayerKicked");
  MissionsStatistics::PlayerKicked();
  if (links.closeConnection) {
    links.closeConnection();
  } else if (engine::NetworkConnection* server = avatar->connectionToServer()) {
    server->Disconnect();
  }
  co_await AbstractUIManager::OneButtonDialog(DialogLocalization("YouAreKicked"));
  engine::SceneManager::LoadScene(0);
}

// ---- damage and respawn -------------------------------------------------------------------

void RemotePersonConroller::SetDamage(const DamageImpact& impact) {
  // Tested before the server case, so a hit on a host's own avatar goes straight to its rig and
  // not through serverDamage. With no rig the hit is logged and dropped, not passed on.
  if (IsOwnersAvatar()) {
    if (IImpactsPerPersone* sink = _impactsPerPersone.get()) {
      sink->SetDamage(impact);
    } else {
      engine::Debug::LogError(engine::Format("Avatar {0}: no first-person rig takes the hit", name()), this);
    }
    return;
  }
  if (isServer()) {
    if (links.serverDamage) {
      links.serverDamage(*this, netIdentity(), impact);
    } else {
      engine::Debug::LogError(engine::Format("Avatar {0}: no server damage step, the hit is dropped", name()), this);
    }
    return;
  }
  // The local player's sender carries the hit, with this avatar's identity as the target. Without
  // a sender the hit is dropped with no message.
  if (IImpactSender* sender = IImpactSender::Local())
    sender->SendImpactMessageFromClientToServer(netIdentity(), impact);
}

// Follows the same order as SetDamage: a host revives its own player locally, and only other
// players get the targeted call. A plain client has no route to another player's rig, so that case
// throws.
void RemotePersonConroller::Respawn() {
  if (IsOwnersAvatar()) {
    if (IImpactsPerPersone* sink = _impactsPerPersone.get()) {
      sink->Respawn();
    } else {
      engine::Debug::LogError(engine::Format("Avatar {0}: no first-person rig to respawn", name()), this);
    }
    return;
  }
  if (isServer()) {
    TargetRespawn(connectionToClient());
    return;
  }
  throw std::logic_error("Respawn of another player's avatar is not supported on a client");
}

void RemotePersonConroller::TargetRespawn(engine::NetworkConnection* owner) { SendTargetRpc(kTargetRespawn, owner); }

// Makes no ownership test, as the targeted call is sent to the owner's connection alone.
void RemotePersonConroller::ClientRespawn() {
  if (IImpactsPerPersone* sink = _impactsPerPersone.get()) {
    sink->Respawn();
  } else {
    engine::Debug::LogError(engine::Format("Avatar {0}: no first-person rig to respawn", name()), this);
  }
}

// ---- supply items -------------------------------------------------------------------------

int RemotePersonConroller::UnloadedItemsCount() const {
  return isServer() ? _localUnloadingItems : _sync._unloadingItems;
}

void RemotePersonConroller::SetUnloadedItemsCount(int value) {
  if (isServer()) {
    // _sync is left alone here: writing it through SetSyncVar would copy the count to every
    // client, while only the owner is to receive it.
    _localUnloadingItems = value;
    TargetSetUnloadingItemsCount(connectionToClient(), value);
    return;
  }
  engine::Debug::LogError("UnloadedItemsCount property can changed only from server", this);
  _sync._unloadingItems = value;
  _localUnloadingItems = value;
}

void RemotePersonConroller::TargetSetUnloadingItemsCount(engine::NetworkConnection* owner, int newValue) {
  SendTargetRpc(kTargetSetUnloadingItemsCount, owner, newValue);
}

// Writes both copies, so UnloadedItemsCount gives the same number whichever one it reads, also on
// a host.
void RemotePersonConroller::ClientSetUnloadingItemsCount(int newValue) {
  SetSyncVar(_sync._unloadingItems, newValue);
  _localUnloadingItems = newValue;
}

// ---- commands -----------------------------------------------------------------------------

void RemotePersonConroller::CmdWeaponChanged(int weaponIndex) { ServerWeaponChanged(weaponIndex); }
// These direct calls enter the same Server steps as received commands, so the same checks and
// limits apply to both.
void RemotePersonConroller::CmdAutoShooting(bool state) { ServerAutoShooting(state); }
void RemotePersonConroller::CmdSpin(bool state) { ServerSpin(state); }
void RemotePersonConroller::CmdAtack() { ServerAtack(); }
void RemotePersonConroller::CmdReload() { ServerReload(); }
void RemotePersonConroller::CmdSetPosition(engine::Vector3 position) { ServerSetPosition(position); }
void RemotePersonConroller::CmdSetTarget(engine::Vector3 target) { ServerSetTarget(target); }
void RemotePersonConroller::CmdSetCrouching(bool state) { ServerSetCrouching(state); }
void RemotePersonConroller::CmdSetHealth(int state) { ServerSetHealth(state); }
void RemotePersonConroller::CmdSetArmor(int state) { ServerSetArmor(state); }
void RemotePersonConroller::CmdDisplayName(const std::optional<std::string>& name) {
  ServerDisplayName(name.value_or(std::string()));
}

// Each Server step asks this before it changes anything. The role is tested first, so on a host
// the verified flag is not looked at. A null sender means that the step was called directly and
// not by a received command.
bool RemotePersonConroller::SenderMayPlay() const {
  if (!Role::IsServerOnly()) return true;
  engine::NetworkConnection* sender = commandSender();
  if (sender == nullptr || sender->verified) return true;
  RefuseCommand("the sender is not a verified player");
  return false;
}

void RemotePersonConroller::ServerWeaponChanged(int weaponIndex) {
  if (!SenderMayPlay()) return;
  // 0 skips the lookup, so putting the weapon away works even before any definitions are loaded. A
  // refused id leaves the previous weapon in place.
  if (weaponIndex != 0 && !IsKnownWeapon(weaponIndex)) return RefuseCommand("no weapon has that id");
  SetSyncVar(_sync.weaponID, weaponIndex);
}

void RemotePersonConroller::ServerAutoShooting(bool state) {
  if (SenderMayPlay()) SetSyncVar(_sync.shooting, state);
}

void RemotePersonConroller::ServerSpin(bool state) {
  if (SenderMayPlay()) SetSyncVar(_sync.spinUp, state);
}

void RemotePersonConroller::ServerAtack() {
  // An attack has no lasting state to synchronise, so a counter stands for it: each one changes
  // the value and so reaches the clients. After 2147483647 comes 0, so a reader must test for a
  // change and not for a larger number.
  if (SenderMayPlay()) SetSyncVar(_sync.atackIndex, NextIndex(_sync.atackIndex));
}

void RemotePersonConroller::ServerReload() {
  // Counts reloads in the same way and with the same wrap to 0.
  if (SenderMayPlay()) SetSyncVar(_sync.reloadIndex, NextIndex(_sync.reloadIndex));
}

void RemotePersonConroller::ServerSetPosition(engine::Vector3 position) {
  if (!SenderMayPlay()) return;
  // A NaN or infinite position would be copied to every client and to the headless body that
  // Update moves. Refusing it keeps the last good position.
  if (!engine::math::Finite(position)) return RefuseCommand("the position is not finite");
  SetSyncVar(_sync.position, position);
}

void RemotePersonConroller::ServerSetTarget(engine::Vector3 target) {
  if (!SenderMayPlay()) return;
  // The previous aim point stays when this one is refused.
  if (!engine::math::Finite(target)) return RefuseCommand("the aim point is not finite");
  SetSyncVar(_sync.target, target);
}

void RemotePersonConroller::ServerSetCrouching(bool state) {
  if (SenderMayPlay()) SetSyncVar(_sync.crouching, state);
}

void RemotePersonConroller::ServerSetHealth(int state) {
  if (!SenderMayPlay()) return;
  // 150 is kept as 100 and -5 as 0. Unlike a bad position, the report still takes effect after the
  // refusal line, so a death reported as a negative number still reads as 0, which Update treats
  // as dead.
  int kept = std::clamp(state, 0, kMaxHealth);
  if (kept != state) RefuseCommand(engine::Format("health {0} is out of range, kept as {1}", state, kept));
  SetSyncVar(_sync.health, kept);
}

void RemotePersonConroller::ServerSetArmor(int state) {
  if (!SenderMayPlay()) return;
  // Only the lower end is limited: -3 becomes 0, while 250 stays 250.
  int kept = std::max(state, 0);
  if (kept != state) RefuseCommand(engine::Format("armour {0} is out of range, kept as {1}", state, kept));
  SetSyncVar(_sync.armor, kept);
}

// A name that is too long is refused whole and not cut, so the earlier name stays. The parameter
// is taken by value so that an accepted one can be moved into place.
void RemotePersonConroller::ServerDisplayName(std::string name) {
  if (!SenderMayPlay()) return;
  // Every player gets a copy of it: a runaway name would cost each of them its size.
  if (!PlayerDataController::DisplayNameFits(name)) {
    return RefuseCommand(engine::Format("the display name is longer than {0} characters",
                                        PlayerDataController::kMaxDisplayNameCharacters));
  }
  SetSyncVar(_sync.displayName, std::move(name));
}

// ---- weapons ------------------------------------------------------------------------------

void RemotePersonConroller::SetKnownWeaponIds(std::vector<int> ids) {
  KnownWeapons& known = Weapons();
  // Read before ids is moved away below. An empty list leaves loaded false, which sends the next
  // lookup back to the definitions in Resources.
  known.loaded = !ids.empty();
  known.ids = std::move(ids);
}

// While loaded is false, ids is empty, so repeated reads cannot pile up duplicates. If a read
// finds nothing, the search below fails and the weapon is refused for now, and the next call tries
// again.
bool RemotePersonConroller::IsKnownWeapon(int weaponId) {
  KnownWeapons& known = Weapons();
  if (!known.loaded) {
    // Read again until definitions are there: a server asked before its content loaded must
    // not refuse every weapon for the rest of the match.
    for (WeaponSettings* weapon : engine::Resources::LoadAll<WeaponSettings>("Weapons")) {
      known.ids.push_back(weapon->ShopSettings.itemID);
    }
    known.loaded = !known.ids.empty();
    if (!known.loaded && !known.warned) {
      known.warned = true;
      engine::Debug::LogWarning("No weapon definitions under Weapons: reported weapons are refused");
    }
  }
  return std::find(known.ids.begin(), known.ids.end(), weaponId) != known.ids.end();
}
