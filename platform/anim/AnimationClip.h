#pragma once
// A clip as the animator sees it: a length, whether it loops, and the events it raises. Nothing
// is drawn, so a clip carries no curves.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"

namespace engine {

// A call a clip makes at a normalised time of each pass (0 at its start, 1 at its end) to the
// method of that name on the animator's object (see AnimationEvents.h).
struct AnimationEvent {
  float time = 0.f;
  std::string functionName;
  int intParameter = 0;
  float floatParameter = 0.f;
  std::string stringParameter;
};

class AnimationClip final : public Object {
 public:
  // Events are kept in order of time (ties in the order given).
  AnimationClip(std::string name, float length, bool loop = false, std::vector<AnimationEvent> events = {});

  float length() const { return _length; }
  bool isLooping() const { return _loop; }
  const std::vector<AnimationEvent>& events() const { return _events; }

  // A clip can play with a finite length above 0 and events named at finite times within [0, 1];
  // otherwise false, with the reason in `why`.
  bool CanPlay(std::string* why = nullptr) const;

 private:
  float _length;
  bool _loop;
  std::vector<AnimationEvent> _events;
};

}  // namespace engine
