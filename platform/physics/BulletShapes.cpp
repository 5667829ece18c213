// The Bullet shapes and objects of a body, built from its colliders and settings.

#include "platform/physics/detail/BulletWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"

namespace engine::physics_detail {

namespace {

// No shape gets thinner than this (metres): Bullet needs a volume.
constexpr float kMinExtent = 1e-3f;

float MinComponent(const Vector3& v) { return std::min({v.x, v.y, v.z}); }
float MaxComponent(const Vector3& v) { return std::max({v.x, v.y, v.z}); }

// Builds the shape at its final size, with mirrored (negative) scales taken as positive. The
// holder also owns whatever the shape points to, so it must live as long as the shape is in use.
ShapeHolder MakeShape(const ColliderShape& s, const Vector3& objectScale) {
  ShapeHolder holder;
  Vector3 scale = glm::abs(objectScale);
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      // A size of (2, 0, 4) with scale (1, 1, 0.5) gives half extents of (1, 0.001, 1). The margin
      // then becomes 0.0005 rather than 0.04.
      Vector3 half = glm::max(glm::abs(s.size) * scale * 0.5f, Vector3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // The margin lies inside a box; thin boxes need a thinner one.
      box->setMargin(std::min(0.04f, 0.5f * MinComponent(half)));
      holder.shape = std::move(box);
      break;
    }
    case ColliderShape::Kind::Sphere:
      // A sphere cannot be stretched, so the largest scale of the three axes is used.
      holder.shape = std::make_unique<btSphereShape>(std::max(std::abs(s.radius) * MaxComponent(scale), kMinExtent));
      break;
    case ColliderShape::Kind::Capsule: {
      int axis = std::clamp(s.direction, 0, 2);
      float along = scale[axis];
      // The other two axes, wrapping round: for axis 1 these are 2 and 0. The larger one scales
      // the radius, which keeps the capsule round.
      float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      float radius = std::max(std::abs(s.radius) * across, kMinExtent);
      // Bullet's capsule height leaves out the two caps. A height of 2 with a radius of 0.5 leaves
      // a cylinder of 1, while a height of 0.8 leaves 0, so the capsule becomes a sphere.
      float cylinder = std::max(std::abs(s.height) * along - 2.f * radius, 0.f);
      if (axis == 0) {
        holder.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
      } else if (axis == 2) {
        holder.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
      } else {
        holder.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
      }
      break;
    }
    case ColliderShape::Kind::Mesh: {
      // No shape is made from a missing or empty mesh. BuildSingle then leaves the body without an
      // object.
      if (!s.mesh || s.mesh->triangles.empty()) break;
      // The vertex array below only points into the mesh's data and copies nothing, so the holder
      // keeps the mesh too, and its arrays must not be resized meanwhile.
      holder.mesh = s.mesh;
      const Mesh& mesh = *s.mesh;
      holder.triangles = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(mesh.triangles.size() / 3), const_cast<int*>(mesh.triangles.data()),
          3 * static_cast<int>(sizeof(int)), static_cast<int>(mesh.vertices.size()),
          const_cast<btScalar*>(&mesh.vertices[0].x), static_cast<int>(sizeof(Vector3)));
      auto bvh = std::make_unique<btBvhTriangleMeshShape>(holder.triangles.get(), true);
      if (scale == Vector3(1.f)) {
        holder.shape = std::move(bvh);
      } else {
        holder.shape = std::make_unique<btScaledBvhTriangleMeshShape>(bvh.get(), ToBt(scale));
        // The scaled shape only refers to the unscaled one, which therefore has to be kept alive
        // beside it.
        holder.inner = std::move(bvh);
      }
      break;
    }
  }
  return holder;
}

}  // namespace

// Builds the object of a body with a single collider, whether static, trigger or controller. The
// old object is dropped first, so when no shape results, `object` stays null, which the controller
// queries check for.
void BulletWorld::BuildSingle(Body& body) {
  _watchesStale = true;
  Collider& c = *body.collider;
  ColliderShape shape = c.shape();
  Pose pose = PoseOf(*body.source);
  btTransform placed;
  if (body.kind == BodyKind::Controller) {
    // A controller's capsule stays upright and does not scale.
    body.shape = MakeShape(shape, Vector3(1.f));
    placed = ToBt(pose.position + pose.rotation * shape.center, math::Identity());
  } else {
    body.shape = MakeShape(shape, pose.scale);
    placed = ColliderPose(pose, shape.center);
  }
  body.owner = c.gameObject();
  body.center = shape.center;
  body.object.reset();
  if (!body.shape.shape) return;
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(body.shape.shape.get());
  // Bullet keeps this address, so the Body must not move in memory while the object exists.
  object->setUserPointer(&body);
  object->setWorldTransform(placed);
  switch (body.kind) {
    case BodyKind::Static:
      object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      // A static object never needs to be awake; a moving body that reaches it is active and gets
      // the pair tested.
      object->setActivationState(ISLAND_SLEEPING);
      break;
    case BodyKind::Trigger:
      // Contacts with a trigger are found but push nothing. It stays active because Bullet skips
      // pairs in which neither object is active, and would then miss a static or sleeping collider
      // inside it.
      object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT);
      object->setActivationState(DISABLE_DEACTIVATION);
      break;
    default:
      object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      object->setActivationState(DISABLE_DEACTIVATION);
      break;
  }
  body.object = std::move(object);
  switch (body.shape.shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
    case CAPSULE_SHAPE_PROXYTYPE:
      body.box = BoxRule::Turning;
      break;
    case SPHERE_SHAPE_PROXYTYPE:
      body.box = BoxRule::Round;
      break;
    default:
      body.box = BoxRule::Shape;
      break;
  }
  btVector3 min, max;
  body.shape.shape->getAabb(btTransform::getIdentity(), min, max);
  // Boxes, capsules and spheres are centred on their origin, so the upper corner of the box around
  // them is also its half size.
  body.boxHalf = FromBt(max);
  body.synced = pose;
  body.syncedVersion = body.source->worldPoseVersion();
  body.layerBits = LayerMasks::Of(c.layer());
}

// Builds or rebuilds the shape of a rigid body from its child colliders. An existing btRigidBody
// is kept and only given the new shape, so its velocity carries over.
void BulletWorld::BuildRigid(Body& body) {
  _watchesStale = true;
  Pose pose = PoseOf(*body.source);
  btTransform objectPose = ToBt(pose.position, pose.rotation);
  btTransform toBody = objectPose.inverse();
  std::vector<ShapeHolder> shapes;
  int layerBits = 0;
  for (Child& child : body.children) {
    Transform& t = *child.collider->transform();
    ColliderShape s = child.collider->shape();
    Pose childPose = PoseOf(t);
    shapes.push_back(MakeShape(s, childPose.scale));
    child.scale = childPose.scale;
    // The collider's pose relative to the body, whose scale is left out because the shape already
    // has its size built in.
    child.local = toBody * ColliderPose(childPose, s.center);
    child.version = t.worldPoseVersion();
    child.layer = child.collider->layer();
    layerBits |= LayerMasks::Of(child.layer);
  }
  std::unique_ptr<btCompoundShape> compound;
  btCollisionShape* used = nullptr;
  // A single shape is used directly, without a compound around it. The object then sits at the
  // collider's centre, and `offset` records how far that is from the body's own pose.
  if (body.children.size() == 1) {
    used = shapes[0].shape.get();
    body.offset = body.children[0].local;
  } else {
    compound = std::make_unique<btCompoundShape>();
    for (std::size_t i = 0; i < body.children.size(); ++i)
      compound->addChildShape(body.children[i].local, shapes[i].shape.get());
    used = compound.get();
    body.offset = btTransform::getIdentity();
  }
  btRigidBody* rigid = static_cast<btRigidBody*>(body.object.get());
  if (rigid == nullptr) {
    btRigidBody::btRigidBodyConstructionInfo info(body.rigidbody->mass(), nullptr, used);
    body.object = std::make_unique<btRigidBody>(info);
    rigid = static_cast<btRigidBody*>(body.object.get());
    rigid->setUserPointer(&body);
  } else {
    rigid->setCollisionShape(used);
  }
  rigid->setWorldTransform(objectPose * body.offset);
  rigid->setInterpolationWorldTransform(rigid->getWorldTransform());
  // The old shapes go only after the body points at the new one.
  for (std::size_t i = 0; i < body.children.size(); ++i) body.children[i].shape = std::move(shapes[i]);
  // Null for a single child, whose shape belongs to the child itself. Moving the holders does not
  // move the shapes on the heap, so the compound's pointers to them still hold.
  body.shape.shape = std::move(compound);
  body.synced = pose;
  body.syncedVersion = body.source->worldPoseVersion();
  body.layerBits = layerBits;
  body.depth = DepthOf(body.source);
  ApplyRigidSettings(body);
}

void BulletWorld::ApplyRigidSettings(Body& body) {
  Rigidbody& rb = *body.rigidbody;
  auto* rigid = static_cast<btRigidBody*>(body.object.get());
  btCollisionShape* shape = rigid->getCollisionShape();
  int flags =
      rigid->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (rb.isKinematic()) {
    rigid->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Bullet marks a body with zero mass as static, which is why both flags are cleared above
    // before a body can become dynamic again.
    rigid->setMassProps(0.f, btVector3(0, 0, 0));
    rigid->setActivationState(DISABLE_DEACTIVATION);
  } else {
    rigid->setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    // Without children there is no volume to compute from, and the inertia stays zero, which
    // Bullet treats as a body that contacts cannot turn.
    if (!body.children.empty()) shape->calculateLocalInertia(rb.mass(), inertia);
    rigid->setMassProps(rb.mass(), inertia);
    // The plain setter does not leave DISABLE_DEACTIVATION, so a body that was kinematic has to be
    // forced out of it before it can ever sleep.
    rigid->forceActivationState(ACTIVE_TAG);
    rigid->activate(true);
  }
  rigid->updateInertiaTensor();
  // Bullet multiplies the velocity by (1 - damping) to the power of the time step, so this
  // conversion gives a decay of exp(-drag * time). A drag of 1 becomes a damping of about 0.632,
  // leaving about 0.368 of the speed after one second.
  rigid->setDamping(1.f - std::exp(-rb.drag()), 1.f - std::exp(-rb.angularDrag()));
  int c = rb.constraints();
  // A factor of 0 blocks motion along or around that axis, and 1 leaves it free.
  auto free = [c](int flag) { return (c & flag) != 0 ? 0.f : 1.f; };
  rigid->setLinearFactor(btVector3(free(RigidbodyConstraints::kFreezePositionX),
                                   free(RigidbodyConstraints::kFreezePositionY),
                                   free(RigidbodyConstraints::kFreezePositionZ)));
  rigid->setAngularFactor(btVector3(free(RigidbodyConstraints::kFreezeRotationX),
                                    free(RigidbodyConstraints::kFreezeRotationY),
                                    free(RigidbodyConstraints::kFreezeRotationZ)));
  if (rb.useGravity()) {
    rigid->setFlags(rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rigid->setGravity(_dynamics->getGravity());
  } else {
    // The flag keeps the world from giving the body its own gravity when the body is added or the
    // world's gravity changes.
    rigid->setFlags(rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rigid->setGravity(btVector3(0, 0, 0));
  }
  // Fast projectiles must not tunnel through walls between two steps.
  if (!body.children.empty()) {
    btVector3 min, max;
    shape->getAabb(btTransform::getIdentity(), min, max);
    // The thinnest side decides. A box of 1 by 0.2 by 1 gives 0.2, so the swept test starts once a
    // step moves it more than 0.1, with a sphere of radius 0.08 that fits inside the box.
    float extent = std::max(MinComponent(FromBt(max - min)), 2.f * kMinExtent);
    rigid->setCcdMotionThreshold(0.5f * extent);
    rigid->setCcdSweptSphereRadius(0.4f * extent);
  }
  _writeBackDirty = true;
}

}  // namespace engine::physics_detail
