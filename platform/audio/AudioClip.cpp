/*
 * Builds audio clips from given values or from a JSON document. Both paths send the length through
 * CheckedLength, which turns an unusable one into 0 with a warning. A bad name, channel count or
 * frequency in a document instead yields no clip.
 */
#include "platform/audio/AudioClip.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Json.h"

namespace engine {

namespace {

float CheckedLength(double length, std::string_view clip) {
  // NaN needs the isfinite test, as it would pass both comparisons.
  if (!std::isfinite(length) || length < 0.0 || length > AudioClip::kMaxLength) {
    Debug::LogWarning(Format("AudioClip \"{0}\": length {1} is not a length in seconds; it plays as 0", clip, length));
    return 0.f;
  }
  return static_cast<float>(length);
}

}  // namespace

AudioClip::AudioClip(std::string name, float length, int channels, int frequency)
    : Object(std::move(name)), _channels(channels), _frequency(frequency) {
  // The parameter `name` was moved into Object, so the warning must use the stored name.
  _length = CheckedLength(length, this->name());
}

std::shared_ptr<AudioClip> AudioClip::FromJson(std::string_view text, std::string_view fallbackName) {
  std::string error;
  std::optional<nlohmann::json> document = JsonUtility::Parse(text, fallbackName, &error);
  if (!document || !document->is_object()) {
    Debug::LogError(Format("AudioClip \"{0}\": {1}", fallbackName, document ? "not a JSON object" : error));
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  // Set first, so a document without "name" keeps this one.
  clip->SetName(std::string(fallbackName));
  auto name = document->find("name");
  if (name != document->end()) {
    if (!name->is_string()) {
      Debug::LogError(Format("AudioClip \"{0}\": \"name\" is not a text", fallbackName));
      return nullptr;
    }
    clip->SetName(name->get<std::string>());
  }
  // Pairing each key with a pointer to its field lets one loop check both; an absent key leaves
  // the clip's default.
  for (auto [key, field] : {std::pair{"channels", &clip->_channels}, std::pair{"frequency", &clip->_frequency}}) {
    auto it = document->find(key);
    if (it == document->end()) continue;
    // Accepts 1 to 1048576 (1 << 20); 0 or a text ends the load.
    std::optional<int> value = it->is_number() ? JsonUtility::NumberInRange<int>(*it, 1, 1 << 20) : std::nullopt;
    if (!value) {
      Debug::LogError(Format("AudioClip \"{0}\": \"{1}\" is not a whole number from 1", clip->name(), key));
      return nullptr;
    }
    *field = *value;
  }
  auto length = document->find("length");
  if (length == document->end() || !length->is_number()) {
    Debug::LogWarning(Format("AudioClip \"{0}\": no length in seconds; it plays as 0", clip->name()));
  } else {
    clip->_length = CheckedLength(length->get<double>(), clip->name());
  }
  return clip;
}

}  // namespace engine
