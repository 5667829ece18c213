/*
 * Resolves sounds in two steps: an object key finds a sound item, and the pack named by that item
 * supplies the clip. The interface and effects lists share the same lookup helpers, and a missing
 * list gives null just like a missing entry. Only interface sounds are played here; effects are
 * merely looked up for callers.
 */
#include "foundations/MainSoundManager.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"

namespace {

const SoundPackList::SoundItem* ItemOf(const engine::Ref<SoundPackList>& list, std::string_view objectKey) {
  return list ? list->GetSoundItem(objectKey) : nullptr;
}

// Asks the pack for a clip on each call, so two calls with one name may return different clips.
engine::AudioClip* SoundOf(const engine::Ref<SoundPackList>& list, std::string_view packName) {
  SoundPack* pack = list ? list->GetSoundPack(packName) : nullptr;
  return pack != nullptr ? pack->GetSound() : nullptr;
}

}  // namespace

void MainSoundManager::Start() { engine::ClaimForTheRun(_instance, *this); }

void MainSoundManager::PlayUISound(std::string_view objectKey) {
  const SoundPackList::SoundItem* item = GetUISoundItem(objectKey);
  if (item == nullptr) {
    engine::Debug::LogWarning(
        engine::Format("MAIN SOUND MANAGER: NOT FOUND ITEM WITH KEY\"{0}\" IN UI SOUND PACKS", objectKey));
    return;
  }
  engine::AudioClip* clip = GetUISound(item->soundPack);
  // A missing pack or clip ends silently, while an unknown key or a missing audio source is
  // logged.
  if (clip == nullptr) return;
  if (!mainUIAudioSource) {
    engine::Debug::LogWarning(engine::Format("MAIN SOUND MANAGER: no UI audio source to play \"{0}\"", objectKey));
    return;
  }
  mainUIAudioSource->PlayOneShot(clip);
}

const SoundPackList::SoundItem* MainSoundManager::GetSoundItem(std::string_view objectKey, SoundType type) const {
  switch (type) {
    case SoundType::UI:
      return GetUISoundItem(objectKey);
    case SoundType::SFX:
      return GetSFXSoundItem(objectKey);
  }
  // A type that matches neither case gives null, as a failed lookup does, so callers need one
  // check.
  return nullptr;
}

const SoundPackList::SoundItem* MainSoundManager::GetUISoundItem(std::string_view objectKey) const {
  return ItemOf(uiSoundPackList, objectKey);
}

const SoundPackList::SoundItem* MainSoundManager::GetSFXSoundItem(std::string_view objectKey) const {
  return ItemOf(sfxSoundPackList, objectKey);
}

// Takes a pack name, such as an item's soundPack, not an object key.
engine::AudioClip* MainSoundManager::GetSound(std::string_view packName, SoundType type) const {
  switch (type) {
    case SoundType::UI:
      return GetUISound(packName);
    case SoundType::SFX:
      return GetSFXSound(packName);
  }
  return nullptr;
}

engine::AudioClip* MainSoundManager::GetUISound(std::string_view packName) const {
  return SoundOf(uiSoundPackList, packName);
}

engine::AudioClip* MainSoundManager::GetSFXSound(std::string_view packName) const {
  return SoundOf(sfxSoundPackList, packName);
}
