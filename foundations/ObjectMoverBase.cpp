/*
 * Seeds the current point from the start point before the derived class's routine is started, so
 * that routine can rely on it from its first step.
 */
#include "foundations/ObjectMoverBase.h"

void ObjectMoverBase::Start() {
  _currentPoint = startPoint;
  ObjectPathPoint* point = _currentPoint.get();
  if (point == nullptr) return;
  transform()->SetPosition(point->transform()->position());
  StartRoutine(IEMoveNext(point->stop));
}

void ObjectMoverBase::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(startPoint);
  map.Remap(_currentPoint);
}
