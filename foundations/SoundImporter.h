#pragma once
// Configures the audio source of its object from a sound key: when created it silences the
// source and routes it to the mixer's "UI" or "SFX" group; before its first frame it takes the
// key's clip, play-on-start and loop flags from the sound service and plays when the item says
// so. Without the service or the key the source stays silent.

#include <string>

#include "foundations/SoundPack.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"

class SoundImporter : public engine::Component {
 public:
  std::string objectKey;
  SoundType soundType = SoundType::SFX;

  void Awake() override;
  void Start() override;

 private:
  engine::Ref<engine::AudioSource> _au;
};
