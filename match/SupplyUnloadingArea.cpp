/*
 * Handing in works from the items themselves: those in the player state that name this player go
 * back to the pool and are counted. That one number then raises the area's stack, the avatar's
 * count and the matching match record, so the three grow together.
 */
#include "match/SupplyUnloadingArea.h"

#include "match/ClientAvatar.h"
#include "match/PortableItem.h"
#include "match/SupplyVisual.h"
#include "platform/core/Debug.h"
#include "platform/net/NetworkIdentity.h"
#include "player/RemotePersonConroller.h"

void SupplyUnloadingArea::Awake() { _visual = GetComponent<SupplyVisual>(); }

void SupplyUnloadingArea::ActionFromClientInServer(engine::NetworkIdentity& player) {
  auto* avatar = player.GetComponent<RemotePersonConroller>();
  if (avatar == nullptr) {
    engine::Debug::LogWarning("An unloading area's action for a player object without an avatar: nothing handed in",
                              this);
    return;
  }
  // Every item whose carrier is this player, whether or not its change was applied yet.
  int count = 0;
  // Loops over a copy, so the pass holds even if returning an item changes the shared list.
  for (PortableItem* item : std::vector<PortableItem*>(PortableItem::AllPortableItems())) {
    if (item->CurrentState() != PortableItem::State::Player || item->TargetPlayerID() != &player) continue;
    item->ReturnToPool();
    ++count;
  }
  if (count > 0) {
    // Adds to what is there: a stack of 3 and 2 items handed in give 5.
    if (SupplyVisual* visual = _visual.get()) visual->SetCountObjects(visual->CountObjects() + count);
    avatar->SetUnloadedItemsCount(avatar->UnloadedItemsCount() + count);
    for (ClientAvatar* record : ClientAvatar::ServerAll()) {
      if (record->PersonInServer() != avatar) continue;
      record->SetUnloadedItemsCount(record->UnloadedItemsCount() + count);
      break;
    }
  }
  avatar->TakenItems.clear();
}
