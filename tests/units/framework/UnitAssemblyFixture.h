#pragma once
// Fixtures of the component unit's tests: a unit template with the skeleton the assembly needs
// (networked state, a scripts root with the animation controller and two item placements), the
// data lists with the document's skin, its type over a stored document, and peers on the
// loopback network (server, host, clients).

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/net/LoopbackPeers.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitType.h"

namespace unitframeworktest {

// A unit that counts how often it was shown and parked, and lets tests call its death handlers.
class CountingUnit : public UniUnit::Unit {
 public:
  int activations = 0;
  int deactivations = 0;
  int activationsToFail = 0;  // that many showings throw before they start
  using Unit::OnDeadClient;
  using Unit::OnDeadServer;

 protected:
  void OnActivate(engine::Vector3 position, engine::Quaternion rotation) override {
    ++activations;
    if (activationsToFail > 0) {
      --activationsToFail;
      throw std::runtime_error("showing failed");
    }
    Unit::OnActivate(position, rotation);
  }
  void OnDeactivate() override {
    ++deactivations;
    Unit::OnDeactivate();
  }
};

// A whole unit document of the shape the mirrors serve.
inline nlohmann::json UnitDocument(const std::string& unitName, int coins = 10, int xp = 5) {
  nlohmann::json document = nlohmann::json::parse(R"({
    "unit_icon": "icon_walker",
    "skin": {"name": "Walker", "texture_name": "green", "scale": 1.2, "blood": {"color": "#880000"}},
    "rewards": {"coins": 10, "xp": 5},
    "hp": {"bar_height": 2, "bar_scale": 1, "bar_show": true, "icon": {"name": "skull", "show": false},
           "health": {"value": 100, "color": "#FF0000"}, "armor": {"value": 0, "color": "#0000FF"},
           "headshot": {"enabled": true, "damage_mult": 2}},
    "diplomacy": {"side": "ZOMBIES"},
    "ai": {"view_dist": 20, "view_angle": 120},
    "nav": {"prior_min": 10, "prior_max": 50, "area_mask": ["Walkable"], "radius": 0.4, "stop_dist": 1,
            "jump_speed": 3, "agent_type": "Humanoid"},
    "anim": {"type": "HUMANOID", "may_fall": false, "packs": {"idle": "idle_a"}},
    "skills": [{"name": "Death"}],
    "equipments": [{"name": "Hands", "placement": "RIGHT_HAND", "min_attack_dist": 0, "max_attack_dist": 1.5,
                    "damage": 10, "fire_rate": 1, "fire_queue": 1, "force": 2, "damage_radius": 0.5}],
    "sound": {"FOOTSTEPS": {"pack_name": "steps", "cd_min": 0.3, "cd_max": 0.6}}
  })");
  document["unit_name"] = unitName;
  document["rewards"] = {{"coins", coins}, {"xp", xp}};
  return document;
}

// Gives the unit template an agent on an object under its scripts root, and the navigation a
// flat floor 40 m across round the origin.
inline void AgentOnAFlatFloor(CountingUnit& unit) {
  unit.agent = engine::GameObject::Create("Agent", unit.scriptRoot->transform())->AddComponent<engine::NavMeshAgent>();
  engine::NavMeshBuildInput floor;
  floor.sources.push_back(
      {{{-20.f, 0.f, -20.f}, {20.f, 0.f, -20.f}, {20.f, 0.f, 20.f}, {-20.f, 0.f, 20.f}}, {0, 3, 2, 0, 2, 1}});
  auto mesh = engine::NavMeshBuilder::Build(floor, *engine::NavMesh::GetSettingsByID(engine::NavAgentTypes::kHumanoid));
  EXPECT_NE(mesh, nullptr);
  engine::NavMesh::AddNavMeshData(mesh);
}

// The store keeps documents for the whole run: every test names its unit after itself.
inline std::string TestUnitName(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return prefix + "_" + info->test_suite_name() + "_" + info->name();
}

using Peer = testsupport::LoopbackPeer;

class ComponentUnitTest : public testsupport::LoopbackPeersTest<testsupport::EngineTest> {
 protected:
  ComponentUnitTest() {
    // The skin the document names, in the debug list the unit looks in first.
    skinTemplate = engine::GameObject::CreateTemplate("WalkerSkin");
    skinTemplate->AddComponent<UniUnit::UnitSkin>()->skinName = "Walker";
    skinList->debug = true;
    skinList->skins.emplace_back(skinTemplate->GetComponent<UniUnit::UnitSkin>());
    commonData->unitSkinList = skinList.get();
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    unitTemplate = MakeTemplate("Walker");
    unitName = TestUnitName("Asm");
    EXPECT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(UnitDocument(unitName).dump()));
    type->unitTemplate = unitTemplate;
    type->configUnitName = unitName;
  }
  ~ComponentUnitTest() override {
    for (engine::GameObject* made : templates) engine::DestroyImmediate(made);
    engine::DestroyImmediate(playerTemplate);
    engine::DestroyImmediate(skinTemplate);
  }

  // A unit template: root (identity, unit, networked state) and a scripts root with the
  // animation controller (unless told otherwise) and the placements LEFT_HAND and RIGHT_HAND.
  engine::GameObject* MakeTemplate(const std::string& name, bool withAnimation = true) {
    engine::GameObject* root = engine::GameObject::CreateTemplate(name);
    root->AddComponent<engine::NetworkIdentity>();
    auto* unit = root->AddComponent<CountingUnit>();
    root->AddComponent<UniUnit::UnitState>();
    engine::GameObject* scripts = engine::GameObject::Create("Scripts", root->transform());
    if (withAnimation) scripts->AddComponent<UniUnit::UnitAnimationController>();
    for (const char* placement : {"LEFT_HAND", "RIGHT_HAND"}) {
      engine::GameObject* hand = engine::GameObject::Create(placement, scripts->transform());
      hand->AddComponent<UniUnit::UnitItemPlacement>()->placement = placement;
    }
    unit->scriptRoot = scripts;
    unit->unitCommonData = commonData.get();
    templates.push_back(root);
    return root;
  }

  // Every template made so far, the tests' own among them.
  std::vector<engine::GameObject*> PeerSpawnTemplates() const override { return templates; }

  CountingUnit* Spawn(engine::Vector3 at = {3.f, 0.f, 4.f}, bool passive = false) {
    return dynamic_cast<CountingUnit*>(type->SpawnNewUnit(at, engine::math::Identity(), passive));
  }
  // A unit spawned by the server and its copy on each client, in that order, all assembled;
  // empty (a failure) when any is missing.
  std::vector<CountingUnit*> SpawnEverywhere(const std::vector<Peer>& clients, engine::Vector3 at = {3.f, 0.f, 4.f},
                                             bool passive = false) {
    std::vector<CountingUnit*> units{Spawn(at, passive)};
    if (units[0] == nullptr) return {};
    StepFrames(3);
    for (const Peer& client : clients) units.push_back(client.Copy<CountingUnit>(*units[0]->gameObject()));
    if (!AssembleAll({units.begin(), units.end()})) {
      ADD_FAILURE() << "not every peer assembled the unit";
      return {};
    }
    return units;
  }
  // Steps until every given unit has assembled.
  bool AssembleAll(const std::vector<UniUnit::Unit*>& units) {
    return StepUntil(
        [&] {
          for (UniUnit::Unit* unit : units) {
            if (unit == nullptr || !unit->Initialized()) return false;
          }
          return true;
        },
        60);
  }

  std::shared_ptr<UniUnit::UnitSkinList> skinList = std::make_shared<UniUnit::UnitSkinList>();
  std::shared_ptr<UniUnit::UnitCommonData> commonData = std::make_shared<UniUnit::UnitCommonData>();
  std::shared_ptr<UniUnit::UnitType> type = std::make_shared<UniUnit::UnitType>("WalkerType");
  std::vector<engine::GameObject*> templates;
  engine::GameObject* skinTemplate = nullptr;
  engine::GameObject* unitTemplate = nullptr;
  std::string unitName;
};

}  // namespace unitframeworktest
