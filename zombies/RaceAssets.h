#pragma once
// Race asset files (".unitrace" under Resources, usually "Races/<Name>"): a JSON object whose
// "Kind" is StandardRace, MonstersRace or SoldiersRace, with the race's fields:
//
//   AnimatorController  resource path of the body's animator controller
//   BloodPrefab         resource path of the blood effect's object template
//   CorpsePrefab        resource path of an object template carrying a SkinExporter, or
//                       {"Bones": [...]}: a corpse skeleton (a chain, hips first) made here
//   RightHandName       soldiers only: the bone that holds the weapon
//
// A field that is absent stays empty; one that names nothing of its kind is logged and stays
// empty, so the race still equips units (without that piece). A file without a known kind
// loads as nothing (logged).
//
// Unit type files name their race by resource path ("Race": "Races/Monsters"); FindRace reads
// that reference and says why it refuses one.

#include <string>

#include <nlohmann/json.hpp>

class UnitRace;

class RaceAssets {
 public:
  // Registers the reader of ".unitrace" files (again after Resources::Clear).
  static void RegisterFileLoader();

  // The race a unit type file's "Race" member names, or null with `reason` set: the member is
  // missing, is not a resource path, names no asset, or names an asset that is not a race.
  static UnitRace* FindRace(const nlohmann::json& document, std::string* reason);
};
