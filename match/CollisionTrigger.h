#pragma once
// A networked volume that fires once it is entered: on the server the entry raises OnEnter and
// the volume's object goes inactive; every client hides its copy too. Exits do nothing.
//
// Level progress starts a location from a LocationStartTrigger: a collision trigger that starts
// one carries a LocationStartTrigger on its object and raises that one's OnEnter with its own.

#include "match/NetworkTrigger.h"
#include "platform/core/Event.h"

class CollisionTrigger : public NetworkTrigger {
 public:
  engine::Event<> OnEnter;

 protected:
  void EnterServerHandler(engine::NetworkIdentity& player) override;
  void ExitServerHandler(engine::NetworkIdentity& player) override;
  void EnterClientHandler() override;
  void ExitClientHandler() override;
};
