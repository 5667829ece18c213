/*
 * Holds the values of a linked-unit type, replaces them from JSON and spawns units of the type on
 * the server. A document passes from text to JSON to a UnitTypeConfig and then to the type's own
 * fields, and each stage can refuse it before the first field is written. Skin names are resolved
 * through one catalogue shared by all types, read from resources on first use. LoadRoutine feeds a
 * downloaded document into this path, and RegisterKind does the same with a type file.
 */
#include "zombies/LinkUnitType.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "config/HTTPConfigsController.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "seams/AbstractUIManager.h"
#include "zombies/LinkUnit.h"
#include "zombies/LinkUnitSkin.h"
#include "zombies/LinkUnitSkinFiles.h"
#include "zombies/ZombieInstaller.h"

namespace {

// Shared by all linked-unit types, filled by LoadSkins and emptied by ResetSkins. It holds
// references, not owners, so an entry can turn null when its skin is destroyed.
std::map<std::string, engine::Ref<LinkUnitSkin>>& AllSkins() {
  static std::map<std::string, engine::Ref<LinkUnitSkin>> skins;
  return skins;
}
// Kept apart from the map because an empty map may also mean that the folder was read and held no
// skins.
bool& SkinsRead() {
  static bool read = false;
  return read;
}

// Reads one member into `field` when present; false with the reason when it is there but bad.
template <class T>
bool Number(const nlohmann::json& document, const char* key, T& field, T min, T max, std::string* error) {
  // A missing key counts as success and leaves the field at its default. The field is written only
  // when the value is in range.
  auto it = document.find(key);
  if (it == document.end()) return true;
  if (std::optional<T> value = engine::JsonUtility::NumberInRange<T>(*it, min, max)) {
    field = *value;
    return true;
  }
  *error = engine::Format("{0} must be a number from {1} to {2}", key, min, max);
  return false;
}

// Works like Number: a missing key keeps the default, but a key that holds null or a number is
// refused.
bool Text(const nlohmann::json& document, const char* key, std::string& field, std::string* error) {
  auto it = document.find(key);
  if (it == document.end()) return true;
  if (it->is_string()) {
    field = it->get<std::string>();
    return true;
  }
  *error = engine::Format("{0} must be a text", key);
  return false;
}

}  // namespace

// Writes the same keys that FromJson reads, so a saved document can be loaded back.
nlohmann::json LinkUnitType::UnitTypeConfig::ToJson() const {
  return nlohmann::json{{"ConfigVersion", ConfigVersion},
                        {"DamageArmorK", DamageArmorK},
                        {"DamageValue", DamageValue},
                        {"Speed", Speed},
                        {"MetaType", MetaType},
                        {"Skins", Skins},
                        {"WeaponName", WeaponName},
                        {"UnitSide", UnitSide},
                        {"Reward", Reward},
                        {"HeadshotCoefficient", HeadshotCoefficient},
                        {"BodyDamageCoefficient", BodyDamageCoefficient},
                        {"HitPoints", {{"Health", HitPoints.Health}, {"Armor", HitPoints.Armor}}}};
}

std::optional<LinkUnitType::UnitTypeConfig> LinkUnitType::UnitTypeConfig::FromJson(const nlohmann::json& document,
                                                                                   std::string* error) {
  // Callers may pass no error string; the reason then goes to this local one, and the checks below
  // need no null test.
  std::string reason;
  std::string* why = error != nullptr ? error : &reason;
  if (!document.is_object()) {
    *why = "the document is not a JSON object";
    return std::nullopt;
  }
  UnitTypeConfig config;
  constexpr float kMaxFloat = std::numeric_limits<float>::max();
  // Any text passes here, and a missing version keeps "1.0". Rewrite is what turns other versions
  // away.
  if (!Text(document, "ConfigVersion", config.ConfigVersion, why)) return std::nullopt;
  if (!Number(document, "DamageArmorK", config.DamageArmorK, 0.f, kMaxFloat, why)) return std::nullopt;
  if (!Number(document, "DamageValue", config.DamageValue, 0.f, kMaxFloat, why)) return std::nullopt;
  if (!Number(document, "Speed", config.Speed, 0.f, kMaxFloat, why)) return std::nullopt;
  if (!Text(document, "MetaType", config.MetaType, why)) return std::nullopt;

  // Skins and UnitSide are the two required members; the others fall back to their defaults. An
  // empty list passes here but is refused by Rewrite.
  auto skins = document.find("Skins");
  if (skins == document.end() || !skins->is_array()) {
    *why = "Skins must be a list of skin names";
    return std::nullopt;
  }
  for (const nlohmann::json& name : *skins) {
    if (!name.is_string()) {
      *why = "Skins must hold skin names only";
      return std::nullopt;
    }
    config.Skins.push_back(name.get<std::string>());
  }

  if (!Text(document, "WeaponName", config.WeaponName, why)) return std::nullopt;
  auto side = document.find("UnitSide");
  // Parsed only to check the name: the record keeps the text, and Rewrite parses it again for the
  // enum.
  if (side == document.end() || !side->is_string() || !Damageable::ParseSide(side->get<std::string>())) {
    *why = "UnitSide must name a side (Zombies, Peoples or Marauders)";
    return std::nullopt;
  }
  config.UnitSide = side->get<std::string>();
  if (!Number(document, "Reward", config.Reward, 0.f, kMaxReward, why)) return std::nullopt;
  if (!Number(document, "HeadshotCoefficient", config.HeadshotCoefficient, 0.f, kMaxFloat, why)) return std::nullopt;
  if (!Number(document, "BodyDamageCoefficient", config.BodyDamageCoefficient, 0.f, kMaxFloat, why))
    return std::nullopt;
  auto hp = document.find("HitPoints");
  // Optional as a whole and per member: {"Health": 50} gives 50 health and the default armor 0. An
  // error is prefixed with the outer key, as in "HitPoints.Health must be a number ...".
  if (hp != document.end()) {
    if (!hp->is_object()) {
      *why = "HitPoints must be an object with Health and Armor";
      return std::nullopt;
    }
    // A unit spawned with no health would be dead before it was hit.
    if (!Number(*hp, "Health", config.HitPoints.Health, 1, std::numeric_limits<int>::max(), why) ||
        !Number(*hp, "Armor", config.HitPoints.Armor, 0, std::numeric_limits<int>::max(), why)) {
      *why = "HitPoints." + *why;
      return std::nullopt;
    }
  }
  return config;
}

Unit* LinkUnitType::SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) {
  engine::GameObject* prefab = _unitPrefab.get();
  // The only case that returns null. A missing server further down still yields a unit.
  if (prefab == nullptr || prefab->GetComponent<LinkUnit>() == nullptr) {
    engine::Debug::LogError("Linked-unit type " + name() + " has no unit template", this);
    return nullptr;
  }
  engine::NetworkManager* running = nullptr;
  // Takes the first manager that runs a server. Without one the parent stays null and the unit is
  // made outside any world root.
  for (engine::NetworkManager* manager : engine::FindObjectsOfType<engine::NetworkManager>()) {
    if (manager->server() != nullptr) {
      running = manager;
      break;
    }
  }
  engine::Transform* parent = running != nullptr ? running->worldRoot.get() : nullptr;
  engine::GameObject* made = engine::Instantiate(prefab, position, rotation, parent);
  auto* unit = made->GetComponent<LinkUnit>();
  // Type and passive flag are set before Spawn puts the unit on the network, so whatever Spawn
  // starts already finds them.
  unit->SetUnitType(this);
  unit->Passive = passive;
  // The null test comes first, so server() is not called without a manager. On failure the unit is
  // still returned and exists on this peer only.
  if (running == nullptr || !running->server()->Spawn(made)) {
    engine::Debug::LogWarning("Linked unit " + name() + " was made where no server runs: it is not on the network",
                              this);
  }
  return unit;
}

// Not a coroutine, so the exception leaves the call itself and not the awaiting of a task. Callers
// can ask CanSpawnDisabledUnit first.
engine::Task<Unit*> LinkUnitType::SpawnDisabledUnit() {
  throw std::logic_error("Linked-unit type " + name() + " cannot spawn parked units: linked units are never pooled");
}

// The reverse of Rewrite. ConfigVersion keeps its default "1.0", the one version Rewrite accepts.
LinkUnitType::UnitTypeConfig LinkUnitType::GetConfig() const {
  UnitTypeConfig config;
  config.DamageArmorK = DamageArmorK;
  config.DamageValue = DamageValue;
  config.Speed = Speed;
  config.MetaType = _metaType;
  for (const engine::Ref<LinkUnitSkin>& skin : Skins) {
    // Skins that are gone are left out. The object's name is also the key under which LoadSkins
    // finds the skin again.
    if (LinkUnitSkin* s = skin.get()) config.Skins.push_back(s->gameObject()->name());
  }
  config.WeaponName = WeaponName;
  config.UnitSide = Damageable::SideName(UnitSide);
  config.Reward = Reward;
  config.HeadshotCoefficient = HeadshotCoefficient;
  config.BodyDamageCoefficient = BodyDamageCoefficient;
  config.HitPoints = HitPoints;
  return config;
}

bool LinkUnitType::Rewrite(const UnitTypeConfig& config) {
  if (config.ConfigVersion != "1.0") {
    engine::Debug::LogWarning(engine::Format("Unit {0} config has version \"{1}\": only 1.0 is read, nothing applied",
                                             name(), config.ConfigVersion),
                              this);
    return false;
  }
  std::optional<Damageable::UnitSide> side = Damageable::ParseSide(config.UnitSide);
  // Collected apart from the current Skins, which stay untouched if the record is refused. With
  // names A and B where B is unknown, the type gets A alone and a warning; if both are unknown,
  // the record is refused. A name listed twice is kept twice.
  std::vector<engine::Ref<LinkUnitSkin>> skins;
  for (const std::string& skinName : config.Skins) {
    if (LinkUnitSkin* skin = LoadSkins(skinName))
      skins.emplace_back(skin);
    else
      engine::Debug::LogWarning(
          engine::Format("Unit {0} config: no linked-unit skin \"{1}\", dropped", name(), skinName), this);
  }
  // Without a skin no unit of the type could ever be installed.
  if (!side || skins.empty()) {
    engine::Debug::LogError(engine::Format("Unit {0} config refused: {1}", name(),
                                           !side ? "UnitSide names no side" : "none of its Skins exists"),
                            this);
    return false;
  }
  // All checks are done by now, so the values change together or not at all.
  DamageArmorK = config.DamageArmorK;
  DamageValue = config.DamageValue;
  Speed = config.Speed;
  _metaType = config.MetaType;
  Skins = std::move(skins);
  WeaponName = config.WeaponName;
  UnitSide = *side;
  HitPoints = config.HitPoints;
  Reward = config.Reward;
  HeadshotCoefficient = config.HeadshotCoefficient;
  BodyDamageCoefficient = config.BodyDamageCoefficient;
  return true;
}

// FromJson checks the members; the record overload then checks the version and resolves the skins.
// Either can refuse.
bool LinkUnitType::Rewrite(const nlohmann::json& document) {
  std::string error;
  std::optional<UnitTypeConfig> config = UnitTypeConfig::FromJson(document, &error);
  if (!config) {
    engine::Debug::LogError(engine::Format("Unit {0} config refused, its values stay: {1}", name(), error), this);
    return false;
  }
  return Rewrite(*config);
}

bool LinkUnitType::RewriteFromText(const std::string& text) {
  std::string error;
  std::optional<nlohmann::json> document =
      engine::JsonUtility::Parse(text, engine::Format("units/{0}.json", name()), &error);
  if (!document) {
    engine::Debug::LogError(engine::Format("Unit {0} config refused, its values stay: {1}", name(), error), this);
    return false;
  }
  return Rewrite(*document);
}

// Uses the same "units/{0}.json" name that LoadRoutine asks for. It does not wait for the save to
// end.
void LinkUnitType::SaveCurrentConfig() {
  engine::Task<void> saved =
      HTTPConfigsController::SaveConfigInEditor(engine::Format("units/{0}.json", name()), GetConfig().ToJson().dump(2));
  (void)saved;
}

// The task is kept so that callers of loading() can wait for it. A second call replaces it with
// the newer load.
void LinkUnitType::LoadCurrentConfig() { _loading = LoadRoutine(); }

engine::Task<void> LinkUnitType::LoadRoutine() {
  // One pass over the mirrors, not endless retries: a failed download must still leave the
  // type initialised. The type may go while its document loads (resources cleared).
  engine::Ref<LinkUnitType> self(this);
  engine::Task<std::optional<std::string>> load = HTTPConfigsController::LoadConfig(
      engine::Format("units/{0}.json", name()), std::function<std::optional<std::string>()>{});
  std::optional<std::string> text = co_await load;
  // After the wait, only this checked pointer may be used, not `this`, because the type may have
  // been destroyed meanwhile. In that case nothing is left to initialise.
  LinkUnitType* type = self.get();
  if (type == nullptr) co_return;
  if (!text) {
    engine::Debug::LogWarning(engine::Format("Download unit {0} config error", type->name()), type);
    // The level must not wait for the box: the type is ready with its own values.
    type->Initialized = true;
    engine::Task<void> box = AbstractUIManager::OneButtonDialog(DialogLocalization("DownloadUnitConfigError"));
    // Nothing touches the type after this wait, since it may go while the box is open.
    co_await box;
    co_return;
  }
  // The result is ignored on purpose of the next line: a refused document has been logged and the
  // type is initialised with the values it had.
  type->RewriteFromText(*text);
  type->Initialized = true;
}

LinkUnitSkin* LinkUnitType::LoadSkins(const std::string& name) {
  if (!SkinsRead()) {
    // Set before loading, so the folder is read once even when it holds no skins. Skins added to
    // it later stay unknown until ResetSkins is called.
    SkinsRead() = true;
    for (engine::GameObject* skinObject : engine::Resources::LoadAll<engine::GameObject>("Skins")) {
      auto* skin = skinObject->GetComponent<LinkUnitSkin>();
      // The folder may hold other objects too; those without a LinkUnitSkin are passed over.
      if (skin == nullptr) continue;
      // emplace leaves an existing entry alone, so on a duplicate name the earlier skin stays and
      // only the error is logged.
      auto [it, added] = AllSkins().emplace(skinObject->name(), engine::Ref<LinkUnitSkin>(skin));
      if (!added)
        engine::Debug::LogError("Two linked-unit skins are named " + skinObject->name() + ": the first is kept");
    }
  }
  auto it = AllSkins().find(name);
  return it != AllSkins().end() ? it->second.get() : nullptr;
}

// Both have to be reset together: with the map cleared but the flag still set, LoadSkins would
// find nothing and never read the folder again.
void LinkUnitType::ResetSkins() {
  AllSkins().clear();
  SkinsRead() = false;
}

void LinkUnitType::RegisterKind() {
  UnitType::RegisterKind("LinkUnitType", [](const nlohmann::json& document, std::string name) {
    auto type = std::make_shared<LinkUnitType>(name);
    // The editor's templates: one networked unit, and an installer whose agent the AI drives.
    engine::GameObject* unit = engine::GameObject::CreateTemplate(name);
    unit->AddComponent<engine::NetworkIdentity>();
    unit->AddComponent<LinkUnit>();
    engine::GameObject* agent = engine::GameObject::CreateTemplate(name + " agent");
    agent->AddComponent<engine::NavMeshAgent>();
    auto installer = std::make_shared<ZombieInstaller>(name + " installer");
    installer->AgentTemplate = agent;
    // The shared pointer is handed to Resources under the type's name, while _installer below gets
    // only the raw pointer; the local owner ends with this function.
    engine::Resources::Register("Zombies/Installers/" + name, installer);
    type->_unitPrefab = unit;
    type->_installer = installer.get();
    // Runs after the templates are in place, and a refusal does not stop the type: it is returned
    // with the values its fields started with.
    if (!type->Rewrite(document))
      engine::Debug::LogError(engine::Format("Unit type file {0}.unittype is refused: editor defaults kept", name));
    return std::static_pointer_cast<UnitType>(type);
  });
  // Both readers belong in place before the first type file is read: applying its document makes
  // LoadSkins read the skin folder, which happens only once until a reset.
  UnitType::RegisterFileLoader();
  LinkUnitSkinFiles::RegisterFileLoader();  // the skins the types name
}
