#pragma once
// The engine's audio world: the component "[AudioWorld]", made on first use and kept across
// scene loads, that holds the audio clock, the listener's switches and the list of sources
// with something to play.
//
// Frame hook: a routine of this component runs every frame after Update (with the other
// routines). Each run:
//   1. the audio clock moves on by Time::unscaledDeltaTime()
//   2. each source in the list advances by that real time (or Time::deltaTime() when it
//      follows the time scale); delayed and scheduled starts fall due, clips end or wrap
//   3. sources with nothing left leave the list; temporary one-shot objects are destroyed
// A source started during a frame before this step begins counting from the next frame.
// Nothing is allocated per frame; idle sources are not visited.

#include <vector>

#include "platform/core/Component.h"

namespace engine {

class AudioSource;

class AudioWorld final : public Component {
 public:
  AudioWorld();
  ~AudioWorld() override;

  // The live world, made when there is none (null without an engine).
  static AudioWorld* Instance();
  // The live world, or null.
  static AudioWorld* Peek();

  // Steps 1 to 3 above; the per-frame routine calls it.
  void Advance(float realSeconds, float gameSeconds);

  double dspTime() const;
  bool paused() const { return _paused; }
  void SetPaused(bool paused) { _paused = paused; }
  float volume() const { return _volume; }
  void SetVolume(float volume) { _volume = volume; }
  std::size_t activeSourceCount() const { return _active.size(); }

  void OnEnable() override;
  void OnDestroy() override;

 private:
  friend class AudioSource;
  void Add(AudioSource& source);
  void Remove(AudioSource& source);

  std::vector<AudioSource*> _active;
  double _dspTime = 0.0;
  int _lastStepFrame = -1;
  bool _paused = false;
  float _volume = 1.f;
};

}  // namespace engine
