#pragma once
// The networked avatar of one connected player, on every peer. The owning client is the source
// of the person's values: its first-person observer feeds the adapter RemotePersonView, which
// sends each change as a command; the server checks the value, stores it in a synchronised
// variable and the layer copies it to every client. Every other peer shows the player through
// a third-person view fed by an observer of these synchronised values. The server alone
// decides damage to players, revival, the unloaded supply items and the idle kick.
//
// The commands are at the same time the avatar's IPersonView members: called directly on the
// avatar they run the server's step here and send nothing, which is why the owner feeds its
// observer into RemotePersonView and never into the avatar itself.
//
// Wire (after the layer's component framing): the initial state carries the twelve values in
// table order; an update carries the packed dirty mask, then the changed values in bit order.
//   0x1 _unloadingItems   0x2 health     0x4 armor     0x8 atackIndex    0x10 shooting
//   0x20 reloadIndex      0x40 crouching 0x80 position 0x100 target      0x200 spinUp
//   0x400 weaponID        0x800 displayName
// Integers travel packed, bools as one byte, vectors as three floats, the name as a string.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/net/NetworkBehaviour.h"
#include "player/IImpactsPerPersone.h"
#include "player/IPersonObserver.h"
#include "player/IPersonState.h"
#include "player/IPersonView.h"
#include "player/IPlayersRegistry.h"
#include "player/IPortableItem.h"
#include "units/DamageImpact.h"

class IImpactSender;

namespace engine {
class NetworkConnection;
class NetworkIdentity;
}  // namespace engine

class RemotePersonConroller : public engine::NetworkBehaviour,
                              public IPersonView,
                              public IPersonState,
                              public IImpactsPerPersone {
 public:
  // The owner's adapter: every view call becomes the command of the same name, sent to the
  // server (run at once on a host).
  class RemotePersonView final : public IPersonView {
   public:
    explicit RemotePersonView(RemotePersonConroller* owner) : _owner(owner) {}

    void CmdWeaponChanged(int weaponIndex) override;
    void CmdAutoShooting(bool state) override;
    void CmdSpin(bool state) override;
    void CmdAtack() override;
    void CmdReload() override;
    void CmdSetPosition(engine::Vector3 position) override;
    void CmdSetTarget(engine::Vector3 target) override;
    void CmdSetCrouching(bool state) override;
    void CmdSetHealth(int state) override;
    void CmdSetArmor(int state) override;
    void CmdDisplayName(const std::optional<std::string>& name) override;

   private:
    engine::Ref<RemotePersonConroller> _owner;
  };

  // What the avatar needs of the layers above it; they fill these in when the match starts.
  struct Links {
    // Server: the damage step for a hit on this player's body (`target` is the avatar's own
    // identity), the player's network commands' CalcDamageInServer. Unset: the hit is dropped
    // with an error line.
    std::function<void(RemotePersonConroller& avatar, engine::NetworkIdentity* target, const DamageImpact& impact)>
        serverDamage;
    // Client: closes the match connection of a kicked player. Unset: the avatar's connection
    // to the server is closed.
    std::function<void()> closeConnection;
    // Client: a rewarded video is on screen now (a kick notice is ignored then). Unset: never.
    std::function<bool()> advertShowing;
    // Server: the players registry avatars join. Unset: they join none.
    std::function<IPlayersRegistry*()> playersRegistry;
    // Owner: hooks the server's targeted hits on this player (from the player's network
    // commands) to the avatar's SetDamage; called once when the owner's avatar assembles.
    std::function<void(RemotePersonConroller& avatar)> watchOwnerDamage;
    // Owner: whether the server takes the player's reports yet (a dedicated server refuses them
    // until it has verified the player); until then the avatar holds them back, and sends the
    // whole state once it may. Unset: at once.
    std::function<bool(const RemotePersonConroller& avatar)> ownerMayReport;
  };
  static inline Links links;

  // Idle seconds above which other players see the idle marker, and the server kicks.
  static constexpr int kIdleDisplaySeconds = 20;
  static constexpr int kIdleKickSeconds = 120;
  // While a player is dead its activity time is pushed this far ahead, every frame.
  static constexpr float kDeadGraceSeconds = 300.f;
  // Between the kick notice and the server's disconnect.
  static constexpr int kKickDisconnectDelayMs = 10000;
  // What the server keeps of an owner's report: health in [0, kMaxHealth], armour >= 0.
  static constexpr int kMaxHealth = 100;

  RemotePersonConroller() = default;
  // A clone (from the player template) keeps the templates, not what an avatar built.
  RemotePersonConroller(const RemotePersonConroller& other);
  RemotePersonConroller& operator=(const RemotePersonConroller&) = delete;

  // Set on the template: the third-person body every other peer builds (its view is the first
  // IPersonView on its root; a dedicated server's body has none) and the first-person rig the
  // owner builds.
  engine::Ref<engine::GameObject> ViewPrefab;
  engine::Ref<engine::GameObject> LocalPlayerPrefab;
  // The third-person view built on peers that do not own the avatar; null on the owner.
  engine::Ref<IPersonView> View;
  // Server: the supply items this player carries, kept by the server's supply logic.
  std::vector<engine::Ref<IPortableItem>> TakenItems;

  // Every enabled avatar, in the order they were enabled.
  static const std::vector<RemotePersonConroller*>& All();
  // The avatar of this peer's local player; null (logged) while there is none.
  static RemotePersonConroller* LocalPlayer();

  // The player's network commands on the same object (taken when enabled); null without.
  IImpactSender* NetworkCommands() const { return _networkCommands.get(); }
  // The owner's first-person rig; null elsewhere.
  engine::GameObject* LocalPlayerObject() const { return _localPlayerObject.get(); }
  // The third-person body built on peers that do not own the avatar; null on the owner.
  engine::GameObject* ViewObject() const { return _viewObject.get(); }
  // The observer that feeds the view (on the owner: the first-person observer).
  IPersonObserver* Observer() const { return _observer.get(); }

  // Server: its own count of delivered supply items; a client: the synchronised copy (on the
  // owner the last value the server sent it, elsewhere 0).
  int UnloadedItemsCount() const;
  // Server: stores the count and sends it to the owner. A client only logs an error and
  // changes its local copies.
  void SetUnloadedItemsCount(int value);

  // Idle seconds above kIdleDisplaySeconds while alive.
  bool isAfkNow() const;
  // Whole seconds since the last activity seen on this peer.
  int AFKTimer() const;
  // Marks activity now.
  void UpdateAFK();
  // Server: the kick notice, then after kKickDisconnectDelayMs the disconnect of a player
  // still idle. A second call while one waits returns at once.
  engine::Task<void> ServerKickVoting();

  // Commands, run on the server (called directly here: run here, nothing sent). The server keeps
  // health clamped to [0, kMaxHealth], armour to at least 0, only a known weapon id or 0, only
  // finite positions and aim points; anything else is clamped or refused with one line within
  // the sender's limit. On a dedicated server only a verified connection's commands count.
  void CmdWeaponChanged(int weaponIndex) override;
  void CmdAutoShooting(bool state) override;
  void CmdSpin(bool state) override;
  void CmdAtack() override;
  void CmdReload() override;
  void CmdSetPosition(engine::Vector3 position) override;
  void CmdSetTarget(engine::Vector3 target) override;
  void CmdSetCrouching(bool state) override;
  void CmdSetHealth(int state) override;
  void CmdSetArmor(int state) override;
  void CmdDisplayName(const std::optional<std::string>& name) override;

  // Remote calls from the server.
  void RpcKick();  // every client; only the owner leaves
  void TargetSetUnloadingItemsCount(engine::NetworkConnection* owner, int newValue);
  void TargetRespawn(engine::NetworkConnection* owner);

  // IPersonState: the synchronised values.
  int WeaponID() const override { return _sync.weaponID; }
  int AtackIndex() const override { return _sync.atackIndex; }
  int ReloadIndex() const override { return _sync.reloadIndex; }
  bool SpinUp() const override { return _sync.spinUp; }
  bool Shooting() const override { return _sync.shooting; }
  bool Crouching() const override { return _sync.crouching; }
  engine::Vector3 Position() const override { return _sync.position; }
  engine::Vector3 Target() const override { return _sync.target; }
  engine::Vector3 LastTarget() const override { return _sync.target; }
  int Armor() const override { return _sync.armor; }
  int Health() const override { return _sync.health; }
  // The wire cannot tell no name from an empty one: both read as none.
  std::optional<std::string> DisplayName() const override;
  // The observer that feeds the view; without one, a new observer of this avatar on its object.
  IPersonObserver* GetPersonObserver() override;
  // Avatars have no hit points of their own: logged, null.
  AbstractHitPoints* GetHitpoints() override;

  // IImpactsPerPersone. Damage goes to the owner's rig on the owner, through the server's damage
  // step on the server, and to the server as the local player's damage command elsewhere.
  void SetDamage(const DamageImpact& impact) override;
  // The owner's rig respawns; the server sends TargetRespawn to the owner; elsewhere an error.
  void Respawn() override;

  // The weapon ids a report may name besides 0 (none). Until set (or after an empty list), the
  // ids of the weapon definitions under "Weapons" in Resources, read when first needed.
  static void SetKnownWeaponIds(std::vector<int> ids);
  static bool IsKnownWeapon(int weaponId);

  void Start() override;
  void Update() override;

 protected:
  struct SyncState {
    int _unloadingItems = 0;
    int health = kMaxHealth;
    int armor = 0;
    int atackIndex = 0;
    bool shooting = false;
    int reloadIndex = 0;
    bool crouching = false;
    engine::Vector3 position{0.f};
    engine::Vector3 target{0.f};
    bool spinUp = false;
    int weaponID = 0;
    std::string displayName;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::_unloadingItems>(), engine::Sync<&SyncState::health>(),
      engine::Sync<&SyncState::armor>(), engine::Sync<&SyncState::atackIndex>(), engine::Sync<&SyncState::shooting>(),
      engine::Sync<&SyncState::reloadIndex>(), engine::Sync<&SyncState::crouching>(),
      engine::Sync<&SyncState::position>(), engine::Sync<&SyncState::target>(), engine::Sync<&SyncState::spinUp>(),
      engine::Sync<&SyncState::weaponID>(), engine::Sync<&SyncState::displayName>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  // The server's steps of the commands.
  void ServerWeaponChanged(int weaponIndex);
  void ServerAutoShooting(bool state);
  void ServerSpin(bool state);
  void ServerAtack();
  void ServerReload();
  void ServerSetPosition(engine::Vector3 position);
  void ServerSetTarget(engine::Vector3 target);
  void ServerSetCrouching(bool state);
  void ServerSetHealth(int state);
  void ServerSetArmor(int state);
  void ServerDisplayName(std::string name);
  // The remote calls' steps on the receiving client.
  void ClientKick();
  void ClientSetUnloadingItemsCount(int newValue);
  void ClientRespawn();

  // On a dedicated server only a verified player's commands count: false, with the refusal
  // line, for anyone else. Steps run here (not from the network) always count.
  bool SenderMayPlay() const;
  bool IsOwnersAvatar() const;
  float IdleSeconds() const;
  void AssembleForOwner();
  // The owner's reports start: the observer feeds the adapter, which sends them as commands.
  void StartReports(std::shared_ptr<RemotePersonView> view);
  void AssembleForOthers();
  static engine::Task<void> KickVoting(engine::Ref<RemotePersonConroller> self);
  static engine::Task<void> KickedSequence(engine::Ref<RemotePersonConroller> self);

  static inline const engine::Command<&RemotePersonConroller::ServerWeaponChanged> kCmdWeaponChanged{
      "CmdWeaponChanged"};
  static inline const engine::Command<&RemotePersonConroller::ServerAutoShooting> kCmdAutoShooting{"CmdAutoShooting"};
  static inline const engine::Command<&RemotePersonConroller::ServerSpin> kCmdSpin{"CmdSpin"};
  static inline const engine::Command<&RemotePersonConroller::ServerAtack> kCmdAtack{"CmdAtack"};
  static inline const engine::Command<&RemotePersonConroller::ServerReload> kCmdReload{"CmdReload"};
  static inline const engine::Command<&RemotePersonConroller::ServerSetPosition> kCmdSetPosition{"CmdSetPosition"};
  static inline const engine::Command<&RemotePersonConroller::ServerSetTarget> kCmdSetTarget{"CmdSetTarget"};
  static inline const engine::Command<&RemotePersonConroller::ServerSetCrouching> kCmdSetCrouching{"CmdSetCrouching"};
  static inline const engine::Command<&RemotePersonConroller::ServerSetHealth> kCmdSetHealth{"CmdSetHealth"};
  static inline const engine::Command<&RemotePersonConroller::ServerSetArmor> kCmdSetArmor{"CmdSetArmor"};
  static inline const engine::Command<&RemotePersonConroller::ServerDisplayName> kCmdDisplayName{"CmdDisplayName"};
  static inline const engine::ClientRpc<&RemotePersonConroller::ClientKick> kRpcKick{"RpcKick"};
  static inline const engine::TargetRpc<&RemotePersonConroller::ClientSetUnloadingItemsCount>
      kTargetSetUnloadingItemsCount{"TargetSetUnloadingItemsCount"};
  static inline const engine::TargetRpc<&RemotePersonConroller::ClientRespawn> kTargetRespawn{"TargetRespawn"};

  SyncState _sync;
  engine::Ref<engine::Component> _ownObserver;  // an observer made by GetPersonObserver
  engine::Ref<IPersonObserver> _observer;
  engine::Ref<engine::GameObject> _localPlayerObject;
  engine::Ref<engine::GameObject> _viewObject;
  std::vector<std::function<void()>> _onDisableActions;
  engine::Ref<IImpactsPerPersone> _impactsPerPersone;
  std::shared_ptr<RemotePersonView> _heldReports;  // the owner's adapter while the server takes no reports
  engine::Ref<engine::NetworkIdentity> _identity;
  engine::Ref<IImpactSender> _networkCommands;
  engine::Ref<IPlayersRegistry> _manager;
  float _afkStartedTime = 0.f;
  int _localUnloadingItems = 0;
  bool _kickStarted = false;
};
