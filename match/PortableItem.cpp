/*
 * Moves an item between a unit, the ground, a player and the pool, and shows the result on each
 * peer. Server steps such as SetTarget, SpawnLandPos and TakeInServer change the synchronised
 * values through SetCarriers. LateUpdate then compares those values with the last ones it applied
 * and brings the carrier references, TakenItems, the ground list, the icon and the marker into
 * line. Until that happens TakenItems lags behind, so the server's checks read the synchronised
 * values. Two process-wide lists hold the enabled items and those shown on the ground.
 */
#include "match/PortableItem.h"

#include <algorithm>
#include <cmath>

#include "foundations/ObjectsPool.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/physics/Physics.h"
#include "platform/render/SpriteRenderer.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "rules/MatchRules.h"
#include "units/Unit.h"

namespace {

// Holds plain pointers, so an item must leave the list before it is destroyed; ApplyGround takes
// it out when it is picked up and OnDisable when it is disabled.
std::vector<PortableItem*>& GroundItems() {
  static std::vector<PortableItem*> items;
  return items;
}

std::vector<PortableItem*>& LiveItems() {
  static std::vector<PortableItem*> items;
  return items;
}

// The network template of items, looked up once while any item lives.
engine::Ref<engine::GameObject>& TemplateCache() {
  static engine::Ref<engine::GameObject> cached;
  return cached;
}

// The manager of this process's running server, when there is one.
engine::NetworkManager* RunningServer() {
  for (engine::NetworkManager* manager : engine::FindObjectsOfType<engine::NetworkManager>()) {
    if (manager->server() != nullptr) return manager;
  }
  return nullptr;
}

// Reads the size of TakenItems, so call it after the list has changed. Other players' avatars are
// passed over because the HUD belongs to the local player.
void ShowCount(RemotePersonConroller& player) {
  if (!player.isLocalPlayer()) return;
  PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.SetValue(
      static_cast<int>(player.TakenItems.size()));
}

}  // namespace

const std::vector<PortableItem*>& PortableItem::AllGroundItems() { return GroundItems(); }

int PortableItem::MaxTakenItems() { return MatchRules::Current().MaxTakenItems; }
const std::vector<PortableItem*>& PortableItem::AllPortableItems() { return LiveItems(); }

// The pool is tried first, and a pooled item needs neither a running server nor the template.
// Either way the item leaves here in the Fresh state, ready for SetTarget or SetPlayer.
PortableItem* PortableItem::Create(const Arrangement* arrangement) {
  PortableItem* item = ObjectsPool::Instance()->TryGetObject<PortableItem>();
  if (item == nullptr) {
    engine::NetworkManager* manager = RunningServer();
    if (manager == nullptr) {
      engine::Debug::LogError("PortableItem.Create needs a running server: no item made");
      return nullptr;
    }
    engine::Ref<engine::GameObject>& cached = TemplateCache();
    if (!cached) cached = manager->FindSpawnTemplate<PortableItem>();
    if (!cached) {
      engine::Debug::LogError("No spawn template with a PortableItem is registered: no item made");
      return nullptr;
    }
    item = engine::Instantiate(cached.get())->GetComponent<PortableItem>();
  }
  item->Init(arrangement);
  return item;
}

PortableItem* PortableItem::GiveSample(const engine::NetworkBehaviour& giver, Unit* unit) {
  engine::NetworkIdentity* identity = giver.netIdentity();
  engine::NetworkServer* server = identity != nullptr ? identity->server() : nullptr;
  if (server == nullptr) {
    engine::Debug::LogError(
        engine::Format("{0} is not spawned on a server: its unit carries no sample", giver.gameObject()->name()),
        &giver);
    return nullptr;
  }
  PortableItem* item = Create(giver.GetComponentInParent<Arrangement>(true));
  if (item == nullptr) return nullptr;  // Create logged why
  // The carrier is set before the spawn, so a new item's initial state already names the unit.
  item->SetTarget(unit);
  // A pooled item is still spawned; a new one is spawned here.
  if (!item->IsSpawned()) server->Spawn(item->gameObject());
  return item;
}

// Does not touch the carriers: a new item has none and ReturnToPool has cleared those of a pooled
// one. Lowering _inPool is what lets SetTarget and SpawnLandPos accept the item again.
void PortableItem::Init(const Arrangement* arrangement) {
  SetSyncVar(_sync.spriteIconName, arrangement != nullptr ? arrangement->GameMode : std::string());
  _inPool = false;
}

// _inPool is tested first because a pooled item has no carrier and would otherwise read as Fresh.
// The flag is not synchronised, so a remote client does see the server's pooled item as Fresh.
PortableItem::State PortableItem::CurrentState() const {
  if (_inPool) return State::Pool;
  if (_sync.targetUnitID) return State::Unit;
  if (_sync.inGround) return State::Ground;
  if (_sync.targetPlayerID) return State::Player;
  return State::Fresh;
}

// Writing the three values together keeps at most one of them set, which CurrentState relies on.
// Each caller names one holder or none.
void PortableItem::SetCarriers(engine::NetworkIdentity* unit, bool inGround, engine::NetworkIdentity* player) {
  SetSyncVar(_sync.targetUnitID, engine::NetworkIdentityRef(unit));
  SetSyncVar(_sync.inGround, inGround);
  SetSyncVar(_sync.targetPlayerID, engine::NetworkIdentityRef(player));
}

void PortableItem::SetTarget(Unit* unit) {
  if (_inPool) return engine::Debug::LogError("A pooled item cannot be given to a unit; Create it first", this);
  engine::NetworkIdentity* identity = unit != nullptr ? unit->netIdentity() : nullptr;
  if (identity == nullptr) return engine::Debug::LogError("PortableItem.SetTarget needs a networked unit", this);
  SetCarriers(identity, false, nullptr);
}

void PortableItem::SpawnLandPos(engine::Vector3 position) {
  if (_inPool) return engine::Debug::LogError("A pooled item cannot be laid on the ground; Create it first", this);
  if (!engine::math::Finite(position)) {
    engine::Debug::LogWarning("PortableItem.SpawnLandPos: the point is not finite; the item lands where it is", this);
    position = transform()->position();
  }
  GroundReposition(position);
  SetCarriers(nullptr, true, nullptr);
}

// The state changes at once on the server, so if two players ask for the same item in one frame,
// the second finds it in the Player state and gets false.
bool PortableItem::TakeInServer(engine::NetworkIdentity* player) {
  if (player == nullptr || CurrentState() != State::Ground) return false;
  SetCarriers(nullptr, false, player);
  return true;
}

bool PortableItem::SetPlayer(engine::NetworkIdentity* player) {
  if (player == nullptr || CurrentState() != State::Fresh) return false;
  SetCarriers(nullptr, false, player);
  return true;
}

void PortableItem::ReturnToPool() {
  if (_inPool) return;  // the pool would refuse a second return anyway
  // The cleared carriers travel to the clients, whose next late update takes the item out of the
  // carrier's TakenItems and hides its icon or marker.
  SetCarriers(nullptr, false, nullptr);
  _inPool = true;
  ObjectsPool::Instance()->ReturnObject<PortableItem>(this);
}

PortableItem* PortableItem::FindNearbyItem(const engine::Transform& player, float distance) {
  const engine::Vector3 at = player.position();
  const engine::Vector3 forward = player.forward();
  for (PortableItem* item : GroundItems()) {
    const engine::Vector3 offset = item->_sync.groundPosition - at;
    // Squared lengths avoid a square root: with a distance of 3.5, an item 3 units away passes as
    // 9 < 12.25. Height counts too. The first match in landing order is returned, which need not
    // be the nearest.
    if (glm::dot(offset, offset) >= distance * distance) continue;
    if (engine::math::Angle(forward, offset) < 90.f) return item;
  }
  return nullptr;
}

// Counts by the synchronised carrier, not by TakenItems, which changes only in the late update.
// Several takes in one frame would otherwise all see the old count and pass the limit.
int PortableItem::CountCarriedBy(const engine::NetworkIdentity* player) {
  if (player == nullptr) return 0;
  return static_cast<int>(std::count_if(LiveItems().begin(), LiveItems().end(), [player](const PortableItem* item) {
    return !item->_inPool && item->_sync.targetPlayerID.get() == player;
  }));
}

const char* PortableItem::TakeRefusal(const engine::NetworkIdentity& player) const {
  auto* avatar = player.GetComponent<RemotePersonConroller>();
  if (avatar == nullptr) return "the sender has no avatar";
  if (avatar->Health() <= 0) return "the sender is dead";
  switch (CurrentState()) {
    case State::Ground:
      break;
    case State::Pool:
      return "the item is in the pool";
    case State::Fresh:
      return "the item has not been handed out";
    case State::Unit:
    case State::Player:
      return "the item is carried";
  }
  if (CountCarriedBy(&player) >= MaxTakenItems()) return "the sender carries as many items as the rules allow";
  const engine::Vector3 offset = _sync.groundPosition - avatar->Position();
  const float reach = kTakeDistance + kServerReachTolerance;
  // The reach is 3.5 + 1.5 = 5, so the squared distance may be up to 25. The comparison is negated
  // so that a NaN position, for which it is false, is refused.
  if (!(glm::dot(offset, offset) <= reach * reach)) return "the item is out of the sender's reach";
  return nullptr;
}

PortableItem* PortableItem::FirstCarriedBy(const engine::NetworkIdentity& player) {
  auto* avatar = player.GetComponent<RemotePersonConroller>();
  if (avatar == nullptr) return nullptr;
  for (const engine::Ref<IPortableItem>& entry : avatar->TakenItems) {
    auto* item = dynamic_cast<PortableItem*>(entry.get());
    // TakenItems may still list an item that was dropped or handed in earlier this frame, so the
    // synchronised state and carrier are checked as well.
    if (item != nullptr && item->CurrentState() == State::Player && item->TargetPlayerID() == &player) return item;
  }
  return nullptr;
}

engine::Vector3 PortableItem::DropPointOf(const engine::NetworkIdentity& player) {
  auto* avatar = player.GetComponent<RemotePersonConroller>();
  if (avatar == nullptr) return engine::Vector3(0.f);
  const engine::Vector3 position = avatar->Position();
  engine::Vector3 direction = avatar->Target() - position;
  // Dropping the height keeps the full 1.5 units on the level even when the player aims steeply up
  // or down.
  direction.y = 0.f;
  const float length = glm::length(direction);
  // Looking straight up or down (or no aim yet) gives no way to face: the world's forward then.
  direction = std::isfinite(length) && length > 1e-4f ? direction / length : engine::math::Forward();
  return position + direction * kDropDistance;
}

void PortableItem::UpdateGround() {
  if (engine::Time::time() - _lastGroundUpdate <= 1.f) return;
  _lastGroundUpdate = engine::Time::time();
  GroundReposition(_sync.groundPosition);
}

void PortableItem::GroundReposition(engine::Vector3 position) {
  engine::Vector3 ground = position;
  // The ray starts 2 units above the point, so a point slightly below the surface still finds it.
  // For a point at height 1 it runs from 3 down to -7.
  if (auto hit = engine::Physics::Raycast(position + kGroundRayRise * engine::math::Up(), -engine::math::Up(),
                                          kGroundRayLength, kGroundLayerMask)) {
    ground = hit->point;
  }
  // A client only moves its own copy; the server's value is the one that travels.
  if (isServer()) {
    SetSyncVar(_sync.groundPosition, ground);
  } else {
    _sync.groundPosition = ground;
  }
}

Unit* PortableItem::TargetUnit() const { return _targetUnit.get(); }
RemotePersonConroller* PortableItem::Player() const { return _targetPlayer.get(); }
bool PortableItem::IsSpawned() const { return netId() != 0; }

void PortableItem::Awake() { ClearTargetIcon(); }

void PortableItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(UnitIcon);
  map.Remap(GroundObject);
  for (engine::Ref<engine::SpriteRenderer>& icon : Icons) map.Remap(icon);
}

void PortableItem::OnEnable() {
  // The search keeps the item listed once; a second entry would make CountCarriedBy count it
  // twice.
  if (std::find(LiveItems().begin(), LiveItems().end(), this) == LiveItems().end()) LiveItems().push_back(this);
}

void PortableItem::OnDisable() {
  // What this peer showed of the item goes with it; enabled again, the next late update shows
  // the synchronised state afresh.
  std::erase(GroundItems(), this);
  _oldInGround = false;
  if (GroundObject) GroundObject->SetActive(false);
  // This has to come before _targetPlayer is cleared, or the avatar would keep listing an item
  // that is no longer shown.
  if (RemotePersonConroller* player = _targetPlayer.get()) {
    std::erase_if(player->TakenItems, [this](const auto& item) { return item.get() == this; });
    ShowCount(*player);
  }
  _targetPlayer = nullptr;
  // The remembered carriers go back to none while _sync keeps its values. That difference is what
  // makes the Apply steps run again once the item is enabled.
  _oldTargetPlayerID = nullptr;
  _targetUnit = nullptr;
  _oldTargetUnitID = nullptr;
  ClearTargetIcon();
  std::erase(LiveItems(), this);
  // With no enabled item left the template is forgotten, and the next Create that needs one looks
  // it up again.
  if (LiveItems().empty()) TemplateCache() = nullptr;
}

void PortableItem::LateUpdate() {
  // Runs first so that a landing it causes is applied in this same pass.
  if (isServer()) LandIfCarrierGone();
  // The unit step must precede the player step: it clears the icon when the unit lets go, which
  // would hide an icon just placed over a player, and the player step reads _targetUnit to decide
  // whether to clear the icon.
  ApplyUnitCarrier();
  ApplyGround();
  ApplyPlayerCarrier();
  ApplyIconPicture();
  FollowTarget();
  // Comes after the Apply steps, so it tests the carrier resolved in this pass. The landing it
  // sets is shown by the next late update.
  if (isServer() && _targetUnit && !_targetUnit->Alive()) SpawnLandPos(_targetUnit->transform()->position());
}

void PortableItem::ApplyUnitCarrier() {
  if (_sync.targetUnitID == _oldTargetUnitID) return;
  _oldTargetUnitID = _sync.targetUnitID;
  engine::NetworkIdentity* identity = _sync.targetUnitID.get();
  _targetUnit = identity != nullptr ? identity->GetComponent<Unit>() : nullptr;
  if (Unit* unit = _targetUnit.get()) {
    SetTergetIcon(unit->transform());
  } else {
    ClearTargetIcon();
  }
}

void PortableItem::ApplyGround() {
  if (_sync.inGround == _oldInGround) return;
  _oldInGround = _sync.inGround;
  if (_sync.inGround) {
    GroundItems().push_back(this);
    // Each peer casts the ray against its own level, so a client's marker rests on the ground that
    // client has. On the server the result is also sent out.
    GroundReposition(_sync.groundPosition);
    transform()->SetPosition(_sync.groundPosition);
    if (GroundObject) GroundObject->SetActive(true);
  } else {
    std::erase(GroundItems(), this);
    if (GroundObject) GroundObject->SetActive(false);
  }
}

void PortableItem::ApplyPlayerCarrier() {
  if (_sync.targetPlayerID == _oldTargetPlayerID) return;
  _oldTargetPlayerID = _sync.targetPlayerID;
  engine::NetworkIdentity* identity = _sync.targetPlayerID.get();
  RemotePersonConroller* next = identity != nullptr ? identity->GetComponent<RemotePersonConroller>() : nullptr;
  // The former carrier gives the item up before the next one receives it, so it is never in two
  // TakenItems lists on one peer.
  if (RemotePersonConroller* before = _targetPlayer.get()) {
    std::erase_if(before->TakenItems, [this](const auto& item) { return item.get() == this; });
    ShowCount(*before);
  }
  _targetPlayer = next;
  if (next == nullptr) {
    // A unit carrier keeps its icon.
    if (!_targetUnit) ClearTargetIcon();
    return;
  }
  next->TakenItems.emplace_back(static_cast<IPortableItem*>(this));
  ShowCount(*next);
  // Only where a player carries one crate at most does the crate float above the carrier.
  if (MaxTakenItems() == 1 && next->ViewObject() != nullptr) SetTergetIcon(next->ViewObject()->transform());
}

void PortableItem::ApplyIconPicture() {
  // Runs every late update, with no check for a change. An empty name, or one missing from
  // SpriteIcons, leaves the pictures as they are.
  if (_sync.spriteIconName.empty()) return;
  auto entry = std::find_if(SpriteIcons.begin(), SpriteIcons.end(),
                            [this](const SpriteName& icon) { return icon.Name == _sync.spriteIconName; });
  if (entry == SpriteIcons.end()) return;
  for (const engine::Ref<engine::SpriteRenderer>& icon : Icons) {
    if (icon) icon->SetSprite(entry->Sprite);
  }
}

void PortableItem::SetTergetIcon(engine::Transform* target) {
  engine::Transform* icon = UnitIcon.get();
  // Without an icon or a target nothing changes, and an earlier target stays in force.
  if (icon == nullptr || target == nullptr) return;
  _iconTarget = target;
  icon->gameObject()->SetActive(true);
  FollowTarget();
}

// The target is forgotten even when the template has no icon. A hidden icon is parked at the
// item's own position.
void PortableItem::ClearTargetIcon() {
  _iconTarget = nullptr;
  engine::Transform* icon = UnitIcon.get();
  if (icon == nullptr) return;
  icon->gameObject()->SetActive(false);
  icon->SetPosition(transform()->position());
}

void PortableItem::FollowTarget() {
  engine::Transform* icon = UnitIcon.get();
  engine::Transform* target = _iconTarget.get();
  // A target that has been destroyed reads as null, and the icon then stays where it last was.
  if (icon == nullptr || target == nullptr) return;
  icon->SetPosition(target->position() + kIconHeight * engine::math::Up());
}

void PortableItem::LandIfCarrierGone() {
  if (RemotePersonConroller* player = _targetPlayer.get()) {
    // The position is noted on each pass while the carrier still exists, because it can no longer
    // be asked once the carrier is gone.
    _lastCarrierPosition = player->Position();
  } else if (Unit* unit = _targetUnit.get()) {
    _lastCarrierPosition = unit->transform()->position();
  }
  // A net id other than 0 that resolves to no object means the item had a carrier that has
  // vanished; an id of 0 means no such carrier was set.
  const bool playerGone = _sync.targetPlayerID.netId() != 0 && _sync.targetPlayerID.get() == nullptr;
  const bool unitGone = _sync.targetUnitID.netId() != 0 && _sync.targetUnitID.get() == nullptr;
  if (playerGone || unitGone) SpawnLandPos(_lastCarrierPosition);
}
