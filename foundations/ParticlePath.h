#pragma once
// Paths through points for particle flights: a Catmull-Rom curve (or a polyline) through the
// child objects of a PathComp, and the position and frame at a distance along it.

#include <array>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace ParticleFlow {

// A position on a path and its frame there (forward along the path; right and up across it).
struct PathPoint {
  engine::Vector3 point{0.f};
  engine::Vector3 forward{0.f};
  engine::Vector3 up{0.f};
  engine::Vector3 right{0.f};
};

class Path {
 public:
  float TotalDistance = 0.f;

  // The points with each one's up direction. Fewer than two points, or a different number of
  // ups, is refused with an error line and the path stays as it was.
  void SetPoints(const std::vector<engine::Vector3>& points, const std::vector<engine::Vector3>& ups, bool circuit);
  // The point `dist` along the path: a circuit wraps the distance around (either way), an open
  // path holds it to its ends. A path never set gives a zero point.
  PathPoint GetPathPoint(float dist, bool smooth);

  int numPoints() const { return _numPoints; }
  bool circuit() const { return _circuit; }

 private:
  std::vector<engine::Vector3> _points;
  std::vector<engine::Vector3> _upDirections;
  std::vector<float> _distances;  // path distance at each point; a circuit's last is back at point 0
  bool _circuit = false;
  int _numPoints = 0;
  PathPoint _pathPoint;
  float _interpolation = 0.f;
  std::array<int, 4> _four_indices{};
  std::array<engine::Vector3, 4> _four_points{};
};

// The path through this object's children, in child order.
class PathComp : public engine::Component {
 public:
  bool smooth = true;    // a Catmull-Rom curve, else straight segments
  bool circuit = false;  // the path closes back to its first point
  // Drawing the path while designing it; no effect at run time.
  bool drawGizmos = true;
  float gizmoLineSize = 1.f;
  int gizmoDensity = 1000;
  Path path;

  void OnEnable() override { UpdatePath(); }

  // Renames child i "point i" and takes the children's world positions and up directions as the
  // path's points; with fewer than two children the path is left as it was.
  void UpdatePath();
  float TotalDistance() const { return path.TotalDistance; }
  PathPoint GetPathPoint(float dist) { return path.GetPathPoint(dist, smooth); }

 private:
  std::vector<engine::Vector3> _positions;  // kept between updates, so a path updated every frame
  std::vector<engine::Vector3> _ups;        // does not allocate
};

}  // namespace ParticleFlow
