// Synchronised values: what goes on the wire, and when.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::NetworkReader;
using engine::NetworkWriter;
using nettest::NetTest;
using nettest::Peer;
using nettest::TestAvatar;
using nettest::TestCrate;
using nettest::TestSoldier;
using Bytes = std::vector<std::uint8_t>;

// Copies the written bytes into a vector, so a test compares the whole message at once: a byte too
// many fails just as a wrong one does.
Bytes BytesOf(const NetworkWriter& w) { return Bytes(w.data().begin(), w.data().end()); }

class SyncVarWireTest : public testsupport::EngineTest {
 protected:
  // Builds a lone object with its identity added before the component. No server or client is
  // started here, so the tests in this fixture call OnSerialize and OnDeserialize themselves and
  // see the bare component bytes, without message header, net id or component index.
  template <class T>
  T* Make(const char* name) {
    auto* go = engine::GameObject::Create(name);
    go->AddComponent<engine::NetworkIdentity>();
    return go->AddComponent<T>();
  }
};

// The name is set before the health, yet the health is written first: the order on the wire
// follows the bits, not the calls. Mask 0x20 | 0x1 = 0x21 fits one packed byte, 7 packs to 0x07,
// and the string is a two-byte length, low byte first (0x02, 0x00), followed by its characters.
TEST_F(SyncVarWireTest, UpdateCarriesThePackedMaskThenEachDirtyValueInBitOrder) {
  auto* avatar = Make<TestAvatar>("a");
  avatar->SetDisplayName("hi");  // bit 0x20
  avatar->SetHealth(7);          // bit 0x1
  EXPECT_EQ(avatar->syncVarDirtyBits(), 0x21u);
  NetworkWriter w;
  EXPECT_TRUE(avatar->OnSerialize(w, false));
  EXPECT_EQ(BytesOf(w), (Bytes{0x21, 0x07, 0x02, 0x00, 'h', 'i'}));

  // With nothing dirty an update still writes its mask, a single zero byte. The return value, not
  // the writer's size, therefore tells a caller whether there is anything worth sending.
  avatar->ClearAllDirtyBits();
  NetworkWriter idle;
  EXPECT_FALSE(avatar->OnSerialize(idle, false));
  EXPECT_EQ(BytesOf(idle), (Bytes{0x00}));
}

TEST_F(SyncVarWireTest, SetterMarksItsBitOnlyWhenTheValueDiffers) {
  auto* avatar = Make<TestAvatar>("a");
  // Setting a value equal to the current one leaves the mask alone, even on the first call.
  // Position is the fourth value of the table, hence bit 1 << 3 = 0x8.
  avatar->SetHealth(100);  // the default
  avatar->SetDisplayName("");
  EXPECT_EQ(avatar->syncVarDirtyBits(), 0u);
  avatar->SetPosition({1.f, 2.f, 3.f});
  EXPECT_EQ(avatar->syncVarDirtyBits(), 0x8u);
}

// The health of 55 goes out though it is one of eight values and the other five were never set: an
// initial state ignores the dirty bits. With no mask to say what follows, reader and writer depend
// on sharing the same table order.
TEST_F(SyncVarWireTest, InitialStateCarriesEveryValueInTableOrderWithoutMaskAndReadsBack) {
  auto* source = Make<TestAvatar>("source");
  source->SetHealth(55);
  source->SetDisplayName("Ann");
  source->SetPosition({1.f, -2.f, 3.f});
  NetworkWriter w;
  EXPECT_TRUE(source->OnSerialize(w, true));
  // health 1, crouching 1, speed 4, position 12, aim 16, name 2 + 3, target 1, state as 4 fixed bytes.
  EXPECT_EQ(w.size(), 1u + 1 + 4 + 12 + 16 + 5 + 1 + 4);
  EXPECT_EQ(w.data()[0], 55);  // no mask in front

  auto* copy = Make<TestAvatar>("copy");
  NetworkReader r(w.data());
  copy->OnDeserialize(r, true);
  // Both checks are needed: a reader that failed asked for more than was written, while bytes left
  // over mean that it took less. Together they show that the two directions agree on every width.
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(copy->sync().health, 55);
  EXPECT_EQ(copy->sync().displayName, "Ann");
  EXPECT_EQ(copy->sync().position, engine::Vector3(1.f, -2.f, 3.f));
}

// The avatar's eight values take bits 0 to 7, so the soldier's own begin at bit 8. Mask 0x100 |
// 0x1 = 0x101 no longer fits seven bits: the low seven give 0x01 with the continuation bit, 0x81,
// and 0x101 >> 7 gives 0x02. Health precedes ammo although ammo was set first.
TEST_F(SyncVarWireTest, DerivedClassWritesItsBasePartFirstAndContinuesTheBits) {
  auto* soldier = Make<TestSoldier>("s");
  soldier->SetAmmo(12);   // the ninth field: bit 0x100
  soldier->SetHealth(3);  // the base's first: bit 0x1
  NetworkWriter w;
  EXPECT_TRUE(soldier->OnSerialize(w, false));
  EXPECT_EQ(BytesOf(w), (Bytes{0x81, 0x02, 0x03, 0x0C}));  // mask 0x101 packed, health, ammo

  NetworkWriter initial;
  soldier->OnSerialize(initial, true);
  EXPECT_EQ(initial.data()[0], 3);                    // base values first...
  // Counted from the end, so the check does not depend on the length of the avatar's part. Ammo
  // and reloading take one byte each here.
  EXPECT_EQ(initial.data()[initial.size() - 2], 12);  // ...then ammo, reloading
  EXPECT_EQ(initial.data()[initial.size() - 1], 0);
}

// A clone of an object whose blocks were already described (its state sent, a value set) writes
// and reads its own values: the blocks point at the clone's state, never at the original's.
TEST_F(SyncVarWireTest, ACloneOfADescribedObjectSynchronisesItsOwnValues) {
  auto* avatar = Make<TestAvatar>("a");
  auto* soldier = Make<TestSoldier>("s");
  // Runs once for a plain avatar and once for a derived component, whose own values come on top of
  // the avatar's. The trace names the object, since a failure inside the loop would otherwise not
  // tell which of them it was.
  for (TestAvatar* original : {avatar, static_cast<TestAvatar*>(soldier)}) {
    SCOPED_TRACE(original->gameObject()->name());
    original->SetHealth(3);
    NetworkWriter sent;
    // This write has the original's values described before it is cloned, which is the situation
    // under test. The bytes are kept and read into the copy further down.
    ASSERT_TRUE(original->OnSerialize(sent, true));
    // Leaves the original with an empty mask, so a bit found on it after the copy's setter has run
    // could only have come from the copy.
    original->ClearAllDirtyBits();

    auto* copy = engine::Instantiate(original->gameObject())->GetComponent<TestAvatar>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->syncVars().fieldCount(), original->syncVars().fieldCount());
    copy->SetHealth(9);
    EXPECT_EQ(copy->syncVarDirtyBits(), 0x1u);
    EXPECT_EQ(original->syncVarDirtyBits(), 0u);
    NetworkWriter update;
    // The setter changes the copy's value and marks its bit, but only the written byte shows which
    // state is read when sending: 0x09 is the copy's health, 0x03 would be the original's.
    ASSERT_TRUE(copy->OnSerialize(update, false));
    EXPECT_EQ(BytesOf(update), (Bytes{0x01, 0x09}));  // mask 0x1, the copy's health

    // A state read into the copy lands in the copy alone.
    NetworkReader reader(sent.data());
    // The bytes were written as an initial state, so they must be read as one; read as an update,
    // the health in front would be taken for a mask.
    copy->OnDeserialize(reader, true);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(copy->sync().health, 3);
    // After the read both objects hold 3, which a shared state would show as well. Only a further
    // change to the copy, with the original staying at 3, tells them apart.
    copy->SetHealth(5);
    EXPECT_EQ(original->sync().health, 3);
    EXPECT_EQ(copy->sync().health, 5);
  }
}

struct GarbledCase {
  const char* name;
  Bytes bytes;
  // GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes
  // of the struct.
  friend void PrintTo(const GarbledCase& c, std::ostream* os) { *os << c.name; }
};

class GarbledUpdateTest : public SyncVarWireTest, public ::testing::WithParamInterface<GarbledCase> {};

// A damaged update must be applied whole or not at all. Health is first moved to 9, away from both
// its default of 100 and the 5 carried by the cases, so a value that slipped through before the
// failure would show.
TEST_P(GarbledUpdateTest, LeavesEveryValueAsItWas) {
  auto* avatar = Make<TestAvatar>("a");
  avatar->SetHealth(9);
  NetworkReader r(GetParam().bytes);
  avatar->OnDeserialize(r, false);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(avatar->sync().health, 9);
  EXPECT_EQ(avatar->sync().displayName, "");
}

// In the first case mask 0x21 and health 5 read well, then the string announces 4 characters and
// only one follows, so the good health must be held back too. In the second the bytes 0x80, 0x08
// unpack to 8 << 7 = 0x400, bit 10, while the avatar has bits 0 to 7. The third is empty, so even
// the mask cannot be read.
INSTANTIATE_TEST_SUITE_P(Updates, GarbledUpdateTest,
                         ::testing::Values(GarbledCase{"CutInTheSecondValue", {0x21, 0x05, 0x04, 0x00, 'a'}},
                                           GarbledCase{"BitTheComponentDoesNotHave", {0x80, 0x08, 0x05}},
                                           GarbledCase{"NoMask", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A table whose entries are out of the struct's order compiles (the count is right) but is
// reported the first time the layer meets it.
class SwappedTable : public engine::NetworkBehaviour {
 public:
  struct SyncState {
    int first = 0;
    int second = 0;
  };
  // Both fields are listed, but `second` comes before `first`. The entry at fault is the second
  // one, because it steps back to a field declared before its predecessor; the message counts
  // entries from 1.
  static constexpr auto kSyncTable =
      engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::second>(), engine::Sync<&SyncState::first>());

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};

TEST_F(SyncVarWireTest, TableOutOfDeclarationOrderIsReported) {
  // Asking for the sync vars is what triggers the description and its check, so the returned value
  // is not needed.
  Make<SwappedTable>("swapped")->syncVars();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "SwappedTable: entry 2 is out of the state's declaration order"));
}

// Four blocks of the avatar's eight values: 32 bits fit, a fifth block does not.
class Crowded : public engine::NetworkBehaviour {
 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override {
    // Each block adds the avatar's eight values: after four the 32 bits are used up, and the fifth
    // would bring the total to 40, the number named in the error.
    for (auto& block : _blocks) vars.Add(block, TestAvatar::kSyncTable);
  }

 public:
  TestAvatar::SyncState _blocks[5];
};

TEST_F(SyncVarWireTest, ValuesPastThe32BitsOfTheMaskAreRefused) {
  auto* crowded = Make<Crowded>("crowded");
  EXPECT_EQ(crowded->syncVars().fieldCount(), 32);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Sync tables of 40 values in one component: more than 32"));
  NetworkWriter w;
  // The bit is set by hand because this component has no setters. Bit 31 is block 31 / 8 = 3,
  // field 31 % 8 = 7, both counted from 0. Packed, the mask becomes 0x80, 0x80, 0x80, 0x80, 0x08,
  // so the first byte holds only a continuation bit.
  crowded->SetDirtyBit(0x80000000u);
  EXPECT_TRUE(crowded->OnSerialize(w, false));
  EXPECT_EQ(w.data()[0], 0x80);  // bit 31: the last field of the fourth block
}

// The checks run while compiling and a wrong count stops the build; at run time there is nothing
// left to do but report success. The soldier's state counts 2, its own fields alone, without the
// avatar's 8.
TEST(SyncTableTest, FieldCountSeesEveryFieldOfTheState) {
  static_assert(engine::detail::FieldCount<TestAvatar::SyncState>() == 8);
  static_assert(engine::detail::FieldCount<TestSoldier::SoldierState>() == 2);
  static_assert(engine::detail::FieldCount<SwappedTable::SyncState>() == 2);
  SUCCEED();
}

class SyncVarNetworkTest : public NetTest {};

TEST_F(SyncVarNetworkTest, ValueReachesTheClientOnlyWhenChanged) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  std::uint32_t netId = client.LocalPlayer()->netId();
  auto* onServer = server.Get<TestAvatar>(netId);
  engine::NetworkConnection* link = server.server()->connections().front();
  // Lets the traffic of connecting and spawning run out before the byte count is taken, or it
  // would be charged to the change measured below.
  Settle();
  std::uint64_t before = link->bytesSent();

  // 100 is the default health, so the setter sees no difference, no bit is marked and the byte
  // count stays exactly the same.
  onServer->SetHealth(100);  // unchanged
  Settle();
  EXPECT_EQ(link->bytesSent(), before);

  onServer->SetHealth(50);
  Settle();
  EXPECT_EQ(client.LocalPlayer()->sync().health, 50);
  // Header 4, net id, component index, segment length, mask, value: one byte each.
  EXPECT_EQ(link->bytesSent(), before + 9);
}

TEST_F(SyncVarNetworkTest, IdleObjectsCostNoBytesAndOneChangeCostsOneUpdate) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  std::vector<TestCrate*> crates;
  for (int i = 0; i < 100; ++i) crates.push_back(SpawnCrate(server, i));
  Settle();
  engine::NetworkConnection* link = server.server()->connections().front();
  std::uint64_t before = link->bytesSent();
  // Thirty frames with a hundred spawned objects and no changes: not even an empty mask or a bare
  // message header may go out.
  StepFrames(30);
  EXPECT_EQ(link->bytesSent(), before);

  crates[42]->SetCount(1);
  Settle();
  // The same 9 bytes as for a single changed value with one-byte fields, so the 99 crates that did
  // not change add nothing to the message.
  EXPECT_EQ(link->bytesSent(), before + 9);
  EXPECT_EQ(client.Get<TestCrate>(crates[42]->netId())->count(), 1);
}

TEST_F(SyncVarNetworkTest, ChangesOfManyObjectsInAFrameGoOutAsOneMessageWithNetIdsAsDeltas) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  engine::GameObject* pairTemplate = MakeTemplate<TestCrate, TestCrate>("CratePair", {server, client});
  std::vector<TestCrate*> crates;
  // Enough crates to put crate 150 more than 127 net ids after crate 1, the point at which a
  // packed delta needs a second byte. The pair is spawned after them all.
  for (int i = 0; i < 200; ++i) crates.push_back(SpawnCrate(server));
  engine::GameObject* pair = engine::Instantiate(pairTemplate, server.root->transform());
  ASSERT_TRUE(server.server()->Spawn(pair));
  Settle();
  engine::NetworkConnection* link = server.server()->connections().front();
  std::uint64_t before = link->bytesSent();

  // Changed in an order other than their net ids', the last crate far from the first.
  pair->GetComponents<TestCrate>()[1]->SetCount(8);
  pair->GetComponents<TestCrate>()[0]->SetCount(9);
  crates[150]->SetCount(3);
  crates[0]->SetCount(1);
  crates[1]->SetCount(2);
  Settle();
  // One message header; per crate the net id delta (two bytes from crate 1 to crate 150),
  // component, length, mask and value; the pair's delta once and its two components.
  EXPECT_EQ(link->bytesSent(), before + 4 + (5 + 5 + 6) + (1 + 4 + 4));
  EXPECT_EQ(client.Get<TestCrate>(crates[0]->netId())->count(), 1);
  EXPECT_EQ(client.Get<TestCrate>(crates[1]->netId())->count(), 2);
  EXPECT_EQ(client.Get<TestCrate>(crates[150]->netId())->count(), 3);
  engine::NetworkIdentity* pairCopy = client.Find(pair->GetComponent<engine::NetworkIdentity>()->netId());
  ASSERT_NE(pairCopy, nullptr);
  // Component 1 was changed before component 0, so the right counts here show that values are
  // matched by the component index in the message and not by the order of the changes.
  EXPECT_EQ(pairCopy->gameObject()->GetComponents<TestCrate>()[0]->count(), 9);
  EXPECT_EQ(pairCopy->gameObject()->GetComponents<TestCrate>()[1]->count(), 8);
}

TEST_F(SyncVarNetworkTest, UpdatesOverTheSizeOfOneMessageGoOutInSeveral) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  std::vector<TestAvatar*> avatars;
  for (int i = 0; i < 3; ++i) {
    engine::GameObject* avatar = engine::Instantiate(avatarTemplate, server.root->transform());
    ASSERT_TRUE(server.server()->Spawn(avatar));
    avatars.push_back(avatar->GetComponent<TestAvatar>());
  }
  Settle();
  // Each name fits a message by itself, but the three together, over 90000 bytes, do not. A
  // different letter for each avatar would reveal text that ended up on the wrong object.
  for (int i = 0; i < 3; ++i) avatars[i]->SetDisplayName(std::string(30000, static_cast<char>('a' + i)));
  Settle();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client.Get<TestAvatar>(avatars[i]->netId())->sync().displayName,
              std::string(30000, static_cast<char>('a' + i)));
  }
  // Splitting between objects is normal work, so unlike a single state that is too large it must
  // not log an error.
  EXPECT_EQ(logs().ErrorCount(), 0) << ::testing::PrintToString(logs().messages());
}

// Three strings of up to 32767 bytes: more state than one message holds.
class Wordy : public engine::NetworkBehaviour {
 public:
  struct SyncState {
    std::string first, second, third;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(
      engine::Sync<&SyncState::first>(), engine::Sync<&SyncState::second>(), engine::Sync<&SyncState::third>());

  const SyncState& sync() const { return _sync; }
  // Each string goes through SetSyncVar, so only those that differ from the current value mark
  // their bit. Passing an empty string for a field that is already empty costs nothing.
  void Set(std::string first, std::string second, std::string third) {
    SetSyncVar(_sync.first, std::move(first));
    SetSyncVar(_sync.second, std::move(second));
    SetSyncVar(_sync.third, std::move(third));
  }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};

TEST_F(SyncVarNetworkTest, AStateTooLargeForAMessageIsNotSentAndStaysDirty) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  engine::GameObject* wordy =
      engine::Instantiate(MakeTemplate<Wordy>("Wordy", {server, client}), server.root->transform());
  ASSERT_TRUE(server.server()->Spawn(wordy));
  Settle();
  auto* onServer = wordy->GetComponent<Wordy>();
  auto* copy = client.Get<Wordy>(onServer->netId());
  ASSERT_NE(copy, nullptr);
  // Drops what was logged while connecting and spawning, so that the error count below covers only
  // the oversized state.
  logs().Clear();

  const std::string words(30000, 'w');
  onServer->Set(words, words, words);
  Settle();
  EXPECT_EQ(copy->sync().first, "");
  // All three bits survive the refused send, so nothing is lost and the state can still go out
  // later. The 90007 bytes of the message are the mask, 1, plus three strings of 2 + 30000.
  EXPECT_EQ(onServer->syncVarDirtyBits(), 0x7u);
  EXPECT_EQ(logs().ErrorCount(), 1) << ::testing::PrintToString(logs().messages());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "component 0 not sent: its 90007 bytes are more than one message holds"));

  // Emptying two strings shrinks the update to 1 + 30002 + 2 + 2 = 30007 bytes. Their bits are
  // still set, so they travel as empty strings, and the send that succeeds clears the whole mask.
  onServer->Set(words, "", "");
  Settle();
  EXPECT_EQ(copy->sync().first, words);
  EXPECT_EQ(onServer->syncVarDirtyBits(), 0u);
}

TEST_F(SyncVarNetworkTest, AStateThatCannotBeWrittenIsNotSentStaysDirtyAndIsLoggedOnce) {
  Peer server = StartServer();
  Peer client = StartClient(server, "clientA");
  std::uint32_t netId = client.LocalPlayer()->netId();
  auto* onServer = server.Get<TestAvatar>(netId);
  TestCrate* crate = SpawnCrate(server);
  // Gives the client a known name first; an unchanged "Ann" later proves that nothing was applied,
  // which an empty default could not show as clearly.
  onServer->SetDisplayName("Ann");
  Settle();
  logs().Clear();

  onServer->SetDisplayName(std::string(40000, 'x'));  // over the writer's limit for a string
  onServer->SetHealth(50);
  crate->SetCount(5);  // another object's state goes out as usual
  Settle();
  EXPECT_EQ(client.LocalPlayer()->sync().displayName, "Ann");
  EXPECT_EQ(client.LocalPlayer()->sync().health, 100);  // a component's state goes whole or not at all
  EXPECT_EQ(client.Get<TestCrate>(crate->netId())->count(), 5);
  // The name's 0x20 and the health's 0x1: the health could have been written by itself, but it is
  // kept back and stays dirty together with the string.
  EXPECT_EQ(onServer->syncVarDirtyBits(), 0x21u);
  // Each new health gives the server another reason to try the same component. The attempts fail
  // for the same string, and the count below must still be one error.
  for (int health : {60, 70}) {
    onServer->SetHealth(health);
    Settle();
  }
  EXPECT_EQ(client.LocalPlayer()->sync().health, 100);
  EXPECT_EQ(logs().ErrorCount(), 1) << ::testing::PrintToString(logs().messages());
  EXPECT_EQ(
      logs().Count(
          engine::LogType::Error,
          engine::Format("State of 'Avatar(Clone)' net id {0} component 0 not sent: a string of 40000 bytes", netId)),
      1);

  onServer->SetDisplayName("Bob");  // writable again: everything kept dirty goes out
  Settle();
  EXPECT_EQ(client.LocalPlayer()->sync().displayName, "Bob");
  // 70 and not 50 or 60: the bit only says that the health changed, and the value is read when the
  // update is written, so the values in between never travel.
  EXPECT_EQ(client.LocalPlayer()->sync().health, 70);
  EXPECT_EQ(onServer->syncVarDirtyBits(), 0u);
}

TEST_F(SyncVarNetworkTest, ChangesWithinTheSendIntervalGoOutTogetherWithTheLatestValue) {
  Peer server = StartServer();
  server.manager->sendInterval = 0.1f;
  Peer client = StartClient(server, "clientA");
  std::uint32_t netId = client.LocalPlayer()->netId();
  auto* onServer = server.Get<TestAvatar>(netId);
  std::vector<int> seen;
  // The health changes in every frame, so without the interval each frame would have something to
  // send. The list grows only when the client's value changes and thus counts the updates that
  // arrived, plus the value seen at the start.
  for (int frame = 1; frame <= 30; ++frame) {
    onServer->SetHealth(frame);
    Step(1.f / 60.f);
    int now = client.LocalPlayer()->sync().health;
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }
  // The last change may fall inside a running interval, so a few more frames are needed before the
  // client can hold the final 30.
  Settle(10);
  // Half a second at 60 frames a second: about five updates, not thirty.
  EXPECT_GE(seen.size(), 4u);
  EXPECT_LE(seen.size(), 7u);
  EXPECT_EQ(client.LocalPlayer()->sync().health, 30);
}

TEST_F(SyncVarNetworkTest, StateSurvivesLatencyJitterAndLossInOrder) {
  // Set before anything connects, so the connection and the spawning of the player go through the
  // same delay and loss as the values.
  network->SetConditions(engine::Channel::Reliable,
                         {.latency = 0.05, .jitter = 0.1, .dropChance = 0.3, .resendDelay = 0.1});
  Peer server = StartServer();
  server.manager->sendInterval = 0.f;
  // The client is started by hand because under these conditions the frame in which its player
  // appears is not known; the wait ends as soon as it is there and gives up after 200 steps.
  Peer client = MakePeer("clientA");
  client.manager->networkPort = server.server()->port();
  client.manager->StartClient();
  ASSERT_TRUE(StepUntil([&] { return client.LocalPlayer() != nullptr; }, 200));
  auto* onServer = server.Get<TestAvatar>(client.LocalPlayer()->netId());
  std::vector<int> seen;
  for (int frame = 1; frame <= 60; ++frame) {
    // The values only rise, from 101 to 160, so a late update overwriting a newer one would show
    // as a step down in the list. Repeated values are fine, as the sort check accepts equals.
    onServer->SetHealth(100 + frame);
    Step();
    seen.push_back(client.LocalPlayer()->sync().health);
  }
  ASSERT_TRUE(StepUntil([&] { return client.LocalPlayer()->sync().health == 160; }, 200));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Entry 10 is taken in frame 11, when the server already holds 111; a client below 110 is
  // behind, so the conditions really took effect.
  EXPECT_LT(seen[10], 110);  // the delay was felt
}

}  // namespace
