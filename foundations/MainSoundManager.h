#pragma once
// The sound service: plays user-interface sounds by key and finds the sound items and clips
// of both lists for other sound components. One per run: the first becomes the instance
// before its first frame and is kept across scene loads; a later one destroys its own object.
// Main thread only.

#include <string_view>

#include "foundations/SoundPack.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"

class MainSoundManager : public engine::Component {
 public:
  // Null until the manager's first frame.
  static MainSoundManager* Instance() { return _instance.get(); }

  engine::Ref<SoundPackList> sfxSoundPackList;
  engine::Ref<SoundPackList> uiSoundPackList;
  engine::Ref<engine::AudioSource> mainUIAudioSource;

  // A random clip of the key's pack, once, on the user-interface source (overlapping calls mix).
  void PlayUISound(std::string_view objectKey);
  // The same through the instance; nothing before it exists.
  static void PlayUI(std::string_view objectKey) {
    if (MainSoundManager* sounds = Instance()) sounds->PlayUISound(objectKey);
  }

  const SoundPackList::SoundItem* GetSoundItem(std::string_view objectKey, SoundType type) const;
  const SoundPackList::SoundItem* GetUISoundItem(std::string_view objectKey) const;
  const SoundPackList::SoundItem* GetSFXSoundItem(std::string_view objectKey) const;

  engine::AudioClip* GetSound(std::string_view packName, SoundType type) const;
  engine::AudioClip* GetUISound(std::string_view packName) const;
  engine::AudioClip* GetSFXSound(std::string_view packName) const;

  void Start() override;

 private:
  static inline engine::Ref<MainSoundManager> _instance;
};
