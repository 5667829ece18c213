#pragma once
// The unit type of the enemies assembled from skin templates. A type holds the kind's combat
// values, the skins a new unit is drawn from and the race that equips its units; a document
// "units/<asset name>.json" of the remote configuration may replace those values at start-up.
// Units of this kind are never parked: the pool spawns a fresh one for every request.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/UnitType.h"

class AbstractSkin;
class UnitRace;
class UnitV1;

class UnitTypeV1 : public UnitType {
 public:
  struct HitPointsConfig {
    int Health = 0;
    int Armor = 0;
    TARNBY_JSON_FIELDS(HitPointsConfig, Health, Armor)
  };

  // The configuration document; absent members stay none and refuse the document where the
  // type needs them (Skins, UnitSide).
  struct UnitTypeConfig {
    std::string ConfigVersion = "1.0";
    float DamageArmorK = 0.f;
    float DamageValue = 0.f;
    float Speed = 0.f;
    std::optional<std::string> MetaType;
    std::optional<std::vector<std::string>> Skins;
    std::optional<std::string> WeaponName;
    std::optional<std::string> UnitSide;
    float Reward = 0.f;
    HitPointsConfig HitPoints;
    // By member name; a member of the wrong type fails the whole read, a missing one keeps its
    // value.
    friend void to_json(nlohmann::json& document, const UnitTypeConfig& config);
    friend void from_json(const nlohmann::json& document, UnitTypeConfig& config);
  };

  static constexpr const char* kConfigVersion = "1.0";
  static constexpr const char* kKind = "UnitTypeV1";

  explicit UnitTypeV1(std::string name = "UnitTypeV1");

  float DamageArmorK = 1.f;
  float DamageValue = 10.f;
  float Speed = 5.1f;
  AbstractHitPoints::HitPoints HitPoints{200, 0};
  std::string WeaponName;
  Damageable::UnitSide UnitSide = Damageable::UnitSide::Zombies;
  std::vector<engine::Ref<AbstractSkin>> Skins;
  engine::Ref<UnitRace> Race;

  // The race's set-up of a unit on the server and on each client. The race code installs
  // them; while none is installed a unit stays unequipped.
  using RaceSetUp = std::function<void(UnitRace& race, UnitV1& unit, UnitTypeV1& type)>;
  static inline RaceSetUp InitServerUnit;
  static inline RaceSetUp InitClientUnit;

  bool CanSpawnDisabledUnit() const override { return false; }
  // Server: a unit dressed in one of the skins, drawn evenly, spawned on the network. Null
  // (logged) when the type has no skin or no server runs.
  Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override;
  // This kind is never parked: always fails.
  engine::Task<Unit*> SpawnDisabledUnit() override;
  void SaveCurrentConfig() override;
  // Starts LoadConfigTask without waiting for it.
  void LoadCurrentConfig() override;
  // Fetches and applies the document; Initialized is set at the end whatever happened.
  engine::Task<void> LoadConfigTask();

  std::string ConfigKey() const;
  UnitTypeConfig GetConfig() const;
  // Checks the whole record first and applies it only when every member is valid; otherwise
  // nothing changes and `reason` says why. A version other than "1.0" changes nothing and
  // counts as applied.
  bool Rewrite(const UnitTypeConfig& config, std::string* reason = nullptr);
  // The skin of that name in the skin registry, or null.
  static AbstractSkin* LoadSkins(const std::string& name);

  // Registers the reader of ".unittype" files of this kind.
  static void RegisterKind();
};
