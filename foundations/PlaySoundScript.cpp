/*
 * Plays a clip at the listener's position through the audio source's one-shot call, with a volume
 * worked out from two mixer parameters at the moment of entry.
 */
#include "foundations/PlaySoundScript.h"

#include "foundations/MediaManager.h"
#include "foundations/VolumeDecibels.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Transform.h"

namespace {

float LinearOf(const engine::AudioMixer* mixer, const char* parameter) {
  float decibels = 0.f;
  // A failed read may have written to decibels, so it is set back to 0 before the conversion.
  if (mixer == nullptr || !mixer->GetFloat(parameter, decibels)) decibels = 0.f;
  return VolumeDecibels::ToVolume(decibels);
}

}  // namespace

void PlaySoundScript::OnStateEnter() {
  MediaManager* media = MediaManager::Instance();
  if (media == nullptr) return;
  const engine::AudioMixer* mixer = media->AudioMixer.get();
  float volume = LinearOf(mixer, "sfx_volume") * LinearOf(mixer, "sound_volume") / 3.f;
  engine::AudioListener* listener = engine::AudioListener::Current();
  engine::Vector3 position = listener != nullptr ? listener->transform()->position() : engine::Vector3(0.f);
  engine::AudioSource::PlayClipAtPoint(soundClip.get(), position, volume);
}
