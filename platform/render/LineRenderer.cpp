/*
 * Bounds-checked access to a line's points. Reads and writes by index both pass through InRange,
 * which logs a refusal and lets the caller fall back.
 */
#include "platform/render/LineRenderer.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

namespace engine {
namespace {

// Empty for a component without an object, so an error can still be logged.
std::string OwnerName(const Component& c) { return c.gameObject() != nullptr ? c.gameObject()->name() : std::string(); }

}  // namespace

void PolylineRenderer::SetPositionCount(int count) {
  if (count < 0) {
    Debug::LogError(Format("{0}: position count {1} refused", OwnerName(*this), count), this);
    return;
  }
  // Existing points keep their values; the origin fills only the added ones.
  _positions.resize(static_cast<std::size_t>(count), Vector3{0.f});
}

// `what` is the verb for the log text, "reading" or "setting".
bool PolylineRenderer::InRange(int index, const char* what) const {
  if (index >= 0 && index < positionCount()) return true;
  Debug::LogError(
      Format("{0}: {1} of position {2} refused, it has {3}", OwnerName(*this), what, index, positionCount()), this);
  return false;
}

Vector3 PolylineRenderer::GetPosition(int index) const {
  return InRange(index, "reading") ? _positions[static_cast<std::size_t>(index)] : Vector3{0.f};
}

void PolylineRenderer::SetPosition(int index, const Vector3& position) {
  if (InRange(index, "setting")) _positions[static_cast<std::size_t>(index)] = position;
}

}  // namespace engine
