#pragma once
// The type asset of linked units: the unit template, the installer of each peer's parts, and
// the values its JSON document "units/{0}.json" may replace. A document is checked whole
// before anything is applied: one bad member (no Skins, no known UnitSide, a wrong type, an
// unknown version) keeps every current value, logs why, and the type is still initialised.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/UnitType.h"

class LinkUnit;
class LinkUnitSkin;
class UnitInstaller;

class LinkUnitType : public UnitType {
 public:
  using UnitType::UnitType;

  // The document "units/{0}.json" of a linked-unit type.
  struct UnitTypeConfig {
    std::string ConfigVersion = "1.0";
    float DamageArmorK = 1.f;
    float DamageValue = 10.f;
    float Speed = 5.1f;
    std::string MetaType;
    std::vector<std::string> Skins;
    std::string WeaponName;
    std::string UnitSide = "Zombies";
    float Reward = 1.f;
    float HeadshotCoefficient = 3.f;
    float BodyDamageCoefficient = 1.f;
    AbstractHitPoints::HitPoints HitPoints{200, 0};

    nlohmann::json ToJson() const;
    // The whole document or nothing: the reason goes to `error`.
    static std::optional<UnitTypeConfig> FromJson(const nlohmann::json& document, std::string* error);
  };

  bool CanSpawnDisabledUnit() const override { return false; }
  Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override;
  // Not supported: throws std::logic_error.
  engine::Task<Unit*> SpawnDisabledUnit() override;
  void SaveCurrentConfig() override;
  void LoadCurrentConfig() override;

  UnitTypeConfig GetConfig() const;
  // Applies a version "1.0" record; any other version changes nothing (logged). False when
  // nothing was applied.
  bool Rewrite(const UnitTypeConfig& config);
  // Applies a document: checked whole first, then Rewrite. False (logged) when refused.
  bool Rewrite(const nlohmann::json& document);
  // The same from the document's text.
  bool RewriteFromText(const std::string& text);

  // The linked-unit skin of that asset name in the resource folder "Skins", or null.
  static LinkUnitSkin* LoadSkins(const std::string& name);
  // Forgets the skins read so far (resources were cleared).
  static void ResetSkins();

  // Registers the reader of ".unittype" files of the kind "LinkUnitType": the document's
  // members, applied whole or not at all, on a plain unit template and installer.
  static void RegisterKind();

  engine::Ref<engine::GameObject> _unitPrefab;  // holds the LinkUnit
  engine::Ref<UnitInstaller> _installer;
  UnitInstaller* Installer() const { return _installer.get(); }
  float DamageArmorK = 1.f;
  float DamageValue = 10.f;
  float HeadshotCoefficient = 3.f;
  float BodyDamageCoefficient = 1.f;
  float Speed = 5.1f;
  AbstractHitPoints::HitPoints HitPoints{200, 0};
  std::vector<engine::Ref<LinkUnitSkin>> Skins;  // at least one
  Damageable::UnitSide UnitSide = Damageable::UnitSide::Zombies;
  std::string WeaponName;

  // The running or finished document load (Initialized is set at its end).
  engine::Task<void> loading() const { return _loading; }

 private:
  engine::Task<void> LoadRoutine();
  engine::Task<void> _loading;
};
