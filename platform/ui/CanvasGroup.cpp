/*
 * Answers what the groups around an object allow it by walking from the object up through its
 * parents; the three queries share that walk and differ in what they gather and when they stop.
 */
#include "platform/ui/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

namespace engine {

namespace {

// Visits the enabled groups that count for the object, nearest first; stops when `visit` says so
// or after a group that ignores its parents.
template <class Visit>
void ForEachGroup(const GameObject& object, Visit&& visit) {
  for (const Transform* t = object.transform(); t != nullptr; t = t->parent()) {
    bool stop = false;
    for (CanvasGroup* group : t->gameObject()->GetComponents<CanvasGroup>()) {
      if (!group->enabled()) continue;
      // A refusal ends the walk at once, whereas ignoring parents still lets the other groups on
      // the same object count.
      if (!visit(*group)) return;
      stop = stop || group->ignoreParentGroups();
    }
    if (stop) return;
  }
}

}  // namespace

void CanvasGroup::SetAlpha(float alpha) {
  if (!std::isfinite(alpha)) {
    Debug::LogError("CanvasGroup: a non-finite alpha is refused", this);
    return;
  }
  _alpha = std::clamp(alpha, 0.f, 1.f);
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
  bool allowed = true;
  // The assigned flag is also the return value, so the first group that forbids ends the walk.
  // Without groups the answer stays true.
  ForEachGroup(object, [&](const CanvasGroup& group) { return allowed = group.interactable(); });
  return allowed;
}

bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const CanvasGroup& group) { return allowed = group.blocksRaycasts(); });
  return allowed;
}

float CanvasGroup::EffectiveAlpha(const GameObject& object) {
  float alpha = 1.f;
  ForEachGroup(object, [&](const CanvasGroup& group) {
    alpha *= group.alpha();
    // Each group must contribute: two at 0.5 give 0.25.
    return true;
  });
  return alpha;
}

}  // namespace engine
