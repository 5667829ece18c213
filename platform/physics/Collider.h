#pragma once
// Colliders: the shapes a game object has in the physics world. A collider sits on its object's
// layer (0 to 31) with its object's tag and moves with its transform. It belongs to the rigid body
// on its object or its nearest parent (its attached rigid body) while that body is enabled;
// otherwise it is static. Only enabled colliders on active objects take part.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/Bounds.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
class BulletWorld;
}

// Triangles for a mesh collider, shared between the colliders that use them.
struct Mesh {
  std::vector<Vector3> vertices;  // local space, metres
  std::vector<int> triangles;     // three vertex indices per triangle; (b - a) x (c - a) points out of the surface
};

// What a collider looks like, in its object's space before the object's scale.
struct ColliderShape {
  enum class Kind : std::uint8_t { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  Vector3 center{0.f};  // offset from the object's origin, metres
  Vector3 size{1.f};    // box edge lengths, metres, > 0
  float radius = 0.5f;  // sphere and capsule, metres, > 0
  float height = 2.f;   // capsule end to end, metres, >= 2 * radius
  int direction = 1;    // capsule axis: 0 x, 1 y, 2 z
  std::shared_ptr<const Mesh> mesh;
};

class Collider : public Component {
 public:
  // Bodies are searched for their colliders at every sight check.
  static constexpr bool kIndexedLookup = true;

  Collider() = default;
  Collider(const Collider& other);

  bool isTrigger() const { return _isTrigger; }
  void SetIsTrigger(bool trigger);
  // The rigid body this collider moves with, or null for a static collider.
  Rigidbody* attachedRigidbody() const;
  int layer() const;
  // The box around the collider in world space, as the physics world last saw it.
  Bounds bounds() const;
  virtual ColliderShape shape() const = 0;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  // The shape changed: the world rebuilds this collider.
  void ShapeChanged();

 private:
  friend class physics_detail::BulletWorld;
  bool _isTrigger = false;
  bool _inWorld = false;
  Rigidbody* _attached = nullptr;  // kept by the world while the collider is in it
};

class BoxCollider : public Collider {
 public:
  Vector3 center() const { return _center; }
  void SetCenter(const Vector3& center);
  Vector3 size() const { return _size; }
  void SetSize(const Vector3& size);  // metres, each > 0
  ColliderShape shape() const override;

 private:
  Vector3 _center{0.f};
  Vector3 _size{1.f};
};

class SphereCollider : public Collider {
 public:
  Vector3 center() const { return _center; }
  void SetCenter(const Vector3& center);
  float radius() const { return _radius; }
  void SetRadius(float radius);  // metres, > 0
  ColliderShape shape() const override;

 private:
  Vector3 _center{0.f};
  float _radius = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  Vector3 center() const { return _center; }
  void SetCenter(const Vector3& center);
  float radius() const { return _radius; }
  void SetRadius(float radius);  // metres, > 0
  float height() const { return _height; }
  void SetHeight(float height);  // metres, end to end; below 2 * radius it is a sphere
  int direction() const { return _direction; }
  void SetDirection(int axis);  // 0 x, 1 y, 2 z
  ColliderShape shape() const override;

 private:
  Vector3 _center{0.f};
  float _radius = 0.5f;
  float _height = 2.f;
  int _direction = 1;
};

// A triangle mesh. On a rigid body that is not kinematic it does not simulate: it follows its
// transform as a kinematic shape would (a warning says so).
class MeshCollider : public Collider {
 public:
  const std::shared_ptr<const Mesh>& sharedMesh() const { return _mesh; }
  // A mesh with indices out of range or no triangle of non-zero area is refused (an error line)
  // and leaves the collider without a shape; degenerate triangles are dropped.
  void SetSharedMesh(std::shared_ptr<const Mesh> mesh);
  ColliderShape shape() const override;

 private:
  std::shared_ptr<const Mesh> _mesh;
};

// A mesh's usable triangles: indices in range and non-zero area. Empty for an unusable mesh.
std::vector<int> UsableTriangles(const Mesh& mesh);

}  // namespace engine
