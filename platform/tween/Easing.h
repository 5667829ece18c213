#pragma once
// Easing curves: progress 0..1 in, eased progress out (0 at 0 and 1 at 1 for every curve but the
// two that swing back: punch and shake end where they started, at 0).
//
// The names are the ones unit documents and scenes use ("linear", "easeOutBack", ...), matched
// exactly. "notUsed", "once", "clamp", "pingPong" and "animationCurve" are names of the same
// list that carry no curve of their own: they ease linearly.

#include <optional>
#include <span>
#include <string_view>

namespace engine {

enum class EaseType {
  notUsed,
  linear,
  easeOutQuad,
  easeInQuad,
  easeInOutQuad,
  easeInCubic,
  easeOutCubic,
  easeInOutCubic,
  easeInQuart,
  easeOutQuart,
  easeInOutQuart,
  easeInQuint,
  easeOutQuint,
  easeInOutQuint,
  easeInSine,
  easeOutSine,
  easeInOutSine,
  easeInExpo,
  easeOutExpo,
  easeInOutExpo,
  easeInCirc,
  easeOutCirc,
  easeInOutCirc,
  easeInBounce,
  easeOutBounce,
  easeInOutBounce,
  easeInBack,
  easeOutBack,
  easeInOutBack,
  easeInElastic,
  easeOutElastic,
  easeInOutElastic,
  easeSpring,
  easeShake,
  punch,
  once,
  clamp,
  pingPong,
  animationCurve,
};

// The eased value of `t`; t is held to [0, 1] first (a NaN counts as 0).
float Ease(EaseType type, float t);

// Every curve's name, in the order of the enumeration.
std::span<const std::string_view> EaseTypeNames();
std::string_view EaseTypeName(EaseType type);

// The curve of that exact name, or nothing.
std::optional<EaseType> TryParseEaseType(std::string_view name);
// The curve of that name; an unknown name is logged as a warning and eases linearly.
EaseType ParseEaseType(std::string_view name);

}  // namespace engine
