#include "zombies/AbstractSkin.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/render/MeshRenderer.h"
#include "units/Damageable.h"
#include "units/UnitHitpoints.h"
#include "zombies/AssetFile.h"
#include "zombies/EnemyTemplateDressing.h"
#include "zombies/LinkUnitSkinFiles.h"
#include "zombies/RagdollZombie.h"
#include "zombies/SkinExporter.h"
#include "zombies/SkinUnit.h"
#include "zombies/UnitState.h"

namespace {

template <class UnitT>
UnitV1* CopyTemplate(const AbstractSkin& skin, UnitT* unitTemplate, engine::Vector3 position,
                     engine::Quaternion rotation) {
  if (unitTemplate == nullptr) {
    engine::Debug::LogError(engine::Format("Skin {0} has no unit template", skin.gameObject()->name()), &skin);
    return nullptr;
  }
  UnitT* unit = engine::Instantiate(unitTemplate, position, rotation);
  if (unit == nullptr) return nullptr;
  unit->SetSkinName(skin.gameObject()->name());
  return unit;
}

// A bone chain under `parent`: each name a child of the one before.
void AddBones(engine::Transform* parent, const nlohmann::json& bones) {
  if (!bones.is_array()) return;
  for (const nlohmann::json& bone : bones) {
    if (!bone.is_string()) continue;
    parent = engine::GameObject::Create(bone.get<std::string>(), parent)->transform();
  }
}

// The unit template of a skin file: a resource path of an object template carrying a unit of
// T, or an object describing the body, from which a template of its own is made.
template <class T>
T* UnitTemplate(const nlohmann::json& document, const std::string& source) {
  auto field = document.find("Unit");
  if (field != document.end() && field->is_object()) {
    engine::GameObject* body =
        engine::GameObject::CreateTemplate(std::filesystem::path(source).stem().string() + "Unit");
    body->AddComponent<engine::NetworkIdentity>();
    body->AddComponent<UnitHitpoints>();
    body->AddComponent<Damageable>();
    body->AddComponent<UnitState>();
    T* unit = body->AddComponent<T>();
    // The server's AI walks it with this agent's settings (moved apart from the body); off, it
    // does nothing on clients.
    body->AddComponent<engine::NavMeshAgent>()->SetEnabled(false);
    // The skeleton is every transform of the body, so the bones need no list of their own.
    body->AddComponent<SkinExporter>()->AllCorpseBones = true;
    if (auto bones = field->find("Bones"); bones != field->end()) AddBones(body->transform(), *bones);
    // What the players' shots hit; the ragdoll switch turns them off with the body's death.
    auto hit = field->find("Hit");
    EnemyHitColliders::Made colliders =
        EnemyHitColliders::Add(body->transform(), hit != field->end() ? &*hit : nullptr, source);
    auto* ragdoll = body->AddComponent<RagdollZombie>();
    ragdoll->BodyCollider = colliders.body;
    ragdoll->HeadCollider = colliders.head;
    if (auto mesh = field->find("SkinnedMesh"); mesh != field->end() && mesh->is_string()) {
      auto* meshObject = engine::GameObject::Create(mesh->get<std::string>(), body->transform());
      meshObject->AddComponent<engine::SkinnedMeshRenderer>();
      meshObject->SetActive(false);
    }
    EnemyTemplateDressing::Apply(*body);
    return unit;
  }
  if (field == document.end() || !field->is_string()) {
    engine::Debug::LogError(engine::Format("Skin file {0} names no unit template", source));
    return nullptr;
  }
  AssetLookup lookup(field->get<std::string>());
  if (!lookup.entered()) {
    engine::Debug::LogError(
        engine::Format("Skin file {0}: unit template \"{1}\" leads back to itself", source, field->get<std::string>()));
    return nullptr;
  }
  auto* found = engine::Resources::Load<engine::GameObject>(field->get<std::string>());
  T* unit = found != nullptr ? found->GetComponent<T>() : nullptr;
  if (unit == nullptr) {
    engine::Debug::LogError(
        engine::Format("Skin file {0}: no unit template \"{1}\" of its kind", source, field->get<std::string>()));
    return nullptr;
  }
  // Several skins may share it: the dressing adds what it lacks only.
  EnemyTemplateDressing::Apply(*found);
  return unit;
}

}  // namespace

UnitV1* SimpleMeshSkin::CreateUnit(engine::Vector3 position, engine::Quaternion rotation) {
  return CopyTemplate(*this, Unit.get(), position, rotation);
}

UnitV1* SkinnedMeshSkin::CreateUnit(engine::Vector3 position, engine::Quaternion rotation) {
  return CopyTemplate(*this, Unit.get(), position, rotation);
}

void AbstractSkin::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(
      ".unitskin", [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<nlohmann::json> parsed = engine::JsonUtility::Parse(text.str(), file.string(), &error);
        if (!parsed || !parsed->is_object()) {
          engine::Debug::LogError(engine::Format("Skin file {0} is not a JSON object {1}", file.string(), error));
          return nullptr;
        }
        const nlohmann::json& document = *parsed;
        std::string kind = document.value("Kind", std::string());
        // The skin's look: an object template named after the file, with its parts as children
        // named by bone (each part goes under the body's bone of its parent's name).
        engine::GameObject* asset = engine::GameObject::CreateTemplate(file.stem().string());
        AbstractSkin* skin = nullptr;
        if (kind == "SimpleMeshSkin") {
          auto* simple = asset->AddComponent<SimpleMeshSkin>();
          simple->Unit = UnitTemplate<SimpleMeshUnit>(document, file.string());
          skin = simple;
        } else if (kind == "SkinnedMeshSkin") {
          auto* skinned = asset->AddComponent<SkinnedMeshSkin>();
          skinned->Unit = UnitTemplate<SkinnedMeshUnit>(document, file.string());
          skinned->SkinnedMeshName = document.value("SkinnedMeshName", std::string());
          if (auto material = document.find("Material"); material != document.end() && material->is_string()) {
            skinned->Material = std::make_shared<engine::Material>("Standard", material->get<std::string>());
          }
          skin = skinned;
        } else {
          engine::Debug::LogError(engine::Format("Skin file {0} names an unknown kind \"{1}\"", file.string(), kind));
          engine::DestroyImmediate(asset);
          return nullptr;
        }
        if (auto parts = document.find("Parts"); parts != document.end() && parts->is_array()) {
          for (const nlohmann::json& part : *parts) {
            if (!part.is_object() || !part.contains("Bone") || !part.contains("Name")) continue;
            if (!part["Bone"].is_string() || !part["Name"].is_string()) continue;
            auto* bone = engine::GameObject::Create(part["Bone"].get<std::string>(), asset->transform());
            engine::GameObject::Create(part["Name"].get<std::string>(), bone->transform());
          }
        }
        // The template lives for the whole process; Resources only hands it out.
        return std::shared_ptr<engine::Object>(skin, [](engine::Object*) {});
      });
}
