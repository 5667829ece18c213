/*
 * Leaves the network stream untouched both ways, so writer and reader agree.
 */
#include "match/GlobalGameState.h"

bool GlobalGameState::OnSerialize(engine::NetworkWriter& /*writer*/, bool /*initialState*/) { return false; }

void GlobalGameState::OnDeserialize(engine::NetworkReader& /*reader*/, bool /*initialState*/) {}
