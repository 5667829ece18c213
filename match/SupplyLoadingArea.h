#pragma once
// The area of the delivery mode where a player takes a supply crate: the server hands a fresh
// crate to a player who stands in it and carries fewer than the rules' MaxTakenItems.

#include "match/AbstractArea.h"

class SupplyLoadingArea : public AbstractAreaOf<SupplyLoadingArea> {
 public:
  // Server: a crate of the arrangement above this area, carried by that player and spawned,
  // while the player carries fewer than the limit; otherwise nothing.
  void ActionFromClientInServer(engine::NetworkIdentity& player) override;
};
