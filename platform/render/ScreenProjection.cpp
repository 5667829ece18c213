/*
 * Turns a camera's viewport point, 0 to 1 across the view, into an offset from the overlay's
 * centre plus two visibility flags.
 */
#include "platform/render/ScreenProjection.h"

#include "platform/render/Camera.h"

namespace engine {

OverlayPoint ProjectToOverlay(const Camera& camera, const Vector3& world, const Vector2& size) {
  OverlayPoint result;
  result.viewport = camera.WorldToViewportPoint(world);
  // On a 1920 by 1080 overlay, viewport (0.75, 0.5) gives (480, 0).
  result.position = {(result.viewport.x - 0.5f) * size.x, (result.viewport.y - 0.5f) * size.y};
  result.inFront = result.viewport.z > 0.f;
  result.onScreen = result.inFront && result.viewport.x >= 0.f && result.viewport.x <= 1.f &&
                    result.viewport.y >= 0.f && result.viewport.y <= 1.f;
  return result;
}

}  // namespace engine
