#pragma once
// The listener: the component on the camera that hears the scene, and the global switches of
// all audio (pause, volume), which belong to the engine's audio world (AudioWorld.h) and so
// last as long as the engine.

#include "platform/core/Component.h"

namespace engine {

class AudioListener final : public Component {
 public:
  // While set, every source waits (except those that ignore the listener's pause).
  static bool pause();
  static void SetPause(bool paused);
  // The volume of all audio, 0..1 (1 until set); NaN is refused (logged).
  static float volume();
  static void SetVolume(float volume);

  // The first enabled listener, or null.
  static AudioListener* Current();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
