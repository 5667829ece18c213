/*
 * Holds the table of game modes and the functions that overwrite rule fields with each mode's
 * fixed values. A fix writes only the fields it names, so it has to run after the mode's section
 * is merged, and values such as Duration pass through unchanged.
 */
#include "rules/GameModes.h"

#include <algorithm>
#include <climits>

namespace {

using Rules = Arrangement::GameRulesConfig;

void FixSupplies(Rules& rules) {
  // One item at a time: a player who holds one must deliver or throw it before taking another.
  rules.MaxTakenItems = 1;
  rules.PlayerCanThrowItem = true;
  rules.StatisticsOptions.ShowSupplies = true;
  rules.StatisticsOptions.ShowKillingCount = true;
  rules.Goal = Arrangement::Goal::DeliveredObjects;
  rules.IsVisibleWaveCompositionView = false;
  rules.AutoTakeItems = true;
}

void FixSamples(Rules& rules) {
  rules.MaxTakenItems = INT_MAX;
  rules.StatisticsOptions.ShowSamples = true;
  rules.StatisticsOptions.ShowKillingCount = true;
  rules.Goal = Arrangement::Goal::Samples;
  rules.IsVisibleWaveCompositionView = false;
  rules.AutoTakeItems = true;
}

void FixBoss(Rules& rules) {
  // Of the fixes here, only this one touches AutoShoot.
  rules.AutoShoot = false;
  rules.StatisticsOptions.DamageShare = true;
  rules.Goal = Arrangement::Goal::KillBoss;
  rules.IsVisibleWaveCompositionView = false;
}

using Section = GameModes::Section;

// Clearing and Tutorial share a section and a fix, and differ only in owning that section.
constexpr GameModes::Mode kModes[] = {
    {"Clearing", Section::Clearing, true, &GameModes::FixUnknownModeRules},
    {"Tutorial", Section::Clearing, false, &GameModes::FixUnknownModeRules},
    {"Boss", Section::Boss, true, &FixBoss},
    {"Samples", Section::Samples, true, &FixSamples},
    {"Supplies", Section::Supplies, true, &FixSupplies},
};

}  // namespace

void GameModes::FixUnknownModeRules(Rules& rules) {
  rules.StatisticsOptions.ShowKillingCount = true;
  rules.Goal = Arrangement::Goal::KillAll;
  rules.IsVisibleWaveCompositionView = true;
}

std::span<const GameModes::Mode> GameModes::All() { return kModes; }

const GameModes::Mode* GameModes::Find(std::string_view name) {
  // The comparison is case-sensitive, so "boss" finds no row and gives null.
  auto it = std::find_if(std::begin(kModes), std::end(kModes), [&](const Mode& mode) { return mode.Name == name; });
  return it != std::end(kModes) ? &*it : nullptr;
}
