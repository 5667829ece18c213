/*
 * Supplies stateless helpers for text, angles, ballistic paths, object shakes and interface
 * tweens. The trajectory methods share one model: a launch at a speed and angle from a height
 * above the ground, with gravity as a positive number and no drag. TrajectoryPredictedPath feeds
 * the range and height formulas and turns their flat results into world points. The tween
 * shortcuts share one route: check the target, write the start value at once (the single-axis
 * scales skip this), create the tween, then let Configure set easing, delay and completion.
 * Several formulas leave it to the caller to stay within their domain.
 */
#include "foundations/AppUtilities.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"
#include "platform/tween/UITweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Outline.h"
#include "platform/ui/RectTransform.h"

namespace {

// The standard trigonometric functions work in radians, so degree arguments are multiplied by this
// factor first, and angles returned in degrees by the next one.
constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty marker is found at every position, so the loop below would keep inserting text and
  // never end.
  if (from.empty()) return;
  // The search resumes behind the inserted text, so a replacement that contains the marker is not
  // replaced again and the loop ends.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// Into [0, 360); rounding can land a tiny negative value on 360 itself.
float Wrap360(float value) {
  // Rounding down rather than towards zero handles negatives: -90 / 360 goes down to -1, which
  // gives -90 + 360 = 270.
  float wrapped = value - 360.f * std::floor(value / 360.f);
  return wrapped >= 360.f ? 0.f : wrapped;
}

// The shortest signed turn from `current` to `target`, in [-180, 180].
float DeltaAngle(float current, float target) {
  // From 350 to 10 the difference is -340, wrapped to 20, so the turn is +20. From 10 to 350 it is
  // 340, which becomes -20. An exact half turn comes out as +180.
  float delta = Wrap360(target - current);
  return delta > 180.f ? delta - 360.f : delta;
}

bool HeightIsValid(float initHeight) {
  // A height of 0, a launch from the ground itself, passes. NaN passes too, since it compares
  // false, which is why TrajectoryPredictedPath also tests for finite values.
  if (initHeight < 0.f) {
    engine::Debug::LogError("initHeight needs to be greater than 0");
    return false;
  }
  return true;
}

// v⁴ − g·(g·x² + 2·y·v²): negative when the point is out of reach.
float Discriminant(engine::Vector2 point, float v, float g) {
  // With v = 10 and g = 10, the point (5, 0) gives 10000 - 2500 = 7500, within reach. The point
  // (10, 0) gives exactly 0, the farthest point on level ground.
  float v2 = v * v;
  return v2 * v2 - g * (g * point.x * point.x + 2.f * point.y * v2);
}

// Gives a random offset between -|power| and +|power|, so the sign of the power does not matter.
float RandomRange(float power) {
  float extent = std::abs(power);
  // The negated test catches NaN as well as 0, so an axis without power stays still.
  if (!(extent > 0.f)) return 0.f;
  return engine::Random::Range(-extent, extent);
}

}  // namespace

std::string AppUtilities::FormatTimeToString(int time) {
  if (time < 0) {
    engine::Debug::LogError(engine::Format("FormatTimeToString got a negative time ({0}); showing 00:00", time));
    time = 0;
  }
  // The time counts tenths of a second, 600 to the minute, and leftover tenths are dropped: 754
  // gives 754 / 600 = 1 and 154 / 10 = 15, shown as "01:15". From 100 minutes on, the first field
  // grows to three digits.
  return fmt::format("{:02}:{:02}", time / 600, (time % 600) / 10);
}

std::string AppUtilities::AddValueToString(std::string s, int value) {
  // Every "#&#" in the text receives the number. A text without the marker comes back unchanged.
  ReplaceAll(s, "#&#", std::to_string(value));
  return s;
}

std::string AppUtilities::AddValueToString(std::string s, std::string_view name, int value) {
  // The name goes in before the value, so a "#&#" that arrives inside the name is filled with the
  // number too.
  ReplaceAll(s, "&#&", name);
  ReplaceAll(s, "#&#", std::to_string(value));
  return s;
}

// Returns a vector of length 1, counted from the x axis towards the y axis: 0 gives (1, 0) and 90
// gives about (0, 1).
engine::Vector2 AppUtilities::AngleToVector2D(float angleDegrees) {
  float rad = angleDegrees * kDeg2Rad;
  return {std::cos(rad), std::sin(rad)};
}

float AppUtilities::ConvertMagnificationToFoV(float defaultFoV, float magnification) {
  // Written as a negation so that NaN is turned away along with 0 and negative values.
  if (!(magnification > 0.f)) {
    engine::Debug::LogError(engine::Format("Magnification must be above 0 (got {0}); keeping the field of view {1}",
                                           magnification, defaultFoV));
    return defaultFoV;
  }
  // Magnification divides the tangent of half the angle, not the angle itself. A 90 degree view at
  // 2x gives tan 45 / 2 = 0.5, whose arctangent is 26.57 degrees, so the new view is about 53.13
  // degrees rather than 45.
  return 2.f * std::atan(std::tan(defaultFoV * kDeg2Rad / 2.f) / magnification) * kRad2Deg;
}

// Counts from Fibonacci(1) = Fibonacci(2) = 1, so 7 gives 13. Zero and negative n give 0.
int AppUtilities::Fibonacci(int n) {
  if (n <= 0) return 0;
  // Unsigned so that overflow wraps instead of being undefined.
  std::uint32_t previous = 0;
  std::uint32_t current = 1;
  // Runs n - 1 times, so n = 1 returns the starting 1 without a step.
  for (int i = 1; i < n; ++i) {
    std::uint32_t next = previous + current;
    previous = current;
    current = next;
  }
  // The largest result that fits an int is 1836311903, for n = 46. From n = 47 on the values are
  // wrapped, starting with -1323752223.
  return static_cast<int>(current);
}

// Clamps on the circle and returns an angle in [0, 360), even for negative limits: -45 with limits
// -30 and 30 becomes 315 against 330 and 30, and the result is 330. The limits must span less than
// half a turn, because each test below only tells which half of the circle the angle is in, seen
// from that limit.
float AppUtilities::ClampAngle(float angle, float min, float max) {
  float a = Wrap360(angle);
  float lo = Wrap360(min);
  float hi = Wrap360(max);
  // Maps the upper half of the circle onto the lower one, so that angles from opposite halves can
  // be compared by their distance from the half's start.
  auto fold = [](float x) { return x > 180.f ? x - 180.f : x; };

  // True when the angle lies less than half a turn ahead of the lower limit. For lo = 330, an
  // angle of 20 is in the other half and 20 < 150 holds, so it is inside. An angle of 315 is in
  // the same half and 135 > 150 fails, so it moves to lo.
  bool inside = (a > 180.f) != (lo > 180.f) ? fold(a) < fold(lo) : fold(a) > fold(lo);
  if (!inside) a = lo;
  // The mirrored test: the angle must lie less than half a turn behind the upper limit. It uses
  // the result of the first step, so an angle just moved to lo is checked against hi as well.
  inside = (a > 180.f) != (hi > 180.f) ? fold(a) > fold(hi) : fold(a) < fold(hi);
  if (!inside) a = hi;
  return a;
}

// Clamps on the number line of the limits, so a result inside them can be negative, where
// ClampAngle would give its value in [0, 360).
float AppUtilities::ClampAngle2(float angle, float min, float max) {
  auto outside = [&](float a) { return a < min || a > max; };
  // A range across zero may receive its angle in 0 to 360 form: 350 with limits -30 and 30 becomes
  // -10, which is inside and is returned as such.
  if (min < 0.f && max > 0.f && outside(angle)) {
    angle -= 360.f;
  } else if (min > 0.f && outside(angle)) {
    // The opposite shift for a range above zero: -80 with limits 270 and 300 becomes 280.
    angle += 360.f;
  }
  if (outside(angle)) {
    // Picks the limit that is the shorter turn away, with a tie going to max. Full turns do not
    // count in DeltaAngle, so the shift above does no harm: 50 with limits -30 and 30 is now -310,
    // which is 80 from min and 20 from max, so 30 is returned.
    return std::abs(DeltaAngle(angle, min)) < std::abs(DeltaAngle(angle, max)) ? min : max;
  }
  return angle;
}

engine::Vector3 AppUtilities::CatmullRom(const engine::Vector3& p0, const engine::Vector3& p1,
                                         const engine::Vector3& p2, const engine::Vector3& p3, float i) {
  // The curve runs from p1 at i = 0 to p2 at i = 1, while p0 and p3 only shape its direction at
  // the ends: (p2 - p0) / 2 at p1 and (p3 - p1) / 2 at p2. This lets segments that share
  // neighbouring points join smoothly. Values of i are not clamped and extrapolate beyond the
  // segment.
  return 0.5f * (2.f * p1 + (-p0 + p2) * i + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * (i * i) +
                 (-p0 + 3.f * p1 - 3.f * p2 + p3) * (i * i * i));
}

bool AppUtilities::TrajectoryCanHitPoint(engine::Vector2 point, float initSpeed, float gravity) {
  // Zero counts as a hit: at the edge of reach, the high and the low arc merge into a single
  // angle.
  return Discriminant(point, initSpeed, gravity) >= 0.f;
}

// Returns the steeper of the two launch angles, in degrees. Check TrajectoryCanHitPoint first: out
// of reach the discriminant is negative and its root is NaN, here and in
// TrajectoryFindNeededAngle2.
float AppUtilities::TrajectoryFindNeededAngle1(engine::Vector2 point, float initSpeed, float gravity) {
  float root = std::sqrt(Discriminant(point, initSpeed, gravity));
  // For speed 10, gravity 10 and the point (5, 0), the root is 86.6 and (100 + 86.6) / 50 = 3.73,
  // an angle of 75 degrees.
  return std::atan((initSpeed * initSpeed + root) / (gravity * point.x)) * kRad2Deg;
}

float AppUtilities::TrajectoryFindNeededAngle2(engine::Vector2 point, float initSpeed, float gravity) {
  float root = std::sqrt(Discriminant(point, initSpeed, gravity));
  // Subtracting the root selects the flatter arc. The same example gives (100 - 86.6) / 50 = 0.27,
  // or 15 degrees.
  return std::atan((initSpeed * initSpeed - root) / (gravity * point.x)) * kRad2Deg;
}

float AppUtilities::TrajectoryHorizontalDistance(float initSpeed, float gravity, float angleDegrees, float initHeight) {
  if (!HeightIsValid(initHeight)) return 0.f;
  float rad = angleDegrees * kDeg2Rad;
  float vSin = initSpeed * std::sin(rad);
  // This is the horizontal speed times the time until the ground is reached. Speed 10, gravity 10
  // and 45 degrees from height 0 give 10; the same speed fired level from height 5 also gives 10,
  // after one second.
  return (initSpeed * std::cos(rad) / gravity) * (vSin + std::sqrt(vSin * vSin + 2.f * gravity * initHeight));
}

float AppUtilities::TrajectoryTimeOfFlight(float initSpeed, float angleDegrees, float horDistance) {
  // Needs no gravity, since horizontal speed stays constant without drag: 10 units at speed 10 and
  // 45 degrees take 10 / 7.07 = 1.41 seconds. This overload takes the angle second, while the one
  // below takes gravity there.
  return horDistance / (initSpeed * std::cos(angleDegrees * kDeg2Rad));
}

float AppUtilities::TrajectoryTimeOfFlight(float initSpeed, float gravity, float angleDegrees, float initHeight) {
  if (!HeightIsValid(initHeight)) return 0.f;
  float vSin = initSpeed * std::sin(angleDegrees * kDeg2Rad);
  // The later root of height + vSin * t - gravity * t * t / 2 = 0, the moment of landing. The
  // earlier root lies at or before the launch.
  return (vSin + std::sqrt(vSin * vSin + 2.f * gravity * initHeight)) / gravity;
}

float AppUtilities::TrajectoryAngleOfReach(float initSpeed, float gravity, float horDistance) {
  // Gives the flat launch angle that covers the distance on level ground. The result is in
  // radians: speed 10, gravity 10 and distance 5 give asin(0.5) / 2, about 0.262. Beyond speed
  // squared / gravity, the arcsine has no value and the result is NaN.
  return 0.5f * std::asin(gravity * horDistance / (initSpeed * initSpeed));
}

float AppUtilities::TrajectoryHeightAtHorDistance(float initSpeed, float gravity, float angleDegrees, float horDistance,
                                                  float initHeight) {
  if (!HeightIsValid(initHeight)) return 0.f;
  float rad = angleDegrees * kDeg2Rad;
  float vCos = initSpeed * std::cos(rad);
  // The straight line of the launch minus the fall during the time needed to get there. Speed 10,
  // gravity 10 and 45 degrees from height 0 give 5 - 2.5 = 2.5 at distance 5, the top of that arc.
  return initHeight + horDistance * std::tan(rad) - gravity * horDistance * horDistance / (2.f * vCos * vCos);
}

// Returns numIterations points spread evenly over the horizontal distance, from the first step
// after the launch down to the ground, which lies initHeight below startPoint. The start point
// itself is returned only when the input is refused.
std::vector<engine::Vector3> AppUtilities::TrajectoryPredictedPath(engine::Vector3 startPoint,
                                                                   engine::Vector3 initVelocity,
                                                                   engine::Vector3 gravity, float initHeight,
                                                                   int numIterations) {
  if (!HeightIsValid(initHeight)) return {startPoint};
  // The plane of flight is spanned by gravity and the velocity; without both (or with them
  // parallel) it does not exist and the formulas would only give NaN.
  constexpr float kTiny = 1e-6f;
  float g = glm::length(gravity);
  float v = glm::length(initVelocity);
  const char* problem = nullptr;
  if (!std::isfinite(g) || g < kTiny) {
    problem = "needs a gravity";
  } else if (!std::isfinite(v) || v < kTiny) {
    // The first problem found wins, and the divisions by g and v further down run only when none
    // was found.
    problem = "needs a launch velocity";
  } else if (!std::isfinite(initHeight) || !std::isfinite(startPoint.x + startPoint.y + startPoint.z)) {
    // Adding the coordinates tests all three at once, since one infinite or NaN part makes the sum
    // non-finite.
    problem = "needs a finite start point and height";
  } else if (numIterations <= 0) {
    problem = "needs at least one iteration";
  }
  engine::Vector3 up{0.f};
  engine::Vector3 side{0.f};
  if (problem == nullptr) {
    up = -gravity / g;
    // Both factors have length 1, so the length of this product is the sine of the angle between
    // them and drops to zero for a launch straight up or down.
    side = glm::cross(initVelocity / v, up);
    if (glm::length(side) < kTiny) problem = "can't follow a launch along gravity";
  }
  if (problem != nullptr) {
    engine::Debug::LogError(engine::Format("TrajectoryPredictedPath {0}; returning the start point only", problem));
    return {startPoint};
  }

  // The horizontal direction of the launch. Normalising the side first gives it length 1, so that
  // distances along it are world units.
  engine::Vector3 forward = glm::cross(up, glm::normalize(side));
  float angle = engine::math::Angle(initVelocity, forward);
  // The angle between two vectors carries no sign, so a launch below the horizon has to be made
  // negative here.
  if (glm::dot(initVelocity, up) < 0.f) angle = -angle;
  float range = TrajectoryHorizontalDistance(v, g, angle, initHeight);

  std::vector<engine::Vector3> points;
  points.reserve(static_cast<std::size_t>(numIterations));
  // Starting at 1 leaves out the launch point and puts the last point at the full range: four
  // iterations over a range of 10 give 2.5, 5, 7.5 and 10.
  for (int k = 1; k <= numIterations; ++k) {
    float distance = range * (static_cast<float>(k) / static_cast<float>(numIterations));
    float height = TrajectoryHeightAtHorDistance(v, g, angle, distance, initHeight);
    // The height formula counts from the ground while startPoint already sits at initHeight, so
    // that part is taken off again.
    points.push_back(startPoint + forward * distance + up * (height - initHeight));
  }
  return points;
}

void AppUtilities::AnimateShake(engine::GameObject* obj, float powerX, float powerY, float powerZ,
                                engine::Component* host) {
  if (obj == nullptr || host == nullptr) {
    engine::Debug::LogError("AnimateShake needs an object to shake and a component to run on");
    return;
  }
  // The host owns the running routine, so the shake stops with it.
  host->StartRoutine(IEAnimateShake(obj, powerX, powerY, powerZ));
}

engine::Routine AppUtilities::IEAnimateShake(engine::GameObject* obj, float powerX, float powerY, float powerZ) {
  if (obj == nullptr) co_return;
  // Puts the object back also when the routine is stopped early (its host deactivated or
  // destroyed), so that a shake never leaves it displaced.
  struct Restore {
    engine::Ref<engine::GameObject> target;
    engine::Vector3 position;
    ~Restore() {
      if (engine::GameObject* go = target.get()) go->transform()->SetLocalPosition(position);
    }
  };
  // The position is stored before the first offset is applied. The object is held by a Ref because
  // it may be destroyed during one of the waits.
  Restore restore{engine::Ref<engine::GameObject>(obj), obj->transform()->localPosition()};
  for (int i = 0; i < 5; ++i) {
    engine::GameObject* go = restore.target.get();
    if (go == nullptr) co_return;
    // Each offset starts from the stored position and not from the previous one, so the object
    // does not drift away.
    go->transform()->SetLocalPosition(restore.position +
                                      engine::Vector3{RandomRange(powerX), RandomRange(powerY), RandomRange(powerZ)});
    // Five steps of 0.02 seconds make a shake of about a tenth of a second. Real time keeps it
    // going while the game's time scale is 0.
    co_await engine::WaitForSecondsRealtime{0.02f};
  }
}

// ---- tween shortcuts

namespace {

// The shared guard of the shortcuts: a null target is logged under the shortcut's name and the
// caller returns before touching it.
bool HasTarget(const void* target, const char* shortcut) {
  if (target != nullptr) return true;
  engine::Debug::LogError(engine::Format("{0} needs a target: nothing animated", shortcut));
  return false;
}

void Configure(engine::Tween tween, float startDelay, engine::EaseType easingType, bool ignoreTimeScale,
               std::function<void()> onComplete = {}) {
  tween.SetEase(easingType).SetDelay(startDelay).SetIgnoreTimeScale(ignoreTimeScale);
  // Shortcuts without a callback pass an empty function, and calling one would throw, so it is not
  // attached.
  if (onComplete) tween.OnComplete(std::move(onComplete));
}

// A float tween into one part of a component's property; `write` reads the rest fresh.
template <class C, class Write>
engine::Tween Part(C* target, float from, float to, float time, Write write) {
  // The callback keeps a plain pointer to the component, which is why the tween is tied to that
  // component with EndWith.
  return engine::Tweens::Value(target->gameObject(), from, to, time, [target, write](float v) { write(*target, v); })
      .EndWith(target);
}

// Each of these setters changes one part and reads the others at the moment of writing, so an X
// and a Y tween can run on the same object without undoing each other.
void SetSizeX(engine::RectTransform& r, float v) { r.SetSizeDelta({v, r.sizeDelta().y}); }
void SetSizeY(engine::RectTransform& r, float v) { r.SetSizeDelta({r.sizeDelta().x, v}); }
void SetAnchoredX(engine::RectTransform& r, float v) { r.SetAnchoredPosition({v, r.anchoredPosition().y}); }
void SetAnchoredY(engine::RectTransform& r, float v) { r.SetAnchoredPosition({r.anchoredPosition().x, v}); }
void SetEulerY(engine::Transform& t, float v) {
  engine::Vector3 e = t.localEulerAngles();
  t.SetLocalEulerAngles({e.x, v, e.z});
}
void SetEulerZ(engine::Transform& t, float v) {
  engine::Vector3 e = t.localEulerAngles();
  t.SetLocalEulerAngles({e.x, e.y, v});
}
void SetScaleX(engine::Transform& t, float v) {
  engine::Vector3 s = t.localScale();
  t.SetLocalScale({v, s.y, s.z});
}
void SetScaleY(engine::Transform& t, float v) {
  engine::Vector3 s = t.localScale();
  t.SetLocalScale({s.x, v, s.z});
}
void SetScaleZ(engine::Transform& t, float v) {
  engine::Vector3 s = t.localScale();
  t.SetLocalScale({s.x, s.y, v});
}
// Writes all three axes at once, so it overrides a single-axis scale tween running on the same
// object.
void SetUniformScale(engine::Transform& t, float v) { t.SetLocalScale(engine::Vector3(v)); }

engine::Color WithAlpha(engine::Color c, float a) {
  c.a = a;
  return c;
}

void ScaleShortcut(const char* name, engine::GameObject* obj, float from, float to, float time, float startDelay,
                   engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete) {
  if (!HasTarget(obj, name)) return;
  // Applied before the delay, so the object waits at its starting scale instead of jumping to it
  // when the tween begins.
  SetUniformScale(*obj->transform(), from);
  Configure(Part(obj->transform(), from, to, time, SetUniformScale), startDelay, easingType, ignoreTimeScale,
            std::move(onComplete));
}

// The single-axis scales leave the object as it stands until the tween starts.
template <class Write>
void AxisScaleShortcut(const char* name, engine::GameObject* obj, float from, float to, float time, float startDelay,
                       engine::EaseType easingType, std::function<void()> onComplete, Write write) {
  if (!HasTarget(obj, name)) return;
  // The fixed true makes the single-axis scales ignore the time scale, which their callers can't
  // choose, so they also run while game time stands still.
  Configure(Part(obj->transform(), from, to, time, write), startDelay, easingType, true, std::move(onComplete));
}

void LocalPositionShortcut(engine::GameObject* obj, engine::Vector3 from, engine::Vector3 to, float time,
                           float startDelay, engine::EaseType easingType, bool ignoreTimeScale,
                           std::function<void()> onComplete) {
  if (!HasTarget(obj, "AnimateLocalPosition")) return;
  // MoveLocal receives only the destination, so the object has to be placed at the start
  // beforehand.
  obj->transform()->SetLocalPosition(from);
  Configure(engine::Tweens::MoveLocal(obj, to, time), startDelay, easingType, ignoreTimeScale, std::move(onComplete));
}

void GraphicAlpha(engine::Graphic* graphic, float from, float to, float time, float startDelay,
                  engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete) {
  if (!HasTarget(graphic, "AnimateAlpha")) return;
  // Both ends of the tween are full colours built from the present one, so red, green and blue
  // hold the values they had at the call and only alpha moves.
  engine::Color start = WithAlpha(graphic->color(), from);
  graphic->SetColor(start);
  Configure(engine::UITweens::Color(graphic, start, WithAlpha(start, to), time), startDelay, easingType,
            ignoreTimeScale, std::move(onComplete));
}

void GroupAlpha(engine::CanvasGroup* group, float from, float to, float time, float startDelay,
                engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete) {
  if (!HasTarget(group, "AnimateAlpha")) return;
  // A canvas group has an alpha of its own, so no colour has to be read or preserved here.
  group->SetAlpha(from);
  Configure(engine::UITweens::Alpha(group, from, to, time), startDelay, easingType, ignoreTimeScale,
            std::move(onComplete));
}

}  // namespace

void AppUtilities::AnimateRectSizeX(engine::RectTransform* rect, float from, float to, float time, float startDelay,
                                    engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(rect, "AnimateRectSizeX")) return;
  // The start width is set right away and holds during the delay. The height is left alone.
  SetSizeX(*rect, from);
  Configure(Part(rect, from, to, time, SetSizeX), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateRectSizeY(engine::RectTransform* rect, float from, float to, float time, float startDelay,
                                    engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(rect, "AnimateRectSizeY")) return;
  SetSizeY(*rect, from);
  Configure(Part(rect, from, to, time, SetSizeY), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateRectSize(engine::RectTransform* rect, engine::Vector2 from, engine::Vector2 to, float time,
                                   float startDelay, engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(rect, "AnimateRectSize")) return;
  // Both dimensions belong to one tween here, so they share the same easing and timing.
  rect->SetSizeDelta(from);
  Configure(engine::UITweens::SizeDelta(rect, from, to, time), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateAnchoredPositionX(engine::RectTransform* rect, float from, float to, float time,
                                            float startDelay, engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(rect, "AnimateAnchoredPositionX")) return;
  SetAnchoredX(*rect, from);
  Configure(Part(rect, from, to, time, SetAnchoredX), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateAnchoredPositionY(engine::RectTransform* rect, float from, float to, float time,
                                            float startDelay, engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(rect, "AnimateAnchoredPositionY")) return;
  SetAnchoredY(*rect, from);
  Configure(Part(rect, from, to, time, SetAnchoredY), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateLocalPosition(engine::GameObject* obj, engine::Vector3 from, engine::Vector3 to, float time,
                                        float startDelay, engine::EaseType easingType, bool ignoreTimeScale) {
  LocalPositionShortcut(obj, from, to, time, startDelay, easingType, ignoreTimeScale, {});
}

void AppUtilities::AnimateLocalPosition(engine::GameObject* obj, engine::Vector3 from, engine::Vector3 to, float time,
                                        float startDelay, engine::EaseType easingType, bool ignoreTimeScale,
                                        std::function<void()> onComplete) {
  LocalPositionShortcut(obj, from, to, time, startDelay, easingType, ignoreTimeScale, std::move(onComplete));
}

void AppUtilities::AnimateLocalPosition(engine::GameObject* obj, engine::Vector3 from, engine::Vector3 to, float time,
                                        float startDelay, engine::EaseType easingType, bool ignoreTimeScale,
                                        engine::Event<>& onComplete) {
  LocalPositionShortcut(obj, from, to, time, startDelay, easingType, ignoreTimeScale,
                        [event = &onComplete] { event->Invoke(); });
}

void AppUtilities::AnimateLocalRotationY(engine::Transform* transform, float from, float to, float time,
                                         float startDelay, engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(transform, "AnimateLocalRotationY")) return;
  // The angle is interpolated as a plain number and does not take the shortest way: 350 to 10
  // turns back through 340 degrees, while 350 to 370 turns forward through 20.
  SetEulerY(*transform, from);
  Configure(Part(transform, from, to, time, SetEulerY), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateLocalRotationZ(engine::Transform* transform, float from, float to, float time,
                                         float startDelay, engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(transform, "AnimateLocalRotationZ")) return;
  SetEulerZ(*transform, from);
  Configure(Part(transform, from, to, time, SetEulerZ), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateAlpha(engine::Graphic* graphic, float from, float to, float time, float startDelay,
                                engine::EaseType easingType, bool ignoreTimeScale) {
  GraphicAlpha(graphic, from, to, time, startDelay, easingType, ignoreTimeScale, {});
}

void AppUtilities::AnimateAlpha(engine::Graphic* graphic, float from, float to, float time, float startDelay,
                                engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete) {
  GraphicAlpha(graphic, from, to, time, startDelay, easingType, ignoreTimeScale, std::move(onComplete));
}

void AppUtilities::AnimateAlpha(engine::CanvasGroup* group, float from, float to, float time, float startDelay,
                                engine::EaseType easingType, bool ignoreTimeScale) {
  GroupAlpha(group, from, to, time, startDelay, easingType, ignoreTimeScale, {});
}

void AppUtilities::AnimateAlpha(engine::CanvasGroup* group, float from, float to, float time, float startDelay,
                                engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete) {
  GroupAlpha(group, from, to, time, startDelay, easingType, ignoreTimeScale, std::move(onComplete));
}

void AppUtilities::AnimateAlpha(engine::Outline* outline, float from, float to, float time, float startDelay,
                                engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(outline, "AnimateAlpha")) return;
  // Works like the graphic version but on the outline's effect colour, leaving the colour of the
  // graphic itself as it is.
  engine::Color start = WithAlpha(outline->effectColor(), from);
  outline->SetEffectColor(start);
  Configure(engine::UITweens::Color(outline, start, WithAlpha(start, to), time), startDelay, easingType,
            ignoreTimeScale);
}

void AppUtilities::AnimateColor(engine::Graphic* graphic, engine::Color from, engine::Color to, float time,
                                float startDelay, engine::EaseType easingType, bool ignoreTimeScale) {
  if (!HasTarget(graphic, "AnimateColor")) return;
  // The start colour replaces the present one completely, its alpha included.
  graphic->SetColor(from);
  Configure(engine::UITweens::Color(graphic, from, to, time), startDelay, easingType, ignoreTimeScale);
}

void AppUtilities::AnimateScale(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                engine::EaseType easingType, bool ignoreTimeScale) {
  // Scales the three axes evenly, so an object with uneven scale loses its proportions as soon as
  // this is called.
  ScaleShortcut("AnimateScale", obj, from, to, time, startDelay, easingType, ignoreTimeScale, {});
}

void AppUtilities::AnimateScale(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete) {
  ScaleShortcut("AnimateScale", obj, from, to, time, startDelay, easingType, ignoreTimeScale, std::move(onComplete));
}

void AppUtilities::AnimateScaleX(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                 engine::EaseType easingType) {
  // The setter passed last picks the axis; the shared helper does the rest, for the Y and Z
  // versions as well.
  AxisScaleShortcut("AnimateScaleX", obj, from, to, time, startDelay, easingType, {}, SetScaleX);
}
void AppUtilities::AnimateScaleX(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                 engine::EaseType easingType, std::function<void()> onComplete) {
  AxisScaleShortcut("AnimateScaleX", obj, from, to, time, startDelay, easingType, std::move(onComplete), SetScaleX);
}
void AppUtilities::AnimateScaleY(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                 engine::EaseType easingType) {
  AxisScaleShortcut("AnimateScaleY", obj, from, to, time, startDelay, easingType, {}, SetScaleY);
}
void AppUtilities::AnimateScaleY(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                 engine::EaseType easingType, std::function<void()> onComplete) {
  AxisScaleShortcut("AnimateScaleY", obj, from, to, time, startDelay, easingType, std::move(onComplete), SetScaleY);
}
void AppUtilities::AnimateScaleZ(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                 engine::EaseType easingType) {
  AxisScaleShortcut("AnimateScaleZ", obj, from, to, time, startDelay, easingType, {}, SetScaleZ);
}
void AppUtilities::AnimateScaleZ(engine::GameObject* obj, float from, float to, float time, float startDelay,
                                 engine::EaseType easingType, std::function<void()> onComplete) {
  AxisScaleShortcut("AnimateScaleZ", obj, from, to, time, startDelay, easingType, std::move(onComplete), SetScaleZ);
}
