#pragma once
// What a player earned in a match, booked on the backend. The dedicated server's scene holds
// the sender that grants through the server interface; a client's backend adds its own variant
// after login. Match records reach whichever one the loaded scenes hold.

#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"
#include "platform/core/Task.h"

class RewardController : public engine::Component {
 public:
  // The cached sender while it exists, else the first one the loaded scenes hold; null when none.
  static RewardController* Instanse() { return engine::Singleton<RewardController>::Get({.findOnly = true}); }

  // Coins earned during or at the end of a match, for the player with that backend id.
  virtual engine::Task<void> PendingWaveAward(std::string player, int reward) = 0;
  virtual void AddPlayerExperience(std::string player, int amount) = 0;
  virtual void AddRating(std::string player, int rating) = 0;
};
