// Ray casts of our physics layer against bare Bullet: the same 1,000 boxes and the same 10,000
// rays, once through Physics::Raycast on a scene and once through btCollisionWorld::rayTest.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/BulletWorld.h"

namespace {

constexpr int kBoxes = 1'000;
constexpr int kRays = 10'000;
constexpr float kReach = 50.f;    // metres
constexpr int kSettleSteps = 10;  // the broadphase reorders its tree over its first passes

struct Box {
  engine::Vector3 position, size;
  engine::Quaternion rotation;
};
struct Ray {
  engine::Vector3 origin, direction;
};

// Boxes scattered through a block of 100 x 20 x 100 metres, and rays through it.
struct Field {
  std::vector<Box> boxes;
  std::vector<Ray> rays;
  Field() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-50.f, 50.f), y(0.f, 20.f), size(0.5f, 3.f), angle(0.f, 360.f),
        unit(-1.f, 1.f);
    for (int i = 0; i < kBoxes; ++i) {
      // Normalised as a transform keeps it, so that both worlds get the very same pose.
      boxes.push_back(Box{{x(random), y(random), x(random)},
                          {size(random), size(random), size(random)},
                          glm::normalize(engine::math::Euler(angle(random), angle(random), angle(random)))});
    }
    for (int i = 0; i < kRays; ++i) {
      engine::Vector3 direction;
      do {
        direction = {unit(random), unit(random), unit(random)};
      } while (glm::length(direction) < 0.1f);
      rays.push_back(Ray{{x(random), y(random), x(random)}, glm::normalize(direction)});
    }
  }
};

const Field& TheField() {
  static const Field field;
  return field;
}

benchmark::Counter PerRay(benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * kRays,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RaycastOurs(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  engine::Engine eng(std::make_unique<engine::ManualClock>());
  for (const Box& b : TheField().boxes) {
    engine::GameObject* go = engine::GameObject::Create("Box");
    go->transform()->SetPositionAndRotation(b.position, b.rotation);
    go->AddComponent<engine::BoxCollider>()->SetSize(b.size);
  }
  // A few physics steps, as a level has had by the time it is shot in.
  for (int i = 0; i < kSettleSteps; ++i) {
    eng.manualClock()->Advance(engine::Time::fixedDeltaTime());
    eng.Step();
  }
  // Both trees rebuilt the same way, so that the difference is the layer's own cost.
  static_cast<btDbvtBroadphase*>(engine::PhysicsWorld::Peek()->bullet().dynamics().getBroadphase())->optimize();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray& r : TheField().rays) {
      auto hit = engine::Physics::Raycast(r.origin, r.direction, kReach);
      hits += hit.has_value();
      benchmark::DoNotOptimize(hit);
    }
  }
  state.counters["hits"] = hits;
  state.counters["per_ray"] = PerRay(state);
}

void BM_RaycastBareBullet(benchmark::State& state) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const Box& b : TheField().boxes) {
    btVector3 half(b.size.x / 2, b.size.y / 2, b.size.z / 2);
    shapes.push_back(std::make_unique<btBoxShape>(half));
    shapes.back()->setMargin(std::min(0.04f, 0.5f * std::min({half.x(), half.y(), half.z()})));
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(shapes.back().get());
    objects.back()->setWorldTransform(btTransform(btQuaternion(b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w),
                                                  btVector3(b.position.x, b.position.y, b.position.z)));
    world.addCollisionObject(objects.back().get());
  }
  for (int i = 0; i < kSettleSteps; ++i) world.performDiscreteCollisionDetection();
  broadphase.optimize();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray& r : TheField().rays) {
      btVector3 from(r.origin.x, r.origin.y, r.origin.z);
      engine::Vector3 end = r.origin + r.direction / glm::length(r.direction) * kReach;  // as Physics::Raycast does
      btVector3 to(end.x, end.y, end.z);
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      hits += callback.hasHit();
      benchmark::DoNotOptimize(callback.m_hitPointWorld);
    }
  }
  for (auto& object : objects) world.removeCollisionObject(object.get());
  state.counters["hits"] = hits;
  state.counters["per_ray"] = PerRay(state);
}

BENCHMARK(BM_RaycastOurs)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_RaycastBareBullet)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
