/*
 * Turns a JSON weapon description into an asset, and the asset into a weapon template. Parsing
 * yields either a complete asset or null with one logged error, while an unknown top-level field
 * only draws a warning. The template step then looks up the weapon definition, builds one template
 * for the visual parts and another for the weapon that refers to them, and keeps the result for
 * later calls. Since the definition path is not looked up during parsing, a well-formed asset can
 * still yield no weapon.
 */
#include "player/UnitsWeaponAsset.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioSource.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "player/WeaponComponents.h"
#include "player/WeaponComponentsLoader.h"
#include "player/WeaponSettings.h"

namespace {

using ViewType = ThirdPersonWeaponController::WeaponViewType;

// These spellings are the file format: the match is exact and case-sensitive, so correcting one
// here would refuse the files that use it. A new pose needs a row here and a larger array size.
constexpr std::array<std::pair<std::string_view, ViewType>, 12> kTypes = {{
    {"NotWeapon", ViewType::NotWeapon},
    {"HandGun", ViewType::HandGun},
    {"Auto1", ViewType::Auto1},
    {"Auto2", ViewType::Auto2},
    {"Shootgun", ViewType::Shootgun},
    {"Rifle1", ViewType::Rifle1},
    {"Rifle2", ViewType::Rifle2},
    {"SubMashineGun", ViewType::SubMashineGun},
    {"RPG", ViewType::RPG},
    {"MashineGun", ViewType::MashineGun},
    {"Melee", ViewType::Melee},
    {"Granade", ViewType::Granade},
}};

// Thrown to leave the nested field checks at once with the reason as text. It does not derive from
// std::exception, so FromJson has to catch it by its own type.
struct Refusal {
  std::string why;
};

// Returns a point or throws Refusal; the optional is never empty, which is why a caller may
// dereference the result unchecked.
std::optional<engine::Vector3> Point(const nlohmann::json& value, const std::string& field) {
  if (!value.is_array() || value.size() != 3) throw Refusal{field + " is not three numbers"};
  engine::Vector3 point;
  for (int i = 0; i < 3; ++i) {
    const auto& n = value[static_cast<std::size_t>(i)];
    if (!n.is_number()) throw Refusal{field + " is not three numbers"};
    point[i] = n.get<float>();
  }
  // Checked after the conversion to float, because a number that is finite in the JSON may not be
  // afterwards: 1e39 is a valid double but exceeds the largest float, about 3.4e38.
  if (!engine::math::Finite(point)) throw Refusal{field + " is not finite"};
  return point;
}

void Refuse(std::string_view name, const std::string& why) {
  engine::Debug::LogError(engine::Format("Third-person weapon {0} is refused: {1}", name, why));
}

}  // namespace

std::optional<ViewType> UnitsWeaponAsset::ParseType(std::string_view name) {
  for (const auto& [text, type] : kTypes) {
    if (text == name) return type;
  }
  return std::nullopt;
}

std::shared_ptr<UnitsWeaponAsset> UnitsWeaponAsset::FromJson(std::string_view text, std::string_view name) {
  // With exceptions turned off, malformed text gives a discarded value, which is no object either,
  // so the next check covers both bad syntax and a document of another kind.
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) {
    Refuse(name, "no JSON object");
    return nullptr;
  }
  auto asset = std::make_shared<UnitsWeaponAsset>(std::string(name));
  try {
    for (const auto& [key, value] : document.items()) {
      if (key == "Type") {
        if (!value.is_string()) throw Refusal{"Type is no text"};
        std::optional<ViewType> type = ParseType(value.get<std::string>());
        if (!type) throw Refusal{"Type \"" + value.get<std::string>() + "\" is no pose"};
        asset->Type = *type;
      } else if (key == "WeaponSettings") {
        if (!value.is_string() || value.get<std::string>().empty()) throw Refusal{"WeaponSettings is no path"};
        asset->WeaponSettingsPath = value.get<std::string>();
      } else if (key == "WeaponID") {
        // The range is tested as long long before the narrowing to int below: 3000000000 is
        // refused here instead of turning into some other id. A number written as 3.0 is not an
        // integer to the parser and is refused too.
        if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > INT32_MAX) {
          throw Refusal{"WeaponID is no id"};
        }
        asset->WeaponID = value.get<int>();
      } else if (key == "bulletSpawnPoint") {
        asset->BulletSpawnPoint = Point(value, key);
      } else if (key == "casingSpawnPoints") {
        if (!value.is_array()) throw Refusal{"casingSpawnPoints is no list"};
        // An empty list is accepted and leaves the weapon without casing points. One bad point
        // refuses the whole asset, not just that point.
        for (const auto& point : value) asset->CasingSpawnPoints.push_back(*Point(point, key));
      } else if (key == "muzzleflash") {
        if (!value.is_boolean()) throw Refusal{"muzzleflash is no bool"};
        asset->Muzzleflash = value.get<bool>();
      } else if (key == "minigunBarrel") {
        asset->MinigunBarrel = Point(value, key);
      } else if (key == "BulletTracer") {
        if (!value.is_object()) throw Refusal{"BulletTracer is no object"};
        // A missing shader falls back to the default, but one of the wrong type makes value()
        // throw a JSON type error, which ends in the second catch below.
        std::string shader = value.value("shader", std::string("Tracer"));
        auto material = std::make_shared<engine::Material>(shader, std::string(name) + " Tracer");
        if (value.contains("color")) {
          const auto& c = value["color"];
          if (!c.is_array() || c.size() != 4) throw Refusal{"BulletTracer.color is not four numbers"};
          for (const auto& n : c) {
            // Components only have to be finite; they are not clamped, so values above 1 reach the
            // material as written.
            if (!n.is_number() || !std::isfinite(n.get<float>()))
              throw Refusal{"BulletTracer.color is not four numbers"};
          }
          material->SetColor("_Color",
                             engine::Color{c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c[3].get<float>()});
        }
        asset->BulletTracer = std::move(material);
      } else {
        engine::Debug::LogWarning(
            engine::Format("Third-person weapon {0}: unknown field \"{1}\" is ignored", name, key));
      }
    }
  } catch (const Refusal& refusal) {
    Refuse(name, refusal.why);
    return nullptr;
  } catch (const nlohmann::json::exception& error) {
    Refuse(name, error.what());
    return nullptr;
  }
  // Asked of the document, because the asset's default pose is also one a file may name, so the
  // field alone can't tell a missing entry from a given one.
  if (!document.contains("Type")) {
    Refuse(name, "Type is missing");
    return nullptr;
  }
  // An empty path in the file was already refused in the loop, so empty here means that the entry
  // was left out.
  if (asset->WeaponSettingsPath.empty()) {
    Refuse(name, "WeaponSettings is missing");
    return nullptr;
  }
  return asset;
}

ThirdPersonWeaponController* UnitsWeaponAsset::Template() {
  if (ThirdPersonWeaponController* built = _template.get()) return built;
  auto* settings = engine::Resources::Load<WeaponSettings>(WeaponSettingsPath);
  if (settings == nullptr) {
    // The failure itself is not cached: each later call looks the definition up again and succeeds
    // once it is there. Only the error line is limited to one per asset.
    if (!_refusedLogged) {
      engine::Debug::LogError(engine::Format(
          "Third-person weapon {0} names the weapon definition {1}, which is missing", name(), WeaponSettingsPath));
      _refusedLogged = true;
    }
    return nullptr;
  }

  engine::GameObject* partsObject = engine::GameObject::CreateTemplate(name() + " Parts");
  auto* parts = partsObject->AddComponent<WeaponComponents>();
  auto* main = engine::GameObject::Create("Main", partsObject->transform())->AddComponent<engine::AudioSource>();
  // Neither audio source may sound just because a copy of the parts appears.
  main->SetPlayOnAwake(false);
  parts->mainAudioSource = main;
  auto* reload = engine::GameObject::Create("Reload", partsObject->transform())->AddComponent<engine::AudioSource>();
  reload->SetPlayOnAwake(false);
  parts->reloadAudioSource = reload;
  if (BulletSpawnPoint) {
    engine::GameObject* spawn = engine::GameObject::Create("BulletSpawn", partsObject->transform());
    spawn->transform()->SetLocalPosition(*BulletSpawnPoint);
    parts->bulletSpawnPoint = spawn->transform();
  }
  for (std::size_t i = 0; i < CasingSpawnPoints.size(); ++i) {
    engine::GameObject* casing = engine::GameObject::Create("Casing" + std::to_string(i), partsObject->transform());
    casing->transform()->SetLocalPosition(CasingSpawnPoints[i]);
    parts->casingSpawnPoints.emplace_back(casing->transform());
  }
  if (Muzzleflash) {
    engine::GameObject* muzzle = engine::GameObject::Create("Muzzle", partsObject->transform());
    // The flash shares the bullet's spawn point; without one it stays at the origin of the parts.
    if (BulletSpawnPoint) muzzle->transform()->SetLocalPosition(*BulletSpawnPoint);
    muzzle->SetActive(false);
    parts->useMuzzleflash = true;
    parts->frontMuzzle = muzzle;
  }

  engine::GameObject* object = engine::GameObject::CreateTemplate(name());
  auto* loader = object->AddComponent<WeaponComponentsLoader>();
  loader->Prefab = parts;
  auto* weapon = object->AddComponent<ThirdPersonWeaponController>();
  weapon->Type = Type;
  // An id of 0 in the file counts as given and is kept; only a left-out id takes the definition's.
  weapon->WeaponID = WeaponID.value_or(settings->ShopSettings.itemID);
  weapon->WeaponSettings = settings;
  weapon->WeaponComponentsLoader = loader;
  weapon->BulletTracer = BulletTracer;
  if (MinigunBarrel) {
    // The barrel hangs on the weapon object itself, not on the parts template, so it exists before
    // the loader has cloned the parts.
    engine::GameObject* barrel = engine::GameObject::Create("Barrel", object->transform());
    barrel->transform()->SetLocalPosition(*MinigunBarrel);
    weapon->MinigunBarrel = barrel->transform();
  }
  // Stored only once everything is set up, so a call that returns early never leaves a half-built
  // template behind.
  _template = weapon;
  return weapon;
}

void UnitsWeaponAsset::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(kExtension,
                                        [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
                                          // Drops only the last extension: "AK47.unitweapon"
                                          // becomes "AK47", which later names the template and so
                                          // the key under which it is found.
                                          std::string name = file.stem().string();
                                          std::optional<std::string> text = engine::Files::ReadAllText(file);
                                          if (!text) {
                                            Refuse(name, file.string() + " can't be read");
                                            return nullptr;
                                          }
                                          return FromJson(*text, name);
                                        });
}
