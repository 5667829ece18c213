#pragma once
// An idle drift: the object moves to random nearby local positions, each move taking as long as
// the pause that follows it, so that it wanders within a cube of half-width amplitude / 10
// around its parent's origin.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"

class ObjectRandomMoving : public engine::Component {
 public:
  float timeMin = 2.f;  // seconds
  float timeMax = 8.f;
  float amplitude = 1.f;

  // Once before the first frame: the drift, for the object's life.
  void Start() override;

  // Cancels every tween of the object, then eases its local position to `targetPoint` over
  // `time` seconds (ease-in-out sine).
  void MoveToPoint(engine::Vector3 targetPoint, float time);
  // Each component uniform in [-amplitude, amplitude], divided by 10.
  engine::Vector3 GetRandomPoint() const;
  // Uniform in [timeMin, timeMax]; times that are not finite are logged and the defaults used,
  // negative ones count as 0 (with the bounds the other way round, they are swapped).
  float GetRandomTime() const;

 private:
  engine::Routine IEMove();

  engine::GameObject* _gameObject = nullptr;
};
