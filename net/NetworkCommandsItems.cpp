// The item and area commands of the player's network commands: a client asks, the server checks
// the request against the sending player's avatar as the server knows it and runs the step.

#include <algorithm>

#include "match/AbstractArea.h"
#include "match/InTriggerController.h"
#include "match/PortableItem.h"
#include "net/NetworkCommands.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace {

// A client that keeps to its area cooldown never comes this close; the slack is its frame jitter.
constexpr float kServerAreaCooldownShare = 0.5f;

}  // namespace

// Each callback looks up the local player when it is called, not when it is installed, so
// installing before any player exists works. With no local player the request is dropped, and
// LocalPlayer logs the error.
void NetworkCommands::InstallItemSeams() {
  AbstractArea::SendActionInArea = [](AbstractArea& area) {
    if (NetworkCommands* local = LocalPlayer()) local->ActionInArea(&area);
  };
  InTriggerController::SendTakePortableItem = [](engine::NetworkIdentity* item) {
    if (NetworkCommands* local = LocalPlayer()) local->TakePortableItem(item);
  };
  InTriggerController::SendDropPortableItem = [] {
    if (NetworkCommands* local = LocalPlayer()) local->DropPortableItem();
  };
}

void NetworkCommands::ActionInArea(AbstractArea* area) {
  // The command names its target by network identity, so an area without one cannot be sent.
  engine::NetworkIdentity* identity = area != nullptr ? area->GetComponent<engine::NetworkIdentity>() : nullptr;
  if (identity == nullptr) {
    engine::Debug::LogError("ActionInArea: the area is not a networked object; nothing sent", area);
    return;
  }
  SendCommand(kCmdTakePortableItemFromArea, identity);
}

// The cooldown is checked last and its time stored only on acceptance, so a refused request
// neither starts nor extends it.
void NetworkCommands::ServerTakePortableItemFromArea(engine::NetworkIdentity* id) {
  if (!SenderMayPlay()) return;
  auto* area = id != nullptr ? id->GetComponent<AbstractArea>() : nullptr;
  if (area == nullptr || !area->isActiveAndEnabled()) return RefuseCommand("the object is no active area");
  if (!_identity) return RefuseCommand("the sender has no player object");
  if (const char* problem = area->ActionRefusal(*_identity)) return RefuseCommand(problem);

  const float now = engine::Time::time();
  // Entries whose area is gone are dropped first, which keeps the list from growing as areas come
  // and go.
  std::erase_if(_lastAreaActions, [](const auto& entry) { return !entry.first; });
  auto last = std::find_if(_lastAreaActions.begin(), _lastAreaActions.end(),
                           [area](const auto& entry) { return entry.first.get() == area; });
  if (last != _lastAreaActions.end()) {
    // With a cooldown of 2 seconds and a share of 0.5, a repeat 0.8 seconds after the last
    // accepted action is refused and one after 1 second is taken. An area with no entry yet skips
    // this test.
    if (now - last->second < area->ActionCooldown * kServerAreaCooldownShare) {
      return RefuseCommand("the area was asked again before its cooldown");
    }
    last->second = now;
  } else {
    _lastAreaActions.emplace_back(engine::Ref<engine::Component>(area), now);
  }
  area->ActionFromClientInServer(*_identity);
}

// The request names no item: the server picks the first one the sender carries and works out the
// landing point itself, so nothing in either choice comes from the client.
void NetworkCommands::ServerDropPortableItem() {
  if (!SenderMayPlay()) return;
  if (!_identity) return RefuseCommand("the sender has no player object");
  PortableItem* item = PortableItem::FirstCarriedBy(*_identity);
  if (item == nullptr) return RefuseCommand("the sender carries nothing");
  item->SpawnLandPos(PortableItem::DropPointOf(*_identity));
}

void NetworkCommands::ServerTakePortableItem(engine::NetworkIdentity* id) {
  if (!SenderMayPlay()) return;
  auto* item = id != nullptr ? id->GetComponent<PortableItem>() : nullptr;
  if (item == nullptr || !item->isActiveAndEnabled()) return RefuseCommand("the object is no portable item");
  if (!_identity) return RefuseCommand("the sender has no player object");
  // Asked on arrival, right before the take, because the item or the player may have changed since
  // the client sent the request.
  if (const char* problem = item->TakeRefusal(*_identity)) return RefuseCommand(problem);
  item->TakeInServer(_identity.get());
}
