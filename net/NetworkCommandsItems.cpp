// The item and area commands of the player's network commands: a client asks, the server checks
// the request against the sending player's avatar as the server knows it and runs the step.

#include <algorithm>
#include <cmath>

#include "hud/PlayerIndicatorsController.h"
#include "match/AbstractArea.h"
#include "match/InTriggerController.h"
#include "match/PortableItem.h"
#include "net/NetworkCommands.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"

namespace {

int MaxTakenItems() {
  const auto& rules = PlayerIndicatorsController::Instance()->GameRules.Value();
  return rules ? rules->MaxTakenItems : Arrangement::GameRulesConfig().MaxTakenItems;
}

// A client that keeps to its area cooldown never comes this close; the slack is its frame jitter.
constexpr float kServerAreaCooldownShare = 0.5f;

}  // namespace

bool NetworkCommands::InstallItemSeams() {
  AbstractArea::SendActionInArea = [](AbstractArea& area) {
    if (NetworkCommands* local = LocalPlayer()) local->ActionInArea(&area);
  };
  InTriggerController::SendTakePortableItem = [](engine::NetworkIdentity* item) {
    if (NetworkCommands* local = LocalPlayer()) local->TakePortableItem(item);
  };
  InTriggerController::SendDropPortableItem = [] {
    if (NetworkCommands* local = LocalPlayer()) local->DropPortableItem();
  };
  return true;
}

void NetworkCommands::ActionInArea(AbstractArea* area) {
  engine::NetworkIdentity* identity = area != nullptr ? area->GetComponent<engine::NetworkIdentity>() : nullptr;
  if (identity == nullptr) {
    engine::Debug::LogError("ActionInArea: the area is not a networked object; nothing sent", area);
    return;
  }
  SendCommand(kCmdTakePortableItemFromArea, identity);
}

void NetworkCommands::ServerTakePortableItemFromArea(engine::NetworkIdentity* id) {
  if (!SenderMayPlay()) return;
  auto* area = id != nullptr ? id->GetComponent<AbstractArea>() : nullptr;
  if (area == nullptr || !area->isActiveAndEnabled()) return RefuseCommand("the object is no active area");
  auto* avatar = GetComponent<RemotePersonConroller>();
  if (avatar == nullptr || !_identity) return RefuseCommand("the sender has no avatar");
  if (!area->ContainsForServer(avatar->Position())) return RefuseCommand("the sender is outside the area");

  const float now = engine::Time::time();
  std::erase_if(_lastAreaActions, [](const auto& entry) { return !entry.first; });
  auto last = std::find_if(_lastAreaActions.begin(), _lastAreaActions.end(),
                           [area](const auto& entry) { return entry.first.get() == area; });
  if (last != _lastAreaActions.end()) {
    if (now - last->second < area->ActionCooldown * kServerAreaCooldownShare) {
      return RefuseCommand("the area was asked again before its cooldown");
    }
    last->second = now;
  } else {
    _lastAreaActions.emplace_back(engine::Ref<engine::Component>(area), now);
  }
  area->ActionFromClientInServer(*_identity);
}

void NetworkCommands::ServerDropPortableItem() {
  if (!SenderMayPlay()) return;
  auto* avatar = GetComponent<RemotePersonConroller>();
  if (avatar == nullptr || !_identity) return RefuseCommand("the sender has no avatar");
  PortableItem* item = nullptr;
  for (const engine::Ref<IPortableItem>& entry : avatar->TakenItems) {
    auto* candidate = dynamic_cast<PortableItem*>(entry.get());
    if (candidate != nullptr && candidate->CurrentState() == PortableItem::State::Player &&
        candidate->TargetPlayerID() == _identity.get()) {
      item = candidate;
      break;
    }
  }
  if (item == nullptr) return RefuseCommand("the sender carries nothing");

  const engine::Vector3 position = avatar->Position();
  engine::Vector3 direction = avatar->Target() - position;
  direction.y = 0.f;
  const float length = glm::length(direction);
  // Looking straight up or down (or no aim yet) gives no way to face: the world's forward then.
  direction = std::isfinite(length) && length > 1e-4f ? direction / length : engine::math::Forward();
  item->SpawnLandPos(position + direction * kDropDistance);
}

void NetworkCommands::ServerTakePortableItem(engine::NetworkIdentity* id) {
  if (!SenderMayPlay()) return;
  auto* item = id != nullptr ? id->GetComponent<PortableItem>() : nullptr;
  if (item == nullptr || !item->isActiveAndEnabled()) return RefuseCommand("the object is no portable item");
  auto* avatar = GetComponent<RemotePersonConroller>();
  if (avatar == nullptr || !_identity) return RefuseCommand("the sender has no avatar");
  if (avatar->Health() <= 0) return RefuseCommand("the sender is dead");
  switch (item->CurrentState()) {
    case PortableItem::State::Ground:
      break;
    case PortableItem::State::Pool:
      return RefuseCommand("the item is in the pool");
    case PortableItem::State::Fresh:
      return RefuseCommand("the item has not been handed out");
    case PortableItem::State::Unit:
    case PortableItem::State::Player:
      return RefuseCommand("the item is carried");
  }
  if (PortableItem::CountCarriedBy(_identity.get()) >= MaxTakenItems()) {
    return RefuseCommand("the sender carries as many items as the rules allow");
  }
  const engine::Vector3 offset = item->GroundPosition() - avatar->Position();
  const float reach = PortableItem::kTakeDistance + kItemReachTolerance;
  if (!(glm::dot(offset, offset) <= reach * reach)) return RefuseCommand("the item is out of the sender's reach");
  item->TakeInServer(_identity.get());
}
