/*
 * Plays one kind of sound through the audio source that Awake caches, drawing a random clip from
 * the pack each time. Play is the gated path: it needs a silent source and _time below 0, then
 * draws a new _time for Update to count down. PlayOneShot skips both gates.
 */
#include "units/framework/UnitSound.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/net/NetworkIdentity.h"
#include "units/framework/UnitSoundPack.h"
#include "units/framework/UnitViewRole.h"

namespace UniUnit {

engine::AudioClip* UnitSoundPack::GetAudioClip() const {
  if (sounds.empty()) return nullptr;
  // The integer upper bound is exclusive, so 3 clips give an index of 0, 1 or 2.
  return sounds[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(sounds.size())))].get();
}

void UnitSound::Awake() {
  _au = GetComponent<engine::AudioSource>();
  if (_au && audioMixerAdapter) _au->SetOutputAudioMixerGroup(audioMixerAdapter->GetAudioMixerGroup());
}

void UnitSound::OnEnable() {
  // A dedicated server hears nothing.
  if (playOnAwake && !UnitViewRole::Of(GetComponentInParent<engine::NetworkIdentity>(true)).dedicatedServer()) {
    PlayOneShot();
  }
}

void UnitSound::Update() {
  if (_au && !_au->isPlaying()) _time -= engine::Time::deltaTime();
}

void UnitSound::PlayOneShot() {
  if (!unitSoundPack || !_au) return;
  if (engine::AudioClip* clip = unitSoundPack->GetAudioClip()) _au->PlayOneShot(clip);
}

void UnitSound::Play() {
  // _time starts at 0, not below it, so a first call is refused until Update has counted some
  // silence.
  if (!unitSoundPack || IsPlaying() || !(_time < 0.f)) return;
  engine::AudioClip* clip = unitSoundPack->GetAudioClip();
  if (_au && clip != nullptr) {
    _au->SetClip(clip);
    _au->Play();
  }
  _time = engine::Random::Range(_culldownTimeMin, _culldownTimeMax);
}

void UnitSound::Stop() {
  if (_au && _au->isPlaying()) _au->Stop();
}

bool UnitSound::IsPlaying() const { return !_au || _au->isPlaying(); }

void UnitSound::SetCulldownTime(float min, float max) {
  // A cool-down that is no number would never run out.
  _culldownTimeMin = std::isfinite(min) && min > 0.f ? min : 0.f;
  // For example (5, 2) gives 5 and 5, and (-1, 3) gives 0 and 3.
  _culldownTimeMax = std::isfinite(max) && max > _culldownTimeMin ? max : _culldownTimeMin;
}

}  // namespace UniUnit
