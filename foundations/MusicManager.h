#pragma once
// The older single-track player: keeps one clip playing across scene loads. Before its first
// frame it applies the stored music and sound volumes to the mixer (0 is the mixer's floor);
// then, when another player in the loaded scenes has the same clip, it removes its own object
// and lets that track run on; players with another clip are removed and this one plays.

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"

class MusicManager : public engine::Component {
 public:
  engine::Ref<engine::AudioClip> AudioClip;
  engine::Ref<engine::AudioMixer> AudioMixer;
  float defaultValue = 0.5f;

  void Start() override;

 private:
  static constexpr const char* _musicPrefsKey = "music_volume";
  static constexpr const char* _soundPrefsKey = "sound_volume";

  engine::Ref<engine::AudioSource> _source;
};
