#pragma once
// Carries a first-person camera rig along a chain of path points placed in a scene: it stays at
// each point, turns to the point's heading and publishes the look limits of the camera, one
// range while it stays and another while it travels on. Scene events call MoveNext.
//
// Look limits are in degrees: x is the vertical look angle, y the horizontal one.

#include "foundations/ObjectMoverBase.h"
#include "foundations/ObjectPathPoint.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"

class FPSPlayerViewMover : public ObjectMoverBase {
 public:
  // The player's mover (the one marked isPlayer that woke last); null while there is none.
  static FPSPlayerViewMover* instance() { return _instance.get(); }
  // The player's mover's current limits; without one, the path points' defaults (no limit).
  static float minXAngle();
  static float maxXAngle();
  static float minYAngle();
  static float maxYAngle();

  bool isPlayer = false;  // set in the scene

  float minX() const { return _minX; }
  float maxX() const { return _maxX; }
  float minY() const { return _minY; }
  float maxY() const { return _maxY; }

  // Leaves the current point's stop (or cuts a stay or a travel short): turns to the current
  // point again, stays there and goes on.
  void MoveNext() { MoveNext(false); }
  void MoveNext(bool stop);
  // Publishes the limits at once.
  void LerpCameraAngles(const ObjectPathPoint::AngleLimits& limits);

  void Awake() override;
  void Start() override;
  engine::Routine IEMoveNext(bool stop) override;

 private:
  engine::Routine AngleLimitsRoutine(ObjectPathPoint::AngleLimits limits);
  void TurnTo(float heading, float seconds);
  // A point's time, or 0 (logged) when it is negative or not a number.
  float Seconds(const ObjectPathPoint& point, float seconds, const char* what) const;

  static inline engine::Ref<FPSPlayerViewMover> _instance;
  engine::RoutineHandle cor;
  engine::RoutineHandle moveNextCor;
  int _walk = 0;  // counts the walks started; an older walk ends at its next step
  float _minX = -85.f, _maxX = 85.f, _minY = -180.f, _maxY = 180.f;
};
