#pragma once
// Small shared helpers: text formatting, angle maths, projectile trajectories, tween shortcuts, a
// camera shake and a scene-wide component search.
//
// Angles are in degrees unless a function says otherwise. Trajectories live in one vertical
// plane: x is the horizontal distance, y the height, v the launch speed, g the magnitude of
// gravity, θ the launch angle and h the launch height above the landing plane.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/tween/Easing.h"

namespace engine {
class CanvasGroup;
class Graphic;
class Outline;
class RectTransform;
class Transform;
}  // namespace engine

class AppUtilities {
 public:
  AppUtilities() = delete;

  static constexpr std::string_view coinsSymbol = "<color=#FDD13C>£</color>";
  static constexpr std::string_view experienceSymbol = "<color=#2FC5FD>€</color>";

  // ---- text

  // `time` in tenths of a second, as "mm:ss". A negative time is logged and shown as "00:00".
  static std::string FormatTimeToString(int time);
  // Replaces every "#&#" with `value`.
  static std::string AddValueToString(std::string s, int value);
  // Replaces every "&#&" with `name`, then every "#&#" with `value`.
  static std::string AddValueToString(std::string s, std::string_view name, int value);

  // ---- angles and curves

  static engine::Vector2 AngleToVector2D(float angleDegrees);
  // Field of view that shows the view `magnification` times larger. A magnification that is
  // not above 0 is logged and gives `defaultFoV`.
  static float ConvertMagnificationToFoV(float defaultFoV, float magnification);
  // 0 for n <= 0; 1, 1, 2, 3, ... Wraps around like 32-bit signed arithmetic past F(46).
  static int Fibonacci(int n);
  // Clamps an angle to the arc from `min` to `max`, all three taken modulo 360; the result is
  // in [0, 360).
  static float ClampAngle(float angle, float min, float max);
  // Clamps an angle to [min, max] after moving it by a turn towards the range; an angle still
  // outside gives the nearer end (max on a tie).
  static float ClampAngle2(float angle, float min, float max);
  // Catmull-Rom spline through p1 (i = 0) and p2 (i = 1).
  static engine::Vector3 CatmullRom(const engine::Vector3& p0, const engine::Vector3& p1, const engine::Vector3& p2,
                                    const engine::Vector3& p3, float i);

  // ---- ballistics (a negative initHeight is logged and gives 0)

  static bool TrajectoryCanHitPoint(engine::Vector2 point, float initSpeed, float gravity = 9.81f);
  // The steep and the flat launch angle that hit `point`; NaN when it is out of reach.
  static float TrajectoryFindNeededAngle1(engine::Vector2 point, float initSpeed = 1.f, float gravity = 9.81f);
  static float TrajectoryFindNeededAngle2(engine::Vector2 point, float initSpeed = 1.f, float gravity = 9.81f);
  static float TrajectoryHorizontalDistance(float initSpeed = 1.f, float gravity = 9.81f, float angleDegrees = 45.f,
                                            float initHeight = 0.f);
  static float TrajectoryTimeOfFlight(float initSpeed = 1.f, float angleDegrees = 45.f, float horDistance = 1.f);
  // Time until the landing plane `initHeight` below the launch. Every argument is required: with
  // defaults it could not be told apart from the overload above.
  static float TrajectoryTimeOfFlight(float initSpeed, float gravity, float angleDegrees, float initHeight);
  // In radians.
  static float TrajectoryAngleOfReach(float initSpeed = 1.f, float gravity = 9.81f, float horDistance = 1.f);
  static float TrajectoryHeightAtHorDistance(float initSpeed = 1.f, float gravity = 9.81f, float angleDegrees = 45.f,
                                             float horDistance = 1.f, float initHeight = 0.f);
  // `numIterations` points of the flight, evenly spaced in horizontal distance; the last lies on
  // the landing plane `initHeight` below the start. Bad input (negative height, no gravity, no
  // or vertical velocity, no iterations) is logged and gives just the start point.
  static std::vector<engine::Vector3> TrajectoryPredictedPath(engine::Vector3 startPoint, engine::Vector3 initVelocity,
                                                              engine::Vector3 gravity, float initHeight = 10.f,
                                                              int numIterations = 10);

  // ---- tween shortcuts
  //
  // Each writes `from` into the property at once (but the single-axis scales), then tweens it to
  // `to` over `time` seconds after `startDelay`, along `easingType`, on real time when
  // `ignoreTimeScale` is set. The tween is owned by the target's object and ends, calling nothing,
  // when the object or the target goes. Where one component of a vector or colour is animated, the
  // others are read from the target at every step, except the red, green and blue of the alpha
  // shortcuts, taken at the call. A null target is logged and nothing happens.

  // Width (height kept), height (width kept) or the whole of the size delta.
  static void AnimateRectSizeX(engine::RectTransform* rect, float from, float to, float time, float startDelay,
                               engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateRectSizeY(engine::RectTransform* rect, float from, float to, float time, float startDelay,
                               engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateRectSize(engine::RectTransform* rect, engine::Vector2 from, engine::Vector2 to, float time,
                              float startDelay, engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateAnchoredPositionX(engine::RectTransform* rect, float from, float to, float time, float startDelay,
                                       engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateAnchoredPositionY(engine::RectTransform* rect, float from, float to, float time, float startDelay,
                                       engine::EaseType easingType, bool ignoreTimeScale);

  // The local position, by a local move from where the object stands when the delay ends.
  static void AnimateLocalPosition(engine::GameObject* obj, engine::Vector3 from, engine::Vector3 to, float time,
                                   float startDelay, engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateLocalPosition(engine::GameObject* obj, engine::Vector3 from, engine::Vector3 to, float time,
                                   float startDelay, engine::EaseType easingType, bool ignoreTimeScale,
                                   std::function<void()> onComplete);
  // Raises `onComplete` at the end; the event must outlive the tween (a field of a component of
  // `obj` does, since the tween ends with `obj`).
  static void AnimateLocalPosition(engine::GameObject* obj, engine::Vector3 from, engine::Vector3 to, float time,
                                   float startDelay, engine::EaseType easingType, bool ignoreTimeScale,
                                   engine::Event<>& onComplete);

  // One local Euler angle in degrees, the other two kept.
  static void AnimateLocalRotationY(engine::Transform* transform, float from, float to, float time, float startDelay,
                                    engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateLocalRotationZ(engine::Transform* transform, float from, float to, float time, float startDelay,
                                    engine::EaseType easingType, bool ignoreTimeScale);

  static void AnimateAlpha(engine::Graphic* graphic, float from, float to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateAlpha(engine::Graphic* graphic, float from, float to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete);
  static void AnimateAlpha(engine::CanvasGroup* group, float from, float to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateAlpha(engine::CanvasGroup* group, float from, float to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete);
  // The alpha of the outline's effect colour.
  static void AnimateAlpha(engine::Outline* outline, float from, float to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateColor(engine::Graphic* graphic, engine::Color from, engine::Color to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale);

  // Uniform local scale.
  static void AnimateScale(engine::GameObject* obj, float from, float to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale);
  static void AnimateScale(engine::GameObject* obj, float from, float to, float time, float startDelay,
                           engine::EaseType easingType, bool ignoreTimeScale, std::function<void()> onComplete);
  // Local scale along one axis: nothing is written before the tween starts, and it always runs on
  // real time.
  static void AnimateScaleX(engine::GameObject* obj, float from, float to, float time, float startDelay,
                            engine::EaseType easingType);
  static void AnimateScaleX(engine::GameObject* obj, float from, float to, float time, float startDelay,
                            engine::EaseType easingType, std::function<void()> onComplete);
  static void AnimateScaleY(engine::GameObject* obj, float from, float to, float time, float startDelay,
                            engine::EaseType easingType);
  static void AnimateScaleY(engine::GameObject* obj, float from, float to, float time, float startDelay,
                            engine::EaseType easingType, std::function<void()> onComplete);
  static void AnimateScaleZ(engine::GameObject* obj, float from, float to, float time, float startDelay,
                            engine::EaseType easingType);
  static void AnimateScaleZ(engine::GameObject* obj, float from, float to, float time, float startDelay,
                            engine::EaseType easingType, std::function<void()> onComplete);

  // ---- shake and search

  // Shakes `obj` on `host` for about 0.1 s of real time and puts it back where it was.
  static void AnimateShake(engine::GameObject* obj, float powerX, float powerY, float powerZ, engine::Component* host);
  static engine::Routine IEAnimateShake(engine::GameObject* obj, float powerX, float powerY, float powerZ);

  // Every T under the roots of the active scene, inactive objects included, in hierarchy order.
  template <class T>
  static std::vector<T*> FindObjectsOfTypeAll();
};

template <class T>
std::vector<T*> AppUtilities::FindObjectsOfTypeAll() {
  std::vector<T*> result;
  engine::Scene* scene = engine::SceneManager::GetActiveScene();
  if (scene == nullptr) return result;
  for (engine::GameObject* root : scene->GetRootGameObjects()) {
    for (T* found : root->GetComponentsInChildren<T>(true)) result.push_back(found);
  }
  return result;
}
