#pragma once
// Lines through points: LineRenderer's points are set by the game; TrailRenderer's are the
// trail its owner leaves, which the game adds and clears (nothing records them by itself).
// Widths and colours run from the first point (start) to the last (end).

#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Renderer.h"

namespace engine {

class PolylineRenderer : public Renderer {
 public:
  int positionCount() const { return static_cast<int>(_positions.size()); }
  // New points are at the origin; fewer drops the last ones. A negative count is refused.
  void SetPositionCount(int count);
  const std::vector<Vector3>& positions() const { return _positions; }
  void SetPositions(std::vector<Vector3> positions) { _positions = std::move(positions); }
  // An index outside [0, positionCount) is refused with an error line (and reads as the origin).
  Vector3 GetPosition(int index) const;
  void SetPosition(int index, const Vector3& position);

  float startWidth() const { return _startWidth; }
  void SetStartWidth(float width) { _startWidth = width; }
  float endWidth() const { return _endWidth; }
  void SetEndWidth(float width) { _endWidth = width; }
  Color startColor() const { return _startColor; }
  void SetStartColor(const Color& color) { _startColor = color; }
  Color endColor() const { return _endColor; }
  void SetEndColor(const Color& color) { _endColor = color; }

 protected:
  std::vector<Vector3> _positions;

 private:
  bool InRange(int index, const char* what) const;

  float _startWidth = 1.f;
  float _endWidth = 1.f;
  Color _startColor{1.f, 1.f, 1.f, 1.f};
  Color _endColor{1.f, 1.f, 1.f, 1.f};
};

class LineRenderer : public PolylineRenderer {};

class TrailRenderer : public PolylineRenderer {
 public:
  void AddPosition(const Vector3& position) { _positions.push_back(position); }
  void Clear() { _positions.clear(); }
};

}  // namespace engine
