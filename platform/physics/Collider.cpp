/*
 * Collider settings are checked in their setters, stored, and handed on by ShapeChanged, which
 * asks the Bullet world to refresh an enabled collider. Each shape() packs the stored fields into
 * a ColliderShape value. Enabling joins the live registry and adds the collider to the world;
 * disabling undoes both. A refused number is logged and the old one stays, but a mesh without a
 * usable triangle replaces the old mesh with none.
 */
#include "platform/physics/Collider.h"

#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/BulletWorld.h"

namespace engine {

namespace {

// Refuses a value that is not a finite positive number, with a line naming the collider.
bool CheckPositive(const Collider& c, const char* what, float value) {
  // NaN already fails the comparison with zero; isfinite is needed to turn away infinity.
  if (std::isfinite(value) && value > 0.f) return true;
  Debug::LogError(
      Format("{0} of {1} must be a positive number of metres, not {2}", what, c.gameObject()->name(), value), &c);
  return false;
}

bool CheckFinite(const Collider& c, const char* what, const Vector3& value) {
  if (math::Finite(value)) return true;
  Debug::LogError(Format("{0} of {1} must be finite", what, c.gameObject()->name()), &c);
  return false;
}

}  // namespace

// _inWorld and _attached are not copied, since they describe the original's place in the world.
Collider::Collider(const Collider& other) : Component(other), _isTrigger(other._isTrigger) {}

void Collider::SetIsTrigger(bool trigger) {
  if (_isTrigger == trigger) return;
  _isTrigger = trigger;
  ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
  // While the collider is in the world the stored body answers, without a walk up the hierarchy.
  // BulletWorld::RemoveEverything clears both fields together, so a removed collider falls back to
  // the search.
  if (_inWorld) return _attached;
  return gameObject() != nullptr ? GetComponentInParent<Rigidbody>() : nullptr;
}

int Collider::layer() const { return gameObject()->layer(); }

Bounds Collider::bounds() const {
  if (PhysicsWorld* world = PhysicsWorld::Peek()) {
    if (auto found = world->bullet().BoundsOf(*this)) return *found;
  }
  // Without a world, or a box from it, the result has no size and sits at the object's origin,
  // ignoring the shape's centre offset.
  return Bounds{transform()->position(), Vector3(0.f)};
}

void Collider::OnEnable() {
  LiveRegistry<Collider>::Join(this);
  if (PhysicsWorld* world = PhysicsWorld::Instance()) world->bullet().AddCollider(*this);
}

void Collider::OnDisable() {
  LiveRegistry<Collider>::Leave(this);
  if (PhysicsWorld* world = PhysicsWorld::Peek()) world->bullet().RemoveCollider(*this);
}

void Collider::ShapeChanged() {
  // The setter has already stored its value, so a disabled collider needs no work until OnEnable
  // adds it.
  if (!isActiveAndEnabled()) return;
  if (PhysicsWorld* world = PhysicsWorld::Instance()) world->bullet().RefreshCollider(*this);
}

// --- Shapes ---------------------------------------------------------------------------------

void BoxCollider::SetCenter(const Vector3& center) {
  if (!CheckFinite(*this, "Box centre", center)) return;
  _center = center;
  ShapeChanged();
}

void BoxCollider::SetSize(const Vector3& size) {
  // The checks stop at the first bad side, so one error is logged and the size changes whole or
  // not at all.
  if (!CheckPositive(*this, "Box width", size.x) || !CheckPositive(*this, "Box height", size.y) ||
      !CheckPositive(*this, "Box depth", size.z)) {
    return;
  }
  _size = size;
  ShapeChanged();
}

ColliderShape BoxCollider::shape() const {
  return ColliderShape{.kind = ColliderShape::Kind::Box, .center = _center, .size = _size};
}

void SphereCollider::SetCenter(const Vector3& center) {
  if (!CheckFinite(*this, "Sphere centre", center)) return;
  _center = center;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  if (!CheckPositive(*this, "Sphere radius", radius)) return;
  _radius = radius;
  ShapeChanged();
}

ColliderShape SphereCollider::shape() const {
  return ColliderShape{.kind = ColliderShape::Kind::Sphere, .center = _center, .radius = _radius};
}

void CapsuleCollider::SetCenter(const Vector3& center) {
  if (!CheckFinite(*this, "Capsule centre", center)) return;
  _center = center;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  if (!CheckPositive(*this, "Capsule radius", radius)) return;
  _radius = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  if (!CheckPositive(*this, "Capsule height", height)) return;
  _height = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    Debug::LogError(Format("Capsule direction of {0} must be 0, 1 or 2, not {1}", gameObject()->name(), axis), this);
    return;
  }
  _direction = axis;
  ShapeChanged();
}

// The height goes out as stored, even below twice the radius; CharacterController::shape raises
// its own.
ColliderShape CapsuleCollider::shape() const {
  return ColliderShape{.kind = ColliderShape::Kind::Capsule,
                       .center = _center,
                       .radius = _radius,
                       .height = _height,
                       .direction = _direction};
}

// Returns the kept triangles as a flat list of index triples, in their old order. One non-finite
// vertex, even an unreferenced one, or one index out of range empties the whole result, while a
// triangle without area is merely skipped.
std::vector<int> UsableTriangles(const Mesh& mesh) {
  std::vector<int> usable;
  int vertexCount = static_cast<int>(mesh.vertices.size());
  for (const Vector3& v : mesh.vertices) {
    if (!math::Finite(v)) return {};
  }
  if (mesh.triangles.size() % 3 != 0) return {};
  for (std::size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
    int a = mesh.triangles[i], b = mesh.triangles[i + 1], c = mesh.triangles[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount) return {};
    const Vector3& va = mesh.vertices[static_cast<std::size_t>(a)];
    Vector3 cross =
        glm::cross(mesh.vertices[static_cast<std::size_t>(b)] - va, mesh.vertices[static_cast<std::size_t>(c)] - va);
    // The cross product is twice the triangle's area long, and is compared squared. Legs of 1 mm
    // and 0.5 mm at a right angle give 2.5e-13 and are dropped; two legs of 1 cm give 1e-8 and
    // stay.
    if (glm::dot(cross, cross) <= 1e-12f) continue;
    usable.insert(usable.end(), {a, b, c});
  }
  return usable;
}

void MeshCollider::SetSharedMesh(std::shared_ptr<const Mesh> mesh) {
  if (mesh != nullptr) {
    std::vector<int> usable = UsableTriangles(*mesh);
    // A mesh with no triangles at all ends here too; passing null clears the mesh without a
    // message.
    if (usable.empty()) {
      Debug::LogError(Format("Mesh of {0} has no usable triangle (indices out of range, not finite or no area): the "
                             "collider has no shape",
                             gameObject()->name()),
                      this);
      mesh = nullptr;
    } else if (usable.size() != mesh->triangles.size()) {
      // Three indices make a triangle: 12 given and 9 kept means 1 dropped.
      Debug::LogWarning(Format("Mesh of {0}: {1} degenerate triangles dropped", gameObject()->name(),
                               (mesh->triangles.size() - usable.size()) / 3),
                        this);
      // The given mesh is shared and const, so the filtered list goes into a new one. All vertices
      // are copied, used or not, which keeps the remaining indices valid.
      mesh = std::make_shared<const Mesh>(Mesh{mesh->vertices, std::move(usable)});
    }
  }
  _mesh = std::move(mesh);
  ShapeChanged();
}

ColliderShape MeshCollider::shape() const { return ColliderShape{.kind = ColliderShape::Kind::Mesh, .mesh = _mesh}; }

}  // namespace engine
