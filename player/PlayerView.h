#pragma once
// The look of another player's third-person body: which character model shows, its armour
// material and helmet, and which of the body's weapons is out. CharacterViewData is one model.
//
// Arrangement: the models (each with a CharacterViewData) are children of the body, siblings
// under one parent object; Weapons holds the body's weapons indexed by weapon id.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "player/ThirdPersonWeaponController.h"

class CharacterViewData : public engine::Component {
 public:
  CharacterViewData() = default;
  CharacterViewData(const CharacterViewData& other);

  std::vector<engine::Ref<CharacterViewData>> _otherViews;
  std::shared_ptr<engine::Material> Material;
  std::vector<engine::Ref<engine::Renderer>> ActiveRenders;
  std::shared_ptr<engine::Material> BodyArmor1;
  std::shared_ptr<engine::Material> BodyArmor2;
  std::shared_ptr<engine::Material> BodyArmor3;
  // Shown when no helmet is worn; optional.
  engine::Ref<engine::Renderer> Helmet0;

  // The body's material for armour 0 to 3; any other value leaves it as it is.
  void SetBodyArmor(engine::Renderer* body, int armor) const;
  // The bare head shows only without a helmet.
  void SetHelmet(int helmet) const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

class PlayerView : public engine::Component {
 public:
  PlayerView() = default;
  PlayerView(const PlayerView& other);

  engine::Ref<engine::SkinnedMeshRenderer> Body;
  engine::Ref<engine::MeshRenderer> Head;                  // not used by the code
  engine::Ref<engine::GameObject> Armor1, Armor2, Armor3;  // not used by the code
  engine::Ref<engine::GameObject> Helmet1, Helmet2, Helmet3;
  // Indexed by weapon id; an entry may be empty.
  std::vector<engine::Ref<ThirdPersonWeaponController>> Weapons;
  engine::Ref<CharacterViewData> ActiveCharacter;
  int BodyArmor = 0;  // 0 to 3
  int HeadArmor = 0;  // 0 to 3
  int CharacterIndex = 0;
  int WeaponsIndex = 0;
  std::vector<engine::Ref<CharacterViewData>> _charactersViewData;

  // The weapon at WeaponsIndex; null when the index is outside the list or its entry is empty.
  ThirdPersonWeaponController* CurrentWeapon() const;

  void Awake() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};
