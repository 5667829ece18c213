#pragma once
// The local first-person player's weapon: one component per weapon model of the player's rig.
// The match HUD model holds the selected one by reference.

#include "platform/core/Component.h"

class FirstPersonWeaponController : public engine::Component {};
