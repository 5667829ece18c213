#pragma once
// The audio clock.

namespace engine {

class AudioSettings {
 public:
  // Seconds of real time the audio world has played (unscaled, and running on while the
  // listener is paused); 0 without an engine. Inside a frame it already reads the time of that
  // frame, so starts scheduled from Update line up with the sources started there.
  static double dspTime();
};

}  // namespace engine
