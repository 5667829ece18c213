// Enumerations of 64 bits (sets of ability flags) travel whole, as call arguments and as
// synchronised values; narrower ones keep their 32-bit form.

#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/net/NetTestSupport.h"

namespace {

using engine::NetworkArg;
using engine::NetworkReader;
using engine::NetworkWriter;
using Bytes = std::vector<std::uint8_t>;

// No enumerators are needed: with a fixed underlying type every 64-bit pattern is a valid value,
// so Bits can cast any set of flags.
enum class Abilities : std::uint64_t {};
enum class Small : std::uint8_t { A = 1, B = 200 };

constexpr Abilities Bits(std::uint64_t bits) { return static_cast<Abilities>(bits); }

// A component with a 64-bit flag set among its synchronised values.
class Flagged : public engine::NetworkBehaviour {
 public:
  // Level takes bit 0 of the mask and the abilities bit 1, following the table below. The narrow
  // value in front shows that the wide one is also found behind another.
  struct SyncState {
    int level = 0;
    Abilities abilities{};
  };
  static constexpr auto kSyncTable =
      engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::level>(), engine::Sync<&SyncState::abilities>());

  const SyncState& sync() const { return _sync; }
  void SetAbilities(Abilities value) { SetSyncVar(_sync.abilities, value); }

 protected:
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};

// A 64-bit type never takes the fixed 4-byte form, which would cut it.
static_assert(!engine::detail::WireFits<Abilities>(engine::SyncWire::Int32));

struct WideCase {
  const char* name;
  std::uint64_t bits;
  Bytes bytes;
  // Makes GoogleTest print the case by name and not as raw bytes.
  friend void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }
};

class WideEnumArgumentTest : public ::testing::TestWithParam<WideCase> {};

// Compares the exact bytes first, then reads them back. A round trip alone would also pass if
// writer and reader shared the same wrong form.
TEST_P(WideEnumArgumentTest, WritesThePackedSixtyFourBitFormAndReadsItBack) {
  NetworkWriter w;
  NetworkArg<Abilities>::Write(w, Bits(GetParam().bits));
  EXPECT_EQ(Bytes(w.data().begin(), w.data().end()), GetParam().bytes);
  NetworkReader r(w.data());
  EXPECT_EQ(NetworkArg<Abilities>::Read(r, {}), Bits(GetParam().bits));
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.remaining(), 0u);
}

// Each byte carries seven bits, lowest first, and its top bit says that more follow. Bit 40 = 5 x
// 7 + 5 lies in the sixth byte as 1 << 5 = 0x20. Bit 63 = 9 x 7 is alone in the tenth, so the
// longest form ends in 0x01.
INSTANTIATE_TEST_SUITE_P(
    Values, WideEnumArgumentTest,
    ::testing::Values(
        WideCase{"None", 0, {0x00}},
        // Up to 32 bits the bytes are those of the packed uint32.
        WideCase{"Bit31", 1ull << 31, {0x80, 0x80, 0x80, 0x80, 0x08}},
        WideCase{"Bit32", 1ull << 32, {0x80, 0x80, 0x80, 0x80, 0x10}},
        WideCase{"Bit40", 1ull << 40, {0x80, 0x80, 0x80, 0x80, 0x80, 0x20}},
        WideCase{"Bit63AndBit0", (1ull << 63) | 1, {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        WideCase{"Every", ~0ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedWideCase {
  const char* name;
  Bytes bytes;
  friend void PrintTo(const MalformedWideCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedWideEnumTest : public ::testing::TestWithParam<MalformedWideCase> {};

// A reader that failed must hand back no flags at all, not the part it had gathered; the last case
// would otherwise leave many bits set.
TEST_P(MalformedWideEnumTest, ReadsAsNoneAndFailsTheReader) {
  NetworkReader r(GetParam().bytes);
  EXPECT_EQ(NetworkArg<Abilities>::Read(r, {}), Bits(0));
  EXPECT_TRUE(r.failed());
}

// CutShort ends on a byte that announces another. In ElevenBytes the tenth byte still asks for
// more, though ten are enough for 64 bits. The last has the right length, but 0x02 in its tenth
// byte stands for bit 64, one past the end.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedWideEnumTest,
    ::testing::Values(
        MalformedWideCase{"CutShort", {0x80, 0x80}},
        MalformedWideCase{"ElevenBytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        MalformedWideCase{"WiderThan64Bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NarrowEnumArgumentTest, KeepsThePacked32BitForm) {
  NetworkWriter w;
  NetworkArg<Small>::Write(w, Small::B);
  // 200 needs eight bits and so two bytes: its low seven, 0x48, with the continuation bit give
  // 0xC8, and 200 >> 7 = 1. A plain 8-bit form would be 0xC8 alone.
  EXPECT_EQ(Bytes(w.data().begin(), w.data().end()), (Bytes{0xC8, 0x01}));
  NetworkReader r(w.data());
  EXPECT_EQ(NetworkArg<Small>::Read(r, {}), Small::B);
}

class WideEnumSyncTest : public testsupport::EngineTest {};

TEST_F(WideEnumSyncTest, SynchronisedFlagSetReachesTheCopyWhole) {
  auto* source = engine::GameObject::Create("source")->AddComponent<Flagged>();
  // Bit 40 would vanish if the value were cut to 32 bits, leaving only bit 2, so the comparison
  // catches a partial transfer.
  source->SetAbilities(Bits((1ull << 40) | (1ull << 2)));
  for (bool initial : {false, true}) {
    // A fresh copy for each pass, so that the initial state cannot seem to arrive when the flags
    // are merely left over from the update.
    auto* copy = engine::GameObject::Create("copy")->AddComponent<Flagged>();
    NetworkWriter w;
    EXPECT_TRUE(source->OnSerialize(w, initial));
    NetworkReader r(w.data());
    copy->OnDeserialize(r, initial);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(copy->sync().abilities, Bits((1ull << 40) | (1ull << 2))) << (initial ? "initial state" : "update");
  }
}

}  // namespace
