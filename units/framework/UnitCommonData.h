#pragma once
// The unit data lists every component unit looks its parts up in, by the names in its document.
// Every lookup scans its list in order, compares names exactly and gives the first match, or null.

#include <functional>
#include <string_view>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/render/Sprite.h"

namespace UniUnit {

class UnitType;
class UnitAnimationsPack;
class Skill;
class UnitSkin;
class Equipment;
class UnitSoundPack;

class SpawnableUnitList : public engine::Object {
 public:
  std::vector<engine::Ref<UnitType>> unitTemplates;
  // Matched by the type's configUnitName, not its asset name.
  UnitType* GetUnitType(std::string_view unitName) const;
};

class UnitAnimationsPackList : public engine::Object {
 public:
  engine::Ref<engine::RuntimeAnimatorController> genericAnimatorController;
  engine::Ref<engine::RuntimeAnimatorController> humanoidAnimatorController;
  std::vector<engine::Ref<UnitAnimationsPack>> packs;
  std::vector<engine::Ref<UnitAnimationsPack>> packsHumanoid;
  UnitAnimationsPack* GetAnimationsPack(std::string_view packName) const;
  UnitAnimationsPack* GetAnimationsPackHumanoid(std::string_view packName) const;
};

class UnitSkillList : public engine::Object {
 public:
  std::vector<engine::Ref<Skill>> skillTemplates;  // matched by skillName
};

class UnitSkinList : public engine::Object {
 public:
  bool debug = false;
  std::vector<engine::Ref<UnitSkin>> skins;
  // The debug list first, when set; otherwise (or when it has none) the downloaded skins.
  engine::GameObject* GetSkinTemplate(std::string_view skinName) const;

  // How the downloaded skins are asked for a skin by name; the skin manager installs it. While
  // none is installed only the debug list can answer.
  using DownloadedSkinLookup = std::function<engine::GameObject*(std::string_view skinName)>;
  static void SetDownloadedSkinLookup(DownloadedSkinLookup lookup);
};

class UnitEquipmentList : public engine::Object {
 public:
  std::vector<engine::Ref<Equipment>> equipments;  // matched by nameId
};

class UnitBulletList : public engine::Object {
 public:
  std::vector<engine::Ref<engine::GameObject>> bullets;
  // By the template's Bullet's bulletName, or its own name when that is empty.
  engine::GameObject* GetBullet(std::string_view bulletName) const;
};

class UnitExplosionList : public engine::Object {
 public:
  std::vector<engine::Ref<engine::GameObject>> explosions;
  // By the template's Explosion's explosionName, or its own name when that is empty.
  engine::GameObject* GetExplosion(std::string_view name) const;
};

class UnitFXList : public engine::Object {
 public:
  std::vector<engine::Ref<engine::GameObject>> fxTemplates;  // each marked by a UnitItem
  engine::GameObject* GetFXTemplate(std::string_view fxName) const;
};

class UnitIconList : public engine::Object {
 public:
  std::vector<engine::Ref<engine::Sprite>> icons;
  engine::Sprite* GetIcon(std::string_view iconName) const;
};

class UnitSoundPackList : public engine::Object {
 public:
  std::vector<engine::Ref<UnitSoundPack>> packs;
  UnitSoundPack* GetSoundPack(std::string_view packName) const;
};

class UnitCommonData : public engine::Object {
 public:
  engine::Ref<SpawnableUnitList> unitList;
  engine::Ref<UnitAnimationsPackList> unitAnimationsPackList;
  engine::Ref<UnitSkillList> unitSkillList;
  engine::Ref<UnitSkinList> unitSkinList;
  engine::Ref<UnitEquipmentList> unitEquipmentList;
  engine::Ref<UnitBulletList> unitBulletList;
  engine::Ref<UnitExplosionList> unitExplosionList;
  engine::Ref<UnitFXList> unitFXList;
  engine::Ref<UnitIconList> unitIconList;
  engine::Ref<UnitSoundPackList> unitSoundPackList;
};

}  // namespace UniUnit
