#pragma once
// An animation-state hook that plays a clip once where the scene is heard from (the enabled
// audio listener, which sits on the main camera; the origin without one), at the effects and
// sound volumes of the mixer: (sfx × sound) / 3, each read back from decibels (0 dB when a
// read fails). Silent without the mixer service.

#include "platform/audio/AudioClip.h"
#include "platform/core/Object.h"

class PlaySoundScript {
 public:
  virtual ~PlaySoundScript() = default;

  engine::Ref<engine::AudioClip> soundClip;

  // On entering its animation state.
  virtual void OnStateEnter();
};
