#pragma once
// Tweens of UI properties: the layout and transform of a RectTransform, the colour of a Graphic
// or an Outline, the alpha of a CanvasGroup.
//
//   engine::UITweens::SizeDelta(panel, {400.f, 300.f}, 0.5f).SetEase(engine::EaseType::easeOutSine);
//   engine::UITweens::Alpha(group, 0.f, 1.f, 0.3f).SetIgnoreTimeScale(true);
//
// Each is a value tween of Tween.h owned by the component's game object: Tweens::Cancel(object)
// ends it, and it ends without another write when the object or the component is destroyed.
// Without `from` the start value is the property's value when the delay ends; with it, the
// property is first written when the delay ends (nothing is written before). A null target is
// logged and gives an invalid tween.

#include "platform/core/Math.h"
#include "platform/tween/Tween.h"

namespace engine {

class CanvasGroup;
class Graphic;
class Outline;
class RectTransform;

class UITweens {
 public:
  UITweens() = delete;

  static Tween AnchoredPosition(RectTransform* rect, Vector2 to, float duration);
  static Tween AnchoredPosition(RectTransform* rect, Vector2 from, Vector2 to, float duration);
  static Tween SizeDelta(RectTransform* rect, Vector2 to, float duration);
  static Tween SizeDelta(RectTransform* rect, Vector2 from, Vector2 to, float duration);
  // Local Euler angles in degrees and local scale of the element's transform (Tweens::RotateLocal
  // and Tweens::Scale of its object).
  static Tween Rotate(RectTransform* rect, Vector3 eulerTo, float duration);
  static Tween Scale(RectTransform* rect, Vector3 to, float duration);

  static Tween Color(Graphic* graphic, engine::Color to, float duration);
  static Tween Color(Graphic* graphic, engine::Color from, engine::Color to, float duration);
  // Only the alpha: red, green and blue are read at each step, so others may change them.
  static Tween Alpha(Graphic* graphic, float to, float duration);
  static Tween Alpha(Graphic* graphic, float from, float to, float duration);

  // The group's alpha is held to 0..1 by the group itself.
  static Tween Alpha(CanvasGroup* group, float to, float duration);
  static Tween Alpha(CanvasGroup* group, float from, float to, float duration);

  // The outline's effect colour, or only its alpha (as for a Graphic).
  static Tween Color(Outline* outline, engine::Color to, float duration);
  static Tween Color(Outline* outline, engine::Color from, engine::Color to, float duration);
  static Tween Alpha(Outline* outline, float to, float duration);
  static Tween Alpha(Outline* outline, float from, float to, float duration);
};

}  // namespace engine
