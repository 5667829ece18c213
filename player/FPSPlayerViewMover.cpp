#include "player/FPSPlayerViewMover.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"

namespace {
const ObjectPathPoint::AngleLimits kNoLimits{};
}

float FPSPlayerViewMover::minXAngle() {
  return _instance ? _instance->_minX : kNoLimits.verticalDirection - kNoLimits.verticalRange / 2.f;
}
float FPSPlayerViewMover::maxXAngle() {
  return _instance ? _instance->_maxX : kNoLimits.verticalDirection + kNoLimits.verticalRange / 2.f;
}
float FPSPlayerViewMover::minYAngle() {
  return _instance ? _instance->_minY : kNoLimits.horizontalDirection - kNoLimits.horizontalRange / 2.f;
}
float FPSPlayerViewMover::maxYAngle() {
  return _instance ? _instance->_maxY : kNoLimits.horizontalDirection + kNoLimits.horizontalRange / 2.f;
}

void FPSPlayerViewMover::Awake() {
  if (isPlayer) _instance = engine::Ref<FPSPlayerViewMover>(this);
}

// As the base starts the walk, but keeping its handle, so that MoveNext never runs a second
// walk beside the first.
void FPSPlayerViewMover::Start() {
  _currentPoint = startPoint;
  ObjectPathPoint* point = _currentPoint.get();
  if (point == nullptr) return;
  transform()->SetPosition(point->transform()->position());
  moveNextCor = StartRoutine(IEMoveNext(point->stop));
}

void FPSPlayerViewMover::MoveNext(bool stop) {
  if (currentPoint() == nullptr) {
    engine::Debug::LogWarning(engine::Format("View mover {0}: no current point to move on from", name()), this);
    return;
  }
  if (moveNextCor) StopRoutine(moveNextCor);
  moveNextCor = StartRoutine(IEMoveNext(stop));
}

void FPSPlayerViewMover::LerpCameraAngles(const ObjectPathPoint::AngleLimits& limits) {
  if (cor) StopRoutine(cor);
  cor = StartRoutine(AngleLimitsRoutine(limits));
}

engine::Routine FPSPlayerViewMover::AngleLimitsRoutine(ObjectPathPoint::AngleLimits limits) {
  _minY = limits.horizontalDirection - limits.horizontalRange / 2.f;
  _maxY = limits.horizontalDirection + limits.horizontalRange / 2.f;
  _minX = limits.verticalDirection - limits.verticalRange / 2.f;
  _maxX = limits.verticalDirection + limits.verticalRange / 2.f;
  while (true) co_await engine::NextFrame{};
}

void FPSPlayerViewMover::TurnTo(float heading, float seconds) {
  engine::Transform* self = transform();
  const engine::Vector3 start = self->eulerAngles();
  // The short way round: a heading of 350 from 10 is a turn of 20 degrees, not of 340.
  const float turn = std::remainder(heading - start.y, 360.f);
  engine::Tweens::Value(gameObject(), start.y, start.y + turn, seconds, [self, start](float y) {
    self->SetEulerAngles(engine::Vector3(start.x, y, start.z));
  }).SetEase(engine::EaseType::easeInOutSine);
}

float FPSPlayerViewMover::Seconds(const ObjectPathPoint& point, float seconds, const char* what) const {
  if (std::isfinite(seconds) && seconds >= 0.f) return seconds;
  engine::Debug::LogWarning(
      engine::Format("View mover {0}: point {1} has {2} {3}, taken as 0", name(), point.name(), what, seconds), this);
  return 0.f;
}

engine::Routine FPSPlayerViewMover::IEMoveNext(bool stop) {
  // A scene event raised below may call MoveNext, which starts a new walk at once; this one
  // must then not go on beside it.
  const int walk = ++_walk;
  auto superseded = [this, walk] { return walk != _walk; };
  ObjectPathPoint* point = currentPoint();
  if (point == nullptr) co_return;

  LerpCameraAngles(point->cameraAngleLimitsWhenStay);
  engine::Tweens::Cancel(gameObject());
  TurnTo(point->transform()->eulerAngles().y, point->nextPoint ? 1.f : 0.1f);

  if (stop) {
    co_await engine::NextFrame{};
    co_return;
  }

  point->CallStayEvent();
  if (superseded()) co_return;
  point->CallAdditionalEvents();
  co_await engine::WaitForSeconds{Seconds(*point, point->timeToStay, "stay time")};

  // Points may go with their scene while the rig waits: only live ones are used.
  point = currentPoint();
  engine::Ref<ObjectPathPoint> next = point != nullptr ? point->nextPoint : nullptr;
  if (!next) co_return;

  point->CallStartMoveEvent();
  if (superseded()) co_return;
  transform()->SetParent(next->transform()->parent());
  LerpCameraAngles(point->cameraAngleLimitsWhenMoving);
  const float travel = Seconds(*point, point->timeToMoveToNextPoint, "travel time");
  const engine::Vector3 arrival = next->transform()->localPosition();
  engine::Tweens::MoveLocal(gameObject(), arrival, travel).SetEase(point->moveEasingType);
  co_await engine::WaitForSeconds{travel};
  // The wait may end before the tween's last step in the frame: arrive exactly.
  transform()->SetLocalPosition(arrival);

  if (ObjectPathPoint* departed = currentPoint()) departed->CallEndMoveEvent();
  if (superseded() || !next) co_return;
  _currentPoint = next;
  moveNextCor = StartRoutine(IEMoveNext(next->stop));
}
