/*
 * Builds object templates for linked-unit models out of JSON files. The registered reader makes
 * the model's bone chain first, because parts are attached by looking bones up by name, then adds
 * the renderers, the material and last the corpse template. The corpse gets a chain of its own
 * from the same helper, with bodies and joints added on top. Bad entries are logged and skipped,
 * while a model without bones is destroyed again and loads as nothing.
 */
#include "zombies/LinkUnitSkinFiles.h"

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
  // Maps each bone name to its transform, so names must be unique: parts and limbs are found
  // through them alone.
  Chain chain;
  if (bones == nullptr || !bones->is_array()) {
    engine::Debug::LogError(engine::Format("Linked skin file {0}: {1} lists no Bones", source, what));
    return chain;
  }
  engine::Transform* parent = root;
  for (const nlohmann::json& bone : *bones) {
    // The type test must come first, as reading a non-string value as a string throws.
    if (!bone.is_string() || bone.get<std::string>().empty() || chain.contains(bone.get<std::string>())) {
      engine::Debug::LogError(
          engine::Format("Linked skin file {0}: {1} has a bone that is no new name: left out", source, what));
      continue;
    }
    // Each bone hangs under the last accepted one, so a skipped entry leaves no gap: Hips, Spine,
    // Spine, Head gives Hips > Spine > Head.
    parent = engine::GameObject::Create(bone.get<std::string>(), parent)->transform();
    chain.emplace(bone.get<std::string>(), parent);
  }
  // Reached with an empty chain when the list is empty or every entry was skipped.
  if (chain.empty()) engine::Debug::LogError(engine::Format("Linked skin file {0}: {1} lists no Bones", source, what));
  return chain;
}

// The pointer leads into the document and is valid only while that lives. A key holding a JSON
// null still gives a pointer, so callers check the value's type themselves.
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
    // Without bones the half-made template is removed. The skin then has no corpse template, and
    // its Die returns before making a corpse.
    engine::DestroyImmediate(made);
    return nullptr;
  }
  made->AddComponent<SkinExporter>()->AllCorpseBones = true;
  // The chain's first bone is its root body.
  engine::Transform* first = made->transform()->children().front();
  // Every other bone lies below this one, so the upward search for a limb's nearest body always
  // ends here at the latest.
  AddBody(first->gameObject());
  const nlohmann::json* limbs = Member(corpse, "Limbs");
  // Limbs are optional: without them the corpse has one body and no joints, so Die tears nothing
  // off.
  if (limbs == nullptr) return made;
  if (!limbs->is_array()) {
    engine::Debug::LogError(engine::Format("Linked skin file {0}: Corpse Limbs must list bone names", source));
    return made;
  }
  for (const nlohmann::json& limb : *limbs) {
    auto bone = limb.is_string() ? chain.find(limb.get<std::string>()) : chain.end();
    // The last test catches a limb listed twice: its first entry already gave it a body.
    if (bone == chain.end() || bone->second == first || bone->second->GetComponent<engine::Rigidbody>() != nullptr) {
      engine::Debug::LogError(engine::Format(
          "Linked skin file {0}: Corpse limb {1} names no other bone of its chain: left out", source, limb.dump()));
      continue;
    }
    // Only bodies made so far count, so the order of the list matters. In the chain Hips, Spine,
    // Head, the limbs Spine, Head join Head to Spine, while Head, Spine join both to Hips.
    engine::Rigidbody* above = nullptr;
    for (engine::Transform* t = bone->second->parent(); t != nullptr && above == nullptr; t = t->parent())
      above = t->GetComponent<engine::Rigidbody>();
    AddBody(bone->second->gameObject());
    bone->second->gameObject()->AddComponent<engine::CharacterJoint>()->connectedBody = above;
  }
  return made;
}

}  // namespace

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
            // A missing, non-text or unknown bone all end up as chain.end(), so one test below
            // covers them.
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
        // Has to follow both the parts and the material: it reaches only renderers that already
        // exist, and does nothing when no material is set.
        skin->OnValidate();
        // The corpse is optional. A model without one keeps an empty CorpsePrefab and stays
        // standing as it is at death.
        if (const nlohmann::json* corpse = Member(document, "Corpse"); corpse != nullptr && corpse->is_object())
          skin->CorpsePrefab = MakeCorpse(*corpse, name, source);
        // The template lives for the whole process; Resources only hands it out.
        return std::shared_ptr<engine::Object>(model, [](engine::Object*) {});
      });
}
