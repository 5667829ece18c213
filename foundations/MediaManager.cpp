/*
 * Player volumes travel from the preferences to the mixer here, converted to decibels on the way.
 * The preference key doubles as the mixer's parameter name, so the two must stay equal. Awake
 * settles which instance is kept, and Start applies the volumes only for that one.
 */
#include "foundations/MediaManager.h"

#include "foundations/VolumeDecibels.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Singleton.h"

void MediaManager::Awake() {
  // The result is kept in a field so that Start can tell a duplicate and leave the mixer alone.
  _duplicate = !engine::ClaimForTheRun(_instance, *this);
  if (_duplicate) return;
}

void MediaManager::Start() {
  if (!_duplicate) UpdateVolume();
}

void MediaManager::UpdateVolume() {
  SetAudioMixerGroupVolume(musicKey, GetMusicVolume());
  SetAudioMixerGroupVolume(soundKey, GetSoundVolume());
}

void MediaManager::SetAudioMixerGroupVolume(std::string_view param, float volume) {
  if (!AudioMixer) {
    engine::Debug::LogWarning(engine::Format("MediaManager: no audio mixer to set \"{0}\" on", param));
    return;
  }
  AudioMixer->SetFloat(param, VolumeDecibels::FromVolume(volume));
}

float MediaManager::GetMusicVolume() { return engine::PlayerPrefs::GetFloat(musicKey, _defaultVolume); }

float MediaManager::GetSoundVolume() { return engine::PlayerPrefs::GetFloat(soundKey, _defaultVolume); }

void MediaManager::SaveMusicVolume(float volume) { engine::PlayerPrefs::SetFloat(musicKey, volume); }

void MediaManager::SaveSoundVolume(float volume) { engine::PlayerPrefs::SetFloat(soundKey, volume); }
