#pragma once
// The game modes, one row each: the name the match selection, the maps catalogue and the
// scenarios use (compared exactly), the rule section of an arrangement and of a scenario that
// holds the mode's rules, and the values the mode fixes over them. A mode that is not in the
// table plays by the default rules with the kill-all values.
//
//   if (const GameModes::Mode* mode = GameModes::Find(arrangement->GameMode)) ...

#include <span>
#include <string_view>

#include "rules/Arrangement.h"

class GameModes {
 public:
  GameModes() = delete;

  // The four rule sections that an arrangement and a scenario document both hold, each as a
  // shared pointer field of that name (Clearing, Boss, Samples, Supplies).
  enum class Section { Clearing, Boss, Samples, Supplies };

  struct Mode {
    std::string_view Name;
    Section RulesSection;
    // While this mode is played, the scenario's section replaces the arrangement's and a level
    // saved as a scenario writes it. "Tutorial" reads "Clearing"'s section without owning it.
    bool OwnsSection;
    void (*FixRules)(Arrangement::GameRulesConfig& rules);
  };

  static std::span<const Mode> All();
  // The row of that name; null for a mode the table does not know.
  static const Mode* Find(std::string_view name);
  // What every mode outside the table fixes: kill all, the kill count shown, the wave
  // composition visible.
  static void FixUnknownModeRules(Arrangement::GameRulesConfig& rules);

  // The section of that kind from one holder of the four sections to another (the same shared
  // object, or null).
  template <class From, class To>
  static void CopySection(Section section, const From& from, To& to) {
    switch (section) {
      case Section::Clearing:
        to.Clearing = from.Clearing;
        break;
      case Section::Boss:
        to.Boss = from.Boss;
        break;
      case Section::Samples:
        to.Samples = from.Samples;
        break;
      case Section::Supplies:
        to.Supplies = from.Supplies;
        break;
    }
  }

  // The section of that kind as JSON; null when the holder lacks it.
  template <class Holder>
  static nlohmann::json SectionJson(Section section, const Holder& holder) {
    switch (section) {
      case Section::Clearing:
        return Json(holder.Clearing);
      case Section::Boss:
        return Json(holder.Boss);
      case Section::Samples:
        return Json(holder.Samples);
      case Section::Supplies:
        return Json(holder.Supplies);
    }
    return nullptr;
  }

 private:
  template <class T>
  static nlohmann::json Json(const std::shared_ptr<T>& section) {
    if (!section) return nullptr;
    return *section;
  }
};
