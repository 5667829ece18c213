/*
 * Spawns component units on loopback peers, lets them assemble over stepped frames and checks what
 * each peer ends up with. A typical test starts a server or host, spawns through the fixture's
 * type or the units pool, steps frames until the units report Initialized(), then compares parts,
 * flags, pose, counters and log lines. The server's copy is the one the tests drive; client copies
 * are looked up from it and must follow through the networked state. Assembly ends with the unit
 * parked, and a later update shows it if the state says active, so tests step more frames before
 * they look at poses. The failure tests break a template, destroy a unit early or hold back its
 * document.
 */
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/Damageable.h"
#include "units/UnitsPool.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/IKHandler.h"
#include "units/framework/Skill.h"
#include "units/framework/SkillsController.h"
#include "units/framework/SkinController.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitSoundController.h"

namespace unitframeworktest {
namespace {

using UniUnit::kParkedPosition;

// The parts the assembly made on one peer, by name, each counted once per component found.
std::vector<std::string> PartsOf(UniUnit::Unit& unit) {
  engine::GameObject& root = *unit.gameObject();
  engine::GameObject& scripts = *unit.scriptRoot;
  std::vector<std::string> parts;
  // Appends the name once per component, so a part made twice shows up as two equal entries and a
  // missing part as none; either one fails the comparison with the expected list.
  auto add = [&parts](const char* name, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) parts.emplace_back(name);
  };
  // The order of these calls is the order of the result, and the tests compare whole vectors. A
  // new part must go into kServerParts at the same position.
  add("ai", scripts.GetComponents<UniUnit::UnitAI>().size());
  add("skin", scripts.GetComponents<UniUnit::SkinController>().size());
  add("equipment", scripts.GetComponents<UniUnit::EquipmentController>().size());
  add("aiming", scripts.GetComponents<UniUnit::IKHandler>().size());
  add("damage receiver", root.GetComponents<Damageable>().size());
  add("health", root.GetComponents<UniUnit::UnitHealthController>().size());
  add("skills", scripts.GetComponents<UniUnit::SkillsController>().size());
  add("sounds", scripts.GetComponents<UniUnit::UnitSoundController>().size());
  return parts;
}

// Listed in the order PartsOf adds them. Sounds come last there, which is what lets WithSounds
// simply append.
const std::vector<std::string> kServerParts = {"ai",     "skin",  "equipment", "aiming", "damage receiver",
                                               "health", "skills"};
// Takes the list by value, so the shared kServerParts stays as it is.
std::vector<std::string> WithSounds(std::vector<std::string> parts) {
  parts.emplace_back("sounds");
  return parts;
}

TEST_F(ComponentUnitTest, EachRoleGetsExactlyItsParts) {
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client});
  // SpawnEverywhere returns an empty vector when a copy is missing or not assembled, so the size
  // has to be checked before indexing.
  ASSERT_EQ(units.size(), 2u);
  CountingUnit* onServer = units[0];
  CountingUnit* onClient = units[1];

  // A dedicated server plays no sound; the client has everything a player sees and hears.
  EXPECT_EQ(PartsOf(*onServer), kServerParts);
  EXPECT_TRUE(onServer->serverRole());
  EXPECT_FALSE(onServer->clientRole());
  EXPECT_EQ(PartsOf(*onClient), WithSounds(kServerParts));
  EXPECT_FALSE(onClient->serverRole());
  EXPECT_TRUE(onClient->clientRole());
  // The name comes from the networked state on every peer, and so does the object's name.
  for (UniUnit::Unit* unit : {static_cast<UniUnit::Unit*>(onServer), static_cast<UniUnit::Unit*>(onClient)}) {
    EXPECT_EQ(unit->unitName(), unitName);
    EXPECT_EQ(unit->gameObject()->name(), unitName);
    EXPECT_NE(unit->healthController(), nullptr);
    // The damage receiver must point at the very health controller the unit reports; a second
    // controller would take the hits while the unit's own stayed at full health.
    EXPECT_EQ(unit->damageable()->HitPoints.get(), unit->healthController());
    EXPECT_TRUE(unit->unitAI()->isInitialized());
    EXPECT_EQ(unit->unitAI()->unit(), unit);
  }
  EXPECT_TRUE(onServer->unitServer);
  EXPECT_FALSE(onClient->unitServer);
  // The text has to match the unit's own message letter by letter, its spelling included. The host
  // test counts the same message.
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Unit \"" + unitName + "\" loaded succesfully "));
  // Both peers live in one process and write to one log, so the server's True and the client's
  // False are both found in it.
  EXPECT_TRUE(HasLog(engine::LogType::Log, "unitServer=True"));
  EXPECT_TRUE(HasLog(engine::LogType::Log, "unitServer=False"));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ComponentUnitTest, AHostIsServerAndClientInOneUnit) {
  [[maybe_unused]] Peer host = StartHost();
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(AssembleAll({unit}));
  EXPECT_EQ(PartsOf(*unit), WithSounds(kServerParts));
  EXPECT_TRUE(unit->serverRole());
  EXPECT_TRUE(unit->clientRole());
  // These two flags are static: they describe the running process, while serverRole() and
  // clientRole() are asked of one unit.
  EXPECT_TRUE(UniUnit::Unit::isServerMode);
  EXPECT_TRUE(UniUnit::Unit::isClientMode);
  // The host's own client holds the same object: one unit, assembled once.
  EXPECT_EQ(std::count(UniUnit::Unit::all().begin(), UniUnit::Unit::all().end(), unit), 1);
  // The message stands for one finished assembly. Were the host to assemble once as server and
  // again as client, the count would be 2.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "loaded succesfully"), 1);
}

TEST_F(ComponentUnitTest, AUnitOffTheNetworkAssemblesAsOnAClient) {
  engine::GameObject* made = engine::Instantiate(unitTemplate, engine::Vector3(0.f), engine::math::Identity());
  // No type spawns this unit, so the test writes the name into the state itself. It does so before
  // any frame is stepped, because the assembly takes the unit's name from there.
  made->GetComponent<UniUnit::UnitState>()->SetUnitName(unitName);
  auto* unit = made->GetComponent<CountingUnit>();
  ASSERT_TRUE(AssembleAll({unit}));
  EXPECT_EQ(PartsOf(*unit), WithSounds(kServerParts));
  EXPECT_FALSE(unit->serverRole());
  EXPECT_TRUE(unit->clientRole());
  EXPECT_FALSE(unit->unitServer);
}

TEST_F(ComponentUnitTest, AUnitInPlayIsPlacedByTheFirstUpdateAfterItsAssembly) {
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  const engine::Vector3 pose{3.f, 0.f, 4.f};
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, pose);
  ASSERT_EQ(units.size(), 2u);
  CountingUnit* onServer = units[0];
  CountingUnit* onClient = units[1];
  // Being assembled is not yet being placed: the chain ends with the unit parked, and it takes a
  // further update to show it.
  StepFrames(2);
  for (CountingUnit* unit : {onServer, onClient}) {
    // Parked once at the end of the chain, then shown once.
    EXPECT_EQ(unit->deactivations, 1);
    EXPECT_EQ(unit->activations, 1);
    EXPECT_EQ(unit->transform()->position(), pose);
    EXPECT_TRUE(unit->scriptRoot->activeSelf());
    EXPECT_TRUE(unit->damageable()->isActiveAndEnabled());
    EXPECT_TRUE(unit->Alive());
  }
}

TEST_F(ComponentUnitTest, ActiveOnTheServerShowsAndParksTheUnitOnEveryPeer) {
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  Peer second = StartClient(server, "second");
  std::vector<CountingUnit*> peers = SpawnEverywhere({client, second});
  ASSERT_EQ(peers.size(), 3u);
  CountingUnit* onServer = peers[0];
  // After these frames each peer has one parking, from the end of its assembly, and one showing.
  // The counts of 2 further down build on that.
  StepFrames(2);

  onServer->Deactivate();
  StepFrames(3);
  for (CountingUnit* unit : peers) {
    EXPECT_EQ(unit->transform()->position(), kParkedPosition);
    EXPECT_FALSE(unit->scriptRoot->activeSelf());
    EXPECT_FALSE(unit->damageable()->isActiveAndEnabled());
    // Parking also takes the receiver out of the global list, so code that walks Damageable::All()
    // no longer meets the unit.
    EXPECT_EQ(std::count(Damageable::All().begin(), Damageable::All().end(), unit->damageable()), 0);
    // One parking from the end of the assembly plus the one just ordered on the server.
    EXPECT_EQ(unit->deactivations, 2);
  }

  // Position and turn both differ from the spawn pose of (3, 0, 4) without rotation, so a peer
  // that showed the unit at its old pose would be caught.
  const engine::Vector3 pose{-7.f, 1.f, 2.f};
  const engine::Quaternion turn = engine::math::Euler({0.f, 90.f, 0.f});
  onServer->Activate(pose, turn, true);
  StepFrames(3);
  for (CountingUnit* unit : peers) {
    EXPECT_EQ(unit->activations, 2);
    EXPECT_NEAR(glm::distance(unit->transform()->position(), pose), 0.f, 1e-4f);
    // A quaternion and its negative describe the same rotation. Their dot product is then -1
    // instead of 1, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(unit->transform()->rotation(), turn)), 1.f, 1e-4f);
    EXPECT_TRUE(unit->scriptRoot->activeSelf());
    EXPECT_TRUE(unit->damageable()->isActiveAndEnabled());
    EXPECT_TRUE(unit->unitState()->awakened());
  }
}

TEST_F(ComponentUnitTest, TwoChangesThatCancelOutShowAndParkNothing) {
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> peers = SpawnEverywhere({client});
  ASSERT_EQ(peers.size(), 2u);
  CountingUnit* onServer = peers[0];
  StepFrames(2);
  // Reactivating at the place the unit already has leaves nothing but the two calls themselves to
  // tell the states apart.
  const engine::Vector3 placed = onServer->transform()->position();

  // Within one frame: parked, then in play again.
  onServer->Deactivate();
  // Both calls must come before the next StepFrames. With a frame between them the peers could see
  // the parked state and act on it.
  onServer->Activate(placed, engine::math::Identity(), true);
  StepFrames(4);
  for (CountingUnit* unit : peers) {
    // Still the one showing and the one parking from the spawn. Handlers that ran on each call,
    // not on the state found by a later update, would bring both counts to 2.
    EXPECT_EQ(unit->activations, 1);
    EXPECT_EQ(unit->deactivations, 1);
    EXPECT_TRUE(unit->scriptRoot->activeSelf());
  }
}

TEST_F(ComponentUnitTest, AParkedUnitIsNotAliveEvenAtFullHealth) {
  [[maybe_unused]] Peer server = StartServer();
  UnitsPool* pool = UnitsPool::Instance();
  engine::Task<::Unit*> taken = pool->GetUnit(type.get(), {1.f, 0.f, 1.f}, engine::math::Identity(), false);
  ::Unit* unit = AwaitValue(taken);
  ASSERT_NE(unit, nullptr);
  StepFrames(2);
  EXPECT_TRUE(unit->Alive());
  // Goes back through the pool and not through Deactivate(), so the InPool flag is checked along
  // with the parking.
  pool->ReturnUnitInPool(unit);
  StepFrames(3);
  auto* parked = dynamic_cast<CountingUnit*>(unit);
  EXPECT_TRUE(parked->InPool);
  // Health alone would still call this unit alive: nothing has hurt it. Alive() has to take the
  // parking into account as well.
  EXPECT_TRUE(parked->healthController()->IsAlive());
  EXPECT_FALSE(parked->Alive());
  EXPECT_EQ(parked->transform()->position(), kParkedPosition);
}

TEST_F(ComponentUnitTest, ADisabledSpawnCompletesOnlyOnceTheUnitHasLoaded) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::Task<::Unit*> spawning = type->SpawnDisabledUnit();
  // The object exists as soon as the call returns, though its task is still pending, and the
  // newest unit stands last in all(). The check keeps back() from being called on an empty list.
  ASSERT_FALSE(UniUnit::Unit::all().empty());
  UniUnit::Unit* made = UniUnit::Unit::all().back();
  int loadedCalls = 0;
  // Both flags start with the value the test rejects, so a listener that never runs cannot pass
  // for one that saw the right thing.
  bool completedWhenLoaded = true;
  bool stateHookedWhenLoaded = true;
  // Has to be added before the first frame is stepped, since the unit loads while AwaitValue below
  // runs. The listener refers to locals of this test, the pending task among them.
  made->onUnitLoaded.Add([&] {
    ++loadedCalls;
    completedWhenLoaded = spawning.IsCompleted();
    stateHookedWhenLoaded = made->unitState()->initialized();
  });
  EXPECT_FALSE(spawning.IsCompleted());
  ::Unit* unit = AwaitValue(spawning);
  ASSERT_EQ(unit, made);
  EXPECT_EQ(loadedCalls, 1);
  EXPECT_FALSE(completedWhenLoaded);
  // Listeners of the loaded event run before the networked state hooks the damage receiver.
  EXPECT_FALSE(stateHookedWhenLoaded);
  EXPECT_TRUE(made->unitState()->initialized());
  EXPECT_TRUE(made->Initialized());
  EXPECT_EQ(made->transform()->position(), kParkedPosition);
  EXPECT_FALSE(made->unitState()->active());
  EXPECT_FALSE(made->unitState()->awakened());
  EXPECT_TRUE(made->unitServer);
  EXPECT_FALSE(made->scriptRoot->activeSelf());

  // It stays parked on every peer: the first updates find `active` false as the chain left it.
  StepFrames(3);
  auto* onClient = client.Copy<CountingUnit>(*made->gameObject());
  ASSERT_TRUE(AssembleAll({onClient}));
  StepFrames(3);
  for (UniUnit::Unit* peer : {made, static_cast<UniUnit::Unit*>(onClient)}) {
    EXPECT_EQ(peer->transform()->position(), kParkedPosition);
    // No showing at all, and just the one parking that ends the assembly: the unit must not appear
    // for a frame and vanish again.
    EXPECT_EQ(dynamic_cast<CountingUnit*>(peer)->activations, 0);
    EXPECT_EQ(dynamic_cast<CountingUnit*>(peer)->deactivations, 1);
    EXPECT_FALSE(peer->scriptRoot->activeSelf());
  }
}

TEST_F(ComponentUnitTest, ASpawnedUnitCarriesItsTypeNameRewardsAndPoseToClients) {
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  const engine::Vector3 pose{5.f, 0.f, -2.f};
  // Spawned passive, which the client must see as active but not awakened. The test does not wait
  // for the assembly, since it reads only what travels in the networked state.
  CountingUnit* onServer = Spawn(pose, true);
  ASSERT_NE(onServer, nullptr);
  StepFrames(3);
  auto* onClient = client.Copy<CountingUnit>(*onServer->gameObject());
  ASSERT_NE(onClient, nullptr);
  // The 5 is the xp that UnitDocument writes by default, so it shows that the rewards were read
  // from the stored document.
  EXPECT_EQ(onServer->killRewards.xp, 5);
  EXPECT_EQ(onServer->unitTypeName(), "WalkerType");
  EXPECT_EQ(onClient->unitTypeName(), "WalkerType");
  UniUnit::UnitState* state = onClient->unitState();
  // The state's name is optional. An absent one becomes an empty string and fails the comparison,
  // as the expected name is never empty.
  EXPECT_EQ(state->unitName().value_or(""), unitName);
  EXPECT_TRUE(state->active());
  EXPECT_FALSE(state->awakened());  // passive
  EXPECT_EQ(state->activatePosition(), pose);
}

// One way to keep a unit from loading. breakTemplate changes the template before anything is
// spawned from it and may be null; destroyBeforeLoad removes the new unit right after the request;
// line is a piece of the message the failed task must carry.
struct FailureCase {
  const char* name;
  std::function<void(CountingUnit& unit)> breakTemplate;
  bool destroyBeforeLoad;
  const char* line;
};

// GoogleTest finds this by argument type and prints the case's name in its reports; without it the
// struct would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The message a task failed with; empty when it did not fail.
std::string FailureOf(const engine::Task<::Unit*>& task) {
  // A task that did not fail yields an empty text, which contains none of the expected lines, so
  // the caller's HasSubstr check fails as it should.
  if (!task.IsFaulted()) return {};
  try {
    (void)task.Result();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "a failure that is no exception";
}

class AssemblyFailure : public ComponentUnitTest, public ::testing::WithParamInterface<FailureCase> {};

// The pool must not stay blocked by a unit that never loads: its creation fails at once and the
// next request is served.
TEST_P(AssemblyFailure, FailsTheCreationAndFreesThePool) {
  const FailureCase& c = GetParam();
  auto broken = std::make_shared<UniUnit::UnitType>("BrokenType");
  // MakeTemplate records the template in the fixture, which hands it to the peers for spawning and
  // destroys it at the end. The healthy template stays untouched for the last request of the test.
  broken->unitTemplate = MakeTemplate("Broken");
  if (c.breakTemplate) c.breakTemplate(*broken->unitTemplate->GetComponent<CountingUnit>());
  // Only a scripts root tagged so gets an AI that cannot be made.
  UniUnit::UnitAI::SetFactory([](engine::GameObject& scripts) -> UniUnit::UnitAI* {
    // Null leaves the making of the AI to the assembly: the healthy unit requested at the end
    // loads while this factory is still set.
    if (scripts.CompareTag("NoAI")) throw std::runtime_error("no AI for this unit");
    return nullptr;
  });
  // A name whose document is stored, so the only thing wrong with this type is what the case
  // broke.
  broken->configUnitName = unitName;
  [[maybe_unused]] Peer server = StartServer();

  // Destroys the unit a request has just made, when the case says so.
  auto destroyNewest = [&] {
    // Must run straight after a request, before any frame: then the newest unit is the one just
    // made, and it has not loaded yet.
    if (c.destroyBeforeLoad) engine::DestroyImmediate(UniUnit::Unit::all().back()->gameObject());
  };
  engine::Task<::Unit*> spawning = broken->SpawnDisabledUnit();
  destroyNewest();
  // The limit turns a creation that never completes into a failed test instead of an endless wait.
  ASSERT_TRUE(StepUntil([&] { return spawning.IsCompleted(); }, 10));
  EXPECT_THAT(FailureOf(spawning), ::testing::HasSubstr(c.line));

  UnitsPool* pool = UnitsPool::Instance();
  // The same failure once more, this time through the pool, which has to pass it on to whoever
  // asked and not keep waiting for the unit.
  engine::Task<::Unit*> refused = pool->GetUnit(broken.get(), {}, engine::math::Identity(), false);
  destroyNewest();
  ASSERT_TRUE(StepUntil([&] { return refused.IsCompleted(); }, 10));
  EXPECT_THAT(FailureOf(refused), ::testing::HasSubstr(c.line));
  // Units that never load leave the server.
  StepFrames(2);
  for (UniUnit::Unit* unit : UniUnit::Unit::all()) EXPECT_FALSE(unit->assemblyFailed());
  EXPECT_TRUE(UniUnit::Unit::all().empty());
  // The healthy type now gets its turn. If the pool still waited for the refused unit, this task
  // would not complete within the limit.
  engine::Task<::Unit*> served = pool->GetUnit(type.get(), {}, engine::math::Identity(), false);
  ASSERT_TRUE(StepUntil([&] { return served.IsCompleted(); }, 10));
  EXPECT_FALSE(served.IsFaulted());
  // The factory is static and would otherwise stay set for the tests that run after this one.
  UniUnit::UnitAI::SetFactory(nullptr);
}

// The last argument names each test after its case, for example
// Units/AssemblyFailure.FailsTheCreationAndFreesThePool/NoScriptsRoot. GoogleTest accepts only
// unique names of letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Units, AssemblyFailure,
    ::testing::Values(FailureCase{"NoAnimationController",
                                  [](CountingUnit& unit) {
                                    // Immediate destruction matters: the template must already
                                    // lack the controller when the unit is instantiated from it.
                                    engine::DestroyImmediate(
                                        unit.scriptRoot->GetComponent<UniUnit::UnitAnimationController>());
                                  },
                                  false, "its scripts root has no UnitAnimationController"},
                      FailureCase{"NoScriptsRoot", [](CountingUnit& unit) { unit.scriptRoot = nullptr; }, false,
                                  "it has no scripts root"},
                      FailureCase{"NoDataLists", [](CountingUnit& unit) { unit.unitCommonData = nullptr; }, false,
                                  "it has no unit data lists"},
                      FailureCase{"TheAICannotBeMade", [](CountingUnit& unit) { unit.scriptRoot->SetTag("NoAI"); },
                                  false, "its AI could not be made: no AI for this unit"},
                      FailureCase{"DestroyedBeforeItLoaded", nullptr, true, "destroyed before it loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentUnitTest, ATypeWithoutAUsableTemplateOrNameMakesNoUnitAndSaysWhy) {
  engine::GameObject* plain = engine::GameObject::CreateTemplate("Plain");
  plain->AddComponent<engine::NetworkIdentity>();
  // Recorded like the fixture's own templates, so that the destructor cleans it up.
  templates.push_back(plain);
  auto bad = std::make_shared<UniUnit::UnitType>("PlainType");
  bad->unitTemplate = plain;
  bad->configUnitName = unitName;
  auto none = std::make_shared<UniUnit::UnitType>("NoTemplateType");
  none->configUnitName = unitName;
  [[maybe_unused]] Peer server = StartServer();
  const std::size_t before = UniUnit::Unit::all().size();

  EXPECT_EQ(bad->SpawnNewUnit({}, engine::math::Identity(), false), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "has no UniUnit::Unit and UnitState on its root"));
  engine::Task<::Unit*> parked = bad->SpawnDisabledUnit();
  // Already failed when the call returns, with no frame stepped: the template is checked before a
  // unit is made.
  EXPECT_TRUE(parked.IsFaulted());
  EXPECT_EQ(none->SpawnNewUnit({}, engine::math::Identity(), false), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "NoTemplateType has no unit template"));
  // This type has a usable template, so the missing name is the only reason left to refuse.
  auto nameless = std::make_shared<UniUnit::UnitType>("NamelessType");
  nameless->unitTemplate = unitTemplate;
  EXPECT_EQ(nameless->SpawnNewUnit({}, engine::math::Identity(), false), nullptr);
  EXPECT_EQ(nameless->GenerateUnit({}, engine::math::Identity()), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "NamelessType names no unit"));
  // A refused spawn must not leave a half-made unit in the list either.
  EXPECT_EQ(UniUnit::Unit::all().size(), before);
}

TEST_F(ComponentUnitTest, NoUnitIsSpawnedWhereNoServerRuns) {
  // The fixture's type has both a template and a stored document, so only the missing server can
  // stop it.
  EXPECT_EQ(type->SpawnNewUnit({}, engine::math::Identity(), false), nullptr);
  EXPECT_EQ(type->GenerateUnit({}, engine::math::Identity()), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no server runs"));
  EXPECT_TRUE(UniUnit::Unit::all().empty());
}

TEST_F(ComponentUnitTest, AGeneratedChildHasNoTypeAndSetsItsServerFlagOnItsOwnStart) {
  [[maybe_unused]] Peer server = StartServer();
  engine::GameObject* child = type->GenerateUnit({2.f, 0.f, 2.f}, engine::math::Identity());
  ASSERT_NE(child, nullptr);
  auto* unit = child->GetComponent<CountingUnit>();
  // SpawnNewUnit would have set "WalkerType" here. A generated child keeps the rewards of its
  // document but names no type.
  EXPECT_TRUE(unit->unitTypeName().empty());
  EXPECT_EQ(unit->killRewards.xp, 5);
  EXPECT_TRUE(unit->unitState()->active());
  ASSERT_TRUE(AssembleAll({unit}));
  EXPECT_TRUE(unit->unitServer);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "START SERVER"));
  StepFrames(2);
  EXPECT_EQ(unit->transform()->position(), engine::Vector3(2.f, 0.f, 2.f));

  unit->KillChildUnit(child);
  StepFrames(2);
  EXPECT_TRUE(UniUnit::Unit::all().empty());
}

TEST_F(ComponentUnitTest, PlacementsAreFoundByNameAndAnUnknownNameFindsNone) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = Spawn();
  // Covers a failed spawn too: AssembleAll never succeeds with a null unit in its list.
  ASSERT_TRUE(AssembleAll({unit}));
  ASSERT_NE(unit->GetPlacement("LEFT_HAND"), nullptr);
  EXPECT_EQ(unit->GetPlacement("LEFT_HAND")->gameObject()->name(), "LEFT_HAND");
  EXPECT_EQ(unit->GetPlacement("RIGHT_HAND")->placement, "RIGHT_HAND");
  EXPECT_EQ(unit->GetPlacement("TAIL"), nullptr);
  EXPECT_EQ(unit->GetPlacement(""), nullptr);
  // The two hands that MakeTemplate puts under the scripts root, and nothing else.
  EXPECT_EQ(unit->placementList().size(), 2u);
}

// A client can be sent a unit before its own type has fetched the unit's document: its copy waits
// for the document and assembles when it comes, instead of failing at its first part. (One
// process shares the document store, so the server's copy, missing it too, fails at once.)
TEST_F(ComponentUnitTest, AClientsCopyWaitsForADocumentThatComesLate) {
  // Needs a name no other test has loaded, because a document once stored stays for the whole run
  // and the copy would then not wait.
  const std::string late = TestUnitName("Late");
  type->configUnitName = late;
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  CountingUnit* onServer = Spawn();
  ASSERT_NE(onServer, nullptr);
  // SpawnEverywhere is no use here: it waits until the server's unit has assembled too, and that
  // one does not.
  StepFrames(3);
  auto* onClient = client.Copy<CountingUnit>(*onServer->gameObject());
  ASSERT_NE(onClient, nullptr);
  EXPECT_FALSE(onServer->Initialized()) << "the server spawns only types that have their document";
  EXPECT_FALSE(onClient->Initialized());
  // Exactly one line: the server's copy does not wait, and the client's does not repeat the
  // message in each frame it waits.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Unit \"" + late + "\" waits for its document"), 1);

  // Loading is all the test does; nothing tells the waiting copy directly, so it has to notice the
  // document within the next two frames.
  ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(UnitDocument(late).dump()));
  StepFrames(2);
  EXPECT_TRUE(onClient->Initialized());
  EXPECT_EQ(onClient->unitName(), late);
  EXPECT_NE(onClient->healthController(), nullptr);
}

}  // namespace
}  // namespace unitframeworktest
