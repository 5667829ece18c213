#pragma once
// Navigation test fixture: an engine on a manual clock with the project's assets, the test arena
// loaded with its navigation meshes, and agents made on it.

#include <string>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/nav/NavLevel.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshWorld.h"
#include "tests/support/EngineFixture.h"

namespace navtest {

using engine::GameObject;
using engine::NavMeshAgent;
using engine::Vector3;

class NavTest : public testsupport::EngineTest {
 protected:
  NavTest() { engine::Application::SetDataPath(TARNBY_TEST_ASSETS); }
  ~NavTest() override {
    for (int area = 0; area < engine::NavAreas::kCount; ++area) {
      engine::NavMesh::SetAreaCost(area, engine::NavAreas::DefaultAreaCost(area));
    }
    engine::Application::SetDataPath({});
  }

  engine::LoadedLevel LoadArena() {
    auto level = engine::LoadLevel("levels/arena");
    EXPECT_TRUE(level.has_value());
    return level ? *level : engine::LoadedLevel{};
  }

  // An agent standing at `feet` (it keeps the arena's default humanoid settings).
  static NavMeshAgent* Agent(const std::string& name, const Vector3& feet) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(feet);
    return go->AddComponent<NavMeshAgent>();
  }

  // Steps at 10 frames per second, the dedicated server's rate, until `done` or `seconds` pass.
  template <class Done>
  bool RunUntil(Done done, float seconds) {
    return StepUntil(done, static_cast<int>(seconds * 10.f), 0.1f);
  }
};

}  // namespace navtest
