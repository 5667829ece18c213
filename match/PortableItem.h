#pragma once
// A networked item a player can carry: a sample an enemy carries in the samples mode (it lands
// when the enemy dies) or a supply crate taken at a loading area and handed in at an unloading
// area. It is carried by a unit, lies on the ground, is carried by a player or waits in the
// pool. Only the server changes that, through the synchronised values; every peer turns the
// changes into its own picture after the frame's other work: the carrier's TakenItems, the
// local player's HUD count, the icon above the carrier and the ground marker.
//
// Wire (after the layer's component framing): the initial state carries the five values in
// table order; an update carries the packed dirty mask, then the changed values in bit order.
//   0x1 unit carrier  0x2 player carrier  0x4 ground position  0x8 on the ground  0x10 icon name
// Carriers travel as packed net ids, the position as three floats, the flag as one byte.
//
// Server use:
//   PortableItem* item = PortableItem::Create(arrangement);
//   item->SetTarget(unit);                  // or SetPlayer(playerIdentity) for a fresh crate
//   server->Spawn(item->gameObject());      // unless IsSpawned(): a pooled item still is
//   PortableItem::GiveSample(*herd, unit);  // the three for a sample an enemy carries

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/SyncVars.h"
#include "player/IPortableItem.h"

class Arrangement;
class RemotePersonConroller;
class Unit;

namespace engine {
class GameObject;
class Sprite;
class SpriteRenderer;
class Transform;
}  // namespace engine

class PortableItem : public engine::NetworkBehaviour, public IPortableItem {
 public:
  enum class State {
    Fresh,   // made, nobody holds it yet
    Unit,    // carried by an enemy unit
    Ground,  // lies on the ground
    Player,  // carried by a player
    Pool,    // handed in, waiting in the pool
  };

  // An icon picture by name; the name is the game mode of the arrangement that made the item.
  struct SpriteName {
    std::string Name;
    std::shared_ptr<engine::Sprite> Sprite;
  };

  // How close in front of the player an item must lie to be taken.
  static constexpr float kTakeDistance = 3.5f;
  // What the server allows beyond that for the player's reported position, which lags behind
  // the client's by up to a send interval of running.
  static constexpr float kServerReachTolerance = 1.5f;
  // How far in front of the player a dropped item lands.
  static constexpr float kDropDistance = 1.5f;
  // The ground below a point: a ray from kGroundRayRise above it, kGroundRayLength down, on the
  // layers 0 and 21 to 26.
  static constexpr int kGroundLayerMask = 132120577;
  static constexpr float kGroundRayRise = 2.f;
  static constexpr float kGroundRayLength = 10.f;
  // The icon floats this high above its carrier, whom it follows.
  static constexpr float kIconHeight = 2.f;

  // Scene data of the item's template.
  engine::Ref<engine::Transform> UnitIcon;       // shown above a carrier
  engine::Ref<engine::GameObject> GroundObject;  // shown while it lies on the ground
  std::vector<SpriteName> SpriteIcons;
  std::vector<engine::Ref<engine::SpriteRenderer>> Icons;  // show the icon picture

  // Server: a pooled item, or a new one from the first registered spawn template with an item;
  // its icon name is the arrangement's game mode (none: empty). Null (logged) without a template
  // on a running server. The caller spawns it.
  static PortableItem* Create(const Arrangement* arrangement);
  // Server: a sample of the arrangement above `giver` (a herd, a wave director), carried by
  // `unit` and spawned on the giver's server (a pooled item already is). Null, logged, when the
  // giver is on no server or no item could be made.
  static PortableItem* GiveSample(const engine::NetworkBehaviour& giver, Unit* unit);

  // Server steps. Each sets the three carrier values together.
  void SetTarget(Unit* unit);                            // carried by that unit
  void SpawnLandPos(engine::Vector3 position) override;  // on the ground below the point
  // Carried by that player: from the ground only (TakeInServer) or only while fresh (SetPlayer).
  // False, changing nothing, from any other state.
  bool TakeInServer(engine::NetworkIdentity* player);
  bool SetPlayer(engine::NetworkIdentity* player);
  // Back to the pool: nobody holds it.
  void ReturnToPool();

  // Every peer: the first item on the ground closer than `distance` to the player and less than
  // 90 degrees off the player's forward direction; null when none is.
  static PortableItem* FindNearbyItem(const engine::Transform& player, float distance);
  // The rules' MaxTakenItems (the defaults' before a level sets its rules).
  static int MaxTakenItems();
  // Server: the items whose synchronised carrier is that player, changes of this frame included.
  static int CountCarriedBy(const engine::NetworkIdentity* player);
  // Server: why the player whose object is `player` may not take this item now (no living
  // avatar, the item not on the ground, the rules' MaxTakenItems reached, out of reach of the
  // avatar's synchronised position); null when it may.
  const char* TakeRefusal(const engine::NetworkIdentity& player) const;
  // Server: the first item the player's avatar lists that the player still carries; null when
  // none is.
  static PortableItem* FirstCarriedBy(const engine::NetworkIdentity& player);
  // Server: kDropDistance from the synchronised position of the player's avatar toward where it
  // looks, on the level; along the world's forward when it looks straight up or down. The
  // world's origin for a player object without an avatar.
  static engine::Vector3 DropPointOf(const engine::NetworkIdentity& player);
  // Lays the item on the ground again, at most once a second.
  void UpdateGround();

  // Items on the ground on this peer, in the order their landing was applied.
  static const std::vector<PortableItem*>& AllGroundItems();
  // Every item that has woken and is not disabled.
  static const std::vector<PortableItem*>& AllPortableItems();

  State CurrentState() const;
  engine::NetworkIdentity* TargetUnitID() const { return _sync.targetUnitID.get(); }
  engine::NetworkIdentity* TargetPlayerID() const { return _sync.targetPlayerID.get(); }
  engine::Vector3 GroundPosition() const { return _sync.groundPosition; }
  bool InGround() const { return _sync.inGround; }
  bool InPool() const { return _inPool; }
  const std::string& SpriteIconName() const { return _sync.spriteIconName; }
  // The carriers as resolved on this peer by the last applied change.
  Unit* TargetUnit() const;
  RemotePersonConroller* Player() const;
  // Spawned on the network already (a pooled item stays spawned).
  bool IsSpawned() const;

  void Awake() override;
  void LateUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  struct SyncState {
    engine::NetworkIdentityRef targetUnitID;
    engine::NetworkIdentityRef targetPlayerID;
    engine::Vector3 groundPosition{0.f};
    bool inGround = false;
    std::string spriteIconName;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::targetUnitID>(), engine::Sync<&SyncState::targetPlayerID>(),
      engine::Sync<&SyncState::groundPosition>(), engine::Sync<&SyncState::inGround>(),
      engine::Sync<&SyncState::spriteIconName>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Init(const Arrangement* arrangement);
  void SetCarriers(engine::NetworkIdentity* unit, bool inGround, engine::NetworkIdentity* player);
  // The ground below `position` (the point itself when the ray finds none) into the
  // synchronised ground position.
  void GroundReposition(engine::Vector3 position);
  void ApplyUnitCarrier();
  void ApplyGround();
  void ApplyPlayerCarrier();
  void ApplyIconPicture();
  // The icon follows its carrier from the item's own hierarchy, so that a carrier destroyed
  // with its children never takes the icon with it.
  void SetTergetIcon(engine::Transform* target);
  void ClearTargetIcon();
  void FollowTarget();
  // Server: a carrier that went away without dying (a player who left, a unit destroyed) leaves
  // the item on the ground where it was last seen.
  void LandIfCarrierGone();

  SyncState _sync;
  engine::NetworkIdentityRef _oldTargetUnitID;
  engine::NetworkIdentityRef _oldTargetPlayerID;
  engine::Ref<Unit> _targetUnit;
  engine::Ref<RemotePersonConroller> _targetPlayer;
  bool _oldInGround = false;
  bool _inPool = false;
  float _lastGroundUpdate = 0.f;
  engine::Ref<engine::Transform> _iconTarget;
  engine::Vector3 _lastCarrierPosition{0.f};
};
