/*
 * Runs whole units on a server and its clients inside one process and checks what a kill, a birth
 * skill, an AI, an awakening or a change of pose does on the peers. A test starts its peers,
 * spawns a unit with SpawnEverywhere or with Spawn and AssembleAll, then calls the unit directly
 * and steps frames so that server state can reach the client's copy. Hooks and test components
 * write to the fixture's calls() list, which lets a test compare the order of events. The
 * experience callback, the birth-skill hooks and the AI factory are static, so they outlast a
 * single unit and have to be reset once a test is done with them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/RPGController.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/Skill.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitHealthController.h"

namespace unitframeworktest {
namespace {

// The local player's store, with a known id.
class KnownPlayer : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return "me"; }
};

// Sets just the damage and the attacker's ID, so two kills made here differ by the ID alone.
DamageImpact KillBy(const std::string& attacker) {
  DamageImpact impact;
  impact.DamageValue = 100.f;
  impact.AttackerID = attacker;
  return impact;
}

TEST_F(ComponentUnitTest, AClientCountsOnlyTheLocalPlayersKills) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client});
  ASSERT_EQ(units.size(), 2u);
  // The server's unit comes first in the result and the client's copy second.
  CountingUnit* onClient = units[1];

  // No player data store yet: nobody's kill counts.
  EXPECT_FALSE(onClient->OnDeadClient(KillBy("me")));
  // Adding the component is enough to make the store known: the same call that was refused above
  // can now succeed.
  engine::GameObject::Create("Player data")->AddComponent<KnownPlayer>();
  struct Case {
    const char* attacker;
    bool counted;
  };
  // "me " with its trailing space shows that IDs are compared exactly, without trimming. An empty
  // ID is refused as well.
  for (const Case& c : {Case{"", false}, Case{"someone else", false}, Case{"me ", false}, Case{"me", true}}) {
    EXPECT_EQ(onClient->OnDeadClient(KillBy(c.attacker)), c.counted) << '"' << c.attacker << '"';
  }
}

TEST_F(ComponentUnitTest, OnlyTheServerCreditsTheKillersExperience) {
  std::vector<std::pair<std::string, int>> credited;
  // The callback holds a reference to a local vector, so it must not stay installed after this
  // function returns.
  UniUnit::Unit::SetExperienceCredit([&](const std::string& id, int xp) { credited.emplace_back(id, xp); });
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client});
  ASSERT_EQ(units.size(), 2u);
  CountingUnit* onServer = units[0];
  CountingUnit* onClient = units[1];

  // Without the experience controller nothing is credited.
  onServer->healthController()->OnDead.Invoke(KillBy("player-1"));
  EXPECT_TRUE(credited.empty());
  // From here on the controller exists, so the next two deaths go uncredited for other reasons:
  // the first has no attacker, the second happens on a client.
  engine::GameObject::Create("RPG")->AddComponent<RPGController>();
  onServer->healthController()->OnDead.Invoke(KillBy(""));
  onClient->healthController()->OnDead.Invoke(KillBy("player-1"));
  EXPECT_TRUE(credited.empty());
  onServer->healthController()->OnDead.Invoke(KillBy("player-1"));
  // Comparing the whole list also shows that none of the three earlier deaths was credited late.
  EXPECT_EQ(credited, (std::vector<std::pair<std::string, int>>{{"player-1", 5}}));
  UniUnit::Unit::SetExperienceCredit(nullptr);
}

// A birth skill of the tests' own: it plays until told to stop.
class TestBirth : public UniUnit::Skill {
 public:
  bool playing = false;
};

class BirthSkillTest : public ComponentUnitTest {
 protected:
  // The skills go onto the template before anything is spawned, so spawned units carry both.
  // "Other" comes first, which would expose code that simply starts the first skill it finds.
  BirthSkillTest() {
    unitTemplate->GetComponent<CountingUnit>()->scriptRoot->AddComponent<UniUnit::Skill>()->skillName = "Other";
    unitTemplate->GetComponent<CountingUnit>()->scriptRoot->AddComponent<TestBirth>()->skillName = "Born";
  }
  // The start hook captures this fixture, so it is removed here, before the base class and its
  // call list are torn down.
  ~BirthSkillTest() override { UniUnit::Unit::SetBirthSkillHooks({}); }
  void InstallHooks() {
    // The casts in start and isPlaying rely on the unit passing them only a skill that the first
    // hook accepted.
    UniUnit::Unit::SetBirthSkillHooks(
        {.is = [](const UniUnit::Skill& skill) { return dynamic_cast<const TestBirth*>(&skill) != nullptr; },
         .start =
             [this](UniUnit::Skill& skill, UniUnit::Unit& unit) {
               calls().push_back("born " + skill.skillName + (unit.Initialized() ? " after" : " before") + " loaded");
               static_cast<TestBirth&>(skill).playing = true;
             },
         .isPlaying = [](const UniUnit::Skill& skill) { return static_cast<const TestBirth&>(skill).playing; }});
  }
};

TEST_F(BirthSkillTest, TheBirthSkillStartsOnceAtTheEndOfTheAssemblyOnEveryPeer) {
  InstallHooks();
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  CountingUnit* onServer = Spawn();
  onServer->onUnitLoaded.Add([this] { calls().push_back("server loaded"); });
  // Frames must pass before the client has its copy, which is then looked up by the server's
  // object.
  StepFrames(3);
  auto* onClient = client.Copy<CountingUnit>(*onServer->gameObject());
  ASSERT_TRUE(AssembleAll({onServer, onClient}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"born Born before loaded", "server loaded", "born Born before loaded"}));
  for (CountingUnit* unit : {onServer, onClient}) {
    EXPECT_TRUE(unit->inBornNow());
    // Clearing the flag must end the birth state at once, without a frame: the unit asks the
    // isPlaying hook instead of remembering an answer.
    unit->scriptRoot->GetComponent<TestBirth>()->playing = false;
    EXPECT_FALSE(unit->inBornNow());
  }
}

// The template still carries TestBirth here, so it is the lack of hooks alone that keeps it from
// starting.
TEST_F(BirthSkillTest, WithoutTheBirthSkillsHooksNoSkillIsStarted) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  ASSERT_TRUE(AssembleAll({unit}));
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(unit->inBornNow());
}

// An AI of the tests' own, recording what the unit asks of it.
class TestAI : public UniUnit::UnitAI {
 public:
  // Null until the factory sets it just after AddComponent, hence the check before each use.
  std::vector<std::string>* record = nullptr;
  void Init(UniUnit::Unit* unit) override {
    // The base Init has to run too; the other two overrides only record the call.
    UnitAI::Init(unit);
    if (record) record->push_back("init");
  }
  void Activate() override {
    if (record) record->push_back("activate");
  }
  void Deactivate() override {
    if (record) record->push_back("deactivate");
  }
};

TEST_F(ComponentUnitTest, TheAIComesFromTheScriptsRootOrTheInstalledFactory) {
  int made = 0;
  UniUnit::UnitAI::SetFactory([&](engine::GameObject& scripts) -> UniUnit::UnitAI* {
    ++made;
    auto* ai = scripts.AddComponent<TestAI>();
    ai->record = &calls();
    return ai;
  });
  engine::GameObject* withOwnAI = MakeTemplate("WithAI");
  withOwnAI->GetComponent<CountingUnit>()->scriptRoot->AddComponent<UniUnit::UnitAI>();
  auto ownType = std::make_shared<UniUnit::UnitType>("OwnAIType");
  ownType->unitTemplate = withOwnAI;
  // Both types share one configuration name, so the two units differ in their template and not in
  // their settings.
  ownType->configUnitName = unitName;
  [[maybe_unused]] Peer server = StartServer();

  CountingUnit* unit = Spawn();
  auto* own = dynamic_cast<CountingUnit*>(ownType->SpawnNewUnit({}, engine::math::Identity(), false));
  ASSERT_TRUE(AssembleAll({unit, own}));
  StepFrames(2);
  // Two units were assembled but the factory ran once: the one with an AI under its scripts root
  // never asked for another.
  EXPECT_EQ(made, 1);
  ASSERT_NE(dynamic_cast<TestAI*>(unit->unitAI()), nullptr);
  // Started last in the chain, parked at its end, switched on by the first update.
  EXPECT_EQ(calls(), (std::vector<std::string>{"init", "deactivate", "activate"}));
  EXPECT_EQ(dynamic_cast<TestAI*>(own->unitAI()), nullptr);
  EXPECT_EQ(own->scriptRoot->GetComponents<UniUnit::UnitAI>().size(), 1u);
  EXPECT_TRUE(own->unitAI()->isInitialized());

  // The factory refers to locals of this test. Clearing it also sets up the last case, where
  // neither source offers a TestAI and the count stays at 1.
  UniUnit::UnitAI::SetFactory(nullptr);
  auto* plain = Spawn();
  ASSERT_TRUE(AssembleAll({plain}));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(dynamic_cast<TestAI*>(plain->unitAI()), nullptr);
}

TEST_F(ComponentUnitTest, AwakenAndKillReachEveryPeer) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, {}, true);
  ASSERT_EQ(units.size(), 2u);
  CountingUnit* onServer = units[0];
  CountingUnit* onClient = units[1];
  EXPECT_FALSE(onClient->unitState()->awakened());
  onServer->Awaken();
  StepFrames(3);
  EXPECT_TRUE(onClient->unitState()->awakened());
  // The list covers all peers in the process: one unit on the server plus one on the client makes
  // 2.
  EXPECT_EQ(UniUnit::Unit::all().size(), 2u);

  // A client cannot destroy a unit; the server removes it everywhere.
  onClient->KillUnit();
  StepFrames(2);
  EXPECT_EQ(UniUnit::Unit::all().size(), 2u);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "is destroyed only by the server that spawned it"));
  onServer->KillUnit();
  StepFrames(3);
  EXPECT_TRUE(UniUnit::Unit::all().empty());
}

TEST_F(ComponentUnitTest, AKilledUnitRaisesThatItCanBeUsedAgain) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  ASSERT_TRUE(AssembleAll({unit}));
  int raised = 0;
  unit->onCanUsedAgain.Add([&] { ++raised; });
  // No frame is stepped before the check, so the event has to be raised within this call.
  unit->OnUnitKilled(KillBy("me"));
  EXPECT_EQ(raised, 1);
}

// Units whose agent sits under the scripts root, on a flat floor 40 m across.
class AgentUnitTest : public ComponentUnitTest {
 protected:
  AgentUnitTest() { AgentOnAFlatFloor(*unitTemplate->GetComponent<CountingUnit>()); }
  // Navigation data belongs to the engine and not to a unit, so it would otherwise remain for the
  // next test.
  ~AgentUnitTest() override { engine::NavMesh::RemoveAllNavMeshData(); }
};

TEST_F(AgentUnitTest, TheServerWarpsTheAgentToTheActivationPose) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  const engine::Vector3 pose{3.f, 0.f, 4.f};
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, pose);
  ASSERT_EQ(units.size(), 2u);
  CountingUnit* onServer = units[0];
  CountingUnit* onClient = units[1];
  StepFrames(2);
  EXPECT_TRUE(onServer->agent->isOnNavMesh());
  EXPECT_NEAR(glm::distance(onServer->agent->nextPosition(), pose), 0.f, 0.2f);
  // The client is compared exactly because it receives the requested pose; the server's agent gets
  // 0.2 m of slack for where it settles on the mesh.
  EXPECT_EQ(onClient->unitState()->agentPosition(), pose);

  // Parked, the agent is switched off with the scripts root; in play again it is warped anew.
  onServer->Deactivate();
  StepFrames(3);
  EXPECT_FALSE(onServer->agent->isActiveAndEnabled());
  EXPECT_EQ(onServer->transform()->position(), UniUnit::kParkedPosition);
  // About 9.2 m from the first pose, so an agent left at its old place cannot pass the 0.2 m
  // check.
  const engine::Vector3 next{-6.f, 0.f, 2.f};
  onServer->Activate(next, engine::math::Identity(), true);
  StepFrames(3);
  EXPECT_TRUE(onServer->agent->isActiveAndEnabled());
  EXPECT_NEAR(glm::distance(onServer->agent->nextPosition(), next), 0.f, 0.2f);
  EXPECT_TRUE(onClient->agent->isActiveAndEnabled());
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(AgentUnitTest, AnAgentOfItsOwnGoesWithTheUnit) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  ASSERT_TRUE(AssembleAll({unit}));
  // An agent the game keeps apart from the body, for instance to smooth the body's movement.
  engine::GameObject* apart = engine::GameObject::Create("Agent apart");
  unit->agent = apart->AddComponent<engine::NavMeshAgent>();
  // These references turn false once their object is destroyed, which makes them usable after the
  // kills below.
  engine::Ref<engine::GameObject> agentObject(apart);
  engine::Ref<engine::GameObject> templateAgent(
      unitTemplate->GetComponentInChildren<engine::NavMeshAgent>(true)->gameObject());
  // One pointing at its template's agent leaves the template whole.
  CountingUnit* other = Spawn();
  ASSERT_TRUE(AssembleAll({other}));
  // Simulates a unit whose agent field still refers to the template; killing it must not take that
  // shared object along.
  other->agent = templateAgent->GetComponent<engine::NavMeshAgent>();
  unit->KillUnit();
  other->KillUnit();
  StepFrames(2);
  EXPECT_FALSE(agentObject);
  EXPECT_TRUE(templateAgent);
  EXPECT_EQ(logs().ErrorCount(), 0);  // nobody tried to destroy the template's agent
  EXPECT_TRUE(UniUnit::Unit::all().empty());
}

}  // namespace
}  // namespace unitframeworktest
