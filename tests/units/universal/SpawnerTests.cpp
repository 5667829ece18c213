/*
 * Checks when, where and on which peer a spawner skill makes units, with a server and clients
 * joined over loopback. The tests that spawn arm a unit's spawner with `type`, which records
 * requests instead of making units, or with a unit type of their own. They then use the skill or
 * step frames and read the records, the use count and the charge `cdTimer`. A use takes the
 * cool-down from the charge, so 1 becomes -1 at 2 s. Units made from `controlled` have a
 * controller that runs the spawner by itself; on those from `bare` the charge stands still, so
 * each test sets it by hand.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/io/NetworkWriter.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkMessages.h"
#include "platform/net/SpawnedObjects.h"
#include "tests/units/universal/UniversalUnitFixture.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitState.h"

namespace {

using engine::LogType;
using universaltest::RecordingType;
using universaltest::TestSpawner;
using universaltest::UniversalUnitTest;

class SpawnerTest : public UniversalUnitTest {
 protected:
  // The spawner that the controller of `unitObject` made.
  TestSpawner* ControlledSpawner(engine::GameObject* unitObject) {
    auto* controller = unitObject->GetComponent<UniversalUnit::SkillsController>();
    if (controller == nullptr || controller->skillList.empty()) {
      // ADD_FAILURE records the failure but does not end the test, so the caller still gets the
      // null pointer returned below.
      ADD_FAILURE() << "the controller made no spawner";
      return nullptr;
    }
    // Only the first skill is looked at, so a test must add the spawner's template before any
    // other; a first skill of another class gives null.
    return dynamic_cast<TestSpawner*>(controller->skillList.front().get());
  }
  // Counts the requests `type` got, whichever peer's spawner made them; spawns of other unit types
  // do not show here.
  int Spawned() const { return static_cast<int>(type->spawns.size()); }
  // The server's connection to `client`.
  static engine::NetworkConnection* ConnectionOf(const testsupport::LoopbackPeer& server) {
    // Takes the last entry of the list, which fits tests with one client; the client must have
    // joined before, as the list may not be empty.
    return server.manager->server()->connections().back();
  }
};

// Ten seconds have room for at least five uses at a 2 s cool-down (at 0, 2, 4, 6 and 8 s), so
// exactly three records show that the maximum of 3 stopped the spawner.
TEST_F(SpawnerTest, ADedicatedServerSpawnsInTheFirstFrameThenEveryCoolDownUpToTheMaximum) {
  AddTemplate<TestSpawner>();
  testsupport::LoopbackPeer server = StartServer();
  testsupport::LoopbackPeer client = StartClient(server, "client");
  // Left unspawned at first: instantiating has already made the controller's spawner, so it can be
  // armed before the server runs the unit's first frame.
  engine::GameObject* made = MakeUnit(server, controlled, nullptr, false);
  ArmSpawner(made);
  ASSERT_TRUE(server.manager->server()->Spawn(made));
  const float frame = 1.f / 60.f;
  const float start = engine::Time::time();
  StepFrames(3);
  // The client's copy has its spawner too, with no unit types: it must not try anything.
  ASSERT_NE(client.Copy<UniversalUnit::SkillsController>(*made), nullptr);
  StepUntil([] { return false; }, 600);  // ten seconds

  ASSERT_EQ(Spawned(), 3);
  // One and a half frames are 0.025 s: a request in the first frame (0.017 s) passes, one in the
  // second (0.033 s) does not.
  EXPECT_LE(type->spawns[0].time - start, frame * 1.5f) << "not in the first server frame";
  for (int i = 1; i < 3; ++i) {
    // Uses fall on whole frames, so a gap can miss 2 s slightly; the tolerance of 2.5 frames is
    // about 0.04 s.
    float gap = type->spawns[i].time - type->spawns[i - 1].time;
    EXPECT_NEAR(gap, 2.f, 2.5f * frame) << "spawn " << i;
  }
  EXPECT_EQ(ControlledSpawner(made)->count(), 3);
  EXPECT_FALSE(HasLog(LogType::Error, "Command function CmdSpawn called on server."));
  EXPECT_FALSE(HasLog(LogType::Warning, "CmdSpawn")) << "a command went to the server";
}

enum class Role { DedicatedServer, Host, Client, Unspawned };

// `spawnedAtOnce` is read straight after the use, before any frame runs. `spawnedAfterFrames` is
// the total three frames later, not an addition, so 1 and 1 means a single spawn.
struct RoleCase {
  const char* name;
  Role role;
  int spawnedAtOnce;
  int spawnedAfterFrames;
};

TEST_F(SpawnerTest, AUseSpawnsOnTheServerAtOnceAndAClientAsksTheServer) {
  const RoleCase cases[] = {
      {"dedicated server", Role::DedicatedServer, 1, 1},
      {"host", Role::Host, 1, 1},
      {"client that owns the unit", Role::Client, 0, 1},
      {"unit on no network", Role::Unspawned, 0, 0},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder and the log outlive a case, so both are emptied or the counts below would
    // include the case before.
    type->spawns.clear();
    logs().Clear();
    testsupport::LoopbackPeer server = c.role == Role::Host ? StartHost() : StartServer();
    testsupport::LoopbackPeer client;
    TestSpawner* user = nullptr;
    engine::GameObject* made = nullptr;
    if (c.role == Role::Client) {
      client = StartClient(server, "client");
      made = MakeUnit(server, bare, ConnectionOf(server));
      // The server's copy keeps a charge of its own, apart from the client's. It starts at 1 here,
      // so the -1 checked at the end shows that the command was charged once on the server too.
      ArmSpawner(made)->cdTimer = 1.f;
      StepFrames(3);
      auto* copy = client.Copy<TestSpawner>(*made);
      ASSERT_NE(copy, nullptr);
      // The client's copy is armed separately, with the same `type` as the server's. No record
      // right after the use therefore means the client spawned nothing itself, and the one that
      // follows comes from the server.
      user = ArmSpawner(copy->gameObject());
    } else {
      made = MakeUnit(server, bare, nullptr, c.role != Role::Unspawned);
      user = ArmSpawner(made);
    }
    ASSERT_NE(user, nullptr);
    user->cdTimer = 1.f;
    user->UseSkill();
    EXPECT_EQ(Spawned(), c.spawnedAtOnce);
    EXPECT_EQ(user->count(), 1) << "the use counts where it is made";
    EXPECT_FLOAT_EQ(user->cdTimer, -1.f);
    StepFrames(3);
    EXPECT_EQ(Spawned(), c.spawnedAfterFrames);
    // The unit on no network still counts and charges its use, but its command goes nowhere: this
    // error is logged and no spawn is recorded.
    EXPECT_EQ(HasLog(LogType::Error, "Command function CmdSpawn called on server."), c.role == Role::Unspawned);
    if (c.role == Role::Client) {
      auto* onServer = made->GetComponent<TestSpawner>();
      EXPECT_EQ(onServer->count(), 1) << "the server counts the spawn it made";
      EXPECT_FLOAT_EQ(onServer->cdTimer, -1.f) << "the server charged the spawn";
    }
    // Everything is taken down in order, the unit, the client, then the server or host, because
    // the next case starts its own peers.
    engine::DestroyImmediate(made);
    if (client.manager != nullptr) client.manager->StopClient();
    if (c.role == Role::Host)
      server.manager->StopHost();
    else
      server.manager->StopServer();
    StepFrames(2);
  }
}

// No frames are stepped between the uses: a use on the server spawns within the call, so 300 of
// them can run in a plain loop.
TEST_F(SpawnerTest, SpawnsLandInTheSquareAroundTheUnitAtItsHeightAndTurn) {
  testsupport::LoopbackPeer server = StartServer();
  engine::GameObject* made = MakeUnit(server, bare);
  const engine::Vector3 centre{10.f, 3.f, -4.f};
  const engine::Quaternion turn = engine::math::Euler(0.f, 90.f, 0.f);
  made->transform()->SetPositionAndRotation(centre, turn);
  TestSpawner* spawner = ArmSpawner(made);
  auto other = std::make_unique<RecordingType>("Other");
  auto gone = std::make_unique<RecordingType>("Gone");
  spawner->spawnObjects = {type.get(), gone.get(), other.get()};
  gone.reset();  // an entry whose type is gone is never drawn
  const int uses = 300;
  // Raised from the 3 that ArmSpawner sets, which would end the loop's spawns after three uses.
  spawner->maxCount = uses;
  for (int i = 0; i < uses; ++i) {
    // Each use leaves the charge at 1 - 2 = -1 and nothing refills it on a bare unit, so it is set
    // again every time.
    spawner->cdTimer = 1.f;
    spawner->UseSkill();
  }
  std::vector<universaltest::SpawnRecord> all = type->spawns;
  all.insert(all.end(), other->spawns.begin(), other->spawns.end());
  // One record per use: had a use drawn the destroyed entry, the sum of the other two types would
  // fall short of 300.
  ASSERT_EQ(static_cast<int>(all.size()), uses);
  // An even draw gives each type about 150 of 300 with a standard deviation near 9, so a correct
  // spawner practically cannot fall to 60.
  EXPECT_GT(type->spawns.size(), 60u) << "the types are not drawn evenly";
  EXPECT_GT(other->spawns.size(), 60u) << "the types are not drawn evenly";
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  for (const universaltest::SpawnRecord& spawn : all) {
    engine::Vector3 offset = spawn.position - centre;
    EXPECT_LE(std::abs(offset.x), UniversalUnit::Spawner::kSpawnSpread);
    EXPECT_LE(std::abs(offset.z), UniversalUnit::Spawner::kSpawnSpread);
    EXPECT_EQ(offset.y, 0.f);
    EXPECT_EQ(spawn.rotation, made->transform()->rotation());
    EXPECT_FALSE(spawn.passive);
    minX = std::min(minX, offset.x);
    maxX = std::max(maxX, offset.x);
    minZ = std::min(minZ, offset.z);
    maxZ = std::max(maxZ, offset.z);
  }
  // The whole square is used, not a line or one corner of it.
  EXPECT_LT(minX, -4.f);
  EXPECT_GT(maxX, 4.f);
  EXPECT_LT(minZ, -4.f);
  EXPECT_GT(maxZ, 4.f);
}

TEST_F(SpawnerTest, ASpawnerWithoutUnitTypesSpawnsNothingAndSaysSoOnce) {
  // The controller's spawner has its class's values: no unit types.
  AddTemplate<TestSpawner>();
  testsupport::LoopbackPeer server = StartServer();
  engine::GameObject* made = MakeUnit(server, controlled, nullptr, false);
  TestSpawner* spawner = ControlledSpawner(made);
  spawner->maxCount = 3;
  spawner->cullDownTime = 0.5f;
  ASSERT_TRUE(server.manager->server()->Spawn(made));
  // 300 frames are five seconds, enough for about ten tries at a 0.5 s cool-down, so the single
  // warning below shows that later tries stay silent. Count and cool-down are set so that only the
  // missing unit types hold the spawner back.
  StepUntil([] { return false; }, 300);
  EXPECT_EQ(Spawned(), 0);
  EXPECT_EQ(spawner->count(), 0) << "nothing was spawned, so nothing is counted";
  EXPECT_EQ(logs().Count(LogType::Warning, "has no unit types"), 1);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

struct CommandCase {
  const char* name;
  bool owned;          // the unit belongs to the sending client
  int serverCount;     // spawns the server's copy has made
  float serverCharge;  // the server's copy's charge
  bool spawns;
  const char* refusal;    // the one warning line's reason
  bool trailing = false;  // a byte after the command, which takes no arguments
};

// Sends the command as raw bytes instead of calling UseSkill, so the client's own copy has no say
// and the server's checks alone decide. A refused command must leave the server's count and charge
// as they were.
TEST_F(SpawnerTest, TheServerChecksAClientsSpawnCommand) {
  const CommandCase cases[] = {
      {"from the owner, with charge and count left", true, 0, 1.f, true, nullptr},
      {"from a connection that does not own the unit", false, 0, 1.f, false, "does not own the object"},
      {"over the count", true, 3, 1.f, false, "spawned its most units"},
      {"in the cool-down", true, 0, -0.5f, false, "cooling down"},
      {"with no charge at all", true, 0, 0.f, false, "cooling down"},
      {"with a byte after it", true, 0, 1.f, false, "longer than its arguments", true},
  };
  testsupport::LoopbackPeer server = StartServer();
  testsupport::LoopbackPeer client = StartClient(server, "client");
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    type->spawns.clear();
    engine::GameObject* made = MakeUnit(server, bare, c.owned ? ConnectionOf(server) : nullptr);
    TestSpawner* onServer = ArmSpawner(made);
    // Set after ArmSpawner, whose maximum of 3 makes a count of 3 a full spawner.
    onServer->SetCount(c.serverCount);
    onServer->cdTimer = c.serverCharge;
    StepFrames(3);
    ASSERT_NE(client.Copy<TestSpawner>(*made), nullptr);
    // Cleared after the unit has reached the client, so that the checks below see only the lines
    // the command causes.
    logs().Clear();

    // The command as the wire carries it: its hash, the unit's net id and the skill's component.
    auto* identity = made->GetComponent<engine::NetworkIdentity>();
    engine::NetworkWriter command;
    command.WritePackedUInt32(0xDF61FDD3u);
    command.WritePackedUInt32(identity->netId());
    command.WritePackedUInt32(static_cast<std::uint32_t>(identity->IndexOf(onServer)));
    // One byte too many is enough for a refusal, although hash, net id and component index are all
    // valid.
    if (c.trailing) command.WriteByte(0);
    ASSERT_TRUE(client.manager->client()->connection()->Send(engine::MessageType::Command, command.data()));
    StepFrames(3);

    EXPECT_EQ(Spawned(), c.spawns ? 1 : 0);
    EXPECT_EQ(onServer->count(), c.serverCount + (c.spawns ? 1 : 0));
    // An accepted command costs the 2 s cool-down, 1 - 2 = -1. The charge must be above zero:
    // exactly 0 is refused as cooling down.
    EXPECT_FLOAT_EQ(onServer->cdTimer, c.spawns ? c.serverCharge - 2.f : c.serverCharge);
    if (c.refusal != nullptr) {
      EXPECT_EQ(logs().Count(LogType::Warning, c.refusal), 1);
      // Counted apart from the reason, so a second CmdSpawn warning with other words would fail as
      // well.
      EXPECT_EQ(logs().Count(LogType::Warning, "CmdSpawn"), 1) << "one line per refusal";
    } else {
      EXPECT_TRUE(logs().entries().empty());
    }
    // The peers serve all cases, so the unit is removed from both before the next one is made.
    server.manager->server()->Destroy(made);
    StepFrames(2);
  }
}

// Setup runs here on plain components with no peers; source and target sit on the same object,
// which shows that it works from its argument and not from a search for a component.
TEST_F(SpawnerTest, SetupTakesTheOtherSkillsValuesAndUnitTypes) {
  auto* holder = engine::GameObject::Create("Holder");
  auto* source = holder->AddComponent<TestSpawner>();
  source->skillName = "Spawn";
  source->cullDownTime = 2.f;
  source->durationTime = 0.5f;
  source->priority = 4;
  source->isAlwaysInUse = true;
  source->isReady = true;
  source->maxCount = 9;  // the count is the editor's, not the source's
  source->spawnObjects = {type.get()};
  auto* target = holder->AddComponent<TestSpawner>();
  target->Setup(*source);
  EXPECT_EQ(target->skillName, "Spawn");
  EXPECT_EQ(target->cullDownTime, 2.f);
  EXPECT_EQ(target->durationTime, 0.5f);
  EXPECT_EQ(target->priority, 4);
  EXPECT_TRUE(target->isAlwaysInUse);
  EXPECT_TRUE(target->isReady);
  EXPECT_EQ(target->maxCount, 0);
  ASSERT_EQ(target->spawnObjects.size(), 1u);
  EXPECT_EQ(target->spawnObjects[0].get(), type.get());

  // From a skill of another kind only the common values come; the unit types stay.
  auto* other = holder->AddComponent<universaltest::ProbeSkill>();
  other->skillName = "Probe";
  target->Setup(*other);
  EXPECT_EQ(target->skillName, "Probe");
  EXPECT_EQ(target->spawnObjects.size(), 1u);
  EXPECT_TRUE(HasLog(LogType::Warning, "no spawner"));
}

TEST_F(SpawnerTest, ADedicatedServersSpawnReachesItsClients) {
  // A component unit type whose units every peer can make: the spawned unit is a real one. It has
  // no document or parts, so it stops assembling (logged); what counts here is that it arrives.
  engine::GameObject* spawned = engine::GameObject::CreateTemplate("SpawnedUnit");
  templates.push_back(spawned);
  spawned->AddComponent<engine::NetworkIdentity>();
  spawned->AddComponent<UniUnit::Unit>();
  spawned->AddComponent<UniUnit::UnitState>();
  // Declared before the peers, so it is destroyed after them and the spawner's entry stays valid
  // while they run.
  auto real = std::make_unique<UniUnit::UnitType>("RealType");
  real->configUnitName = "SpawnedByTest";
  real->unitTemplate = spawned;

  // Must come before the peers start, as they take their spawn templates from this list;
  // `templates` above only sees to the destruction.
  extraTemplates.push_back(spawned);
  testsupport::LoopbackPeer server = StartServer();
  testsupport::LoopbackPeer client = StartClient(server, "client");

  engine::GameObject* made = MakeUnit(server, bare);
  made->transform()->SetPosition({20.f, 1.f, 20.f});
  TestSpawner* spawner = ArmSpawner(made);
  spawner->spawnObjects = {real.get()};
  spawner->cdTimer = 1.f;
  spawner->UseSkill();
  StepFrames(3);

  std::vector<UniUnit::UnitState*> seen;
  // The spawning unit is among the client's objects too, but it has no UnitState, so this filter
  // leaves just the unit that was spawned.
  for (engine::NetworkIdentity* identity : client.manager->client()->objects()->All()) {
    if (auto* state = identity->GetComponent<UniUnit::UnitState>()) seen.push_back(state);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]->unitName(), std::optional<std::string>("SpawnedByTest"));
  engine::Vector3 offset = seen[0]->activatePosition() - engine::Vector3{20.f, 1.f, 20.f};
  EXPECT_LE(std::abs(offset.x), 5.f);
  EXPECT_LE(std::abs(offset.z), 5.f);
  EXPECT_EQ(offset.y, 0.f);
  EXPECT_TRUE(seen[0]->awakened()) << "a spawned unit is not passive";
}

// Both constants are the same 32 bits: 0xDF61FDD3 is 3747741139 unsigned, and less 2^32 it is
// -547226157. Peers find the command by this number, so a change would break the exchange with
// peers that keep the old one.
TEST_F(SpawnerTest, TheSpawnCommandsHashIsFixed) {
  EXPECT_EQ(UniversalUnit::Spawner::kCmdSpawnHash, 0xDF61FDD3u);
  EXPECT_EQ(UniversalUnit::Spawner::kCmdCmdSpawn, -547226157);
}

}  // namespace
