// Rays meet boxes, spheres and capsules in closed form: at the exact entry point of each shape,
// and where Bullet's own ray test meets the same shapes, on the same collider, with the same
// point, normal and distance.

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/BulletWorld.h"
#include "tests/platform/physics/PhysicsFixture.h"

using engine::Collider;
using engine::GameObject;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::Vector3;
using engine::physics_detail::FromBt;
using engine::physics_detail::ToBt;
using physicstest::PhysicsTest;

namespace {

// Bullet's GJK ray cast stops once its point is within 1 mm of the shape: along a ray that meets
// the surface at a slant, up to 1 mm over the cosine before it.
constexpr float kBulletReach = 1e-3f;
constexpr float kSlant = 0.3f;  // the rays below meet the surface at least this square on
// Against the exact entry point (metres): float rounding a few metres out.
constexpr float kExact = 2e-4f;

struct Ray {
  Vector3 from, to;
};

// A collider's Bullet shape and where it is, as the world has them.
struct Placed {
  Collider* collider = nullptr;
  const btCollisionShape* shape = nullptr;
  btTransform pose;
};

std::vector<Placed> PlacedShapes() {
  std::vector<Placed> placed;
  btCollisionWorld& world = engine::PhysicsWorld::Peek()->bullet().dynamics();
  for (int i = 0; i < world.getNumCollisionObjects(); ++i) {
    const btCollisionObject* object = world.getCollisionObjectArray()[i];
    const auto* body = engine::physics_detail::BodyOfObject(object);
    if (body->kind != engine::physics_detail::BodyKind::Rigid) {
      placed.push_back({body->collider, object->getCollisionShape(), object->getWorldTransform()});
      continue;
    }
    const auto* compound = dynamic_cast<const btCompoundShape*>(object->getCollisionShape());
    for (std::size_t c = 0; c < body->children.size(); ++c) {
      if (compound == nullptr) {
        placed.push_back({body->children[c].collider, object->getCollisionShape(), object->getWorldTransform()});
      } else {
        int index = static_cast<int>(c);
        placed.push_back({body->children[c].collider, compound->getChildShape(index),
                          object->getWorldTransform() * compound->getChildTransform(index)});
      }
    }
  }
  return placed;
}

// A point on the shape's surface (in its own space) with its outward normal, away from a box's
// edges, where the normal is not one.
struct Surface {
  btVector3 point, normal;
};

Surface SurfacePoint(const btCollisionShape& shape, std::mt19937& random) {
  std::uniform_real_distribution<float> unit(-1.f, 1.f);
  auto direction = [&] {
    btVector3 d;
    do {
      d.setValue(unit(random), unit(random), unit(random));
    } while (d.length2() < 0.01f || d.length2() > 1.f);
    return d.normalized();
  };
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      int axis = static_cast<int>(random() % 3);
      float side = random() % 2 == 0 ? 1.f : -1.f;
      btVector3 point(0.9f * unit(random) * half.x(), 0.9f * unit(random) * half.y(), 0.9f * unit(random) * half.z());
      point[axis] = side * half[axis];
      btVector3 normal(0, 0, 0);
      normal[axis] = side;
      return {point, normal};
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      btVector3 normal = direction();
      return {normal * static_cast<const btSphereShape&>(shape).getRadius(), normal};
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& capsule = static_cast<const btCapsuleShape&>(shape);
      int axis = capsule.getUpAxis();
      float half = capsule.getHalfHeight(), radius = capsule.getRadius();
      btVector3 normal = direction();
      btVector3 center(0, 0, 0);
      if (random() % 2 == 0) {
        // On the side, anywhere along it.
        normal[axis] = 0.f;
        normal.normalize();
        center[axis] = unit(random) * half;
      } else {
        center[axis] = normal[axis] >= 0.f ? half : -half;
      }
      return {center + normal * radius, normal};
    }
    default:
      ADD_FAILURE() << "no surface for shape type " << shape.getShapeType();
      return {btVector3(0, 0, 0), btVector3(0, 1, 0)};
  }
}

struct BulletHit {
  Collider* collider = nullptr;
  Vector3 point{0.f}, normal{0.f};
  float distance = 0.f;
};

// The placed shapes again, each an object of its own in a bare Bullet world, for Bullet's own ray
// test with the casts that meet them exactly or close to it. Bullet casts at a round shape with
// its GJK cast, here, which stops within 1 mm of the surface and reports nothing it could not
// close in on (the sub-simplex cast, its default and the layer's before, stops within 1 cm and,
// run out of steps beside a box, reports a hit 2 cm off it). A box is the mesh of its faces here,
// which Bullet's triangle test meets exactly (either cast rounds a box or stops short of it).
class Reference {
 public:
  explicit Reference(const std::vector<Placed>& placed) : _dispatcher(&_configuration) {
    _world = std::make_unique<btCollisionWorld>(&_dispatcher, &_broadphase, &_configuration);
    for (const Placed& p : placed) {
      const btCollisionShape* shape = p.shape;
      if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        shape = BoxMesh(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
      } else {
        _reach[p.collider] = kBulletReach;
      }
      auto& object = _objects.emplace_back(std::make_unique<btCollisionObject>());
      object->setCollisionShape(const_cast<btCollisionShape*>(shape));
      object->setWorldTransform(p.pose);
      object->setUserPointer(p.collider);
      _world->addCollisionObject(object.get());
    }
    _world->updateAabbs();
  }
  ~Reference() {
    for (auto& object : _objects) _world->removeCollisionObject(object.get());
  }

  // How far short of the surface Bullet's cast may stop for this collider (metres, square on).
  float ReachOf(const Collider* c) const {
    auto it = _reach.find(c);
    return it == _reach.end() ? 0.f : it->second;
  }

  BulletHit Nearest(const Ray& ray) {
    // A ray that starts inside a collider does not hit it, as the layer has it.
    struct Nearest final : btCollisionWorld::ClosestRayResultCallback {
      using ClosestRayResultCallback::ClosestRayResultCallback;
      btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        if (result.m_hitFraction <= 0.f) return m_closestHitFraction;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
      }
    } callback(ToBt(ray.from), ToBt(ray.to));
    // Back faces are not met, so that a ray from inside a box meets nothing, as ours does.
    callback.m_flags =
        btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest | btTriangleRaycastCallback::kF_FilterBackfaces;
    _world->rayTest(callback.m_rayFromWorld, callback.m_rayToWorld, callback);
    BulletHit hit;
    if (!callback.hasHit()) return hit;
    hit.collider = static_cast<Collider*>(callback.m_collisionObject->getUserPointer());
    hit.point = FromBt(callback.m_hitPointWorld);
    hit.normal = engine::math::Normalized(FromBt(callback.m_hitNormalWorld));
    hit.distance = callback.m_closestHitFraction * glm::length(ray.to - ray.from);
    return hit;
  }

 private:
  // The box's faces, two triangles each, wound to face out.
  const btCollisionShape* BoxMesh(const btVector3& half) {
    auto& mesh = _meshes.emplace_back(std::make_unique<btTriangleMesh>());
    for (int axis = 0; axis < 3; ++axis) {
      for (float side : {-1.f, 1.f}) {
        int u = (axis + 1) % 3, v = (axis + 2) % 3;
        btVector3 corners[4];
        for (int k = 0; k < 4; ++k) {
          corners[k][axis] = side * half[axis];
          corners[k][u] = (k == 1 || k == 2 ? 1.f : -1.f) * half[u];
          corners[k][v] = (k >= 2 ? 1.f : -1.f) * half[v];
        }
        btVector3 out(0, 0, 0);
        out[axis] = side;
        bool flip = (corners[1] - corners[0]).cross(corners[2] - corners[0]).dot(out) < 0.f;
        auto add = [&](int a, int b, int c) {
          if (flip) std::swap(b, c);
          mesh->addTriangle(corners[a], corners[b], corners[c]);
        };
        add(0, 1, 2);
        add(0, 2, 3);
      }
    }
    _shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true));
    return _shapes.back().get();
  }

  btDefaultCollisionConfiguration _configuration;
  btCollisionDispatcher _dispatcher;
  btDbvtBroadphase _broadphase;
  std::unique_ptr<btCollisionWorld> _world;
  std::vector<std::unique_ptr<btTriangleMesh>> _meshes;
  std::vector<std::unique_ptr<btCollisionShape>> _shapes;
  std::map<const Collider*, float> _reach;
  std::vector<std::unique_ptr<btCollisionObject>> _objects;
};

std::optional<engine::RaycastHit> OurRay(const Ray& ray) {
  Vector3 along = ray.to - ray.from;
  return Physics::Raycast(ray.from, along, glm::length(along), engine::LayerMasks::kAllLayers,
                          QueryTriggerInteraction::Collide);
}

std::string NameOf(const Collider* c) { return c != nullptr ? c->gameObject()->name() : "nothing"; }

// Shapes as the game makes them: scaled, turned, with centres off their objects, alone, as the
// one collider of a body and as children of a body's compound.
struct ShapeCase {
  const char* name;
  std::function<void()> build;
};

GameObject* Posed(const std::string& name, const Vector3& position, const Vector3& degrees, const Vector3& scale,
                  engine::Transform* parent = nullptr) {
  GameObject* go = GameObject::Create(name, parent);
  go->transform()->SetLocalPosition(position);
  go->transform()->SetLocalEulerAngles(degrees);
  go->transform()->SetLocalScale(scale);
  return go;
}

void AddBox(GameObject* go) {
  auto* box = go->AddComponent<engine::BoxCollider>();
  box->SetSize({1.f, 2.f, 0.6f});
  box->SetCenter({0.2f, 0.f, -0.1f});
}
void AddBall(GameObject* go) {
  auto* ball = go->AddComponent<engine::SphereCollider>();
  ball->SetRadius(0.6f);
  ball->SetCenter({0.f, 0.3f, 0.f});
}
void AddCapsule(GameObject* go, int axis) {
  auto* capsule = go->AddComponent<engine::CapsuleCollider>();
  capsule->SetDirection(axis);
  capsule->SetRadius(0.3f);
  capsule->SetHeight(1.6f);
  capsule->SetCenter({0.1f, -0.2f, 0.f});
}

const ShapeCase kShapes[] = {
    {"box",
     [] {
       AddBox(Posed("Box", {3, 1, 2}, {20, 35, -10}, {1.5f, 0.7f, 1.2f}));
     }},
    {"ball",
     [] {
       AddBall(Posed("Ball", {-2, 1.5f, 1}, {0, 50, 30}, {1.2f, 0.8f, 1.f}));
     }},
    {"capsule x",
     [] {
       AddCapsule(Posed("Capsule", {1, 1, -3}, {10, 20, 30}, {0.9f, 1.3f, 1.1f}), 0);
     }},
    {"capsule y",
     [] {
       AddCapsule(Posed("Capsule", {1, 1, -3}, {-40, 0, 15}, {1.f, 1.f, 1.f}), 1);
     }},
    {"capsule z",
     [] {
       AddCapsule(Posed("Capsule", {1, 1, -3}, {0, -70, 5}, {1.2f, 0.8f, 2.f}), 2);
     }},
    {"the one collider of a body",
     [] {
       GameObject* body = Posed("Body", {0, 2, 0}, {0, 30, 0}, {1.f, 1.f, 1.f});
       body->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
       AddCapsule(Posed("Arm", {0.5f, 0.3f, 0}, {0, 0, 60}, {1.f, 1.5f, 1.f}, body->transform()), 1);
     }},
    {"children of a compound",
     [] {
       GameObject* body = Posed("Body", {0, 2, 0}, {15, -25, 5}, {1.1f, 1.f, 0.9f});
       body->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
       AddBox(Posed("Chest", {-1.5f, 0, 0}, {0, 40, 0}, {1.f, 1.f, 1.f}, body->transform()));
       AddBall(Posed("Head", {1.5f, 0.5f, 0.5f}, {30, 0, 0}, {0.8f, 0.8f, 0.8f}, body->transform()));
       AddCapsule(Posed("Leg", {0, -0.5f, -1.5f}, {0, 0, 70}, {1.f, 1.f, 1.f}, body->transform()), 1);
     }},
};

class RayShapeTest : public PhysicsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(RayShapeTest, RaysMeetTheExactShapesWhereBulletsOwnRayTestMeetsThem) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1.f, 1.f), reach(0.5f, 6.f);
  GetParam().build();
  Physics::SyncTransforms();
  std::vector<Placed> placed = PlacedShapes();
  Reference bullet(placed);
  int hits = 0, misses = 0;
  for (const Placed& target : placed) {
    for (int i = 0; i < 60; ++i) {
      Surface s = SurfacePoint(*target.shape, random);
      Vector3 point = FromBt(target.pose * s.point);
      Vector3 normal = FromBt(target.pose.getBasis() * s.normal);
      Vector3 tangent = glm::normalize(glm::cross(normal, Vector3(unit(random), unit(random), unit(random))));
      Vector3 in;  // into the surface, at least kSlant square on
      do {
        in = glm::normalize(Vector3(unit(random), unit(random), unit(random)));
      } while (glm::dot(in, normal) > -kSlant);
      float far = reach(random);
      struct Kind {
        const char* what;
        Ray ray;
        bool entersAtPoint;  // else it never meets the target, unless grazing into it
        bool grazing = false;
      } kinds[] = {
          {"square on", {point - in * far, point + in * 0.5f}, true},
          {"stopping short", {point - in * far, point - in * 0.05f}, false},
          {"from inside", {point - normal * 0.05f, point - normal * 0.05f + in * far}, false},
          // Along the surface 2 cm off it, either side.
          {"grazing outside", {point + normal * 0.02f - tangent * far, point + normal * 0.02f + tangent * far}, false},
          {"grazing inside",
           {point - normal * 0.02f - tangent * far, point - normal * 0.02f + tangent * far},
           false,
           true},
      };
      for (const Kind& kind : kinds) {
        SCOPED_TRACE(::testing::Message() << NameOf(target.collider) << " " << kind.what << " " << i);
        auto ours = OurRay(kind.ray);
        BulletHit theirs = bullet.Nearest(kind.ray);
        ASSERT_EQ(NameOf(ours ? ours->collider : nullptr), NameOf(theirs.collider));
        if (!ours) {
          EXPECT_FALSE(kind.entersAtPoint);
          ++misses;
          continue;
        }
        ++hits;
        if (kind.entersAtPoint && ours->collider == target.collider) {
          EXPECT_NEAR(ours->distance, far, kExact);
          EXPECT_LT(glm::distance(ours->point, point), kExact);
          EXPECT_GT(glm::dot(ours->normal, normal), 1.f - 1e-5f);
        } else if (kind.entersAtPoint) {
          EXPECT_LT(ours->distance, far);  // another child of the body in front
        } else if (!kind.grazing) {
          EXPECT_NE(ours->collider, target.collider);
        }
        // Bullet's cast stops short of the surface, never beyond it.
        float slant = std::max(-glm::dot(glm::normalize(kind.ray.to - kind.ray.from), ours->normal), 0.05f);
        EXPECT_GE(ours->distance - theirs.distance, -kExact);
        float reach = bullet.ReachOf(ours->collider);
        EXPECT_LE(ours->distance - theirs.distance, reach / slant + kExact);
        EXPECT_LT(glm::distance(ours->point, theirs.point), reach / slant + kExact);
        if (kind.entersAtPoint) {
          EXPECT_GT(glm::dot(ours->normal, theirs.normal), 1.f - 1e-3f);
        }
      }
    }
  }
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 100);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RayShapeTest, ::testing::ValuesIn(kShapes), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace
