/*
 * Sends a unit's skin name over the network and dresses the body from the registered skin of that
 * name. Receiving a name only stores it; the skin is looked up when RefreshSkin runs, so the name
 * must be in place before that. The skin found goes to the exporter on the same object, and a
 * skinned-mesh unit then also shows one mesh under the body in the skin's material.
 */
#include "zombies/SkinUnit.h"

#include "foundations/Role.h"
#include "platform/core/Debug.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/render/MeshRenderer.h"
#include "zombies/AbstractSkin.h"
#include "zombies/SkinExporter.h"
#include "zombies/SkinManager.h"

void SkinUnit::SetSkinName(std::string skinName) {
  if (_skinName == skinName) return;
  _skinName = std::move(skinName);
  SetDirtyBit(kSkinNameBit);
}

AbstractSkin* SkinUnit::SkinPrefab() const {
  const auto& skins = SkinManager::AllUnitSkins();
  auto it = skins.find(_skinName);
  // An entry may still be listed while its skin is gone, so both cases count as not found.
  if (it == skins.end() || !it->second) {
    engine::Debug::LogError(engine::Format("Unit {0}: no skin named \"{1}\"", name(), _skinName), this);
    return nullptr;
  }
  return it->second.get();
}

bool SkinUnit::OnSerialize(engine::NetworkWriter& writer, bool initialState) {
  bool wrote = UnitV1::OnSerialize(writer, initialState);
  // The full state carries no mask, so the reader takes the name unconditionally; an update has a
  // mask, written even when it is 0.
  if (initialState) {
    writer.WriteString(_skinName);
    return true;
  }
  // The skin block repeats the mask: the shared bit sends the skin name with the type name.
  std::uint32_t mask = syncVarDirtyBits() & kSkinNameBit;
  writer.WritePackedUInt32(mask);
  if (mask & kSkinNameBit) writer.WriteString(_skinName);
  return wrote || mask != 0;
}

void SkinUnit::OnDeserialize(engine::NetworkReader& reader, bool initialState) {
  UnitV1::OnDeserialize(reader, initialState);
  if (reader.failed()) return;
  std::uint32_t mask = initialState ? kSkinNameBit : reader.ReadPackedUInt32();
  if (reader.failed()) return;
  // An unknown bit would announce data this code cannot read, so the read is failed and the name
  // kept.
  if ((mask & ~kSkinNameBit) != 0) {
    reader.Fail();
    return;
  }
  if (mask & kSkinNameBit) {
    // Read into a local first: a failed read must not replace the current name.
    std::string read = reader.ReadString();
    if (!reader.failed()) _skinName = std::move(read);
  }
}

void SkinUnit::RefreshSkin() {
  if (Role::IsServerOnly()) return;
  AbstractSkin* skin = SkinPrefab();
  if (skin == nullptr) return;
  auto* exporter = GetComponent<SkinExporter>();
  if (exporter == nullptr) {
    engine::Debug::LogError(engine::Format("Unit {0} has no skin exporter: the body stays bare", name()), this);
    return;
  }
  exporter->SkinLoad(skin->gameObject());
}

void SkinnedMeshUnit::RefreshSkin() {
  if (Role::IsServerOnly()) return;
  SkinUnit::RefreshSkin();
  auto* skin = dynamic_cast<SkinnedMeshSkin*>(SkinPrefab());
  if (skin == nullptr) {
    engine::Debug::LogError(engine::Format("Unit {0}: skin \"{1}\" is no skinned-mesh skin", name(), SkinName()), this);
    return;
  }
  // Inactive objects are searched too, as the wanted mesh may be switched off; the first one with
  // the name is taken.
  for (auto* mesh : gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
    if (mesh->gameObject()->name() != skin->SkinnedMeshName) continue;
    mesh->gameObject()->SetActive(true);
    mesh->SetSharedMaterial(skin->Material);
    return;
  }
  engine::Debug::LogError(
      engine::Format("Unit {0}: no skinned mesh named \"{1}\" for skin {2}", name(), skin->SkinnedMeshName, SkinName()),
      this);
}
