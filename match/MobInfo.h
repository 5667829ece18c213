#pragma once
// A spawn record of waves and herds: "type[:minPlayers[:samples]]". MobInfo keeps the type by
// name (pool sizing); MobSpawnInfo resolves it to the unit type asset (spawning).

#include <string>
#include <string_view>

struct MobInfo {
  std::string Type;
  int MinPlayers = 1;    // at least 1; a missing or unreadable count is 1
  bool Samples = false;  // the enemy carries a sample item

  MobInfo() = default;
  explicit MobInfo(std::string_view record);

  // The record text that parses back to this record.
  std::string ToString() const;

  // The text form of a record with that type name.
  static std::string Format(std::string_view typeName, int minPlayers, bool samples);
};
