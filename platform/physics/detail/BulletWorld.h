#pragma once
// Internal to platform/physics: the Bullet objects behind the physics world. Only the layer's own
// sources include this header (public headers never do), so Bullet stays out of game code.
//
// Every enabled collider is one Bullet collision object, except the solid colliders of a rigid
// body: those are the children of the body's compound shape. A trigger is always an object of
// its own that follows its transform, even on a rigid body. The broadphase group of an object is
// the bit of its layer, so layer masks filter queries the way Bullet filters them anyway.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/Bounds.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsEvents.h"
#include "platform/physics/detail/Broadphase.h"

namespace engine {
class CharacterController;
class GameObject;
class Rigidbody;
class Transform;
}  // namespace engine

namespace engine::physics_detail {

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline btTransform ToBt(const Vector3& position, const Quaternion& rotation) {
  return btTransform(ToBt(rotation), ToBt(position));
}

enum class BodyKind : std::uint8_t { Static, Trigger, Rigid, Controller };

struct Pose {
  Vector3 position{0.f};
  Quaternion rotation = math::Identity();
  Vector3 scale{1.f};
  bool operator==(const Pose&) const = default;
};

// A Bullet shape with what it points into.
struct ShapeHolder {
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionShape> inner;  // the unscaled mesh under a scaled one
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::vector<int> indices;          // the mesh's usable triangles
  std::shared_ptr<const Mesh> mesh;  // keeps the vertices alive
};

// A solid collider inside a rigid body's compound shape.
struct Child {
  Collider* collider = nullptr;
  ShapeHolder shape;
  btTransform local = btTransform::getIdentity();  // in the body's space
  Vector3 scale{1.f};
  int layer = 0;
  std::uint32_t version = 0;  // the collider transform's world pose version at the last sync
};

// How a move of a Static, Trigger or Controller body gives Bullet its new box.
enum class BoxRule : std::uint8_t {
  Shape,    // Bullet asks the shape (meshes)
  Turning,  // a box or capsule: its half size, turned with the object
  Round,    // a sphere: its half size, whichever way it turns
};

struct alignas(64) Body {
  // What the sync of a moved collider reads comes first, in two cache lines.
  BodyKind kind = BodyKind::Static;
  bool inWorld = false;
  // What the pair filter saw in it when it went into the world.
  struct Role {
    bool trigger = false;
    bool mover = false;
    bool dynamic = false;
  } role;
  BoxRule box = BoxRule::Shape;
  bool leafKnown = false;  // leafMin and leafMax are the box of its leaf in the broadphase's still tree
  int layerBits = 0;
  // Rigid: `source`'s world pose version when `synced` was taken. Static, Trigger, Controller:
  // `anchor`'s, when the object was last placed.
  std::uint32_t syncedVersion = 0;
  Transform* source = nullptr;  // the transform the object's pose comes from
  // Static, Trigger, Controller: the pose is `anchor`'s world pose composed with `relative`, the
  // local poses between them (`source`'s too), taken when the change clock read `relativeAt`.
  // They are watched transforms, and none of them changed before the clock read `validAt`. The
  // anchor is `source` itself or the ancestor that moves it, so that a moving hierarchy's
  // colliders are placed from its moving top without reading or making the world poses of what
  // lies between (a controller's is always its own transform).
  const Transform* anchor = nullptr;
  std::uint64_t relativeAt = 0;
  std::uint64_t validAt = 0;
  const GameObject* owner = nullptr;          // Static, Trigger, Controller: whose layer the collider takes
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody for Rigid
  Pose synced;                                // the pose last passed between the transform and Bullet
  // From `anchor` to `source`: the position in the anchor's own space (to go through its matrix),
  // the rotation and scale to compose with its world ones.
  Pose relative;
  // Static, Trigger, Controller: what the sync needs of the collider, as its body was built (a
  // change of shape builds the body again; a collider stays on its object).
  Vector3 center{0.f};   // of the collider's shape, in its object's space
  Vector3 boxHalf{0.f};  // the shape's box in its own frame (about its origin), for `box`
  // Static: its leaf's box as its last move left it, while `leafKnown`. Only its sync moves a
  // collider without a body, so the leaf stays so until the sync moves it out of the still tree
  // or the object leaves the world.
  Vector3 leafMin{0.f};
  Vector3 leafMax{0.f};

  btBroadphaseProxy* proxy = nullptr;  // the object's, while in the world
  Collider* collider = nullptr;        // Static, Trigger, Controller
  Rigidbody* rigidbody = nullptr;      // Rigid: the body; Trigger: the body it moves with, if any
  ShapeHolder shape;                   // the collider's shape, or the compound of a Rigid body
  std::vector<Child> children;         // Rigid: compound child i is children[i]
  // Rigid: from the object's frame to Bullet's body frame. A body of one collider is that
  // collider's shape in its own frame (Bullet sweeps fast bodies between steps only when their
  // shape is convex, never a compound); a compound's frame is the object's.
  btTransform offset = btTransform::getIdentity();
  Vector3 velocityBeforeStep{0.f};  // Rigid: for the collisions of the step
  int depth = 0;                    // of `source` in its hierarchy: parents write back first
  std::size_t index = 0;            // place in BulletWorld's list

  bool IsMover() const;
  bool IsDynamic() const;
};

// One contact of a character controller's sweep.
struct SweepHit {
  Collider* collider = nullptr;
  float fraction = 1.f;
  Vector3 point{0.f};
  Vector3 normal{0.f, 1.f, 0.f};
};

struct PhysicsEvent {
  enum class Kind : std::uint8_t { TriggerExit, TriggerEnter, CollisionEnter };
  Kind kind = Kind::TriggerEnter;
  Ref<Collider> a;  // the lower instance id
  Ref<Collider> b;
  std::vector<ContactPoint> contacts;  // collisions: normals from b towards a
  Vector3 relativeVelocity{0.f};       // a's velocity minus b's
};

// --- What the world's sources share ---------------------------------------------------------

// Contacts closer than this count as touching (metres).
inline constexpr float kTouchDistance = 1e-3f;

inline bool IsTriggerObject(const btCollisionObject* object) {
  return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

inline const btCollisionObject* ObjectOf(const btBroadphaseProxy* proxy) {
  return static_cast<const btCollisionObject*>(proxy->m_clientObject);
}

inline const Body* BodyOfObject(const btCollisionObject* object) {
  return object == nullptr ? nullptr : static_cast<const Body*>(object->getUserPointer());
}

inline const Transform* OwnerTransform(const Body& body) { return body.source; }

inline btTransform ColliderPose(const Pose& object, const Vector3& center) {
  return ToBt(object.position + object.rotation * (center * object.scale), object.rotation);
}

Pose PoseOf(const Transform& t);
// Whether no transform from `t` up to `anchor` (itself left out) changed its local pose or parent
// since the change clock read `at`, and `anchor` is still above `t`.
bool Unchanged(const Transform* t, const Transform* anchor, std::uint64_t at);
// The world pose of a body's source from its anchor's world pose and its relative pose.
Pose AnchoredPose(const Body& body);
// How many parents `t` has.
int DepthOf(const Transform* t);
// Whether `t` is `root` or below it.
bool Within(const Transform* t, const Transform& root);
// Where on an object's shape Bullet puts a result: a compound's convex child is (-1, child
// index), a triangle of a mesh (a compound's mesh child too, whose child index Bullet drops) is
// (mesh part, triangle index); (-1, -1) for a shape of one piece.
struct ShapePart {
  int part = -1;
  int index = -1;
};

// The collider a result names, on the mask: the object's own, or the compound child it is on;
// `where` (a world point of the result on that shape) tells mesh children apart.
Collider* Resolve(const btCollisionObject* object, ShapePart at, const btVector3& where, int layerMask);

// Bullet's dynamics world, left to walk only the objects that can have work in a step where it
// would walk every object. A collider without a body is a static object that sleeps for good
// (nothing wakes a static object unless forced, and nothing here forces one): Bullet's box update
// skips it, the islands leave it out (its island tag and companion stay at their first -1), and
// it is never kinematic. Only the others, the awake ones, are listed and walked, in Bullet's order.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                btCollisionConfiguration* configuration);

  void addRigidBody(btRigidBody* body) override;
  void addRigidBody(btRigidBody* body, int group, int mask) override;
  void removeRigidBody(btRigidBody* body) override;
  // An object that can wake (a trigger, a controller, a rigid body) joins and leaves the awake list.
  void Awake(btCollisionObject* object);
  void Asleep(btCollisionObject* object);

  void updateAabbs() override;

 protected:
  // Only a rigid body can be kinematic: the velocities that kinematic bodies give what they push
  // come out as Bullet's own walk of every object gives them, without reading each collider.
  void saveKinematicState(btScalar timeStep) override;

 private:
  class Islands;

  void Listed(btRigidBody* body);
  // The awake list in Bullet's order of the objects (a removal moves the last object).
  const std::vector<btCollisionObject*>& SortedAwake();

  std::vector<btRigidBody*> _rigidBodies;  // in the order they came
  std::vector<btCollisionObject*> _awake;
};

class BulletWorld {
 public:
  BulletWorld();
  ~BulletWorld();
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  void AddCollider(Collider& collider);
  void RemoveCollider(Collider& collider);
  // Its shape or trigger flag changed: out (when in) and in again.
  void RefreshCollider(Collider& collider);
  void AddRigidbody(Rigidbody& body);
  void RemoveRigidbody(Rigidbody& body);
  // Its mass, kinematic flag, gravity, drag or constraints changed.
  void RefreshRigidbody(Rigidbody& body);
  void RemoveEverything();

  btRigidBody* NativeBody(const Rigidbody& body) const;
  // Where the simulation has the body's object (its transform's pose after a step).
  std::optional<std::pair<Vector3, Quaternion>> ObjectPose(const Rigidbody& body) const;
  std::optional<Bounds> BoundsOf(const Collider& collider) const;

  // Brings every object to its transform's pose; `force` even when this frame already did.
  void SyncTransforms(bool force);
  // Stages 1 to 3 of a physics step, then the events of stage 4 for the caller to deliver.
  std::vector<PhysicsEvent> Step(float seconds);

  void SetGravity(const Vector3& gravity);

  std::optional<RaycastHit> Raycast(const Vector3& from, const Vector3& to, int layerMask, bool triggers);
  std::vector<RaycastHit> RaycastAll(const Vector3& from, const Vector3& to, int layerMask, bool triggers);
  std::optional<RaycastHit> SphereCast(const Vector3& from, const Vector3& to, float radius, int layerMask,
                                       bool triggers);
  std::vector<Collider*> Overlap(const btCollisionShape& shape, const btTransform& pose, int layerMask, bool triggers);

  // Character controllers: their capsule, swept and pushed out of what they overlap; never
  // against triggers or the controller's own hierarchy.
  SweepHit SweepController(const CharacterController& controller, const Vector3& from, const Vector3& to);
  // Pushes the capsule at `position` until it is `gap` metres from every solid; returns the
  // new position.
  Vector3 Depenetrate(const CharacterController& controller, const Vector3& position, float gap);
  // The normal of the surface a short ray finds straight down through `point` (within `depth`
  // metres above and below it).
  std::optional<Vector3> SurfaceBelow(const CharacterController& controller, const Vector3& point, float depth);
  // Puts the controller's capsule at `worldCenter` now.
  void PlaceController(const CharacterController& controller, const Vector3& worldCenter);

  btDiscreteDynamicsWorld& dynamics() { return *_dynamics; }

 private:
  struct PairKey {
    int a = 0;
    int b = 0;
    auto operator<=>(const PairKey&) const = default;
  };
  struct PairState {
    Ref<Collider> a;
    Ref<Collider> b;
  };

  Body& NewBody(BodyKind kind);
  void InsertObject(Body& body);
  void ExtractObject(Body& body);
  void DeleteBody(Body& body);
  void BuildSingle(Body& body);
  void BuildRigid(Body& body);
  void ApplyRigidSettings(Body& body);
  void SyncBody(Body& body);
  void SyncSingle(Body& body);
  // The body's relative pose taken again, from the highest transform between its source and the
  // top of its hierarchy that changed since it was last taken (its source when none did).
  void Reanchor(Body& body);
  // _watches from the bodies, and the entries of one body after its sync.
  void WatchBodies();
  void RewatchBody(std::size_t index);
  // Bullet's box of the body's object after a move.
  void UpdateAabb(Body& body);
  // UpdateAabb's work for a body whose box follows its `box` rule; false when it must be Bullet's.
  bool ShapeBoxMoved(Body& body, bool alone);
  // The object's collision filter group after its layers changed.
  void SetLayerBits(btBroadphaseProxy& proxy, int layerBits);
  // Whether the pair filter would turn down every pair of the body with what is in the world.
  bool Alone(const Body& body) const;
  void WriteBack();
  std::vector<PhysicsEvent> CollectEvents();
  Rigidbody* FindAttachedBody(const Collider& collider) const;
  Collider* ColliderAt(const Body& body, ShapePart at, const btVector3& where) const;
  // Colliders of the subtree below `body`'s object that are in the world and should be
  // reattached when the body comes or goes.
  std::vector<Collider*> CollidersBelow(const Rigidbody& body) const;
  bool IsInHierarchy(const Collider& collider, const Transform& root) const;
  void ForgetPairs(const Collider& collider);

  std::unique_ptr<btDefaultCollisionConfiguration> _configuration;
  std::unique_ptr<btCollisionDispatcher> _dispatcher;
  std::unique_ptr<Broadphase> _broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
  std::unique_ptr<DynamicsWorld> _dynamics;
  std::unique_ptr<btOverlapFilterCallback> _pairFilter;

  std::vector<std::unique_ptr<Body>> _bodies;
  std::unordered_map<const Collider*, Body*> _colliderBodies;
  std::unordered_map<const Rigidbody*, Body*> _rigidBodies;
  // What each sync checks for a change, packed in the bodies' order: per body its transform (and
  // those of a compound's children, with their objects for the layers), and what was seen there.
  struct Watch {
    const Transform* transform = nullptr;
    const GameObject* owner = nullptr;  // whose layer the body takes; null for a compound's own
    // A single collider's: the body's anchor, and when its relative pose was last known to hold.
    const Transform* anchor = nullptr;
    std::uint64_t validAt = 0;
    std::uint32_t version = 0;  // `transform`'s world pose version, or `anchor`'s
    int layer = 0;              // a compound child's layer, or a single collider's layer bit
    bool bit = false;           // `layer` is a bit, and this is a single collider's
    // `layers`: whether a layer may have changed since the last sync.
    bool Changed(bool layers) const;
  };
  std::vector<Watch> _watches;
  std::vector<std::size_t> _firstWatch;  // per body, and one past the last
  bool _watchesStale = true;

  std::vector<Body*> _writeBackOrder;  // dynamic bodies, parents first
  bool _writeBackDirty = false;
  // Bodies in the world by their roles, for Alone.
  int _movers = 0;
  int _triggers = 0;
  int _moverTriggers = 0;
  int _dynamicBodies = 0;

  std::map<PairKey, PairState> _triggerPairs;
  std::map<PairKey, PairState> _collisionPairs;

  int _syncedFrame = -1;
  long long _syncedFixedStep = -1;
  // Whether a layer may have changed since the bodies last read theirs (true outside the sync).
  bool _layersMoved = true;
  std::uint64_t _layerChangesSeen = 0;
};

}  // namespace engine::physics_detail
