#pragma once
// A sound's metadata: the headless engine plays no samples, so a clip is its name and its
// length in seconds (with the channel count and sample rate for those who ask).
//
// Clip files end in ".clip" and are JSON (see RegisterAudioFileLoaders in AudioAssets.h):
//   { "name": "Click", "length": 0.25, "channels": 1, "frequency": 44100 }
// "name" defaults to the file's name. A missing, negative or non-finite length, or one
// longer than a day, is logged and read as 0: such a clip plays and ends at once.

#include <string>

#include "platform/core/Object.h"

namespace engine {

class AudioClip : public Object {
 public:
  static constexpr float kMaxLength = 24.f * 60.f * 60.f;

  AudioClip() = default;
  // `length` is checked as a file's is (logged and 0 when it is not a sane length).
  AudioClip(std::string name, float length, int channels = 1, int frequency = 44100);

  float length() const { return _length; }
  int channels() const { return _channels; }
  int frequency() const { return _frequency; }

  // The clip that a ".clip" document describes; `fallbackName` names it when the document
  // does not, and names the document in log lines. Null (logged) for text that is no JSON
  // object or whose fields have the wrong types.
  static std::shared_ptr<AudioClip> FromJson(std::string_view text, std::string_view fallbackName);

 private:
  float _length = 0.f;
  int _channels = 1;
  int _frequency = 44100;
};

}  // namespace engine
