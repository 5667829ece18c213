/*
 * Builds a mixer, from JSON or by direct calls, and answers lookups by name. FromJson feeds the
 * parsed groups and parameters through the same AddGroup and AddParameter that other code can
 * call, and drops the half-built mixer when an error turns up. Groups lie in one flat vector in
 * depth-first order, so a subtree is a run of neighbours sharing a path prefix. The float
 * accessors all go through FindParameter, and failed lookups through LogUnknown.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Json.h"

namespace engine {

AudioMixer::~AudioMixer() = default;

// With A, A/B and C in the list, adding D under A starts after A, skips A/B and stops at C, giving
// A, A/B, A/D, C. A parent that is not in this list puts the group at the end. The returned
// pointer survives later insertions, because the vector moves only the owning pointers.
AudioMixerGroup* AudioMixer::AddGroup(std::string name, AudioMixerGroup* parent) {
  std::string path = parent != nullptr ? parent->path() + "/" + name : name;
  auto group = std::make_unique<AudioMixerGroup>(std::move(name), path, this);
  // Keep the list depth first: a child goes after its parent's last descendant.
  auto at = _groups.end();
  if (parent != nullptr) {
    for (auto it = _groups.begin(); it != _groups.end(); ++it) {
      if (it->get() == parent) {
        at = it + 1;
        // The closing slash keeps a sibling "SFX2" from passing for a descendant of "SFX".
        std::string prefix = parent->path() + "/";
        while (at != _groups.end() && (*at)->path().starts_with(prefix)) ++at;
        break;
      }
    }
  }
  return _groups.insert(at, std::move(group))->get();
}

void AudioMixer::AddParameter(std::string name, float defaultValue, float min, float max) {
  // Equal ends are accepted and pin the parameter to one value. The range has to be in order
  // before the clamp below, since std::clamp is undefined when min is above max.
  if (!std::isfinite(min) || !std::isfinite(max) || !(min <= max)) {
    Debug::LogWarning(Format("AudioMixer \"{0}\": parameter \"{1}\" has no usable range; using {2} to {3} dB",
                             this->name(), name, kFloorDecibels, kCeilingDecibels));
    min = kFloorDecibels;
    max = kCeilingDecibels;
  }
  if (!std::isfinite(defaultValue)) defaultValue = 0.f;
  // The fallback of 0 is clamped too: a NaN default with a range of 5 to 10 becomes 5.
  defaultValue = std::clamp(defaultValue, min, max);
  // Redefining a parameter also replaces its current value with the new default, so a value set
  // earlier is lost.
  if (Parameter* existing = FindParameter(name)) {
    *existing = Parameter{std::move(name), defaultValue, min, max, defaultValue};
    return;
  }
  _parameters.push_back(Parameter{std::move(name), defaultValue, min, max, defaultValue});
}

std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(std::string_view subPath) const {
  std::vector<AudioMixerGroup*> found;
  for (const auto& group : _groups) {
    // A plain substring test, not one by path segment: "FX" also finds "Master/SFX".
    if (group->path().find(subPath) != std::string::npos) found.push_back(group.get());
  }
  if (found.empty()) LogUnknown("group", subPath);
  return found;
}

bool AudioMixer::SetFloat(std::string_view name, float value) {
  Parameter* parameter = FindParameter(name);
  if (parameter == nullptr) {
    LogUnknown("exposed parameter", name);
    return false;
  }
  if (std::isnan(value)) {
    Debug::LogWarning(
        Format("AudioMixer \"{0}\": \"{1}\" set to NaN; it keeps {2} dB", this->name(), name, parameter->value));
    return false;
  }
  // With a range of -80 to 20, minus infinity is stored as -80 and 35 as 20.
  parameter->value = std::clamp(value, parameter->min, parameter->max);
  return true;
}

bool AudioMixer::GetFloat(std::string_view name, float& value) const {
  const Parameter* parameter = FindParameter(name);
  if (parameter == nullptr) {
    LogUnknown("exposed parameter", name);
    return false;
  }
  value = parameter->value;
  return true;
}

bool AudioMixer::ClearFloat(std::string_view name) {
  Parameter* parameter = FindParameter(name);
  if (parameter == nullptr) {
    LogUnknown("exposed parameter", name);
    return false;
  }
  parameter->value = parameter->defaultValue;
  return true;
}

// Const so that GetFloat can share it with the writers, hence the cast. The pointer is good only
// until AddParameter next grows the vector.
AudioMixer::Parameter* AudioMixer::FindParameter(std::string_view name) const {
  for (const auto& parameter : _parameters) {
    if (parameter.name == name) return const_cast<Parameter*>(&parameter);
  }
  return nullptr;
}

void AudioMixer::LogUnknown(std::string_view kind, std::string_view name) const {
  // The kind is part of the key, so a group and a parameter of the same name are each logged once.
  std::string key = std::string(kind) + ":" + std::string(name);
  if (!_logged.insert(key).second) return;
  Debug::LogWarning(Format("AudioMixer \"{0}\": no {1} \"{2}\"", this->name(), kind, name));
}

namespace {

// Adds each group before its children, as they need it as their parent. The root list has depth 0.
// On failure the groups added so far stay in the mixer, and the caller has to discard it.
bool ReadGroups(AudioMixer& mixer, const nlohmann::json& list, AudioMixerGroup* parent, std::size_t depth,
                std::string& error) {
  if (!list.is_array()) {
    error = "\"groups\" and \"children\" are lists of groups";
    return false;
  }
  if (depth > 32) {
    error = "groups nest deeper than 32";
    return false;
  }
  for (const auto& entry : list) {
    // For an entry that is no object, end() is a mere placeholder; the test below checks is_object
    // first and so never dereferences it.
    auto name = entry.is_object() ? entry.find("name") : entry.end();
    if (!entry.is_object() || name == entry.end() || !name->is_string() || name->get<std::string>().empty()) {
      error = "a group without a \"name\"";
      return false;
    }
    AudioMixerGroup* group = mixer.AddGroup(name->get<std::string>(), parent);
    auto children = entry.find("children");
    if (children != entry.end() && !ReadGroups(mixer, *children, group, depth + 1, error)) return false;
  }
  return true;
}

bool ReadParameters(AudioMixer& mixer, const nlohmann::json& list, std::string& error) {
  if (!list.is_array()) {
    error = "\"parameters\" is a list";
    return false;
  }
  for (const auto& entry : list) {
    auto name = entry.is_object() ? entry.find("name") : entry.end();
    if (!entry.is_object() || name == entry.end() || !name->is_string() || name->get<std::string>().empty()) {
      error = "a parameter without a \"name\"";
      return false;
    }
    // In the order of `keys`: a key that the entry lacks keeps the value given here. Whether the
    // range is in order is left to AddParameter.
    float values[3] = {0.f, AudioMixer::kFloorDecibels, AudioMixer::kCeilingDecibels};
    const char* keys[3] = {"default", "min", "max"};
    for (int i = 0; i < 3; ++i) {
      auto it = entry.find(keys[i]);
      if (it == entry.end()) continue;
      std::optional<float> value = JsonUtility::NumberInRange<float>(*it);
      if (!value) {
        error = Format("\"{0}\" of \"{1}\" is not a number of decibels", keys[i], name->get<std::string>());
        return false;
      }
      values[i] = *value;
    }
    mixer.AddParameter(name->get<std::string>(), values[0], values[1], values[2]);
  }
  return true;
}

}  // namespace

std::shared_ptr<AudioMixer> AudioMixer::FromJson(std::string_view text, std::string_view fallbackName) {
  std::string error;
  std::optional<nlohmann::json> document = JsonUtility::Parse(text, fallbackName, &error);
  if (document && !document->is_object()) error = "not a JSON object";
  auto mixer = std::make_shared<AudioMixer>(std::string(fallbackName));
  if (document && document->is_object()) {
    auto name = document->find("name");
    if (name != document->end()) {
      if (name->is_string()) {
        mixer->SetName(name->get<std::string>());
      } else {
        error = "\"name\" is not a text";
      }
    }
    auto groups = document->find("groups");
    // The bool results can be ignored because `error` carries the failure: once it is set, the
    // later sections are skipped and null is returned.
    if (error.empty() && groups != document->end()) ReadGroups(*mixer, *groups, nullptr, 0, error);
    auto parameters = document->find("parameters");
    if (error.empty() && parameters != document->end()) ReadParameters(*mixer, *parameters, error);
  }
  if (!error.empty()) {
    Debug::LogError(Format("AudioMixer \"{0}\": {1}", fallbackName, error));
    return nullptr;
  }
  return mixer;
}

}  // namespace engine
