/*
 * Loops without end: draws a duration and a target, starts a tween toward it and sleeps as long
 * before drawing again.
 */
#include "foundations/ObjectRandomMoving.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/tween/Tween.h"

void ObjectRandomMoving::Start() { StartRoutine(IEMove()); }

engine::Routine ObjectRandomMoving::IEMove() {
  _gameObject = gameObject();
  while (true) {
    float time = GetRandomTime();
    MoveToPoint(GetRandomPoint(), time);
    co_await engine::WaitForSeconds{time};
  }
}

void ObjectRandomMoving::MoveToPoint(engine::Vector3 targetPoint, float time) {
  // Only IEMove fills the cached object, so a call made before that routine has run falls back to
  // the component's own object.
  engine::GameObject* target = _gameObject != nullptr ? _gameObject : gameObject();
  engine::Tweens::Cancel(target);
  engine::Tweens::MoveLocal(target, targetPoint, time).SetEase(engine::EaseType::easeInOutSine);
}

engine::Vector3 ObjectRandomMoving::GetRandomPoint() const {
  // Amplitude 1 draws each axis from -1 to 1 and scales it to -0.1 to 0.1; a negative amplitude
  // gives the same range, and one that is not finite pins the target to the origin.
  float extent = std::isfinite(amplitude) ? std::abs(amplitude) : 0.f;
  return engine::Vector3{engine::Random::Range(-extent, extent), engine::Random::Range(-extent, extent),
                         engine::Random::Range(-extent, extent)} /
         10.f;
}

float ObjectRandomMoving::GetRandomTime() const {
  float lo = timeMin, hi = timeMax;
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    engine::Debug::LogWarning(
        engine::Format("{0}: drift times {1} to {2} are not times, 2 to 8 s are used", name(), timeMin, timeMax), this);
    lo = 2.f;
    hi = 8.f;
  }
  if (lo > hi) std::swap(lo, hi);
  // The clamp follows the swap: 3 and -1 are first ordered as -1 and 3, then become 0 to 3.
  return engine::Random::Range(std::max(lo, 0.f), std::max(hi, 0.f));
}
