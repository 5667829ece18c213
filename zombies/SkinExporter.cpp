/*
 * Dresses a skeleton by moving the parts of a skin onto bones of the same name. The parts come
 * either from a donor object, which is used up, or from the dressed body above a corpse. Both ways
 * build a name map of the bones and hang a part on the bone named like the part's present parent.
 * CurrentSkinParts records what was attached, for ClearSkin to destroy and for a corpse to take
 * over.
 */
#include "zombies/SkinExporter.h"

#include <map>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace {

using BoneMap = std::map<std::string, engine::Transform*, std::less<>>;

void CollectActive(engine::Transform* root, std::vector<engine::Transform*>& out) {
  // An inactive object cuts off its whole subtree.
  if (!root->gameObject()->activeInHierarchy()) return;
  out.push_back(root);
  for (engine::Transform* child : root->children()) CollectActive(child, out);
}

std::vector<engine::Ref<engine::Transform>> ActiveTransforms(engine::Transform* root) {
  std::vector<engine::Transform*> found;
  CollectActive(root, found);
  return {found.begin(), found.end()};
}

// Bone names must be unique; a repeated one is a content mistake: the first bone keeps it.
BoneMap KeyByName(const std::vector<engine::Ref<engine::Transform>>& bones, const engine::Object* owner) {
  BoneMap map;
  for (const auto& ref : bones) {
    engine::Transform* bone = ref.get();
    if (bone == nullptr) continue;
    if (!map.emplace(bone->gameObject()->name(), bone).second) {
      engine::Debug::LogWarning(
          engine::Format("Skin skeleton has two bones named {0}; the first is used", bone->gameObject()->name()),
          owner);
    }
  }
  return map;
}

// The bone a part hangs from by its parent's name; null when the part is one of the bones
// itself or no bone has its parent's name.
engine::Transform* TargetBone(const BoneMap& bones, engine::Transform* part) {
  // A skin may bring its own copy of the skeleton. In Hips/Jacket/Buckle, Hips is a bone and stays
  // behind, Jacket goes to the bone Hips, and Buckle gets null but travels along under Jacket.
  if (bones.contains(part->gameObject()->name())) return nullptr;
  engine::Transform* parent = part->parent();
  if (parent == nullptr) return nullptr;
  auto it = bones.find(parent->gameObject()->name());
  return it != bones.end() ? it->second : nullptr;
}

}  // namespace

// CurrentSkinParts is not copied, otherwise ClearSkin on the clone would destroy the parts of the
// source.
SkinExporter::SkinExporter(const SkinExporter& other)
    : engine::Component(other), Bones(other.Bones), AllCorpseBones(other.AllCorpseBones) {}

void SkinExporter::RemapReferences(const engine::ObjectRemap& map) {
  for (auto& bone : Bones) map.Remap(bone);
}

void SkinExporter::SkinLoad(const engine::GameObject* skin) {
  if (skin == nullptr) return;
  // The body takes on the template's scale and the copy is set back to 1 later, so a template at
  // 1.2 is not applied twice as 1.44.
  transform()->SetLocalScale(skin->transform()->localScale());
  LoadSkinFromDonor(engine::Instantiate(skin, transform()));
}

void SkinExporter::LoadSkinFromDonor(engine::GameObject* donor) {
  ClearSkin();
  if (donor == nullptr) return;
  if (AllCorpseBones) Bones = ActiveTransforms(transform());
  const BoneMap bones = KeyByName(Bones, this);
  engine::Transform* root = donor->transform();
  root->SetLocalScale(engine::Vector3(1.f));

  std::vector<engine::Transform*> parts;
  // Collected before any part moves, since reparenting changes the child lists being walked.
  CollectActive(root, parts);
  for (engine::Transform* part : parts) {
    if (part == root) continue;
    engine::Transform* bone = TargetBone(bones, part);
    if (bone == nullptr) continue;
    // False keeps the local pose, so the part sits on this bone as it sat on the donor's.
    part->SetParent(bone, false);
    CurrentSkinParts.emplace_back(part);
  }
  // Takes the leftover bones and unmatched parts with it; the moved parts no longer hang below it.
  engine::Destroy(donor);
}

void SkinExporter::LoadCorpseFromParent() {
  // The corpse must be active by now, or no bones are found and no part can be matched.
  if (AllCorpseBones) Bones = ActiveTransforms(transform());
  engine::Transform* parent = transform()->parent();
  SkinExporter* body = parent != nullptr ? parent->GetComponent<SkinExporter>() : nullptr;
  if (body == nullptr) {
    engine::Debug::LogWarning("Corpse has no dressed body above it: it stays undressed", this);
    return;
  }
  transform()->SetParent(parent, true);
  transform()->SetLocalScale(engine::Vector3(1.f));

  const BoneMap bones = KeyByName(Bones, this);
  for (const auto& ref : body->CurrentSkinParts) {
    engine::Transform* part = ref.get();
    if (part == nullptr) continue;
    // The part still hangs on the body's bone, whose name picks the corpse's bone. A part without
    // a match stays on the body.
    engine::Transform* bone = TargetBone(bones, part);
    if (bone == nullptr) continue;
    part->SetParent(bone, false);
    CurrentSkinParts.emplace_back(part);
  }
}

void SkinExporter::ClearSkin() {
  for (const auto& part : CurrentSkinParts) {
    // Parts destroyed elsewhere in the meantime are skipped.
    if (part) engine::Destroy(part->gameObject());
  }
  CurrentSkinParts.clear();
}
