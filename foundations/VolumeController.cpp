/*
 * Ties a slider to a stored volume: the base class does the work through GetValue and SetValue,
 * which the two subclasses direct to MediaManager's music or sound volume. Awake loads before it
 * subscribes; from then on slider events drive OnValueChanged.
 */
#include "foundations/VolumeController.h"

#include "foundations/MediaManager.h"
#include "foundations/VolumeDecibels.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/TypeName.h"

void VolumeController::Awake() {
  if (!slider) {
    engine::Debug::LogWarning(engine::Format(
        "{0} on \"{1}\": no slider", engine::ShortName(engine::DemangledName(typeid(*this))), gameObject()->name()));
    return;
  }
  LoadSettings();
  // Remembers the slider that was subscribed to, so OnDestroy unsubscribes from that one even if
  // `slider` has since been reassigned. It stays empty when Awake returned early, and removal is
  // then skipped.
  _listening = slider;
  _listener = slider->onValueChanged.AddListener([this](float value) { OnValueChanged(value); });
}

void VolumeController::OnDestroy() {
  engine::PlayerPrefs::Save();
  if (_listening) _listening->onValueChanged.RemoveListener(_listener);
  _listening.reset();
}

void VolumeController::LoadSettings() {
  if (slider) slider->SetValue(GetValue());
}

void VolumeController::SendEnabled() { onEnabled.Invoke(); }

void VolumeController::SendDisabled() { onDisabled.Invoke(); }

void VolumeController::OnValueChanged(float value) {
  if (audioMixer) audioMixer->SetFloat(audioMixerKey, VolumeDecibels::FromVolume(value));
  if (slider) SetValue(slider->value());
  currentState = value > 0.f;
  // From the initial false, changes to 0.4, 0.2 and 0 raise enabled, nothing, then disabled.
  if (currentState != previousState) {
    if (currentState) {
      SendEnabled();
    } else {
      SendDisabled();
    }
  }
  previousState = currentState;
}

float MusicVolumeController::GetValue() { return MediaManager::GetMusicVolume(); }

void MusicVolumeController::SetValue(float value) { MediaManager::SaveMusicVolume(value); }

float SoundVolumeController::GetValue() { return MediaManager::GetSoundVolume(); }

void SoundVolumeController::SetValue(float value) { MediaManager::SaveSoundVolume(value); }
