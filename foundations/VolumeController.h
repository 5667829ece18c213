#pragma once
// A settings slider bound to one stored volume. When created it shows the stored value and then
// listens to the slider, so showing it is no change. Each change goes to the mixer parameter
// `audioMixerKey` (when a mixer is set; 0 is the mixer's floor), is stored, and raises
// `onEnabled` or `onDisabled` when the volume crosses between 0 and above 0 (the first change
// above 0 counts as a crossing). Preferences are flushed when the controller goes.

#include <string>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/ui/Slider.h"

class VolumeController : public engine::Component {
 public:
  engine::Event<> onEnabled;
  engine::Event<> onDisabled;
  engine::Ref<engine::AudioMixer> audioMixer;
  std::string audioMixerKey;
  engine::Ref<engine::Slider> slider;
  bool currentState = false;
  bool previousState = false;

  void Awake() override;
  void OnDestroy() override;

  virtual void LoadSettings();
  virtual void SendEnabled();
  virtual void SendDisabled();
  virtual float GetValue() = 0;
  virtual void SetValue(float value) = 0;

  void OnValueChanged(float value);

 private:
  engine::Ref<engine::Slider> _listening;
  int _listener = 0;
};

class MusicVolumeController final : public VolumeController {
 public:
  float GetValue() override;
  void SetValue(float value) override;
};

class SoundVolumeController final : public VolumeController {
 public:
  float GetValue() override;
  void SetValue(float value) override;
};
