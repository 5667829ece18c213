#pragma once
// The audio mixer asset: a tree of groups that sources send their output to, and exposed
// parameters in decibels that the game sets by name.
//
// Mixer files end in ".mixer" and are JSON (see RegisterAudioFileLoaders in AudioAssets.h):
//   { "name": "MainMixer",
//     "groups": [ { "name": "Master", "children": [ { "name": "SFX" }, { "name": "UI" } ] } ],
//     "parameters": [ { "name": "sfx_volume", "default": 0, "min": -80, "max": 20 } ] }
// "default" is 0 dB, "min" -80 dB (the floor: silence) and "max" 20 dB unless given.
//
// A value set is kept within its parameter's range: minus infinity reads back as the floor,
// never as -inf. An unknown group or parameter name is logged once per name and mixer.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"

namespace engine {

class AudioMixer;

class AudioMixerGroup : public Object {
 public:
  AudioMixerGroup(std::string name, std::string path, AudioMixer* mixer)
      : Object(std::move(name)), _path(std::move(path)), _mixer(mixer) {}

  // "Master/SFX": the names from the root group down to this one.
  const std::string& path() const { return _path; }
  AudioMixer* audioMixer() const { return _mixer; }

 private:
  std::string _path;
  AudioMixer* _mixer;
};

class AudioMixer : public Object {
 public:
  static constexpr float kFloorDecibels = -80.f;
  static constexpr float kCeilingDecibels = 20.f;

  AudioMixer() = default;
  explicit AudioMixer(std::string name) : Object(std::move(name)) {}
  AudioMixer(const AudioMixer&) = delete;
  ~AudioMixer() override;

  // Adds a group under `parent` (a root group when null); the mixer owns it.
  AudioMixerGroup* AddGroup(std::string name, AudioMixerGroup* parent = nullptr);
  // Adds (or redefines) an exposed parameter. A range that is not finite and ordered is
  // logged and the default range used.
  void AddParameter(std::string name, float defaultValue = 0.f, float min = kFloorDecibels,
                    float max = kCeilingDecibels);

  // Every group whose path contains `subPath` ("SFX" finds "Master/SFX" and "Master/SFX/Steps";
  // "" finds all), root first, children in order. None found is logged.
  std::vector<AudioMixerGroup*> FindMatchingGroups(std::string_view subPath) const;

  // False (logged) for a name that is not exposed, and for a NaN; the value is kept within
  // the parameter's range.
  bool SetFloat(std::string_view name, float value);
  // The current value (its default until set); false (logged) for a name that is not exposed.
  bool GetFloat(std::string_view name, float& value) const;
  // Back to its default; false (logged) for a name that is not exposed.
  bool ClearFloat(std::string_view name);

  const std::vector<std::unique_ptr<AudioMixerGroup>>& groups() const { return _groups; }

  // The mixer that a ".mixer" document describes; `fallbackName` names it when the document
  // does not. Null (logged) for text that is not a mixer document.
  static std::shared_ptr<AudioMixer> FromJson(std::string_view text, std::string_view fallbackName);

 private:
  struct Parameter {
    std::string name;
    float defaultValue;
    float min;
    float max;
    float value;
  };

  Parameter* FindParameter(std::string_view name) const;
  void LogUnknown(std::string_view kind, std::string_view name) const;

  std::vector<std::unique_ptr<AudioMixerGroup>> _groups;  // root first, depth first
  std::vector<Parameter> _parameters;
  mutable std::set<std::string, std::less<>> _logged;
};

}  // namespace engine
