#pragma once
// A set of animation clips that replaces a controller's placeholders, found by asset name.

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/core/Object.h"

namespace UniUnit {

// What a pack is for; only descriptive.
enum class AnimPackType { Other = 0, Walk = 1, Run = 2, Strafe = 3 };

class UnitAnimationsPack : public engine::Object {
 public:
  using Object::Object;

  struct AnimationItem {
    std::string name;  // the controller clip it replaces
    std::shared_ptr<const engine::AnimationClip> clip;
  };

  AnimPackType type = AnimPackType::Other;
  float speedMultiplier = 1.f;  // playback speed factor of the gait
  std::vector<AnimationItem> animations;
};

}  // namespace UniUnit
