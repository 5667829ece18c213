#include "zombies/LinkUnitSkinFiles.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/anim/Animator.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "zombies/AssetFile.h"
#include "zombies/LinkUnitSkin.h"
#include "zombies/SkinExporter.h"

namespace {

constexpr float kBodyRadius = 0.15f;  // each ragdoll body's collider, so the corpse lies on the ground

using Chain = std::map<std::string, engine::Transform*, std::less<>>;

// The bone chain under `root`, by name; empty (logged) when `bones` lists no bone names.
Chain AddChain(engine::Transform* root, const nlohmann::json* bones, const std::string& source, const char* what) {
  Chain chain;
  if (bones == nullptr || !bones->is_array()) {
    engine::Debug::LogError(engine::Format("Linked skin file {0}: {1} lists no Bones", source, what));
    return chain;
  }
  engine::Transform* parent = root;
  for (const nlohmann::json& bone : *bones) {
    if (!bone.is_string() || bone.get<std::string>().empty() || chain.contains(bone.get<std::string>())) {
      engine::Debug::LogError(
          engine::Format("Linked skin file {0}: {1} has a bone that is no new name: left out", source, what));
      continue;
    }
    parent = engine::GameObject::Create(bone.get<std::string>(), parent)->transform();
    chain.emplace(bone.get<std::string>(), parent);
  }
  if (chain.empty()) engine::Debug::LogError(engine::Format("Linked skin file {0}: {1} lists no Bones", source, what));
  return chain;
}

const nlohmann::json* Member(const nlohmann::json& document, const char* key) {
  auto it = document.find(key);
  return it != document.end() ? &*it : nullptr;
}

engine::Rigidbody* AddBody(engine::GameObject* bone) {
  bone->AddComponent<engine::SphereCollider>()->SetRadius(kBodyRadius);
  return bone->AddComponent<engine::Rigidbody>();
}

// The ragdoll template: the corpse's chain with a body on its root and a joint on each limb.
engine::GameObject* MakeCorpse(const nlohmann::json& corpse, const std::string& name, const std::string& source) {
  engine::GameObject* made = engine::GameObject::CreateTemplate(name + "Corpse");
  Chain chain = AddChain(made->transform(), Member(corpse, "Bones"), source, "Corpse");
  if (chain.empty()) {
    engine::DestroyImmediate(made);
    return nullptr;
  }
  made->AddComponent<SkinExporter>()->AllCorpseBones = true;
  // The chain's first bone is its root body.
  engine::Transform* first = made->transform()->children().front();
  AddBody(first->gameObject());
  const nlohmann::json* limbs = Member(corpse, "Limbs");
  if (limbs == nullptr) return made;
  if (!limbs->is_array()) {
    engine::Debug::LogError(engine::Format("Linked skin file {0}: Corpse Limbs must list bone names", source));
    return made;
  }
  for (const nlohmann::json& limb : *limbs) {
    auto bone = limb.is_string() ? chain.find(limb.get<std::string>()) : chain.end();
    if (bone == chain.end() || bone->second == first || bone->second->GetComponent<engine::Rigidbody>() != nullptr) {
      engine::Debug::LogError(engine::Format(
          "Linked skin file {0}: Corpse limb {1} names no other bone of its chain: left out", source, limb.dump()));
      continue;
    }
    engine::Rigidbody* above = nullptr;
    for (engine::Transform* t = bone->second->parent(); t != nullptr && above == nullptr; t = t->parent())
      above = t->GetComponent<engine::Rigidbody>();
    AddBody(bone->second->gameObject());
    bone->second->gameObject()->AddComponent<engine::CharacterJoint>()->connectedBody = above;
  }
  return made;
}

// A positive finite number of `member`, else `fallback` (logged when present but unfit).
float PositiveOr(const nlohmann::json* part, const char* member, float fallback, const std::string& source,
                 const char* what) {
  if (part == nullptr) return fallback;
  const nlohmann::json* value = Member(*part, member);
  if (value == nullptr) return fallback;
  if (value->is_number() && std::isfinite(value->get<float>()) && value->get<float>() > 0.f) return value->get<float>();
  engine::Debug::LogError(
      engine::Format("Skin file {0}: Hit {1} {2} must be a positive number: {3} kept", source, what, member, fallback));
  return fallback;
}

engine::Vector3 PointOr(const nlohmann::json* part, engine::Vector3 fallback, const std::string& source,
                        const char* what) {
  if (part == nullptr) return fallback;
  const nlohmann::json* value = Member(*part, "Center");
  if (value == nullptr) return fallback;
  if (value->is_array() && value->size() == 3) {
    engine::Vector3 point;
    bool fit = true;
    for (int i = 0; i < 3; ++i) {
      const nlohmann::json& axis = (*value)[static_cast<std::size_t>(i)];
      fit = fit && axis.is_number() && std::isfinite(axis.get<float>());
      if (fit) point[i] = axis.get<float>();
    }
    if (fit) return point;
  }
  engine::Debug::LogError(
      engine::Format("Skin file {0}: Hit {1} Center must be three numbers: the default kept", source, what));
  return fallback;
}

// The member `key` of `hit` when it is an object; null (logged when present) otherwise.
const nlohmann::json* HitPart(const nlohmann::json* hit, const char* key, const std::string& source) {
  if (hit == nullptr) return nullptr;
  const nlohmann::json* part = Member(*hit, key);
  if (part == nullptr || part->is_object()) return part;
  engine::Debug::LogError(engine::Format("Skin file {0}: Hit {1} must be an object: defaults kept", source, key));
  return nullptr;
}

engine::Transform* FindBone(engine::Transform* at, const std::string& name) {
  if (at->gameObject()->name() == name) return at;
  for (engine::Transform* child : at->children()) {
    if (engine::Transform* found = FindBone(child, name)) return found;
  }
  return nullptr;
}

// Shots tell the part they hit by the tag of the collider's object.
void MarkHit(engine::GameObject* object, const char* tag) {
  object->SetTag(tag);
  object->SetLayer(engine::Layers::kZombies);
}

}  // namespace

EnemyHitColliders::Made EnemyHitColliders::Add(engine::Transform* root, const nlohmann::json* hit,
                                               const std::string& source) {
  // A grown man's build: the capsule ends below the chin, so a shot at the face is a headshot.
  constexpr float kBodyRadius = 0.3f;
  constexpr float kBodyHeight = 1.5f;
  constexpr float kHeadRadius = 0.2f;
  if (hit != nullptr && !hit->is_object()) {
    engine::Debug::LogError(engine::Format("Skin file {0}: Hit must be an object: defaults kept", source));
    hit = nullptr;
  }
  Made made;
  const nlohmann::json* body = HitPart(hit, "Body", source);
  const float height = PositiveOr(body, "Height", kBodyHeight, source, "Body");
  // On the body's root and on its head bone, so the skeleton gains no bones of their own.
  MarkHit(root->gameObject(), kBodyTag);
  made.body = root->gameObject()->AddComponent<engine::CapsuleCollider>();
  made.body->SetRadius(PositiveOr(body, "Radius", kBodyRadius, source, "Body"));
  made.body->SetHeight(height);
  made.body->SetCenter(PointOr(body, engine::Vector3(0.f, height * 0.5f, 0.f), source, "Body"));

  const nlohmann::json* head = HitPart(hit, "Head", source);
  const float headRadius = PositiveOr(head, "Radius", kHeadRadius, source, "Head");
  std::string boneName = "Head";
  bool named = false;
  if (const nlohmann::json* bone = head != nullptr ? Member(*head, "Bone") : nullptr) {
    named = bone->is_string() && !bone->get<std::string>().empty();
    if (named)
      boneName = bone->get<std::string>();
    else
      engine::Debug::LogError(engine::Format("Skin file {0}: Hit Head Bone must be a bone name", source));
  }
  engine::Transform* bone = nullptr;
  for (engine::Transform* child : root->children())
    if ((bone = FindBone(child, boneName)) != nullptr) break;
  if (bone == nullptr) {
    // A body without bones (the linked units' server colliders) gets a head of its own.
    if (named)
      engine::Debug::LogError(engine::Format(
          "Skin file {0}: Hit Head bone \"{1}\" is not in the body: made on its root", source, boneName));
    bone = engine::GameObject::Create(boneName, root)->transform();
  }
  MarkHit(bone->gameObject(), kHeadTag);
  // The centre is given in the body's frame; the head follows its bone from there.
  const engine::Vector3 center = PointOr(head, engine::Vector3(0.f, height + headRadius, 0.f), source, "Head");
  made.head = bone->gameObject()->AddComponent<engine::SphereCollider>();
  made.head->SetRadius(headRadius);
  made.head->SetCenter(bone->InverseTransformPoint(root->TransformPoint(center)));
  return made;
}

void LinkUnitSkinFiles::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(
      ".linkskin", [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
        std::optional<nlohmann::json> parsed = ReadAssetObject(file, "Linked skin file");
        if (!parsed) return nullptr;
        const std::string source = file.string();
        const nlohmann::json& document = *parsed;
        const std::string name = file.stem().string();
        engine::GameObject* model = engine::GameObject::CreateTemplate(name);
        Chain chain = AddChain(model->transform(), Member(document, "Bones"), source, "the model");
        if (chain.empty()) {
          engine::DestroyImmediate(model);
          return nullptr;
        }
        model->AddComponent<engine::Animator>();
        auto* skin = model->AddComponent<LinkUnitSkin>();
        if (const nlohmann::json* parts = Member(document, "Parts"); parts != nullptr && parts->is_array()) {
          for (const nlohmann::json& part : *parts) {
            const nlohmann::json* bone = part.is_object() ? Member(part, "Bone") : nullptr;
            const nlohmann::json* partName = part.is_object() ? Member(part, "Name") : nullptr;
            auto at = bone != nullptr && bone->is_string() ? chain.find(bone->get<std::string>()) : chain.end();
            if (at == chain.end() || partName == nullptr || !partName->is_string()) {
              engine::Debug::LogError(engine::Format(
                  "Linked skin file {0}: part {1} names no bone of the model: left out", source, part.dump()));
              continue;
            }
            engine::GameObject::Create(partName->get<std::string>(), at->second)->AddComponent<engine::MeshRenderer>();
          }
        }
        if (const nlohmann::json* material = Member(document, "Material"); material != nullptr && material->is_string())
          skin->Material = std::make_shared<engine::Material>("Standard", material->get<std::string>());
        skin->OnValidate();
        EnemyHitColliders::Add(model->transform(), Member(document, "Hit"), source);
        if (const nlohmann::json* corpse = Member(document, "Corpse"); corpse != nullptr && corpse->is_object())
          skin->CorpsePrefab = MakeCorpse(*corpse, name, source);
        // The template lives for the whole process; Resources only hands it out.
        return std::shared_ptr<engine::Object>(model, [](engine::Object*) {});
      });
}
