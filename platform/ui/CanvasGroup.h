#pragma once
// A group setting over a UI subtree: opacity, whether its controls take input, and whether its
// graphics catch pointer rays. Groups multiply (alpha) and combine (both flags must allow) up to
// the first group that ignores its parents. A disabled group counts for nothing.

#include "platform/core/Component.h"

namespace engine {

class GameObject;

class CanvasGroup final : public Component {
 public:
  float alpha() const { return _alpha; }
  // Clamped to 0..1; a non-finite value is refused with an error line.
  void SetAlpha(float alpha);
  bool interactable() const { return _interactable; }
  void SetInteractable(bool value) { _interactable = value; }
  bool blocksRaycasts() const { return _blocksRaycasts; }
  void SetBlocksRaycasts(bool value) { _blocksRaycasts = value; }
  bool ignoreParentGroups() const { return _ignoreParentGroups; }
  void SetIgnoreParentGroups(bool value) { _ignoreParentGroups = value; }

  // What the groups on the object and its parents allow it.
  static bool AllowsInteraction(const GameObject& object);
  static bool AllowsRaycasts(const GameObject& object);
  static float EffectiveAlpha(const GameObject& object);

 private:
  float _alpha = 1.f;
  bool _interactable = true;
  bool _blocksRaycasts = true;
  bool _ignoreParentGroups = false;
};

}  // namespace engine
