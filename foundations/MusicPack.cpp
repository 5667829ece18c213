/*
 * Finds scene entries and packs by exact name with a linear search; the first match wins, and an
 * unknown name gives null.
 */
#include "foundations/MusicPack.h"

namespace {

MusicPack* Named(const std::vector<engine::Ref<MusicPack>>& packs, std::string_view packName) {
  for (const auto& pack : packs) {
    // An empty reference is skipped before its name is read.
    if (pack && pack->name() == packName) return pack.get();
  }
  return nullptr;
}

}  // namespace

const MusicPackList::SceneMusicItem* MusicPackList::GetSceneMusic(std::string_view sceneName) const {
  for (const SceneMusicItem& item : sceneMusicList) {
    // The pointer leads into the list, so changing the list can invalidate it.
    if (item.sceneName == sceneName) return &item;
  }
  return nullptr;
}

MusicPack* MusicPackList::GetMusicPack(std::string_view packName) const { return Named(packs, packName); }

MusicPack* MusicPackList::GetAmbientPack(std::string_view packName) const { return Named(ambientPacks, packName); }
