#pragma once
// The step, jump and landing sounds of the local player, with one list of step clips per ground
// surface tag. Steps never repeat the clip just played when a surface has two or more.

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace engine {
class AudioSource;
}

class FootSteps : public engine::Component {
 public:
  struct Footsteps {
    std::string SurfaceTag = "Untagged";
    std::vector<engine::Ref<engine::AudioClip>> StepSounds;
  };

  engine::Ref<engine::AudioClip> JumpSound;
  engine::Ref<engine::AudioClip> LandSound;
  std::vector<Footsteps> footsteps;

  const std::string& SurfaceTag() const { return _surfaceTag; }
  // A changed tag selects the first record of that tag, else the first record of the list.
  void SetSurfaceTag(const std::string& tag);
  // Plays a step of the current surface other than the one played last.
  void PlayFootstepSounds(engine::AudioSource* source);
  // Plays the first step clip of the current surface (the first step after a landing).
  void ResetFootstepSounds(engine::AudioSource* source);

  // The record in use, or null before the first step or surface.
  const Footsteps* CurrentFootsteps() const;

  // Plays `clip` as the source's clip (nothing for a missing source or clip).
  static void Play(engine::AudioSource* source, const engine::Ref<engine::AudioClip>& clip);

 private:
  Footsteps* Current();

  std::string _surfaceTag;
  int _currentFootsteps = -1;  // index into footsteps
};
