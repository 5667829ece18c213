/*
 * The pause and volume switches act on the one audio world: reads only peek at it, giving unpaused
 * and full volume when there is none, while writes make it on demand and do nothing without an
 * engine. Enabled listeners keep themselves in a live registry, whose front entry counts as the
 * current one.
 */
#include "platform/audio/AudioListener.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioWorld.h"
#include "platform/core/Debug.h"
#include "platform/core/LiveRegistry.h"

namespace engine {

bool AudioListener::pause() {
  AudioWorld* world = AudioWorld::Peek();
  return world != nullptr && world->paused();
}

void AudioListener::SetPause(bool paused) {
  if (AudioWorld* world = AudioWorld::Instance()) world->SetPaused(paused);
}

float AudioListener::volume() {
  AudioWorld* world = AudioWorld::Peek();
  return world != nullptr ? world->volume() : 1.f;
}

void AudioListener::SetVolume(float volume) {
  // std::clamp would pass a NaN through, as every comparison with it is false, so it is stopped
  // here.
  if (std::isnan(volume)) {
    Debug::LogWarning("AudioListener: volume NaN refused");
    return;
  }
  if (AudioWorld* world = AudioWorld::Instance()) world->SetVolume(std::clamp(volume, 0.f, 1.f));
}

AudioListener* AudioListener::Current() {
  const auto& all = LiveRegistry<AudioListener>::All();
  return all.empty() ? nullptr : all.front();
}

void AudioListener::OnEnable() {
  LiveRegistry<AudioListener>::Join(this);
  if (LiveRegistry<AudioListener>::Count() > 1) {
    Debug::LogWarning(Format("There are {0} audio listeners in the scene; the first enabled one hears it",
                             LiveRegistry<AudioListener>::Count()));
  }
}

void AudioListener::OnDisable() { LiveRegistry<AudioListener>::Leave(this); }

}  // namespace engine
