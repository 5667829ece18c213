#pragma once
// The damaged-mesh body part lives with its mesh sequences.

#include "units/DamageableMesh2.h"
