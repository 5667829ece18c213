/*
 * Builds tweens that drive one UI property each. Most functions hand a getter and a setter to
 * Make, which refuses a null component, takes the start value from the caller or from the getter,
 * and ties the tween to the component. Rotation and scale go through the transform tweens of the
 * rect's object instead, with the same null check and the same tie.
 */
#include "platform/tween/UITweens.h"

#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Outline.h"
#include "platform/ui/RectTransform.h"

namespace engine {

namespace {

// `what` completes the logged sentence, so callers pass a noun phrase with its article, such as "a
// size delta".
bool Present(const Component* target, const char* what) {
  if (target != nullptr) return true;
  Debug::LogError(Format("A tween of {0} needs its component: not made", what));
  return false;
}

// A value tween into `target`, owned by its object and ended with the component. The setter and
// getter are called only while both live (the tween world checks before each call).
template <class T, class C, class Get, class Set>
Tween Make(C* target, const char* what, const T* from, T to, float duration, Get get, Set set) {
  // This must come before anything else, because the code below calls target->gameObject(). The
  // empty Tween returned is the invalid one that callers get for a null target.
  if (!Present(target, what)) return {};
  // The lambda holds a raw pointer and does not keep the component alive, so it relies on the
  // owner given below and on EndWith to stop calls after destruction.
  std::function<void(T)> setter = [target, set](T value) { set(*target, value); };
  // A null `from` selects the overload that takes a getter, so the start value is read later and
  // not now. Neither lambda captures `from` itself, as it points at a parameter of the calling
  // function that is gone once that returns.
  Tween tween = from != nullptr
                    ? Tweens::Value(target->gameObject(), *from, to, duration, std::move(setter))
                    : Tweens::Value(target->gameObject(), std::function<T()>([target, get] { return get(*target); }),
                                    std::move(setter), to, duration);
  // The owner is the game object, which can outlive one of its components; this adds the
  // component's own life as a second end.
  return tween.EndWith(target);
}

Vector2 GetAnchoredPosition(const RectTransform& r) { return r.anchoredPosition(); }
void SetAnchoredPosition(RectTransform& r, Vector2 v) { r.SetAnchoredPosition(v); }
Vector2 GetSizeDelta(const RectTransform& r) { return r.sizeDelta(); }
void SetSizeDelta(RectTransform& r, Vector2 v) { r.SetSizeDelta(v); }

engine::Color GetGraphicColor(const Graphic& g) { return g.color(); }
void SetGraphicColor(Graphic& g, engine::Color c) { g.SetColor(c); }
float GetGraphicAlpha(const Graphic& g) { return g.color().a; }
// Reads the whole colour back and replaces one channel: with (1, 0, 0, 1) and a = 0.5 it writes
// (1, 0, 0, 0.5). A Color tween writes alpha too, so when both run on one graphic, the later write
// in a step decides the alpha.
void SetGraphicAlpha(Graphic& g, float a) {
  engine::Color c = g.color();
  c.a = a;
  g.SetColor(c);
}

float GetGroupAlpha(const CanvasGroup& g) { return g.alpha(); }
// An ease that overshoots is cut off here by the group: a value of 1.1 is stored as 1.
void SetGroupAlpha(CanvasGroup& g, float a) { g.SetAlpha(a); }

engine::Color GetOutlineColor(const Outline& o) { return o.effectColor(); }
void SetOutlineColor(Outline& o, engine::Color c) { o.SetEffectColor(c); }
float GetOutlineAlpha(const Outline& o) { return o.effectColor().a; }
void SetOutlineAlpha(Outline& o, float a) {
  engine::Color c = o.effectColor();
  c.a = a;
  o.SetEffectColor(c);
}

}  // namespace

Tween UITweens::AnchoredPosition(RectTransform* rect, Vector2 to, float duration) {
  // The template argument is spelled out because nullptr gives the compiler nothing to deduce T
  // from.
  return Make<Vector2>(rect, "an anchored position", nullptr, to, duration, GetAnchoredPosition, SetAnchoredPosition);
}
Tween UITweens::AnchoredPosition(RectTransform* rect, Vector2 from, Vector2 to, float duration) {
  // Taking the address of a by-value parameter works because it lives until Make has returned.
  return Make<Vector2>(rect, "an anchored position", &from, to, duration, GetAnchoredPosition, SetAnchoredPosition);
}
Tween UITweens::SizeDelta(RectTransform* rect, Vector2 to, float duration) {
  return Make<Vector2>(rect, "a size delta", nullptr, to, duration, GetSizeDelta, SetSizeDelta);
}
Tween UITweens::SizeDelta(RectTransform* rect, Vector2 from, Vector2 to, float duration) {
  return Make<Vector2>(rect, "a size delta", &from, to, duration, GetSizeDelta, SetSizeDelta);
}

Tween UITweens::Rotate(RectTransform* rect, Vector3 eulerTo, float duration) {
  // This path bypasses Make, so it needs its own check before rect->gameObject().
  if (!Present(rect, "a rect rotation")) return {};
  return Tweens::RotateLocal(rect->gameObject(), eulerTo, duration).EndWith(rect);
}
Tween UITweens::Scale(RectTransform* rect, Vector3 to, float duration) {
  if (!Present(rect, "a rect scale")) return {};
  return Tweens::Scale(rect->gameObject(), to, duration).EndWith(rect);
}

// Inside this class plain Color names these functions, so the type has to be written as
// engine::Color.
Tween UITweens::Color(Graphic* graphic, engine::Color to, float duration) {
  return Make<engine::Color>(graphic, "a graphic colour", nullptr, to, duration, GetGraphicColor, SetGraphicColor);
}
Tween UITweens::Color(Graphic* graphic, engine::Color from, engine::Color to, float duration) {
  return Make<engine::Color>(graphic, "a graphic colour", &from, to, duration, GetGraphicColor, SetGraphicColor);
}
Tween UITweens::Alpha(Graphic* graphic, float to, float duration) {
  return Make<float>(graphic, "a graphic alpha", nullptr, to, duration, GetGraphicAlpha, SetGraphicAlpha);
}
Tween UITweens::Alpha(Graphic* graphic, float from, float to, float duration) {
  return Make<float>(graphic, "a graphic alpha", &from, to, duration, GetGraphicAlpha, SetGraphicAlpha);
}

Tween UITweens::Alpha(CanvasGroup* group, float to, float duration) {
  return Make<float>(group, "a canvas group alpha", nullptr, to, duration, GetGroupAlpha, SetGroupAlpha);
}
Tween UITweens::Alpha(CanvasGroup* group, float from, float to, float duration) {
  return Make<float>(group, "a canvas group alpha", &from, to, duration, GetGroupAlpha, SetGroupAlpha);
}

Tween UITweens::Color(Outline* outline, engine::Color to, float duration) {
  return Make<engine::Color>(outline, "an outline colour", nullptr, to, duration, GetOutlineColor, SetOutlineColor);
}
Tween UITweens::Color(Outline* outline, engine::Color from, engine::Color to, float duration) {
  return Make<engine::Color>(outline, "an outline colour", &from, to, duration, GetOutlineColor, SetOutlineColor);
}
Tween UITweens::Alpha(Outline* outline, float to, float duration) {
  return Make<float>(outline, "an outline alpha", nullptr, to, duration, GetOutlineAlpha, SetOutlineAlpha);
}
Tween UITweens::Alpha(Outline* outline, float from, float to, float duration) {
  return Make<float>(outline, "an outline alpha", &from, to, duration, GetOutlineAlpha, SetOutlineAlpha);
}

}  // namespace engine
