#pragma once
// The mixer service: the player's stored music and sound volumes, applied to the mixer's exposed
// parameters, and the mute switches of the music, effects and user-interface branches. One per
// run: the first kept across scene loads; a later one (a scene bringing its own) destroys its
// own object. It applies the stored volumes once, before its first frame. Main thread only.
//
// Volumes go to the mixer as VolumeDecibels::FromVolume gives them: 0 is the mixer's floor.

#include <string_view>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Component.h"

class MediaManager : public engine::Component {
 public:
  static constexpr const char* musicKey = "music_volume";
  static constexpr const char* soundKey = "sound_volume";
  static constexpr float _defaultVolume = 0.5f;

  // The manager, from its creation on; null before and when there is none.
  static MediaManager* Instance() { return _instance.get(); }

  engine::Ref<engine::AudioMixer> AudioMixer;

  // The stored volumes (0.5 when absent) to "music_volume" and "sound_volume".
  void UpdateVolume();
  // `param` to the decibels of `volume`; without a mixer nothing but a line.
  void SetAudioMixerGroupVolume(std::string_view param, float volume);

  static float GetMusicVolume();
  static float GetSoundVolume();
  // Stores the volume; the mixer is left alone.
  static void SaveMusicVolume(float volume);
  static void SaveSoundVolume(float volume);

  void MuteMusic() { SetAudioMixerGroupVolume(_globalMusicGroupName, 0.f); }
  void UnMuteMusic() { SetAudioMixerGroupVolume(_globalMusicGroupName, 1.f); }
  void MuteSFX() { SetAudioMixerGroupVolume(_sfxGroupName, 0.f); }
  void UnMuteSFX() { SetAudioMixerGroupVolume(_sfxGroupName, 1.f); }
  void MuteUI() { SetAudioMixerGroupVolume(_uiGroupName, 0.f); }
  void UnMuteUI() { SetAudioMixerGroupVolume(_uiGroupName, 1.f); }

  void Awake() override;
  void Start() override;

 private:
  static constexpr const char* _globalMusicGroupName = "global_music_volume";
  static constexpr const char* _sfxGroupName = "sfx_volume";
  static constexpr const char* _uiGroupName = "ui_volume";

  static inline engine::Ref<MediaManager> _instance;
  bool _duplicate = false;
};
