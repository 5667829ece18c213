#pragma once
// The clips of one kind of a unit's sounds, found by asset name.

#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Object.h"

namespace UniUnit {

class UnitSoundPack : public engine::Object {
 public:
  using Object::Object;
  std::vector<engine::Ref<engine::AudioClip>> sounds;

  // A clip drawn at random; null when the pack has none (or the drawn one is gone).
  engine::AudioClip* GetAudioClip() const;
};

}  // namespace UniUnit
