#pragma once
// How a client's hit on a networked body reaches the server: the local player's per-player
// network object sends it as a damage command, which the server checks and applies. The game's
// network commands provide it; units, the player and the enemies send through it.
//
//   if (IImpactSender* sender = IImpactSender::Local()) sender->SendImpactMessageFromClientToServer(id, impact);

#include "platform/core/Debug.h"
#include "platform/core/LiveRegistry.h"
#include "units/DamageImpact.h"

namespace engine {
class NetworkIdentity;
}

class IImpactSender {
 public:
  virtual ~IImpactSender() = default;

  virtual void SendImpactMessageFromClientToServer(engine::NetworkIdentity* id, const DamageImpact& impact) = 0;
  // True for the local player's sender.
  virtual bool IsLocalSender() const = 0;

  // The local player's sender; null (logged) while there is none.
  static IImpactSender* Local() {
    for (IImpactSender* sender : engine::LiveRegistry<IImpactSender>::All()) {
      if (sender->IsLocalSender()) return sender;
    }
    engine::Debug::LogError("No local player to send a hit to the server");
    return nullptr;
  }

 protected:
  // A sender joins when enabled and leaves when disabled.
  void JoinSenders() { engine::LiveRegistry<IImpactSender>::Join(this); }
  void LeaveSenders() { engine::LiveRegistry<IImpactSender>::Leave(this); }
};
