#pragma once
// A spawn record resolved to its unit type; none when the registry has no type of that name.
// Inline, so that match code without units need not link them.

#include <string>
#include <string_view>

#include "match/MobInfo.h"
#include "units/UnitType.h"
#include "units/UnitTypeManager.h"

struct MobSpawnInfo {
  UnitType* Type = nullptr;
  int MinPlayers = 1;
  bool Samples = false;

  MobSpawnInfo() = default;
  explicit MobSpawnInfo(std::string_view record) {
    MobInfo info(record);
    Type = UnitTypeManager::GetUnitType(info.Type);
    MinPlayers = info.MinPlayers;
    Samples = info.Samples;
  }

  std::string ToString() const { return MobInfo::Format(Type != nullptr ? Type->name() : "", MinPlayers, Samples); }
};
