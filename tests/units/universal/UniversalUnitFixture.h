#pragma once
// Units of the networked skill framework on loopback peers: spawn templates of a unit with a
// skills controller (or with one spawner and no controller), a unit type that records what it
// is asked to spawn, and probe skills that record their uses.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/net/LoopbackPeers.h"
#include "units/framework/UnitParams.h"
#include "units/framework/UnitType.h"
#include "units/universal/SkillTemplate.h"
#include "units/universal/SkillsController.h"
#include "units/universal/Spawner.h"
#include "units/universal/Unit.h"

namespace universaltest {

struct SpawnRecord {
  engine::Vector3 position{0.f};
  engine::Quaternion rotation{1.f, 0.f, 0.f, 0.f};
  bool passive = true;
  float time = 0.f;  // engine time of the request
};

// A unit type that only records the spawns asked of it.
class RecordingType : public UniUnit::UnitType {
 public:
  using UniUnit::UnitType::UnitType;
  ::Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override {
    spawns.push_back({position, rotation, passive, engine::Time::time()});
    return nullptr;
  }
  std::vector<SpawnRecord> spawns;
};

// A spawner whose count can be set, as a server that has already spawned would have it.
class TestSpawner : public UniversalUnit::Spawner {
 public:
  void SetCount(int value) { _count = value; }
};

// A skill that records its initialisation and its uses into a shared list, by its name.
class ProbeSkill : public UniversalUnit::SkillWithUse {
 public:
  void Init() override {
    ++inits;
    Record("init");
  }
  void UseSkill() override {
    UniversalUnit::SkillWithUse::UseSkill();
    Record("use");
  }
  std::vector<std::string>* journal = nullptr;
  int inits = 0;

 private:
  void Record(const std::string& what) {
    if (journal != nullptr) journal->push_back(skillName + ":" + what);
  }
};

class UniversalUnitTest : public testsupport::LoopbackPeersTest<testsupport::EngineTest> {
 protected:
  UniversalUnitTest() {
    params = std::make_unique<UniUnit::UnitParams>("Params");
    controlled = engine::GameObject::CreateTemplate("ControlledUnit");
    controlled->AddComponent<engine::NetworkIdentity>();
    controlled->AddComponent<UniversalUnit::Unit>()->unitParams = params.get();
    controlled->AddComponent<UniversalUnit::SkillsController>();

    bare = engine::GameObject::CreateTemplate("SpawnerUnit");
    bare->AddComponent<engine::NetworkIdentity>();
    bare->AddComponent<UniversalUnit::Unit>();
    bare->AddComponent<TestSpawner>();
  }
  ~UniversalUnitTest() override {
    engine::DestroyImmediate(controlled);
    engine::DestroyImmediate(bare);
    for (engine::GameObject* holder : templates) engine::DestroyImmediate(holder);
  }

  // The fixture's templates and those a test adds to `extraTemplates` before it starts its peers.
  std::vector<engine::GameObject*> PeerSpawnTemplates() const override {
    std::vector<engine::GameObject*> all{controlled, bare};
    all.insert(all.end(), extraTemplates.begin(), extraTemplates.end());
    return all;
  }

  // Adds a networked skill template of class T to the parameter asset.
  template <class T>
  void AddTemplate() {
    auto* holder = engine::GameObject::CreateTemplate("SkillTemplate");
    templates.push_back(holder);
    params->skills.emplace_back(holder->AddComponent<UniversalUnit::SkillTemplateOf<T>>());
  }

  // A unit made from `original` under the peer's root; spawned when `spawn` (owned by `owner`).
  engine::GameObject* MakeUnit(const testsupport::LoopbackPeer& peer, engine::GameObject* original,
                               engine::NetworkConnection* owner = nullptr, bool spawn = true) {
    engine::GameObject* made = engine::Instantiate(original, peer.manager->worldRoot.get());
    if (spawn) {
      EXPECT_TRUE(peer.manager->server()->Spawn(made, owner));
    }
    return made;
  }

  // The spawner of a unit, with the recording type, a 2 s cool-down and room for three units.
  TestSpawner* ArmSpawner(engine::GameObject* unitObject) {
    auto* spawner = unitObject->GetComponent<TestSpawner>();
    if (spawner == nullptr) {
      ADD_FAILURE() << "no spawner on " << unitObject->name();
      return nullptr;
    }
    spawner->skillName = "Spawner";
    spawner->cullDownTime = 2.f;
    spawner->maxCount = 3;
    spawner->spawnObjects = {type.get()};
    return spawner;
  }

  std::unique_ptr<UniUnit::UnitParams> params;
  std::unique_ptr<RecordingType> type = std::make_unique<RecordingType>("Recorded");
  engine::GameObject* controlled = nullptr;         // unit, skills controller
  engine::GameObject* bare = nullptr;               // unit, one spawner, no controller
  std::vector<engine::GameObject*> templates;       // destroyed by the fixture
  std::vector<engine::GameObject*> extraTemplates;  // spawn templates of one test, also in `templates`
};

}  // namespace universaltest
