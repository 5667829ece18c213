/*
 * Plays footsteps to suit the ground: SetSurfaceTag picks the record of a surface, and
 * PlayFootstepSounds plays a random clip from it. The choice is kept as an index into footsteps,
 * and the order of a record's clips remembers which was played last.
 */
#include "player/FootSteps.h"

#include <utility>

#include "platform/audio/AudioSource.h"
#include "platform/core/Random.h"

void FootSteps::Play(engine::AudioSource* source, const engine::Ref<engine::AudioClip>& clip) {
  // A missing clip plays nothing.
  if (source == nullptr || !clip) return;
  source->SetClip(clip.get());
  source->Play();
}

void FootSteps::SetSurfaceTag(const std::string& tag) {
  if (tag == _surfaceTag && Current() != nullptr) return;
  _surfaceTag = tag;
  // An unknown tag falls back to the first record.
  _currentFootsteps = footsteps.empty() ? -1 : 0;
  for (std::size_t i = 0; i < footsteps.size(); ++i) {
    if (footsteps[i].SurfaceTag == tag) {
      _currentFootsteps = static_cast<int>(i);
      break;
    }
  }
}

FootSteps::Footsteps* FootSteps::Current() {
  if (footsteps.empty()) return nullptr;
  // The list may have been edited since the record was chosen.
  if (_currentFootsteps < 0 || _currentFootsteps >= static_cast<int>(footsteps.size())) _currentFootsteps = 0;
  return &footsteps[static_cast<std::size_t>(_currentFootsteps)];
}

// Unlike Current, this const lookup cannot repair a stale index and returns null instead.
const FootSteps::Footsteps* FootSteps::CurrentFootsteps() const {
  if (_currentFootsteps < 0 || _currentFootsteps >= static_cast<int>(footsteps.size())) return nullptr;
  return &footsteps[static_cast<std::size_t>(_currentFootsteps)];
}

void FootSteps::PlayFootstepSounds(engine::AudioSource* source) {
  if (source == nullptr) return;
  Footsteps* current = Current();
  if (current == nullptr || current->StepSounds.empty()) return;
  auto& clips = current->StepSounds;
  if (clips.size() == 1) {
    Play(source, clips[0]);
    return;
  }
  // Clip 0 is the one played last: pick among the others, then make the pick clip 0.
  int i = engine::Random::Range(1, static_cast<int>(clips.size()));
  Play(source, clips[static_cast<std::size_t>(i)]);
  // With clips A, B, C and i = 2, C plays and the order becomes C, B, A, so the next pick is B or
  // A.
  std::swap(clips[static_cast<std::size_t>(i)], clips[0]);
}

void FootSteps::ResetFootstepSounds(engine::AudioSource* source) {
  if (source == nullptr) return;
  Footsteps* current = Current();
  if (current == nullptr || current->StepSounds.empty()) return;
  // Replays clip 0 without reordering.
  Play(source, current->StepSounds[0]);
}
