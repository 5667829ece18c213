#pragma once
// Which maps the player has opened on this device, saved in the preference "LocalOpenedMaps",
// and the order in which they open: the text resource "MapOpener" lists iterations of scenes.
// The map and mission windows do not use it.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Json.h"

class LocalMapOpener {
 public:
  static constexpr const char* ResourceName = "MapOpener";
  static constexpr const char* PreferenceKey = "LocalOpenedMaps";

  struct Iteration {
    int Price = 0;
    std::vector<std::string> Scenes;  // a null list reads as none: the iteration is skipped

    friend void to_json(nlohmann::json& json, const Iteration& iteration);
    friend void from_json(const nlohmann::json& json, Iteration& iteration);
  };

  std::vector<Iteration> Iterations;

  // The resource read as a record; none (logged) when it is missing or no such record.
  static std::optional<LocalMapOpener> LoadFromResource();
  // Stores the set as a JSON array of scene names.
  static void SaveLocalOpenedMap(const std::set<std::string>& openedMaps);
  static void ClearLocalOpenedMap();

  // Opens the next maps into `openedMaps` and saves the set: the whole first iteration while
  // its first scene is not open, else the first scene not yet open, iteration by iteration.
  void OpenNextMap(std::set<std::string>& openedMaps) const;

  TARNBY_JSON_FIELDS(LocalMapOpener, Iterations)
};
