/*
 * Checks how a unit's three ids travel from server to client, and how its agent and load event
 * behave. Setters mark changed ids in a dirty mask; OnSerialize writes all ids for the initial
 * state, or the mask and the changed ids for an update, and OnDeserialize reads either form back.
 * Most tests call these methods directly on a unit that is on no network. One sends them through
 * loopback peers, with a unit that writes a false update, to show that a bad state is dropped
 * whole.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshSettings.h"
#include "tests/units/universal/UniversalUnitFixture.h"

namespace {

using engine::LogType;
using universaltest::UniversalUnitTest;
using UniversalUnit::Unit;

// The braces hold two iterators, not two bytes, so they choose the vector's range constructor and
// copy the writer's content.
std::vector<std::uint8_t> Bytes(const engine::NetworkWriter& writer) {
  return {writer.data().begin(), writer.data().end()};
}

// Builds the expected bytes with the writer's own packing, so the tests fix which values are sent
// and in what order, not how a single number is encoded.
std::vector<std::uint8_t> Packed(std::initializer_list<std::uint32_t> values) {
  engine::NetworkWriter writer;
  for (std::uint32_t value : values) writer.WritePackedUInt32(value);
  return Bytes(writer);
}

class UnitSyncTest : public UniversalUnitTest {
 protected:
  Unit* MakeBareUnit() { return engine::Instantiate(bare)->GetComponent<Unit>(); }
};

TEST_F(UnitSyncTest, TheInitialStateCarriesTheThreeIdsInOrder) {
  Unit* unit = MakeBareUnit();
  unit->SetId(7);
  unit->SetParentNetId(300);  // more than one byte packed
  unit->SetLastHitId(0);
  engine::NetworkWriter writer;
  EXPECT_TRUE(unit->OnSerialize(writer, true));
  EXPECT_EQ(Bytes(writer), Packed({7, 300, 0}));
}

// Bits 0x1, 0x2 and 0x4 stand for id, parent and last hit. A change of 0x5 gives the mask 5, then
// 11 and 33; the parent's 22 is left out.
struct UpdateCase {
  const char* name;
  std::uint32_t changed;  // which ids get a new value
  std::vector<std::uint8_t> expected;
  bool written;
};

TEST_F(UnitSyncTest, AnUpdateCarriesTheMaskAndOnlyTheChangedIds) {
  const UpdateCase cases[] = {
      {"nothing changed: the mask alone", 0, Packed({0}), false},
      {"the id", Unit::kIdBit, Packed({0x1, 11}), true},
      {"the parent", Unit::kParentNetIdBit, Packed({0x2, 22}), true},
      {"id and last hit, in order", Unit::kIdBit | Unit::kLastHitIdBit, Packed({0x5, 11, 33}), true},
      {"all three", 0x7, Packed({0x7, 11, 22, 33}), true},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* unit = MakeBareUnit();
    // Whatever a fresh unit has marked is cleared first, so the mask holds only what the setters
    // below add.
    unit->ClearAllDirtyBits();
    if (c.changed & Unit::kIdBit) unit->SetId(11);
    if (c.changed & Unit::kParentNetIdBit) unit->SetParentNetId(22);
    if (c.changed & Unit::kLastHitIdBit) unit->SetLastHitId(33);
    EXPECT_EQ(unit->syncVarDirtyBits(), c.changed);
    engine::NetworkWriter writer;
    // With nothing changed the mask 0 is still written, yet the result is false: the return value
    // tells whether there is news, not whether bytes were written.
    EXPECT_EQ(unit->OnSerialize(writer, false), c.written);
    EXPECT_EQ(Bytes(writer), c.expected);
  }
}

// The first call may mark the id; after the clear, the same value again must not, or each repeated
// set would cause an update.
TEST_F(UnitSyncTest, SettingAnIdToItsValueMarksNothing) {
  Unit* unit = MakeBareUnit();
  unit->SetId(5);
  unit->ClearAllDirtyBits();
  unit->SetId(5);
  EXPECT_EQ(unit->syncVarDirtyBits(), 0u);
}

struct ReadCase {
  const char* name;
  bool initial;
  std::vector<std::uint8_t> bytes;
  bool accepted;
  std::uint32_t id, parent, lastHit;  // after reading, from 1, 2, 3
};

// Ids that were read before an error must not stick: in {0x7, 8, 9} the mask promises three ids
// and two follow, so the id stays 1 and does not become 8. The mask 0x9 holds the unknown bit 0x8,
// and {0x1, 8, 9} leaves the 9 unread; both are refused as well.
TEST_F(UnitSyncTest, AStateIsReadWholeOrRefusedWhole) {
  const ReadCase cases[] = {
      {"initial state", true, Packed({40, 50, 60}), true, 40, 50, 60},
      {"update of the parent only", false, Packed({0x2, 9}), true, 1, 9, 3},
      {"update of id and last hit", false, Packed({0x5, 8, 300}), true, 8, 2, 300},
      {"an empty update", false, Packed({0}), true, 1, 2, 3},
      {"initial state cut short", true, Packed({40, 50}), false, 1, 2, 3},
      {"update that promises more than it holds", false, Packed({0x7, 8, 9}), false, 1, 2, 3},
      {"update with a bit the unit does not have", false, Packed({0x9, 8, 9}), false, 1, 2, 3},
      {"update with bytes left over", false, Packed({0x1, 8, 9}), false, 1, 2, 3},
      {"no bytes at all", false, {}, false, 1, 2, 3},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* unit = MakeBareUnit();
    unit->SetId(1);
    unit->SetParentNetId(2);
    unit->SetLastHitId(3);
    engine::NetworkReader reader(c.bytes);
    unit->OnDeserialize(reader, c.initial);
    // A refusal shows only in the reader's failed state, which must be set for leftover bytes too
    // and not just for reading past the end.
    EXPECT_EQ(!reader.failed(), c.accepted);
    EXPECT_EQ(unit->id(), c.id);
    EXPECT_EQ(unit->parentNetId(), c.parent);
    EXPECT_EQ(unit->lastHitId(), c.lastHit);
  }
}

// A server that sends more bits than ids: what a peer of another build, or a forger, might send.
class LyingUnit : public Unit {
 public:
  // The initial state is honest, so the unit can spawn on the client. Updates claim all three ids
  // (0x7) but carry only the first, so the reader runs out at the parent.
  bool OnSerialize(engine::NetworkWriter& writer, bool initialState) override {
    if (initialState) return Unit::OnSerialize(writer, true);
    writer.WritePackedUInt32(0x7);
    writer.WritePackedUInt32(id());
    return true;
  }
};

TEST_F(UnitSyncTest, IdsReachTheClientsAndALyingUpdateIsDroppedWithALine) {
  auto* liar = engine::GameObject::CreateTemplate("LyingUnit");
  templates.push_back(liar);
  liar->AddComponent<engine::NetworkIdentity>();
  liar->AddComponent<LyingUnit>();
  // Added before the peers start, since both need the template to make this unit.
  extraTemplates.push_back(liar);
  testsupport::LoopbackPeer server = StartServer();
  testsupport::LoopbackPeer client = StartClient(server, "client");

  engine::GameObject* honest = MakeUnit(server, bare, nullptr, false);
  // Set before Spawn, so the value travels in the initial state and not in an update.
  honest->GetComponent<Unit>()->SetId(4);
  ASSERT_TRUE(server.manager->server()->Spawn(honest));
  engine::GameObject* lying = MakeUnit(server, liar, nullptr, false);
  lying->GetComponent<Unit>()->SetParentNetId(6);
  ASSERT_TRUE(server.manager->server()->Spawn(lying));
  StepFrames(3);
  Unit* honestCopy = client.Copy<Unit>(*honest);
  Unit* lyingCopy = client.Copy<Unit>(*lying);
  ASSERT_NE(honestCopy, nullptr);
  ASSERT_NE(lyingCopy, nullptr);
  EXPECT_EQ(honestCopy->id(), 4u);
  EXPECT_EQ(lyingCopy->parentNetId(), 6u);

  logs().Clear();
  // From here on the changes travel as updates; the honest one arrives in the same frames, so the
  // false one must not disturb other units.
  honest->GetComponent<Unit>()->SetLastHitId(12);
  lying->GetComponent<Unit>()->SetId(13);
  StepFrames(3);
  EXPECT_EQ(honestCopy->lastHitId(), 12u);
  EXPECT_EQ(honestCopy->id(), 4u);
  EXPECT_EQ(lyingCopy->id(), 0u) << "a part of a short update was kept";
  EXPECT_EQ(lyingCopy->parentNetId(), 6u);
  // The sum accepts the line as a warning or as an error, but exactly one of them.
  EXPECT_EQ(logs().Count(LogType::Warning, "dropped") + logs().Count(LogType::Error, "dropped"), 1);
}

TEST_F(UnitSyncTest, TheAgentTakesItsSettingsFromTheParametersWhenThereAreAny) {
  params->navigationParams.agentRadius = 0.8f;
  params->navigationParams.agentStoppingDistance = 2.5f;
  params->navigationParams.areaMask = {"Walkable", "no such area"};
  auto* holder = engine::GameObject::CreateTemplate("AgentUnit");
  templates.push_back(holder);
  auto* agent = holder->AddComponent<engine::NavMeshAgent>();
  agent->SetRadius(0.3f);
  agent->SetStoppingDistance(0.1f);
  agent->SetAreaMask(0x10);
  auto* unit = holder->AddComponent<Unit>();
  unit->agent = agent;

  unit->unitParams = params.get();
  engine::GameObject* set = engine::Instantiate(holder);
  auto* setAgent = set->GetComponent<engine::NavMeshAgent>();
  EXPECT_EQ(set->GetComponent<Unit>()->agent.get(), setAgent) << "the clone points at its own agent";
  EXPECT_FLOAT_EQ(setAgent->radius(), 0.8f);
  EXPECT_FLOAT_EQ(setAgent->stoppingDistance(), 2.5f);
  // The unknown area name adds nothing, and the agent's former mask 0x10 is replaced, not joined
  // with the new one.
  EXPECT_EQ(setAgent->areaMask(), engine::NavAreas::Mask(engine::NavAreas::AreaFromName("Walkable")));

  // The template is changed between two clones, and the settings are applied on instantiating, so
  // the second clone, without parameters, keeps the agent's own values.
  unit->unitParams = nullptr;
  auto* kept = engine::Instantiate(holder)->GetComponent<engine::NavMeshAgent>();
  EXPECT_FLOAT_EQ(kept->radius(), 0.3f);
  EXPECT_FLOAT_EQ(kept->stoppingDistance(), 0.1f);
  EXPECT_EQ(kept->areaMask(), 0x10);
}

TEST_F(UnitSyncTest, UnitLoadedCallsItsListeners) {
  Unit* unit = MakeBareUnit();
  unit->SendUnitLoaded();  // nobody listens: nothing happens
  int heard = 0;
  unit->onLoaded.Add([&] { ++heard; });
  unit->SendUnitLoaded();
  // One, not two: the call made before the listener was added is not repeated for it.
  EXPECT_EQ(heard, 1);
}

}  // namespace
