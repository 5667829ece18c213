/*
 * Holds the values of one kind of unit, spawns such units on the server, and exchanges the values
 * with JSON. Type files and downloaded configs take the same path: the document becomes a
 * UnitTypeConfig, and Rewrite checks it and copies it into the type, while GetConfig goes the
 * other way. Skins are written by name and resolved through the skin registry. Spawning picks one
 * of the type's skins at random, so a type without skins spawns nothing.
 */
#include "zombies/UnitTypeV1.h"

#include <exception>
#include <stdexcept>

#include "config/HTTPConfigsController.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "seams/AbstractUIManager.h"
#include "zombies/AbstractSkin.h"
#include "zombies/RaceAssets.h"
#include "zombies/SkinManager.h"
#include "zombies/UnitRace.h"
#include "zombies/UnitV1.h"

namespace {

// A missing key leaves the field as it was, so the caller's starting values act as defaults. A
// value of the wrong kind throws, null included.
template <class T>
void ReadMember(const nlohmann::json& document, const char* key, T& field) {
  auto it = document.find(key);
  if (it == document.end()) return;
  // Floats get a range check because a JSON number can be too large for them: 1e39 is a valid
  // double but lies beyond the float maximum of about 3.4e38.
  if constexpr (std::is_same_v<T, float>) {
    std::optional<float> number = engine::JsonUtility::NumberInRange<float>(*it);
    if (!number) throw nlohmann::json::type_error::create(302, std::string(key) + " must be a finite number", &*it);
    field = *number;
  } else {
    it->get_to(field);
  }
}

// Here null counts as missing: in both cases the field keeps what it held, so a document cannot
// clear an optional value.
template <class T>
void ReadOptional(const nlohmann::json& document, const char* key, std::optional<T>& field) {
  auto it = document.find(key);
  if (it == document.end() || it->is_null()) return;
  field = it->get<T>();
}

}  // namespace

void to_json(nlohmann::json& document, const UnitTypeV1::UnitTypeConfig& config) {
  document = nlohmann::json::object();
  document["ConfigVersion"] = config.ConfigVersion;
  document["DamageArmorK"] = config.DamageArmorK;
  document["DamageValue"] = config.DamageValue;
  document["Speed"] = config.Speed;
  // Unset optional members are left out instead of written as null.
  if (config.MetaType) document["MetaType"] = *config.MetaType;
  if (config.Skins) document["Skins"] = *config.Skins;
  if (config.WeaponName) document["WeaponName"] = *config.WeaponName;
  if (config.UnitSide) document["UnitSide"] = *config.UnitSide;
  document["Reward"] = config.Reward;
  document["HitPoints"] = config.HitPoints;
}

void from_json(const nlohmann::json& document, UnitTypeV1::UnitTypeConfig& config) {
  // Checked up front because find on an array or a number just reports "not found", and such a
  // document would pass as one with no members.
  if (!document.is_object()) {
    throw nlohmann::json::type_error::create(302, "expected an object for UnitTypeConfig", &document);
  }
  // Read into a copy so that a bad member leaves the record as it was.
  UnitTypeV1::UnitTypeConfig read = config;
  ReadMember(document, "ConfigVersion", read.ConfigVersion);
  ReadMember(document, "DamageArmorK", read.DamageArmorK);
  ReadMember(document, "DamageValue", read.DamageValue);
  ReadMember(document, "Speed", read.Speed);
  ReadOptional(document, "MetaType", read.MetaType);
  ReadOptional(document, "Skins", read.Skins);
  ReadOptional(document, "WeaponName", read.WeaponName);
  ReadOptional(document, "UnitSide", read.UnitSide);
  ReadMember(document, "Reward", read.Reward);
  ReadMember(document, "HitPoints", read.HitPoints);
  config = std::move(read);
}

// The reward of 1 is also the default for type files, since RegisterKind fills the config from the
// new type before reading the file.
UnitTypeV1::UnitTypeV1(std::string name) : UnitType(std::move(name)) { Reward = 1.f; }

// Returns null, with a logged reason, when there is no skin, no server, or the network refuses the
// unit. A null from CreateUnit is passed on without a message here.
Unit* UnitTypeV1::SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool /*passive*/) {
  // Units of this kind have no passive state: the flag changes nothing.
  if (Skins.empty()) {
    engine::Debug::LogError(engine::Format("Unit type {0} has no skin: no unit is spawned", name()), this);
    return nullptr;
  }
  auto* manager = engine::FindObjectOfType<engine::NetworkManager>();
  engine::NetworkServer* server = manager != nullptr ? manager->server() : nullptr;
  if (server == nullptr) {
    engine::Debug::LogError(engine::Format("Unit type {0}: no server runs, no unit is spawned", name()), this);
    return nullptr;
  }
  // The upper bound is exclusive, so the index stays inside the list: with 3 skins it is 0, 1 or
  // 2.
  int index = engine::Random::Range(0, static_cast<int>(Skins.size()));
  AbstractSkin* skin = Skins[static_cast<std::size_t>(index)].get();
  if (skin == nullptr) {
    engine::Debug::LogError(engine::Format("Unit type {0}: skin {1} no longer exists", name(), index), this);
    return nullptr;
  }
  UnitV1* unit = skin->CreateUnit(position, rotation);
  if (unit == nullptr) return nullptr;
  // The type and the server set-up go in before Spawn, so the unit is already equipped when the
  // network takes it over.
  unit->SetUnitType(this);
  unit->ServerInit(*this);
  if (!server->Spawn(unit->gameObject())) {
    engine::Debug::LogError(engine::Format("Unit type {0}: the network refused the unit", name()), this);
    // A refused unit would otherwise stay in the scene, unknown to the network.
    engine::Destroy(unit->gameObject());
    return nullptr;
  }
  return unit;
}

engine::Task<Unit*> UnitTypeV1::SpawnDisabledUnit() {
  throw std::logic_error("UnitTypeV1 " + name() + ": units of this kind cannot be parked");
  // Never reached, but it makes the function a coroutine, so the exception goes through the task's
  // promise.
  co_return nullptr;
}

// Saving and loading share this key, so they meet at the same place: a type named Soldier uses
// units/Soldier.json. Renaming a type therefore points it at another config.
std::string UnitTypeV1::ConfigKey() const { return engine::Format("units/{0}.json", name()); }

void UnitTypeV1::SaveCurrentConfig() {
  // The values are collected at the call, so later changes to the type do not reach this save. The
  // result is not waited for.
  engine::Task<void> saved = HTTPConfigsController::SaveConfigInEditor(ConfigKey(), GetConfig());
  (void)saved;
}

void UnitTypeV1::LoadCurrentConfig() {
  engine::Task<void> load = LoadConfigTask();
  (void)load;
}

engine::Task<void> UnitTypeV1::LoadConfigTask() {
  engine::Ref<UnitTypeV1> self(this);
  std::optional<UnitTypeConfig> config;
  try {
    engine::Task<std::optional<UnitTypeConfig>> load = HTTPConfigsController::LoadConfig<UnitTypeConfig>(ConfigKey());
    config = co_await load;
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("Download unit {0} config error: {1}", name(), e.what()), this);
  }
  if (!self) co_return;
  // Reached both when the load threw and when it gave no config. The type keeps its values and
  // still counts as initialized.
  if (!config) {
    engine::Debug::LogWarning(engine::Format("Download unit {0} config error", name()), this);
    // Marked before the box is shown: a level must not wait for somebody to press it.
    Initialized = true;
    engine::Task<void> box = AbstractUIManager::OneButtonDialog(DialogLocalization("DownloadUnitConfigError"));
    (void)box;
    co_return;
  }
  std::string reason;
  // A refused config does not hold up the start either: Initialized is set below in both cases.
  if (!Rewrite(*config, &reason)) {
    engine::Debug::LogError(
        engine::Format("Unit {0} config is refused, the type keeps its values: {1}", name(), reason), this);
  }
  Initialized = true;
}

UnitTypeV1::UnitTypeConfig UnitTypeV1::GetConfig() const {
  UnitTypeConfig config;
  config.ConfigVersion = kConfigVersion;
  config.DamageArmorK = DamageArmorK;
  config.DamageValue = DamageValue;
  config.Speed = Speed;
  config.MetaType = _metaType;
  // The list is created even when there is no skin to name, so the member is present in the
  // result. Skins that no longer exist are skipped.
  config.Skins.emplace();
  for (const engine::Ref<AbstractSkin>& skin : Skins) {
    if (skin) config.Skins->push_back(skin->gameObject()->name());
  }
  config.WeaponName = WeaponName;
  config.UnitSide = Damageable::SideName(UnitSide);
  config.Reward = Reward;
  config.HitPoints = {HitPoints.Health, HitPoints.Armor};
  return config;
}

// Checks a config and then takes it over whole. False means refused, with the cause in reason if
// the caller passed one; true means only that nothing was refused, as a config of another version
// also returns true and changes nothing.
bool UnitTypeV1::Rewrite(const UnitTypeConfig& config, std::string* reason) {
  auto refuse = [reason](std::string why) {
    if (reason != nullptr) *reason = std::move(why);
    return false;
  };
  if (config.ConfigVersion != kConfigVersion) {
    engine::Debug::LogWarning(
        engine::Format("Unit {0} config has version {1}: not applied", name(), config.ConfigVersion), this);
    return true;
  }
  // Everything is checked before anything is changed: a type is never left half configured.
  if (!config.Skins) return refuse("Skins is missing");
  // Unknown names are dropped and the rest are used; the config is refused only if none remain.
  // Repeats are kept and weigh on the random pick: A, A, B fills three slots, two of them with A.
  std::vector<engine::Ref<AbstractSkin>> skins;
  for (const std::string& skinName : *config.Skins) {
    if (AbstractSkin* skin = LoadSkins(skinName)) {
      skins.emplace_back(skin);
    } else {
      engine::Debug::LogWarning(engine::Format("Unit {0} config: no skin {1}, left out", name(), skinName), this);
    }
  }
  if (skins.empty()) return refuse("Skins names no known skin");
  if (!config.UnitSide) return refuse("UnitSide is missing");
  std::optional<Damageable::UnitSide> side = Damageable::ParseSide(*config.UnitSide);
  if (!side) return refuse(engine::Format("UnitSide \"{0}\" names no side", *config.UnitSide));
  if (config.DamageArmorK < 0.f) return refuse("DamageArmorK is negative");
  if (config.DamageValue < 0.f) return refuse("DamageValue is negative");
  if (config.Speed < 0.f) return refuse("Speed is negative");
  if (config.Reward < 0.f || config.Reward > kMaxReward) return refuse("Reward is out of range");
  if (config.HitPoints.Health <= 0) return refuse("HitPoints.Health must be above 0");
  if (config.HitPoints.Armor < 0) return refuse("HitPoints.Armor is negative");

  DamageArmorK = config.DamageArmorK;
  DamageValue = config.DamageValue;
  Speed = config.Speed;
  // MetaType and WeaponName may be missing, and the type then keeps its own. Skins and UnitSide
  // have no such fallback and are refused above.
  if (config.MetaType) _metaType = *config.MetaType;
  Skins = std::move(skins);
  if (config.WeaponName) WeaponName = *config.WeaponName;
  UnitSide = *side;
  HitPoints = {config.HitPoints.Health, config.HitPoints.Armor};
  Reward = config.Reward;
  return true;
}

// Gives null for an unknown name without logging; Rewrite, the caller, reports it with the unit's
// name.
AbstractSkin* UnitTypeV1::LoadSkins(const std::string& skinName) {
  const auto& skins = SkinManager::AllUnitSkins();
  auto it = skins.find(skinName);
  return it == skins.end() ? nullptr : it->second.get();
}

void UnitTypeV1::RegisterKind() {
  // Builds a type from its file. The type is returned even when the race is missing or the values
  // are bad, so a faulty file leaves a type with default values and a logged error.
  UnitType::RegisterKind(kKind, [](const nlohmann::json& document, std::string name) -> std::shared_ptr<UnitType> {
    auto type = std::make_shared<UnitTypeV1>(std::move(name));
    const std::string source = type->name() + ".unittype";
    // Without its race a unit of the type spawns without AI and presentation.
    std::string raceReason;
    type->Race = RaceAssets::FindRace(document, &raceReason);
    if (!type->Race) {
      engine::Debug::LogError(
          engine::Format("Unit type file {0}: {1}; its units get no AI or presentation", source, raceReason));
    }
    // Starting from the type's own values makes the members of the file optional. A file without
    // ConfigVersion counts as the current version, and one without UnitSide keeps the type's side
    // instead of being refused.
    UnitTypeConfig values = type->GetConfig();
    try {
      from_json(document, values);
    } catch (const nlohmann::json::exception& e) {
      engine::Debug::LogError(engine::Format("Unit type file {0}: {1}; editor defaults kept", source, e.what()));
      // The race found above stays set; only the values fall back to the defaults.
      return type;
    }
    std::string reason;
    if (!type->Rewrite(values, &reason)) {
      engine::Debug::LogError(engine::Format("Unit type file {0} is refused: {1}", source, reason));
    }
    return type;
  });
  UnitType::RegisterFileLoader();
}
