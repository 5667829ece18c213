#pragma once
// A marker that effect templates carry; it has no behaviour of its own.

#include "platform/core/Component.h"

class PEDestoryTimed : public engine::Component {};
