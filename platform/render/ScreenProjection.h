#pragma once
// Where a world point falls on a flat overlay laid over a camera's view: the one projection that
// every screen marker of a world point uses (floating numbers, bars, aim markers, highlights).
//
//   engine::OverlayPoint p = engine::ProjectToOverlay(*camera, hitPoint, {1920.f, 1080.f});
//   if (p.inFront) rect->SetAnchoredPosition(p.position);
//
// The overlay is `size` units wide and high and its origin is its centre, the way a marker
// anchored at the middle of its canvas is placed. A point behind the camera would land mirrored
// through the centre; such a point says so (inFront false) and its position is that mirrored
// place, for callers that want to clamp it to an edge.

#include "platform/core/Math.h"

namespace engine {

class Camera;

struct OverlayPoint {
  Vector2 position{0.f};  // from the overlay's centre, in overlay units
  Vector3 viewport{0.f};  // the camera's viewport point (z: distance in front)
  bool inFront = false;   // the point lies in front of the camera
  bool onScreen = false;  // in front and inside the view (edges included)
};

OverlayPoint ProjectToOverlay(const Camera& camera, const Vector3& world, const Vector2& size);

}  // namespace engine
