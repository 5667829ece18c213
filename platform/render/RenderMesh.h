#pragma once
// The engine's mesh asset as the renderers see it. It is RenderMesh because platform/physics
// already has an engine::Mesh (a collider's triangles), and neither layer may include the other.
//
// A mesh as data: vertices with optional per-vertex normals and colours, and triangles as
// vertex indices, three per triangle.
//
// Normals and colours hold one entry per vertex or none; triangles index existing vertices.
// A setter given data that breaks this is refused with an error line and changes nothing.
// Setting vertices of another count clears the normals and colours, and the triangles when
// they index beyond the new vertices (with a warning), so the mesh stays consistent.

#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {

class RenderMesh : public Object {
 public:
  RenderMesh() = default;
  explicit RenderMesh(std::string name) : Object(std::move(name)) {}
  RenderMesh(const RenderMesh& other) = default;

  int vertexCount() const { return static_cast<int>(_vertices.size()); }
  const std::vector<Vector3>& vertices() const { return _vertices; }
  const std::vector<Vector3>& normals() const { return _normals; }
  const std::vector<Color>& colors() const { return _colors; }
  const std::vector<int>& triangles() const { return _triangles; }

  void SetVertices(std::vector<Vector3> vertices);
  bool SetNormals(std::vector<Vector3> normals);
  bool SetColors(std::vector<Color> colors);
  bool SetTriangles(std::vector<int> triangles);
  // Drops everything.
  void Clear();

 private:
  std::vector<Vector3> _vertices;
  std::vector<Vector3> _normals;
  std::vector<Color> _colors;
  std::vector<int> _triangles;
};

}  // namespace engine
