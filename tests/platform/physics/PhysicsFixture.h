#pragma once
// Physics test fixture: an engine on a manual clock with the project's assets, the test arena
// at hand, and a listener that writes what it hears into the test's call list.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/LevelGeometry.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsEvents.h"
#include "platform/physics/Rigidbody.h"
#include "tests/support/EngineFixture.h"

namespace physicstest {

using engine::GameObject;
using engine::Vector3;

// Writes "<label> <callback> <other object>" for every physics callback it hears.
struct Listener : engine::Component,
                  engine::ITriggerListener,
                  engine::ICollisionListener,
                  engine::IControllerColliderHitListener {
  explicit Listener(std::vector<std::string>* log = nullptr, std::string label = {})
      : log(log), label(std::move(label)) {}
  void OnTriggerEnter(engine::Collider& other) override { Add("enter", other.gameObject()->name()); }
  void OnTriggerExit(engine::Collider& other) override { Add("exit", other.gameObject()->name()); }
  void OnCollisionEnter(const engine::Collision& collision) override {
    Add("collision", collision.gameObject()->name());
    last = collision;
  }
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override { hits.push_back(hit); }
  void Add(const char* what, const std::string& other) {
    if (log != nullptr) log->push_back(label + " " + what + " " + other);
  }
  std::vector<std::string>* log;
  std::string label;
  engine::Collision last;
  std::vector<engine::ControllerColliderHit> hits;
};

// Destroys its victim (DestroyImmediate) at the first callback it hears.
struct Destroyer : engine::Component,
                   engine::ITriggerListener,
                   engine::ICollisionListener,
                   engine::IControllerColliderHitListener {
  explicit Destroyer(engine::Object* victim = nullptr) : victim(victim) {}
  void OnTriggerEnter(engine::Collider&) override { Strike(); }
  void OnCollisionEnter(const engine::Collision&) override { Strike(); }
  void OnControllerColliderHit(const engine::ControllerColliderHit&) override { Strike(); }
  // Nothing of this object is read after the call: the victim may be its own object's parent.
  void Strike() {
    if (engine::Object* target = victim.get()) engine::DestroyImmediate(target);
  }
  engine::Ref<engine::Object> victim;
};

class PhysicsTest : public testsupport::EngineTest {
 protected:
  PhysicsTest() { engine::Application::SetDataPath(TARNBY_TEST_ASSETS); }
  ~PhysicsTest() override {
    engine::Physics::SetGravity({0.f, -9.81f, 0.f});
    engine::Physics::SetQueriesHitTriggers(true);
    engine::Application::SetDataPath({});
  }

  // The arena of assets/levels/arena.json, with its pieces by name.
  engine::LevelObjects LoadArena() {
    auto level = engine::LevelGeometry::Load("levels/arena");
    EXPECT_TRUE(level.has_value());
    return level ? engine::CreateLevelObjects(*level) : engine::LevelObjects{};
  }
  static engine::Collider* Piece(const engine::LevelObjects& arena, const std::string& name) {
    for (GameObject* go : arena.pieces) {
      if (go->name() == name) return go->GetComponent<engine::Collider>();
    }
    ADD_FAILURE() << "no piece " << name;
    return nullptr;
  }

  // A box of `size` metres at `position` on `layer`.
  static GameObject* Box(const std::string& name, const Vector3& position, const Vector3& size = Vector3(1.f),
                         int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(position);
    go->AddComponent<engine::BoxCollider>()->SetSize(size);
    return go;
  }
  static GameObject* Ball(const std::string& name, const Vector3& position, float radius = 0.5f, int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(position);
    go->AddComponent<engine::SphereCollider>()->SetRadius(radius);
    return go;
  }
  // A kinematic body "Crane" at `at` whose colliders stand in a row along x, 3 m apart: the boxes
  // "Base" (x -4.5) and "Mast" (-1.5) of 1 m, then "Deck" (1.5) and "Roof" (4.5), each a flat
  // 2 m square mesh facing up, of four triangles meeting in its middle: 0 south, 1 east, 2 north,
  // 3 west. Bullet names a mesh child's hit by its triangle, and each triangle index is also the
  // index of another child.
  static GameObject* Crane(const Vector3& at) {
    GameObject* crane = GameObject::Create("Crane");
    crane->transform()->SetPosition(at);
    crane->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    auto square = std::make_shared<engine::Mesh>(engine::Mesh{
        {{0, 0, 0}, {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}});
    float x = -4.5f;
    for (const char* name : {"Base", "Mast", "Deck", "Roof"}) {
      GameObject* part = GameObject::Create(name, crane->transform());
      part->transform()->SetLocalPosition(Vector3(x, 0, 0));
      if (x < 0.f) {
        part->AddComponent<engine::BoxCollider>()->SetSize(Vector3(1.f));
      } else {
        part->AddComponent<engine::MeshCollider>()->SetSharedMesh(square);
      }
      x += 3.f;
    }
    return crane;
  }
  // A character controller of height 2 and radius 0.5 whose feet are at `feet`.
  static engine::CharacterController* Walker(const Vector3& feet) {
    GameObject* go = GameObject::Create("Walker");
    go->transform()->SetPosition(feet + Vector3(0.f, 1.f, 0.f));
    return go->AddComponent<engine::CharacterController>();
  }
};

}  // namespace physicstest
