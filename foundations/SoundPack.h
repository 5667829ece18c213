#pragma once
// The sound lists: a pack is a set of clips known by its asset name, a pack list maps the keys
// that callers play to packs, with how a scene source plays them.

#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Object.h"

enum class SoundType { SFX = 0, UI = 1 };

class SoundPack : public engine::Object {
 public:
  using engine::Object::Object;

  std::vector<engine::Ref<engine::AudioClip>> sounds;

  // A clip chosen uniformly at random; null when the pack is empty.
  engine::AudioClip* GetSound() const;
  const std::vector<engine::Ref<engine::AudioClip>>& GetSoundList() const { return sounds; }
};

class SoundPackList : public engine::Object {
 public:
  struct SoundItem {
    std::string objectKey;
    std::string soundPack;  // the pack's asset name
    bool playOnAwake = false;
    bool loop = false;
  };

  using engine::Object::Object;

  std::vector<engine::Ref<SoundPack>> packs;
  std::vector<SoundItem> soundItemList;

  // The first pack of that asset name, or null.
  SoundPack* GetSoundPack(std::string_view packName) const;
  // The first item with that key, or null.
  const SoundItem* GetSoundItem(std::string_view objectKey) const;
};
