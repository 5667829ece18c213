/*
 * Answers the by-name lookups of the unit data lists with linear scans. Two shared templates do
 * most of them: one compares asset names, the other a name held in a component, falling back to
 * the object's own. Unit types and effects have loops of their own, as they match a field without
 * that fallback. Skins can also come from a lookup function that is shared by every skin list in
 * the process.
 */
#include "units/framework/UnitCommonData.h"

#include <utility>

#include "units/framework/Projectiles.h"
#include "units/framework/UnitAnimationsPack.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitSoundPack.h"
#include "units/framework/UnitType.h"

namespace UniUnit {

namespace {

// The first live entry whose asset name is `name`.
template <class T>
T* FirstNamed(const std::vector<engine::Ref<T>>& list, std::string_view name) {
  for (const engine::Ref<T>& entry : list) {
    if (entry && entry->name() == name) return entry.get();
  }
  return nullptr;
}

// The first live template whose key is `key`: the name its component of type `Part` gives it
// (`field`), or the template's own name when it gives none.
template <class Part>
engine::GameObject* FirstKeyed(const std::vector<engine::Ref<engine::GameObject>>& list, std::string_view key,
                               std::string Part::*field) {
  for (const engine::Ref<engine::GameObject>& entry : list) {
    if (!entry) continue;
    const Part* part = entry->GetComponent<Part>();
    // A Part that names itself is found by that name alone: with the field "a" on an object called
    // "b", the key "b" does not match.
    const std::string& own = part != nullptr && !(part->*field).empty() ? part->*field : entry->name();
    if (own == key) return entry.get();
  }
  return nullptr;
}

// A local static is built on first use, so a lookup can be installed even while other static
// objects are still being constructed.
UnitSkinList::DownloadedSkinLookup& DownloadedSkins() {
  static UnitSkinList::DownloadedSkinLookup lookup;
  return lookup;
}

}  // namespace

UnitType* SpawnableUnitList::GetUnitType(std::string_view unitName) const {
  for (const engine::Ref<UnitType>& type : unitTemplates) {
    if (type && type->configUnitName == unitName) return type.get();
  }
  return nullptr;
}

UnitAnimationsPack* UnitAnimationsPackList::GetAnimationsPack(std::string_view packName) const {
  return FirstNamed(packs, packName);
}

UnitAnimationsPack* UnitAnimationsPackList::GetAnimationsPackHumanoid(std::string_view packName) const {
  return FirstNamed(packsHumanoid, packName);
}

engine::GameObject* UnitSkinList::GetSkinTemplate(std::string_view skinName) const {
  // With debug set, a match here hides a downloaded skin of the same name.
  if (debug) {
    for (const engine::Ref<UnitSkin>& skin : skins) {
      if (skin && skin->skinName == skinName) return skin->gameObject();
    }
  }
  const DownloadedSkinLookup& downloaded = DownloadedSkins();
  // Calling an empty std::function throws, hence the test.
  return downloaded ? downloaded(skinName) : nullptr;
}

// Replaces the lookup for all lists at once; an empty function removes it.
void UnitSkinList::SetDownloadedSkinLookup(DownloadedSkinLookup lookup) { DownloadedSkins() = std::move(lookup); }

engine::GameObject* UnitBulletList::GetBullet(std::string_view bulletName) const {
  return FirstKeyed(bullets, bulletName, &Bullet::bulletName);
}

engine::GameObject* UnitExplosionList::GetExplosion(std::string_view name) const {
  return FirstKeyed(explosions, name, &Explosion::explosionName);
}

engine::GameObject* UnitFXList::GetFXTemplate(std::string_view fxName) const {
  for (const engine::Ref<engine::GameObject>& fx : fxTemplates) {
    // An entry without a UnitItem cannot be found, as its object name is not tried.
    const UnitItem* item = fx ? fx->GetComponent<UnitItem>() : nullptr;
    if (item != nullptr && item->itemName == fxName) return fx.get();
  }
  return nullptr;
}

engine::Sprite* UnitIconList::GetIcon(std::string_view iconName) const { return FirstNamed(icons, iconName); }

UnitSoundPack* UnitSoundPackList::GetSoundPack(std::string_view packName) const { return FirstNamed(packs, packName); }

}  // namespace UniUnit
