/*
 * Turns race files into race objects and resolves the references other files make to them. The
 * registered loader parses a file, makes the race its kind asks for, then fills in the fields,
 * each of which may load further assets. Loading can therefore nest, and an AssetLookup held
 * around each load stops a chain of files that comes back to its own start. Bad fields are logged
 * and left empty here, while FindRace hands its reason to the caller instead of logging it.
 */
#include "zombies/RaceAssets.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/anim/AnimatorController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "zombies/AssetFile.h"
#include "zombies/MonstersRace.h"
#include "zombies/SkinExporter.h"
#include "zombies/SoldiersRace.h"
#include "zombies/StandardRace.h"
#include "zombies/UnitRace.h"

namespace {

// The resource path a field holds, or none (logged when present but not a string).
std::optional<std::string> PathField(const nlohmann::json& document, const char* key, const std::string& source) {
  // A missing key and an explicit null count alike as no path and are not logged.
  auto it = document.find(key);
  if (it == document.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    engine::Debug::LogError(engine::Format("Race file {0}: {1} must be a resource path; left empty", source, key));
    return std::nullopt;
  }
  return it->get<std::string>();
}

template <class T>
T* LoadField(const nlohmann::json& document, const char* key, const std::string& source) {
  std::optional<std::string> path = PathField(document, key, source);
  if (!path) return nullptr;
  // Has to stay in scope until the load below is done: a nested lookup of the same path is
  // recognised while this one is still open.
  AssetLookup lookup(*path);
  if (!lookup.entered()) {
    engine::Debug::LogError(
        engine::Format("Race file {0}: {1} \"{2}\" leads back to itself; left empty", source, key, *path));
    return nullptr;
  }
  T* asset = engine::Resources::Load<T>(*path);
  if (asset == nullptr) {
    engine::Debug::LogError(
        engine::Format("Race file {0}: {1} \"{2}\" names nothing of its kind; left empty", source, key, *path));
  }
  return asset;
}

SkinExporter* CorpseField(const nlohmann::json& document, const std::string& source) {
  auto it = document.find("CorpsePrefab");
  // Only an object takes the built-in skeleton route. Any other value goes to LoadField, which
  // accepts a path and logs the wrong types.
  if (it != document.end() && it->is_object()) {
    auto bones = it->find("Bones");
    if (bones == it->end() || !bones->is_array() || bones->empty()) {
      engine::Debug::LogError(engine::Format("Race file {0}: CorpsePrefab must list its Bones; left empty", source));
      return nullptr;
    }
    // Named after the file: "Monsters.unitrace" gives "MonstersCorpse".
    engine::GameObject* corpse =
        engine::GameObject::CreateTemplate(std::filesystem::path(source).stem().string() + "Corpse");
    engine::Transform* parent = corpse->transform();
    for (const nlohmann::json& bone : *bones) {
      // Each bone becomes the child of the one before. An entry that is not a string is skipped
      // without breaking the chain: "Hips", 5, "Spine" puts Spine under Hips.
      if (!bone.is_string()) continue;
      parent = engine::GameObject::Create(bone.get<std::string>(), parent)->transform();
    }
    auto* exporter = corpse->AddComponent<SkinExporter>();
    // The exporter then gathers its bones from the hierarchy when it is dressed, so Bones need not
    // be filled here.
    exporter->AllCorpseBones = true;
    return exporter;
  }
  engine::GameObject* found = LoadField<engine::GameObject>(document, "CorpsePrefab", source);
  if (found == nullptr) return nullptr;
  auto* exporter = found->GetComponent<SkinExporter>();
  if (exporter == nullptr) {
    engine::Debug::LogError(engine::Format("Race file {0}: CorpsePrefab has no SkinExporter; left empty", source));
  }
  return exporter;
}

// The match is exact, case included; null tells the loader that the kind is unknown.
std::shared_ptr<StandardRace> MakeRace(const std::string& kind, const std::string& name) {
  if (kind == "StandardRace") return std::make_shared<StandardRace>(name);
  if (kind == "MonstersRace") return std::make_shared<MonstersRace>(name);
  if (kind == "SoldiersRace") return std::make_shared<SoldiersRace>(name);
  return nullptr;
}

}  // namespace

void RaceAssets::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(
      ".unitrace", [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
        std::optional<nlohmann::json> parsed = ReadAssetObject(file, "Race file");
        if (!parsed) return nullptr;
        const std::string source = file.string();
        const nlohmann::json& document = *parsed;
        auto kindField = document.find("Kind");
        // A kind that is missing or not a string becomes empty text, which MakeRace refuses, so
        // both end in the same error below.
        std::string kind = kindField != document.end() && kindField->is_string() ? kindField->get<std::string>() : "";
        std::shared_ptr<StandardRace> race = MakeRace(kind, file.stem().string());
        if (race == nullptr) {
          engine::Debug::LogError(engine::Format("Race file {0} names an unknown kind \"{1}\"", source, kind));
          return nullptr;
        }
        // From here on the race is returned whatever its fields hold; a failed field is just a
        // null reference in it.
        race->AnimatorController = LoadField<engine::RuntimeAnimatorController>(document, "AnimatorController", source);
        race->BloodPrefab = LoadField<engine::GameObject>(document, "BloodPrefab", source);
        race->CorpsePrefab = CorpseField(document, source);
        // Other kinds have no such field, so a RightHandName in their files is passed over without
        // a message. For soldiers an explicit null is logged as wrong, unlike in the path fields,
        // and the default name stays.
        if (auto* soldiers = dynamic_cast<SoldiersRace*>(race.get())) {
          if (auto hand = document.find("RightHandName"); hand != document.end()) {
            if (hand->is_string() && !hand->get<std::string>().empty()) {
              soldiers->RightHandName = hand->get<std::string>();
            } else {
              engine::Debug::LogError(engine::Format("Race file {0}: RightHandName must be a bone name; {1} kept",
                                                     source, soldiers->RightHandName));
            }
          }
        }
        return race;
      });
}

UnitRace* RaceAssets::FindRace(const nlohmann::json& document, std::string* reason) {
  // Callers that do not need the text may pass a null reason. On success the string is left as it
  // was.
  auto fail = [reason](std::string why) -> UnitRace* {
    if (reason != nullptr) *reason = std::move(why);
    return nullptr;
  };
  auto field = document.find("Race");
  if (field == document.end() || field->is_null()) return fail("it names no Race");
  if (!field->is_string()) return fail("Race must be the resource path of a race");
  const std::string path = field->get<std::string>();
  // Guards against a race whose loading leads back to this same path; it must outlive both loads
  // below.
  AssetLookup lookup(path);
  if (!lookup.entered()) return fail(engine::Format("Race \"{0}\" leads back to itself", path));
  if (UnitRace* race = engine::Resources::Load<UnitRace>(path)) return race;
  // This second load just picks the message: it tells an asset of another type from a path that
  // leads to nothing.
  if (engine::Resources::Load<engine::Object>(path) != nullptr)
    return fail(engine::Format("Race \"{0}\" is not a race", path));
  return fail(engine::Format("Race \"{0}\" names no race asset", path));
}
