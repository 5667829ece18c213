#pragma once
// A component unit's sounds, by kind, from the packs its document names.

#include "platform/core/Component.h"

namespace UniUnit {

class Unit;

class UnitSoundController : public engine::Component {
 public:
  void Init(Unit* /*unit*/) {}
};

}  // namespace UniUnit
