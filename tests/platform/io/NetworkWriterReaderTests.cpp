/*
 * Pins the wire format of the network writer and reader, from packed integers and fixed-width
 * values to strings, vectors and quaternions. Values are written, compared with literal bytes
 * where the layout matters, and read back in the same order, since the stream carries no type
 * marks. The remaining tests cover limits and damaged input: a failed reader stays failed and
 * yields zeros from then on, while a refused string leaves an empty one behind.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "tests/support/EngineFixture.h"

using engine::NetworkReader;
using engine::NetworkWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes BytesOf(const NetworkWriter& w) { return Bytes(w.data().begin(), w.data().end()); }

struct PackedCase {
  std::uint32_t value;
  Bytes bytes;
  // GoogleTest finds this by argument-dependent lookup and prints the number in a failure message
  // instead of the struct's raw bytes.
  friend void PrintTo(const PackedCase& c, std::ostream* os) { *os << c.value; }
};

class PackedLayoutTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedLayoutTest, WritesTheDocumentedBytesAndReadsThemBack) {
  NetworkWriter w;
  w.WritePackedUInt32(GetParam().value);
  EXPECT_EQ(BytesOf(w), GetParam().bytes);
  NetworkReader r(w.data());
  EXPECT_EQ(r.ReadPackedUInt32(), GetParam().value);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.remaining(), 0u);
}

// The values sit on either side of the points where a packed integer grows by a byte. 0x0FFFFFFF
// fills the 28 bits of four groups, 0x10000000 needs a fifth, and the top four bits of 0xFFFFFFFF
// end up there as 0x0F. For 2048 the low group is empty and 2048 >> 7 = 16, giving 0x80, 0x10.
INSTANTIATE_TEST_SUITE_P(Boundaries, PackedLayoutTest,
                         ::testing::Values(PackedCase{0, {0x00}}, PackedCase{127, {0x7F}},
                                           PackedCase{128, {0x80, 0x01}}, PackedCase{2048, {0x80, 0x10}},
                                           PackedCase{16383, {0xFF, 0x7F}}, PackedCase{16384, {0x80, 0x80, 0x01}},
                                           PackedCase{0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
                                           PackedCase{0x10000000, {0x80, 0x80, 0x80, 0x80, 0x01}},
                                           PackedCase{0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}),
                         [](const auto& info) { return "Value" + std::to_string(info.param.value); });

TEST(NetworkWriterTest, FixedWidthValuesAreLittleEndian) {
  NetworkWriter w;
  w.WriteUInt16(0x1234);
  w.WriteInt32(-2);
  w.WriteFloat(1.0f);
  w.WriteBool(true);
  w.WriteString("hé");
  // Minus two is FE FF FF FF in two's complement, and 1.0f has the bits 0x3F800000, sent lowest
  // byte first. The string's 16-bit count is 3 because é takes two bytes in UTF-8.
  EXPECT_EQ(BytesOf(w),
            (Bytes{0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x03, 0x00, 'h', 0xC3, 0xA9}));
}

TEST(NetworkWriterReaderTest, EveryFormRoundTripsBitForBit) {
  // A NaN with a payload of its own, so that a reader or writer that swaps it for the default NaN
  // is noticed.
  const float nan = std::bit_cast<float>(0x7FC01234u);
  NetworkWriter w;
  w.WriteByte(0xAB);
  w.WriteBool(false);
  w.WriteBool(true);
  w.WriteUInt16(65535);
  w.WriteInt32(std::numeric_limits<std::int32_t>::min());
  w.WriteUInt32(0xDEADBEEF);
  w.WriteFloat(-0.0f);
  w.WriteFloat(nan);
  w.WriteString("");
  w.WriteString("zombie \xF0\x9F\xA7\x9F");
  w.WriteVector3({1.5f, -2.f, 3.25f});
  w.WriteQuaternion(engine::Quaternion(0.5f, 0.1f, 0.2f, 0.3f));  // w, x, y, z

  NetworkReader r(w.data());
  EXPECT_EQ(r.ReadByte(), 0xAB);
  EXPECT_FALSE(r.ReadBool());
  EXPECT_TRUE(r.ReadBool());
  EXPECT_EQ(r.ReadUInt16(), 65535);
  EXPECT_EQ(r.ReadInt32(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r.ReadUInt32(), 0xDEADBEEF);
  // Compared as bits because -0.0f equals 0.0f and a NaN equals nothing, itself included.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r.ReadFloat()), 0x80000000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r.ReadFloat()), 0x7FC01234u);
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.ReadString(), "zombie \xF0\x9F\xA7\x9F");
  EXPECT_EQ(r.ReadVector3(), engine::Vector3(1.5f, -2.f, 3.25f));
  engine::Quaternion q = r.ReadQuaternion();
  // Compared by member, since the constructor takes w first and a mix-up of the order would
  // otherwise be easy to miss.
  EXPECT_EQ(q.x, 0.1f);
  EXPECT_EQ(q.y, 0.2f);
  EXPECT_EQ(q.z, 0.3f);
  EXPECT_EQ(q.w, 0.5f);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.remaining(), 0u);
}

class NetworkWriterLimitTest : public testsupport::EngineTest {};

TEST_F(NetworkWriterLimitTest, StringAtTheLimitIsWrittenAndOneByteMoreIsRefusedAsEmpty) {
  NetworkWriter ok;
  ok.WriteString(std::string(32767, 'a'));
  EXPECT_FALSE(ok.failed());
  EXPECT_EQ(ok.size(), 2u + 32767u);

  NetworkWriter refused;
  // One byte past the largest accepted length of 32767. The writer fails, logs and writes a zero
  // count, so none of the text reaches the buffer.
  refused.WriteString(std::string(32768, 'a'));
  EXPECT_TRUE(refused.failed());
  EXPECT_EQ(BytesOf(refused), (Bytes{0x00, 0x00}));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "string of 32768 bytes is over the limit"));
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedInputTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedInputTest, ReadsZeroAndStaysFailed) {
  NetworkReader r(GetParam().bytes);
  // Depending on the case the failure comes from this read or from the string after it, so the
  // flag is checked once both are done.
  std::uint32_t packed = r.ReadPackedUInt32();
  std::string text = r.ReadString();
  EXPECT_TRUE(r.failed());
  // Whatever came first, everything read after a failure is zero.
  EXPECT_EQ(r.ReadFloat(), 0.f);
  EXPECT_EQ(r.ReadVector3(), engine::Vector3(0.f));
  EXPECT_FALSE(r.ReadBool());
  // A failed reader reports nothing left even when bytes were never consumed, so a loop that runs
  // while something remains comes to an end.
  EXPECT_EQ(r.remaining(), 0u);
  (void)packed;
  (void)text;
}

// The fifth byte 0x10 would set bit 32, one beyond the type. In the string cases 0x01 is a good
// packed value and the string fails: one count asks for 5 bytes with 2 left, the other is 0x8000 =
// 32768.
INSTANTIATE_TEST_SUITE_P(Inputs, MalformedInputTest,
                         ::testing::Values(MalformedCase{"Empty", {}}, MalformedCase{"PackedCutShort", {0x80, 0x80}},
                                           MalformedCase{"PackedSixBytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
                                           MalformedCase{"PackedWiderThan32Bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x10}},
                                           MalformedCase{"StringCountPastTheEnd", {0x01, 0x05, 0x00, 'a', 'b'}},
                                           MalformedCase{"StringCountOverTheLimit", {0x01, 0x00, 0x80}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkReaderTest, ReadingPastTheEndReturnsZeroWithoutTouchingTheRest) {
  Bytes bytes{0x01, 0x02, 0x03};
  NetworkReader r(bytes);
  EXPECT_EQ(r.ReadUInt16(), 0x0201);
  EXPECT_EQ(r.ReadUInt32(), 0u);  // only one byte left
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.ReadByte(), 0);  // the byte that was left is not handed out after the failure
}

TEST(NetworkReaderTest, InvalidUtf8ComesBackAsReplacementCharacters) {
  // A lone continuation byte, an overlong '/', a surrogate, and a lead byte cut short.
  Bytes bytes{0x0B, 0x00, 'a', 0x80, 0xC0, 0xAF, 0xED, 0xA0, 0x80, 'b', 0xE2, 0x82, 'c'};
  NetworkReader r(bytes);
  std::string text = r.ReadString();
  EXPECT_FALSE(r.failed());
  const std::string fffd = "\xEF\xBF\xBD";
  // Each bad byte gets its own replacement: six for 80, C0 AF and ED A0 80, then two for the
  // cut-short E2 82. The c after it is kept, not swallowed as part of the sequence.
  EXPECT_EQ(text, "a" + fffd + fffd + fffd + fffd + fffd + fffd + "b" + fffd + fffd + "c");
}

}  // namespace
