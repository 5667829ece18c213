#pragma once
// The online player data store over the game backend, which the backend layer fills in. Its
// start-up sequence raises IsShowing during one of its steps; the first scene hides its status
// text meanwhile.

#include "seams/PlayerDataController.h"

class PlayfabController : public PlayerDataController {
 public:
  static inline bool IsShowing = false;
};
