/*
 * Computes eased progress and translates between curves and their names. Ease limits the input,
 * settles both ends itself and leaves only the values between to Curve, which holds one formula
 * per curve. The name functions use an enumerator's number as its index in kNames, so the table
 * and the enumeration must change together.
 */
#include "platform/tween/Easing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/core/Debug.h"

namespace engine {

namespace {

// Must follow the order of EaseType. The assertion below compares sizes only, so two swapped names
// would compile and select each other's curve.
constexpr std::array<std::string_view, 39> kNames = {
    "notUsed",        "linear",           "easeOutQuad",    "easeInQuad",   "easeInOutQuad",  "easeInCubic",
    "easeOutCubic",   "easeInOutCubic",   "easeInQuart",    "easeOutQuart", "easeInOutQuart", "easeInQuint",
    "easeOutQuint",   "easeInOutQuint",   "easeInSine",     "easeOutSine",  "easeInOutSine",  "easeInExpo",
    "easeOutExpo",    "easeInOutExpo",    "easeInCirc",     "easeOutCirc",  "easeInOutCirc",  "easeInBounce",
    "easeOutBounce",  "easeInOutBounce",  "easeInBack",     "easeOutBack",  "easeInOutBack",  "easeInElastic",
    "easeOutElastic", "easeInOutElastic", "easeSpring",     "easeShake",    "punch",          "once",
    "clamp",          "pingPong",         "animationCurve",
};
// Relies on animationCurve staying the last enumerator.
static_assert(kNames.size() == static_cast<std::size_t>(EaseType::animationCurve) + 1);

constexpr double kPi = std::numbers::pi;
constexpr double kBack = 1.70158;             // overshoot of the back curves (10%)
constexpr double kBackInOut = kBack * 1.525;  // the same overshoot on each half

// Power curves: in is t^n, out mirrors it, in-out joins the two halves.
double PowIn(double t, int n) { return std::pow(t, n); }
double PowOut(double t, int n) { return 1.0 - std::pow(1.0 - t, n); }
// The factor 2^(n-1) makes the halves meet at 0.5: for n = 3, 4 * 0.125 = 0.5 on the left and 1 -
// 1/2 = 0.5 on the right.
double PowInOut(double t, int n) {
  return t < 0.5 ? std::pow(2.0, n - 1) * std::pow(t, n) : 1.0 - std::pow(-2.0 * t + 2.0, n) / 2.0;
}

// Four parabolas of the same steepness, each meeting the next at 1. Because n equals d squared,
// the first arc reaches 1 at t = 1/d. For t = 0.5 the second arc applies: the offset is about
// -0.045, giving 0.015625 + 0.75 = 0.765625.
double BounceOut(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1.0 / d) return n * t * t;
  if (t < 2.0 / d) {
    // Measures t from the middle of this arc, where the curve is at its lowest, 0.75.
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

// Expects t within 0 to 1; beyond that, the circular curves would take the root of a negative
// number. The switch has no default, so a compiler that checks enumerations can report a curve
// left out.
double Curve(EaseType type, double t) {
  switch (type) {
    case EaseType::easeInQuad:
      return PowIn(t, 2);
    case EaseType::easeOutQuad:
      return PowOut(t, 2);
    case EaseType::easeInOutQuad:
      return PowInOut(t, 2);
    case EaseType::easeInCubic:
      return PowIn(t, 3);
    case EaseType::easeOutCubic:
      return PowOut(t, 3);
    case EaseType::easeInOutCubic:
      return PowInOut(t, 3);
    case EaseType::easeInQuart:
      return PowIn(t, 4);
    case EaseType::easeOutQuart:
      return PowOut(t, 4);
    case EaseType::easeInOutQuart:
      return PowInOut(t, 4);
    case EaseType::easeInQuint:
      return PowIn(t, 5);
    case EaseType::easeOutQuint:
      return PowOut(t, 5);
    case EaseType::easeInOutQuint:
      return PowInOut(t, 5);
    case EaseType::easeInSine:
      return 1.0 - std::cos(t * kPi / 2.0);
    case EaseType::easeOutSine:
      return std::sin(t * kPi / 2.0);
    case EaseType::easeInOutSine:
      return -(std::cos(kPi * t) - 1.0) / 2.0;
    // The exponential curves are exact at their ends, where 2^-10 would leave a step.
    case EaseType::easeInExpo:
      return t == 0.0 ? 0.0 : std::pow(2.0, 10.0 * t - 10.0);
    case EaseType::easeOutExpo:
      return t == 1.0 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * t);
    case EaseType::easeInOutExpo:
      if (t == 0.0 || t == 1.0) return t;
      // Both halves give 0.5 in the middle: 2^0 / 2 and (2 - 2^0) / 2.
      return t < 0.5 ? std::pow(2.0, 20.0 * t - 10.0) / 2.0 : (2.0 - std::pow(2.0, -20.0 * t + 10.0)) / 2.0;
    case EaseType::easeInCirc:
      // A quarter circle: t = 0.6 gives 1 - 0.8 = 0.2.
      return 1.0 - std::sqrt(1.0 - t * t);
    case EaseType::easeOutCirc:
      return std::sqrt(1.0 - (t - 1.0) * (t - 1.0));
    case EaseType::easeInOutCirc:
      return t < 0.5 ? (1.0 - std::sqrt(1.0 - 4.0 * t * t)) / 2.0
                     : (std::sqrt(1.0 - std::pow(-2.0 * t + 2.0, 2)) + 1.0) / 2.0;
    case EaseType::easeInBounce:
      // The way in is the way out run backwards and turned over; the in-out form below squeezes
      // one of each into half the time.
      return 1.0 - BounceOut(1.0 - t);
    case EaseType::easeOutBounce:
      return BounceOut(t);
    case EaseType::easeInOutBounce:
      return t < 0.5 ? (1.0 - BounceOut(1.0 - 2.0 * t)) / 2.0 : (1.0 + BounceOut(2.0 * t - 1.0)) / 2.0;
    case EaseType::easeInBack:
      // Goes below zero before it rises, to about -0.1 near t = 0.42, so results are not confined
      // to 0 to 1.
      return (kBack + 1.0) * t * t * t - kBack * t * t;
    case EaseType::easeOutBack: {
      // u runs from -1 to 0, which mirrors the ease-in around the end point.
      double u = t - 1.0;
      return 1.0 + (kBack + 1.0) * u * u * u + kBack * u * u;
    }
    case EaseType::easeInOutBack: {
      double u = 2.0 * t;
      if (t < 0.5) return u * u * ((kBackInOut + 1.0) * u - kBackInOut) / 2.0;
      // Shifts the second half to -1 to 0. At t = 0.5 both branches give 0.5, so the curve has no
      // jump.
      u -= 2.0;
      return (u * u * ((kBackInOut + 1.0) * u + kBackInOut) + 2.0) / 2.0;
    }
    // Elastic: period 0.3 of the whole (0.45 for in-out), amplitude 1.
    case EaseType::easeInElastic:
      if (t == 0.0 || t == 1.0) return t;
      // The phase offset 10.75 puts the sine at -1 when t = 1, so the swing arrives exactly at 1.
      return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((10.0 * t - 10.75) * (2.0 * kPi / 3.0));
    case EaseType::easeOutElastic:
      if (t == 0.0 || t == 1.0) return t;
      return std::pow(2.0, -10.0 * t) * std::sin((10.0 * t - 0.75) * (2.0 * kPi / 3.0)) + 1.0;
    case EaseType::easeInOutElastic: {
      if (t == 0.0 || t == 1.0) return t;
      // Shared by both halves. At t = 0.5 the sine is -1, and each branch then gives 0.5.
      double s = std::sin((20.0 * t - 11.125) * (2.0 * kPi / 4.5));
      return t < 0.5 ? -(std::pow(2.0, 20.0 * t - 10.0) * s) / 2.0 : std::pow(2.0, -20.0 * t + 10.0) * s / 2.0 + 1.0;
    }
    // A damped overshoot that settles on the end value.
    case EaseType::easeSpring:
      // The sine fades out through the power of 1 - t, and the last factor shrinks to 1. At t =
      // 0.5 the value is already about 1.05.
      return (std::sin(t * kPi * (0.2 + 2.5 * t * t * t)) * std::pow(1.0 - t, 2.2) + t) * (1.0 + 1.2 * (1.0 - t));
    // One full swing to the end value and as far past the start, back to the start.
    case EaseType::easeShake:
      return std::sin(2.0 * kPi * t);
    // A hit towards the end value that rings down back to the start.
    case EaseType::punch:
      if (t == 0.0 || t == 1.0) return 0.0;
      // One swing takes 0.3 of the time; the first peak, near t = 0.075, reaches about 0.59.
      return std::pow(2.0, -10.0 * t) * std::sin(t * 2.0 * kPi / 0.3);
    case EaseType::notUsed:
    case EaseType::linear:
    case EaseType::once:
    case EaseType::clamp:
    case EaseType::pingPong:
    case EaseType::animationCurve:
      return t;
  }
  // Reached only by a number outside the enumeration, which eases linearly.
  return t;
}

}  // namespace

float Ease(EaseType type, float t) {
  // NaN is caught first because clamp's comparisons would let it through.
  double x = std::isnan(t) ? 0.0 : std::clamp(static_cast<double>(t), 0.0, 1.0);
  // Exact ends, where the formulas leave rounding dust.
  bool swingsBack = type == EaseType::easeShake || type == EaseType::punch;
  if (x == 0.0) return 0.f;
  if (x == 1.0) return swingsBack ? 0.f : 1.f;
  // Not clamped again, so the back, elastic and spring curves can overshoot.
  return static_cast<float>(Curve(type, x));
}

std::span<const std::string_view> EaseTypeNames() { return kNames; }

std::string_view EaseTypeName(EaseType type) {
  auto index = static_cast<std::size_t>(type);
  // A negative value turns into a huge index in the cast and so also gets "linear".
  return index < kNames.size() ? kNames[index] : std::string_view("linear");
}

std::optional<EaseType> TryParseEaseType(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // The comparison is case-sensitive: "Linear" is not found.
    if (kNames[i] == name) return static_cast<EaseType>(i);
  }
  return std::nullopt;
}

EaseType ParseEaseType(std::string_view name) {
  if (auto type = TryParseEaseType(name)) return *type;
  Debug::LogWarning(Format("Unknown easing \"{0}\": easing linearly", name));
  return EaseType::linear;
}

}  // namespace engine
