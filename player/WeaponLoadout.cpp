/*
 * Searches the scene's objects anew on each call, without caching the result.
 */
#include "player/WeaponLoadout.h"

#include "platform/core/GameObject.h"

WeaponLoadout* WeaponLoadout::Find() { return engine::FindObjectOfType<WeaponLoadout>(true); }
