#pragma once
// What the per-player connection controller needs of the layers beside it: the player's match
// record on the server, and on the client the logged-in player and the way out of a match after
// a kick. The game's own services take this over as they land; until then the stand-in below
// uses what exists (the match records' list, the player data store, the window manager).

#include <memory>
#include <string>

#include "foundations/PremiumStatus.h"
#include "platform/core/Task.h"
#include "platform/net/NetworkIdentity.h"

struct AnnouncedPlayer {
  std::string id;  // the player's backend id
  std::string name;
  std::string skin;
  PremiumStatus status = PremiumStatus::NoStatus;  // as the client claims it
};

class IMatchPlayerServices {
 public:
  virtual ~IMatchPlayerServices() = default;

  // Server: makes the match record of a verified player, or hands a returning player's record
  // (same id) to this player object. `grantStatus` is what rewards are granted by.
  virtual void CreateInServer(const std::string& clientId, engine::NetworkIdentity* player, const std::string& name,
                              const std::string& skin, PremiumStatus grantStatus) = 0;
  // Client: the local player, once logged in.
  virtual engine::Task<AnnouncedPlayer> LocalPlayer() = 0;
  // Client: after a kick: closes the network, tells the player and goes back to the first scene.
  virtual engine::Task<void> LeaveAfterKick() = 0;

  // The services in use; the stand-in until one is set.
  static IMatchPlayerServices& Current();
  static void Set(std::shared_ptr<IMatchPlayerServices> services);
};
