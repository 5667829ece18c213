#include "match/SupplyLoadingArea.h"

#include "hud/PlayerIndicatorsController.h"
#include "match/PortableItem.h"
#include "platform/core/Debug.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkServer.h"
#include "rules/Arrangement.h"

void SupplyLoadingArea::ActionFromClientInServer(engine::NetworkIdentity& player) {
  const auto& rules = PlayerIndicatorsController::Instance()->GameRules.Value();
  const int limit = rules ? rules->MaxTakenItems : Arrangement::GameRulesConfig().MaxTakenItems;
  // Counted by the items' carriers, so two requests of one frame cannot both pass the limit.
  if (PortableItem::CountCarriedBy(&player) >= limit) return;
  engine::NetworkServer* server = player.server();
  if (server == nullptr) {
    engine::Debug::LogError("A loading area's action runs on a server only", this);
    return;
  }
  PortableItem* item = PortableItem::Create(GetComponentInParent<Arrangement>());
  if (item == nullptr) return;  // logged by Create
  item->SetPlayer(&player);
  if (!item->IsSpawned()) server->Spawn(item->gameObject());
}
