/*
 * Turns a list of points into a path that can be sampled by distance. PathComp hands its
 * children's positions to SetPoints, which keeps a running sum of the straight segment lengths;
 * GetPathPoint finds the segment holding a distance and blends its two ends, or four neighbouring
 * points for a curve. Points must be set before sampling gives a real place. Distances are those
 * of the straight segments even for a curve, so equal steps of distance need not be equal steps
 * along it.
 */
#include "foundations/ParticlePath.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundations/AppUtilities.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace ParticleFlow {
namespace {

// Where `value` lies between a and b, in [0, 1]; 0 when they are the same (two points at one place).
float InverseLerp(float a, float b, float value) {
  if (a == b) return 0.f;
  return std::clamp((value - a) / (b - a), 0.f, 1.f);
}

}  // namespace

void Path::SetPoints(const std::vector<engine::Vector3>& points, const std::vector<engine::Vector3>& ups,
                     bool circuit) {
  if (points.size() < 2 || ups.size() != points.size()) {
    engine::Debug::LogError(
        engine::Format("Particle path: {0} points with {1} up directions refused", points.size(), ups.size()));
    return;
  }
  _points.assign(points.begin(), points.end());
  _upDirections.assign(ups.begin(), ups.end());
  _circuit = circuit;
  _numPoints = static_cast<int>(points.size());
  // A circuit needs one more entry for its closing segment: the corners of a unit square give 0,
  // 1, 2, 3, 4 and a total of 4, while an open path through them ends at 3.
  _distances.resize(points.size() + (circuit ? 1 : 0));
  _distances[0] = 0.f;
  for (std::size_t i = 1; i < points.size(); ++i) {
    _distances[i] = _distances[i - 1] + glm::length(points[i] - points[i - 1]);
  }
  if (circuit) _distances.back() = _distances[points.size() - 1] + glm::length(points.front() - points.back());
  TotalDistance = _distances.back();
}

PathPoint Path::GetPathPoint(float dist, bool smooth) {
  if (_numPoints < 2) return _pathPoint = PathPoint{};
  const int n = _numPoints;
  const float total = TotalDistance;

  float d = std::isfinite(dist) ? dist : 0.f;
  if (_circuit) {
    // Around either way: a distance below -T wraps as well as one above T.
    d = total > 0.f ? std::fmod(d, total) : 0.f;
    if (d < 0.f) d += total;
  } else {
    d = std::clamp(d, 0.f, total);
  }

  int last = static_cast<int>(_distances.size()) - 1;
  // k is the index of the segment's end and starts at 1, so k - 1 is a valid index; with distances
  // 0, 2, 5 and d = 3 it stops at 2 and the interpolation is 1/3.
  int k = 1;
  while (k < last && _distances[static_cast<std::size_t>(k)] < d) ++k;
  _interpolation = InverseLerp(_distances[static_cast<std::size_t>(k - 1)], _distances[static_cast<std::size_t>(k)], d);

  // The modulo serves a circuit's closing segment: with n = 4 and k = 4, i1 is 3 and i2 is 0, and
  // the outer neighbours are 2 and 1. An open path repeats its first or last point where a
  // neighbour is lacking.
  int i1 = (k - 1 + n) % n;
  int i2 = k % n;
  int i0 = _circuit ? (n + i2 - 2) % n : std::clamp(i2 - 2, 0, n - 1);
  int i3 = _circuit ? (i2 + 1) % n : std::clamp(i2 + 1, 0, n - 1);
  _four_indices = {i0, i1, i2, i3};
  for (std::size_t i = 0; i < 4; ++i) _four_points[i] = _points[static_cast<std::size_t>(_four_indices[i])];

  const auto& [p0, p1, p2, p3] = _four_points;
  engine::Vector3 point, forward;
  if (smooth) {
    point = AppUtilities::CatmullRom(p0, p1, p2, p3, _interpolation);
    // The direction is the chord to a sample 0.01 further on, an approximation of the tangent.
    forward = AppUtilities::CatmullRom(p0, p1, p2, p3, _interpolation + 0.01f) - point;
  } else {
    point = glm::mix(p1, p2, _interpolation);
    forward = p2 - p1;
  }
  forward = engine::math::Normalized(forward);
  engine::Vector3 up = glm::mix(_upDirections[static_cast<std::size_t>(i1)],
                                _upDirections[static_cast<std::size_t>(i2)], _interpolation);
  // The blended up direction need not be at a right angle to forward, so right is derived from it
  // first and up is then rebuilt from forward and right.
  engine::Vector3 right = engine::math::Normalized(glm::cross(up, forward));
  up = engine::math::Normalized(glm::cross(forward, right));
  _pathPoint = PathPoint{point, forward, up, right};
  return _pathPoint;
}

void PathComp::UpdatePath() {
  engine::Transform* root = transform();
  _positions.clear();
  _ups.clear();
  for (int i = 0; i < root->childCount(); ++i) {
    engine::Transform* child = root->GetChild(i);
    std::string name = "point " + std::to_string(i);
    // Comparing first spares a rename on each call, as the update may run every frame.
    if (child->gameObject()->name() != name) child->gameObject()->SetName(std::move(name));
    _positions.push_back(child->position());
    _ups.push_back(child->up());
  }
  if (_positions.size() >= 2) path.SetPoints(_positions, _ups, circuit);
}

}  // namespace ParticleFlow
