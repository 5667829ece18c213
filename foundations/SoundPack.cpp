/*
 * Picks random clips and looks up packs and items by scanning in list order, so on duplicates the
 * earlier entry wins.
 */
#include "foundations/SoundPack.h"

#include <random>

#include "platform/core/Random.h"

engine::AudioClip* SoundPack::GetSound() const {
  if (sounds.empty()) return nullptr;
  // Both bounds are inclusive: three clips give 0 to 2. An empty list would wrap size() - 1, hence
  // the return above.
  std::uniform_int_distribution<std::size_t> index(0, sounds.size() - 1);
  return sounds[index(engine::Random::Generator())].get();
}

SoundPack* SoundPackList::GetSoundPack(std::string_view packName) const {
  for (const auto& pack : packs) {
    if (pack && pack->name() == packName) return pack.get();
  }
  return nullptr;
}

const SoundPackList::SoundItem* SoundPackList::GetSoundItem(std::string_view objectKey) const {
  for (const SoundItem& item : soundItemList) {
    if (item.objectKey == objectKey) return &item;
  }
  return nullptr;
}
