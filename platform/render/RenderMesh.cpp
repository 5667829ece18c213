/*
 * Keeps the mesh's arrays in agreement with each other. The vertex count is the yardstick:
 * normals, colours and triangle indices are checked against the vertices held at that moment, so
 * new vertices have to be set before the data that goes with them. The setters for those three
 * either move the new data in whole or return false before touching a member.
 */
#include "platform/render/RenderMesh.h"

#include <algorithm>

#include "platform/core/Debug.h"

namespace engine {
namespace {

// True for an empty list. The sign is tested before the cast, since -1 as std::size_t would be a
// huge number.
bool IndicesFit(const std::vector<int>& triangles, std::size_t vertexCount) {
  return std::all_of(triangles.begin(), triangles.end(),
                     [vertexCount](int i) { return i >= 0 && static_cast<std::size_t>(i) < vertexCount; });
}

}  // namespace

void RenderMesh::SetVertices(std::vector<Vector3> vertices) {
  if (vertices.size() != _vertices.size()) {
    bool hadPerVertex = !_normals.empty() || !_colors.empty();
    _normals.clear();
    _colors.clear();
    // Tested against the coming count, as _vertices still holds the old one, which the warning
    // reports too. Going from 8 vertices to 4, a triangle 0, 1, 5 empties the whole list, while 0,
    // 1, 3 survives.
    bool trianglesFit = IndicesFit(_triangles, vertices.size());
    if (!trianglesFit) _triangles.clear();
    if (hadPerVertex || !trianglesFit) {
      Debug::LogWarning(Format("Mesh {0}: {1} vertices instead of {2}; normals, colours{3} cleared", name(),
                               vertices.size(), _vertices.size(), trianglesFit ? "" : " and triangles"),
                        this);
    }
  }
  _vertices = std::move(vertices);
}

bool RenderMesh::SetNormals(std::vector<Vector3> normals) {
  // An empty list is let through and removes the normals.
  if (!normals.empty() && normals.size() != _vertices.size()) {
    Debug::LogError(Format("Mesh {0}: {1} normals for {2} vertices", name(), normals.size(), _vertices.size()), this);
    return false;
  }
  _normals = std::move(normals);
  return true;
}

bool RenderMesh::SetColors(std::vector<Color> colors) {
  if (!colors.empty() && colors.size() != _vertices.size()) {
    Debug::LogError(Format("Mesh {0}: {1} colours for {2} vertices", name(), colors.size(), _vertices.size()), this);
    return false;
  }
  _colors = std::move(colors);
  return true;
}

bool RenderMesh::SetTriangles(std::vector<int> triangles) {
  if (triangles.size() % 3 != 0) {
    Debug::LogError(Format("Mesh {0}: {1} triangle indices is not a multiple of 3", name(), triangles.size()), this);
    return false;
  }
  if (!IndicesFit(triangles, _vertices.size())) {
    Debug::LogError(Format("Mesh {0}: a triangle index lies outside its {1} vertices", name(), _vertices.size()), this);
    return false;
  }
  _triangles = std::move(triangles);
  return true;
}

void RenderMesh::Clear() {
  _vertices.clear();
  _normals.clear();
  _colors.clear();
  _triangles.clear();
}

}  // namespace engine
