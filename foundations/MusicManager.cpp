/*
 * Start does everything in one pass: it sets the mixer's levels, then settles which player stays,
 * and only a remaining player with an audio source gets its clip and is carried across scene
 * loads.
 */
#include "foundations/MusicManager.h"

#include "foundations/VolumeDecibels.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"

void MusicManager::Start() {
  if (AudioMixer) {
    for (const char* key : {_musicPrefsKey, _soundPrefsKey}) {
      AudioMixer->SetFloat(key, VolumeDecibels::FromVolume(engine::PlayerPrefs::GetFloat(key, defaultValue)));
    }
  }
  _source = GetComponent<engine::AudioSource>();
  for (MusicManager* other : engine::FindObjectsOfType<MusicManager>()) {
    if (other == this) continue;
    // Two players without a clip compare equal as well, so this one goes.
    if (other->AudioClip.get() == AudioClip.get()) {
      engine::Destroy(gameObject());
      return;
    }
    engine::Destroy(other->gameObject());
  }
  if (!_source) {
    engine::Debug::LogWarning(
        engine::Format("MusicManager on \"{0}\": no audio source to play on", gameObject()->name()));
    return;
  }
  _source->SetClip(AudioClip.get());
  if (AudioClip) _source->Play();
  engine::DontDestroyOnLoad(gameObject());
}
