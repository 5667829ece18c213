// The networked state's wire forms: the full state and the change updates, byte for byte, and
// updates that are garbled, short or long, which are refused whole.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitStateFixture.h"
#include "units/Damageable.h"
#include "units/framework/UnitState.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using unitstatetest::TestHitPoints;
using UniUnit::AIState;
using UniUnit::UnitState;

// Copies the bytes out, so the result stays valid after the writer, a local in the callers here,
// is gone.
Bytes BytesOf(const engine::NetworkWriter& writer) { return Bytes(writer.data().begin(), writer.data().end()); }

// The full state as the other end of a match expects it, written field by field in the
// documented order and forms (not through the state's own table).
Bytes FullState(const UnitState::SyncState& s) {
  // The order and width of these writes are the wire contract, so this list changes only when the
  // protocol does. Because it does not use the state's table, a field moved or retyped there makes
  // the byte comparisons fail instead of shifting both sides together.
  engine::NetworkWriter w;
  w.WriteBool(s.active);
  w.WriteVector3(s.activatePosition);
  w.WriteQuaternion(s.activateRotation);
  w.WriteBool(s.awakened);
  // The wire has no mark for a missing name or icon: none and "" give the same bytes. A test that
  // must tell them apart has to ask has_value() on the state itself.
  w.WriteString(s.unitName.value_or(""));
  w.WriteString(s.unitIcon.value_or(""));
  w.WriteInt32(static_cast<std::int32_t>(s.aiState));
  w.WriteString(s.activeMoveSkill);
  w.WriteString(s.activeAttackSkill);
  w.WriteVector3(s.agentPosition);
  w.WriteQuaternion(s.agentRotation);
  w.WriteVector3(s.agentVelocity);
  w.WriteVector3(s.targetPosition);
  w.WriteVector3(s.moveOffsetDirection);
  w.WriteBool(s.aim);
  // Packed values are unsigned and vary in length. A negative one wraps in the cast, so a jumpType
  // of -1 goes out as 0xFFFFFFFF and takes the longest form.
  w.WritePackedUInt32(static_cast<std::uint32_t>(s.health));
  w.WritePackedUInt32(static_cast<std::uint32_t>(s.armor));
  w.WriteFloat(s.moveType);
  w.WriteBool(s.jump);
  w.WritePackedUInt32(static_cast<std::uint32_t>(s.jumpType));
  return BytesOf(w);
}

// Every read of a state, for comparing two of them.
UnitState::SyncState Snapshot(const UnitState& u) {
  // Goes through the public getters, not the serialiser, so a value that is read from the wire
  // into the wrong field shows up. A new synchronised field has to be added both here and in
  // FullState, or the comparisons no longer cover it.
  UnitState::SyncState s;
  s.active = u.active();
  s.activatePosition = u.activatePosition();
  s.activateRotation = u.activateRotation();
  s.awakened = u.awakened();
  s.unitName = u.unitName();
  s.unitIcon = u.unitIcon();
  s.aiState = u.aiState();
  s.activeMoveSkill = u.activeMoveSkill();
  s.activeAttackSkill = u.activeAttackSkill();
  s.agentPosition = u.agentPosition();
  s.agentRotation = u.agentRotation();
  s.agentVelocity = u.agentVelocity();
  s.targetPosition = u.targetPosition();
  s.moveOffsetDirection = u.moveOffsetDirection();
  s.aim = u.aim();
  s.health = u.health();
  s.armor = u.armor();
  s.moveType = u.moveType();
  s.jump = u.jump();
  s.jumpType = u.jumpType();
  return s;
}

// Compares the encoded forms, so one check covers all twenty values and floats must match bit for
// bit. A missing name and an empty one count as equal here.
void ExpectSame(const UnitState::SyncState& a, const UnitState::SyncState& b) { EXPECT_EQ(FullState(a), FullState(b)); }

// Drives the serialising calls directly on bare states, with no server or client in between, so a
// test sees exactly the bytes that one call writes or reads.
class UnitStateWireTest : public testsupport::EngineTest {
 protected:
  // The object carries nothing but the state, and Init() is not called. Tests that need hit points
  // build their own body instead.
  UnitState* MakeState(const std::string& name = "state") {
    return engine::GameObject::Create(name)->AddComponent<UnitState>();
  }
  // `initial` picks the full state over a change update. The helper clears no dirty bits, so a
  // test that sends twice must call ClearAllDirtyBits() in between or the second update still
  // carries the first one's bits. `wrote` receives what OnSerialize returned.
  static Bytes Serialize(UnitState& state, bool initial, bool* wrote = nullptr) {
    engine::NetworkWriter w;
    bool result = state.OnSerialize(w, initial);
    if (wrote != nullptr) *wrote = result;
    return BytesOf(w);
  }
  // Reads `bytes` into `state`; true when they read exactly.
  static bool Deserialize(UnitState& state, const Bytes& bytes, bool initial) {
    // Both conditions are needed: a short input fails the reader, while one that is too long may
    // read without failure and only leave bytes behind. A false result says nothing about the
    // state's values; the refusal tests compare those separately.
    engine::NetworkReader r(bytes);
    state.OnDeserialize(r, initial);
    return !r.failed() && r.remaining() == 0;
  }
};

// A state with values far from the starting ones. The vectors, the rotations and the strings all
// differ from one another, so two fields of the same type that are swapped on the way change the
// bytes.
UnitState::SyncState Populated() {
  UnitState::SyncState s;
  s.active = true;
  s.activatePosition = {1.5f, -2.f, 300.25f};
  // Deliberately not of unit length: the squares add up to 0.25 + 0.25 + 0.0625 + 0.5625 = 1.125.
  // If either end normalised rotations, the round trip would no longer give the same bytes.
  s.activateRotation = engine::Quaternion{0.5f, -0.5f, 0.25f, 0.75f};
  s.awakened = true;
  s.unitName = "zombie_big";
  s.unitIcon = "icon_big";
  s.aiState = AIState::Dead;
  s.activeMoveSkill = "Run";
  s.activeAttackSkill = "Bite";
  s.agentPosition = {-4.f, 0.f, 9.f};
  s.agentRotation = engine::Quaternion{0.f, 1.f, 0.f, 0.f};
  s.agentVelocity = {0.f, 0.f, -3.5f};
  s.targetPosition = {7.f, 8.f, 9.f};
  s.moveOffsetDirection = {0.f, 0.f, 1.f};
  s.aim = true;
  s.health = 0;
  s.armor = 16384;  // three packed bytes
  s.moveType = 3.f;
  s.jump = true;
  s.jumpType = -1;  // five packed bytes
  return s;
}

// No bit is dirty, yet everything is written: the full state ignores the mask and carries none.
// The 115 bytes are five vectors of 12, two rotations of 16, four strings of 2 for their empty
// counts, 4 each for aiState and moveType, four flags of 1, and three packed numbers of 1.
TEST_F(UnitStateWireTest, FullStateOfAFreshStateIsEveryValueAtItsStartInOrder) {
  UnitState* state = MakeState();
  ASSERT_EQ(state->syncVarDirtyBits(), 0u);
  bool wrote = false;
  Bytes bytes = Serialize(*state, true, &wrote);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(bytes, FullState(UnitState::SyncState{}));
  // Nothing in it is optional: 115 bytes, the missing name and icon as empty strings.
  EXPECT_EQ(bytes.size(), 115u);
  // Being synchronised means having a unit name, and a fresh state has none.
  EXPECT_FALSE(state->synchronized());
}

TEST_F(UnitStateWireTest, FullStateRoundTripsByteForByteAndReadsExactlyItsBytes) {
  // The two sets cover both ends: names missing and packed values short, then names present and
  // packed values of up to five bytes.
  for (const UnitState::SyncState& values : {UnitState::SyncState{}, Populated()}) {
    Bytes sent = FullState(values);
    UnitState* copy = MakeState();
    // Followed by bytes of another component: reading stops exactly after jumpType.
    Bytes withTail = sent;
    // Stands for the start of the next component's data. If the state read one byte too many,
    // position() would be one past sent.size().
    withTail.push_back(0xAB);
    engine::NetworkReader reader(withTail);
    // The qualified call skips the virtual dispatch on purpose. The state's own OnDeserialize
    // refuses an input with bytes left over, as the FullStateWithATrailingByte case checks, so the
    // tail could not be tested through it.
    copy->NetworkBehaviour::OnDeserialize(reader, true);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.position(), sent.size());

    UnitState* exact = MakeState();
    ASSERT_TRUE(Deserialize(*exact, sent, true));
    ExpectSame(Snapshot(*exact), values);
    // Writing the copy out again must give the bytes it was read from, which also catches a value
    // that reads correctly but is written differently.
    EXPECT_EQ(Serialize(*exact, true), sent);
    // No frame has run since the read, so synchronized() answers from the name itself and does not
    // wait for the per-frame check that raises the event.
    EXPECT_EQ(exact->synchronized(), values.unitName.has_value());
  }
}

TEST_F(UnitStateWireTest, MissingAndEmptyNamesTravelAsTheEmptyStringAndReadBackAsMissing) {
  UnitState* server = MakeState();
  // An empty name is none on the server too, so no peer takes it for a unit to assemble.
  server->SetUnitName("");
  server->SetUnitIcon("");
  // The name was missing before and "" counts as missing, so nothing changed and no bit is marked.
  EXPECT_EQ(server->syncVarDirtyBits(), 0u);
  EXPECT_FALSE(server->synchronized());
  Bytes bytes = Serialize(*server, true);
  EXPECT_EQ(bytes, FullState(UnitState::SyncState{}));
  UnitState* client = MakeState();
  ASSERT_TRUE(Deserialize(*client, bytes, true));
  EXPECT_FALSE(client->unitName().has_value());
  EXPECT_FALSE(client->unitIcon().has_value());
  EXPECT_FALSE(client->synchronized());

  // A name that goes away again travels as none as well.
  server->SetUnitName("walker");
  ASSERT_TRUE(Deserialize(*client, Serialize(*server, false), false));
  EXPECT_EQ(client->unitName(), "walker");
  // Without this the name bit would still be set from "walker", and the next check would pass even
  // if clearing the name marked nothing.
  server->ClearAllDirtyBits();
  server->SetUnitName("");
  EXPECT_EQ(server->syncVarDirtyBits(), UnitState::kUnitNameBit);
  // The update carries the name bit with an empty string. The client must turn that back into no
  // name, not keep "walker" or store an empty one.
  ASSERT_TRUE(Deserialize(*client, Serialize(*server, false), false));
  EXPECT_FALSE(client->unitName().has_value());
}

// The name check runs from the first frame: it raises its event once, as soon as a name is
// there, however many frames pass.
TEST_F(UnitStateWireTest, SynchronizedIsRaisedOnceWhenTheNameArrives) {
  UnitState* state = MakeState();
  int raised = 0;
  state->onSynchronized.Add([&] { ++raised; });
  // Frames without a name must neither raise the event nor use up its single chance: it still has
  // to come when the name arrives later.
  StepFrames(10);
  EXPECT_EQ(raised, 0);
  state->SetUnitName("walker");
  StepFrames(10);
  EXPECT_EQ(raised, 1);
  // A later change of name is an ordinary value change. Listeners are told only of the first name,
  // so they cannot count on this event to follow renames.
  state->SetUnitName("runner");
  StepFrames(10);
  EXPECT_EQ(raised, 1);

  UnitState* named = MakeState("named");
  // The name is set before anyone listens. The event still reaches the listener, because the
  // setter does not raise it; the check in the next frame does.
  named->SetUnitName("walker");
  int early = 0;
  named->onSynchronized.Add([&] { ++early; });
  Step();
  EXPECT_EQ(early, 1);  // at its first check
}

// Off the network a body decides for itself, like a server: what its hit points say is
// published, even a change they did not announce, and never overwritten with older values.
TEST_F(UnitStateWireTest, HitPointsThatDecideArePublishedNotOverwritten) {
  auto* body = engine::GameObject::Create("body");
  auto* hp = body->AddComponent<TestHitPoints>();
  body->AddComponent<Damageable>();
  auto* state = body->AddComponent<UnitState>();
  // Init() ties the state to the hit points beside it, so the components it works with are added
  // before this call.
  state->Init();
  body->GetComponent<Damageable>()->ApplyDamage(30.f, false, "");
  // 100 - 30 = 70, and no frame has passed: a hit is mirrored at once through the hit points'
  // announcement, not at the next synchronisation.
  EXPECT_EQ(state->health(), 70);
  // Written straight into the field, so only the per-frame comparison can notice it. If the state
  // pushed its own value instead, health would fall back to 70.
  hp->HP = {100, 100};  // a reset that raised no event
  Step();
  EXPECT_EQ(hp->HP.Health, 100);
  EXPECT_EQ(state->health(), 100);
  EXPECT_EQ(state->armor(), 100);
}

// One change and the exact update it must produce. `change` gets the state and the hit points
// beside it, `expected` writes the mask as well as the values, and `changed` is what OnSerialize
// must return.
struct DeltaCase {
  const char* name;
  std::function<void(UnitState&, TestHitPoints&)> change;
  std::function<void(engine::NetworkWriter&)> expected;  // the whole update
  bool changed;
  friend void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateDeltaTest : public UnitStateWireTest, public ::testing::WithParamInterface<DeltaCase> {};

// The body decides for itself (it is on no network): its hits reach the hit points, which the
// state mirrors into health and armour.
TEST_P(UnitStateDeltaTest, UpdateCarriesTheMaskThenOnlyTheChangedValues) {
  auto* body = engine::GameObject::Create("body");
  auto* hp = body->AddComponent<TestHitPoints>();
  body->AddComponent<Damageable>();
  auto* state = body->AddComponent<UnitState>();
  UnitState* client = MakeState("client");
  // The client takes the full state before Init(), and the bits that Init() may mark are dropped
  // below. The final comparison therefore also requires Init() to leave the values as they were,
  // since the client would never hear of a change.
  ASSERT_TRUE(Deserialize(*client, Serialize(*state, true), true));
  state->Init();
  state->ClearAllDirtyBits();

  GetParam().change(*state, *hp);
  bool wrote = true;
  Bytes update = Serialize(*state, false, &wrote);
  engine::NetworkWriter expected;
  GetParam().expected(expected);
  EXPECT_EQ(update, BytesOf(expected));
  // With nothing dirty the call returns false but has still written a mask of 0, so the reader at
  // the other end has something well formed to read.
  EXPECT_EQ(wrote, GetParam().changed);

  // The other end ends up with the same state.
  ASSERT_TRUE(Deserialize(*client, update, false));
  EXPECT_EQ(Serialize(*client, true), Serialize(*state, true));
}

INSTANTIATE_TEST_SUITE_P(Updates, UnitStateDeltaTest,
                         ::testing::Values(DeltaCase{"OnlyHealth",
                                                     [](UnitState&, TestHitPoints& hp) {
                                                       // Starts from 100, so 60 is left. The hit is made on
                                                       // the damage component to cover the whole path from
                                                       // there through the hit points to the state; armour
                                                       // must stay unmarked.
                                                       hp.GetComponent<Damageable>()->ApplyDamage(40.f, false, "");
                                                     },
                                                     [](engine::NetworkWriter& w) {
                                                       w.WritePackedUInt32(UnitState::kHealthBit);
                                                       w.WritePackedUInt32(60);
                                                     },
                                                     true},
                                           DeltaCase{"NothingDirty", [](UnitState&, TestHitPoints&) {},
                                                     [](engine::NetworkWriter& w) { w.WritePackedUInt32(0); }, false},
                                           DeltaCase{"SetToTheValuesItHas",
                                                     [](UnitState& s, TestHitPoints&) {
                                                       // These are the starting values. Setters compare
                                                       // before they mark, so setting a value again costs
                                                       // no traffic.
                                                       s.SetActive(false);
                                                       s.SetAIState(AIState::Idle);
                                                       s.SetActiveMoveSkill("");
                                                     },
                                                     [](engine::NetworkWriter& w) { w.WritePackedUInt32(0); }, false},
                                           DeltaCase{"SeveralInTableOrder",
                                                     [](UnitState& s, TestHitPoints&) {
                                                       // The calls run in nearly the reverse of table
                                                       // order. The values still go out from the lowest bit
                                                       // to the highest, because the reader has only the
                                                       // mask to tell it which value comes next.
                                                       s.SetJump(true);  // set first, written last
                                                       s.SetUnitName("runner");
                                                       s.SetAIState(AIState::Chase);
                                                       s.SetActive(true);
                                                     },
                                                     [](engine::NetworkWriter& w) {
                                                       w.WritePackedUInt32(
                                                           UnitState::kActiveBit | UnitState::kUnitNameBit |
                                                           UnitState::kAIStateBit | UnitState::kJumpBit);
                                                       w.WriteBool(true);
                                                       w.WriteString("runner");
                                                       // AIState::Chase travels as its number in a full
                                                       // four bytes, not packed, so renumbering the enum
                                                       // would change the protocol.
                                                       w.WriteInt32(2);
                                                       w.WriteBool(true);
                                                     },
                                                     true},
                                           DeltaCase{"ChangedAndBackCarriesTheFinalValue",
                                                     [](UnitState& s, TestHitPoints&) {
                                                       s.SetActive(true);
                                                       // The bit stays set although the value is back where
                                                       // it began: marking compares with the value just
                                                       // before, not with the one last sent.
                                                       s.SetActive(false);
                                                     },
                                                     [](engine::NetworkWriter& w) {
                                                       w.WritePackedUInt32(UnitState::kActiveBit);
                                                       w.WriteBool(false);
                                                     },
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitStateWireTest, BitsFollowTableOrder) {
  UnitState* state = MakeState();
  const engine::SyncVars& vars = state->syncVars();
  // Twenty fields take bits 0 to 19, which makes 0x100000 the first bit without a field. The
  // refusal cases use that bit, so adding a field means changing them too.
  EXPECT_EQ(vars.fieldCount(), 20);
  struct Case {
    std::function<void(UnitState&)> set;
    std::uint32_t bit;
  };
  // Fields without a case here still hold their places: activeMoveSkill at 0x80 and agentPosition
  // at 0x200 leave exactly 0x100 for activeAttackSkill. Each case must set something other than
  // the starting value, or no bit is marked.
  const Case cases[] = {
      {[](UnitState& s) { s.SetActive(true); }, 0x1},
      {[](UnitState& s) {
         s.SetActivatePosition({1.f, 0.f, 0.f});
       },
       0x2},
      {[](UnitState& s) { s.SetActivateRotation(engine::math::Identity()); }, 0x4},
      {[](UnitState& s) { s.SetAwakened(true); }, 0x8},
      {[](UnitState& s) { s.SetUnitName("a"); }, 0x10},
      {[](UnitState& s) { s.SetUnitIcon("b"); }, 0x20},
      {[](UnitState& s) { s.SetAIState(AIState::Attack); }, 0x40},
      {[](UnitState& s) { s.SetActiveMoveSkill("Walk"); }, 0x80},
      {[](UnitState& s) {
         s.SetAgentPosition({0.f, 1.f, 0.f});
       },
       0x200},
      {[](UnitState& s) {
         s.SetTargetPosition({0.f, 0.f, 1.f});
       },
       0x1000},
      {[](UnitState& s) {
         s.SetMoveOffsetDirection({1.f, 1.f, 0.f});
       },
       0x2000},
      {[](UnitState& s) { s.SetAim(true); }, 0x4000},
      {[](UnitState& s) { s.SetJump(true); }, 0x40000},
  };
  for (const Case& c : cases) {
    // Clears the marks but not the values, so the state keeps what earlier cases set. That does no
    // harm, because each case sets a field of its own.
    state->ClearAllDirtyBits();
    c.set(*state);
    EXPECT_EQ(state->syncVarDirtyBits(), c.bit);
  }
}

// `initial` says whether the bytes are read as a full state or as a change update. They come from
// a function, so they are built when the test runs.
struct RefusedCase {
  const char* name;
  bool initial;
  std::function<Bytes()> bytes;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class UnitStateRefusedTest : public UnitStateWireTest, public ::testing::WithParamInterface<RefusedCase> {};

// Nothing of a bad update is applied: not the values read before the fault either.
TEST_P(UnitStateRefusedTest, BadUpdateLeavesEveryValueAsItWas) {
  UnitState* client = MakeState();
  // Starts from the populated values so that a partial read would show: the bad inputs hold other
  // ones, such as active false where this state has true.
  ASSERT_TRUE(Deserialize(*client, FullState(Populated()), true));
  EXPECT_FALSE(Deserialize(*client, GetParam().bytes(), GetParam().initial));
  ExpectSame(Snapshot(*client), Populated());
}

// Does not check that the values fit the mask, which is what lets the cases below build updates
// that contradict themselves.
Bytes Update(std::uint32_t mask, const std::function<void(engine::NetworkWriter&)>& values) {
  engine::NetworkWriter w;
  w.WritePackedUInt32(mask);
  values(w);
  return BytesOf(w);
}

// Most cases put a readable value before the fault, to catch a reader that applies values as it
// goes. EmptyUpdate is bad as well: even an update without changes has its mask, so zero bytes do
// not mean that nothing changed.
INSTANTIATE_TEST_SUITE_P(Refused, UnitStateRefusedTest,
                         ::testing::Values(RefusedCase{"FullStateOneByteShort", true,
                                                       [] {
                                                         Bytes b = FullState(UnitState::SyncState{});
                                                         // Leaves 114 bytes: the first nineteen values read
                                                         // well and only jumpType is missing.
                                                         b.pop_back();
                                                         return b;
                                                       }},
                                           RefusedCase{"FullStateWithATrailingByte", true,
                                                       [] {
                                                         Bytes b = FullState(UnitState::SyncState{});
                                                         b.push_back(0);
                                                         return b;
                                                       }},
                                           RefusedCase{"EmptyUpdate", false, [] { return Bytes{}; }},
                                           RefusedCase{"MaskWithoutItsValue", false,
                                                       [] {
                                                         // The mask promises active and health, but the bytes
                                                         // end after active.
                                                         return Update(UnitState::kActiveBit | UnitState::kHealthBit,
                                                                       [](auto& w) { w.WriteBool(false); });
                                                       }},
                                           RefusedCase{"BitThisStateDoesNotHave", false,
                                                       [] {
                                                         // Nothing tells the reader how long a value for an
                                                         // unknown bit would be, so it cannot skip it and the
                                                         // whole update has to go.
                                                         return Update(UnitState::kActiveBit | 0x100000u,
                                                                       [](auto& w) { w.WriteBool(false); });
                                                       }},
                                           RefusedCase{"NameCountPastTheEnd", false,
                                                       [] {
                                                         return Update(UnitState::kActiveBit | UnitState::kUnitNameBit,
                                                                       [](auto& w) {
                                                                         w.WriteBool(false);
                                                                         // The count claims 40 bytes and one follows. The
                                                                         // reader must check the count against what remains
                                                                         // before it takes the string.
                                                                         w.WriteUInt16(40);
                                                                         w.WriteByte('x');
                                                                       });
                                                       }},
                                           RefusedCase{"HealthPackedTooLong", false,
                                                       [] {
                                                         return Update(UnitState::kHealthBit, [](auto& w) {
                                                           // Six bytes for one number, while the largest 32-bit
                                                           // value needs only five.
                                                           for (int i = 0; i < 6; ++i) w.WriteByte(0x80);
                                                         });
                                                       }},
                                           RefusedCase{"UpdateWithATrailingByte", false,
                                                       [] {
                                                         return Update(UnitState::kActiveBit, [](auto& w) {
                                                           w.WriteBool(false);
                                                           // Active reads completely and one byte is left over.
                                                           // An update must be used up exactly, since a
                                                           // leftover means the two ends disagree about its
                                                           // layout.
                                                           w.WriteByte(7);
                                                         });
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
