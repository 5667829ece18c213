#pragma once
// A mover that walks its object along a chain of path points. The base puts the object on the
// start point and starts the walk; the walk itself (turns, stays, events, moves from point to
// point) is the routine an implementation gives, the first-person view mover of the player.

#include "foundations/ObjectPathPoint.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"

class ObjectMoverBase : public engine::Component {
 public:
  engine::Ref<ObjectPathPoint> startPoint;  // set in the scene

  // The point the walk is at.
  ObjectPathPoint* currentPoint() const { return _currentPoint.get(); }

  // Once before the first frame: the start point becomes current; when there is one, the object
  // goes to its world position and the walk starts with the point's stop flag.
  void Start() override;
  // The walk from the current point; it halts at once on a point with `stop`.
  virtual engine::Routine IEMoveNext(bool stop) = 0;

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  engine::Ref<ObjectPathPoint> _currentPoint;
};
