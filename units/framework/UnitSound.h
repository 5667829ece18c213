#pragma once
// One kind of a unit's sounds ("FOOTSTEPS", "BREATH", "PAIN", "ANGER"): the audio source on its
// object, a pack of clips and a cool-down after each play that counts down only while the
// source is silent.

#include <string>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace UniUnit {

class UnitSoundPack;

// Which mixer group a unit's sounds play into.
class AudioMixerAdapter : public engine::Object {
 public:
  using Object::Object;
  engine::Ref<engine::AudioMixerGroup> audioMixerGroup;
  engine::AudioMixerGroup* GetAudioMixerGroup() const { return audioMixerGroup.get(); }
};

class UnitSound : public engine::Component {
 public:
  engine::Ref<AudioMixerAdapter> audioMixerAdapter;
  std::string soundType;
  engine::Ref<UnitSoundPack> unitSoundPack;
  bool playOnAwake = false;  // one clip each time the component is enabled

  // A clip of the pack over whatever plays; no cool-down involved.
  void PlayOneShot();
  // A clip of the pack, when nothing plays and the cool-down has run out; the cool-down starts
  // again either way.
  void Play();
  void Stop();
  // A sound without a source counts as playing, so it never plays.
  bool IsPlaying() const;
  bool CanPlay() const { return _time < 0.f; }
  // Seconds of silence after each play, drawn from the range. A bound that is no number or
  // below 0 is read as 0; a maximum below the minimum as the minimum.
  void SetCulldownTime(float min, float max);
  float culldownTimeMin() const { return _culldownTimeMin; }
  float culldownTimeMax() const { return _culldownTimeMax; }
  engine::AudioSource* audioSource() const { return _au.get(); }

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  engine::Ref<engine::AudioSource> _au;
  float _culldownTimeMin = 0.f;
  float _culldownTimeMax = 0.f;
  float _time = 0.f;  // playing is allowed only below 0
};

}  // namespace UniUnit
