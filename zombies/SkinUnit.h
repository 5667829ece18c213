#pragma once
// Units dressed from a skin asset. The skin's name is synchronised under the same dirty bit as
// the unit-type name, so a change of either sends both; every client dresses the body from
// that skin when the networked object starts (a dedicated server never does).

#include <functional>
#include <string>

#include "platform/core/GameObject.h"
#include "zombies/UnitV1.h"

class AbstractSkin;

class SkinUnit : public UnitV1 {
 public:
  // Shared with the unit-type name of the base.
  static constexpr std::uint32_t kSkinNameBit = Unit::kUnitTypeNameBit;

  const std::string& SkinName() const { return _skinName; }
  // Marks the shared bit when the name changes.
  void SetSkinName(std::string name);
  // The registry's skin of SkinName; null (logged) when the registry has none.
  AbstractSkin* SkinPrefab() const;

  // Dresses the body from the skin; nothing on a dedicated server.
  virtual void RefreshSkin();

  // Moves a copy of the skin's parts onto the body's skeleton. The skeleton dresser installs
  // it; while none is installed bodies stay bare.
  using SkinLoader = std::function<void(engine::GameObject& body, engine::GameObject& skin)>;
  static inline SkinLoader LoadSkinOnBody;

  bool OnSerialize(engine::NetworkWriter& writer, bool initialState) override;
  void OnDeserialize(engine::NetworkReader& reader, bool initialState) override;

 protected:
  void OnClientPrepared() override { RefreshSkin(); }

 private:
  std::string _skinName;
};

class SimpleMeshUnit : public SkinUnit {};

class SkinnedMeshUnit : public SkinUnit {
 public:
  void Awaken() override {}
  // Also shows the skin's skinned mesh of the body with the skin's material.
  void RefreshSkin() override;
};
