#pragma once
// How a client's hit on a networked body reaches the server: the local player's per-player
// network object sends it as a damage command, which the server checks and applies. The game's
// network commands provide it; units, the player and the enemies send through it.
//
//   if (IImpactSender* sender = IImpactSender::Local()) sender->SendImpactMessageFromClientToServer(id, impact);
//
// On a host the hit goes through the server's damage step of the local player instead.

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
  // On a host: the server's damage step for a hit its own player dealt on `id`, applied and
  // credited to this player's record. A sender without that step drops the hit, logged.
  virtual void CalcDamageInServer(engine::NetworkIdentity* /*id*/, const DamageImpact& /*impact*/) {
    engine::Debug::LogError("This hit sender has no server-side damage step: the hit is dropped");
  }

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
