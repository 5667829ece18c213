/*
 * Pins the exact bytes of GUIDs and length-prefixed strings on the wire, and the way bad input is
 * turned away. Each layout test writes a value, compares the writer's bytes with a hand-written
 * list, then reads the same bytes back. A refused write or a malformed read must set the failed
 * flag and leave an empty value, while invalid UTF-8 is repaired without failing.
 */
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/io/Guid.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "tests/support/EngineFixture.h"

using engine::Guid;
using engine::NetworkReader;
using engine::NetworkWriter;

namespace {

std::vector<std::uint8_t> Bytes(const NetworkWriter& writer) { return {writer.data().begin(), writer.data().end()}; }

TEST(GuidTest, ParsesOnlyTheHyphenatedFormAndPrintsItInLowerCase) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"00112233-4455-6677-8899-aabbccddeeff", true},
      {"00112233-4455-6677-8899-AABBCCDDEEFF", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"00112233445566778899aabbccddeeff", false},
      {"{00112233-4455-6677-8899-aabbccddeeff}", false},
      {"00112233-4455-6677-8899-aabbccddeefg", false},
      {"0011223-34455-6677-8899-aabbccddeeff", false},
      {"00112233-4455-6677-8899-aabbccddeeff ", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto guid = Guid::Parse(c.text);
    ASSERT_EQ(guid.has_value(), c.valid);
    if (guid) {
      std::string lower = c.text;
      // tolower is undefined for negative values other than EOF, and char may be signed, hence the
      // cast to unsigned char first.
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(guid->ToString(), lower);
    }
  }
  Guid ordered = *Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
  // The text was chosen so that byte i equals i * 0x11, for example byte 10 is 0xaa, which shows
  // that parsing keeps the bytes in the order they are printed.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ordered.bytes[i], i * 0x11);
  EXPECT_TRUE(Guid{}.IsEmpty());
  EXPECT_FALSE(ordered.IsEmpty());
}

TEST(LinkEncodingTest, GuidTravelsInTheMixedEndianLayoutAndReadsBack) {
  Guid guid = *Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
  NetworkWriter writer;
  writer.WriteGuid(guid);
  // The first three groups are written with their bytes reversed, so 00112233 becomes 33 22 11 00
  // and 4455 becomes 55 44; the last eight bytes keep their order.
  const std::vector<std::uint8_t> wire = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(Bytes(writer), wire);
  NetworkReader reader(writer.data());
  EXPECT_EQ(reader.ReadGuid(), guid);
  EXPECT_FALSE(reader.failed());

  // One byte short of a GUID: the read has to give the empty GUID, not the fifteen bytes it could
  // have filled.
  NetworkReader cut(std::span<const std::uint8_t>(wire).first(15));
  EXPECT_TRUE(cut.ReadGuid().IsEmpty());
  EXPECT_TRUE(cut.failed());
}

TEST(LinkEncodingTest, PrefixedStringCountsBytesInSevenBitGroups) {
  struct Case {
    std::size_t length;
    std::vector<std::uint8_t> prefix;
  };
  // Each prefix byte holds seven bits, lowest first, and its high bit says that another follows.
  // For 200 the low seven bits are 0x48, sent as 0xC8, and 200 >> 7 leaves 0x01.
  const Case cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {200, {0xC8, 0x01}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {65536, {0x80, 0x80, 0x04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'a');
    NetworkWriter writer;
    writer.WritePrefixedString(text);
    ASSERT_FALSE(writer.failed());
    std::vector<std::uint8_t> bytes = Bytes(writer);
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix);
    NetworkReader reader(writer.data());
    EXPECT_EQ(reader.ReadPrefixedString(), text);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.remaining(), 0u);
  }
  // The count is of UTF-8 bytes, not of characters.
  NetworkWriter writer;
  writer.WritePrefixedString("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(Bytes(writer), (std::vector<std::uint8_t>{5, 0xC3, 0xA9, 't', 0xC3, 0xA9}));
}

TEST(LinkEncodingTest, WriterRefusesAStringOverTheLimit) {
  testsupport::LogCapture logs;
  NetworkWriter writer;
  writer.WritePrefixedString(std::string(NetworkWriter::kMaxPrefixedStringBytes + 1, 'x'));
  EXPECT_TRUE(writer.failed());
  // The refused string still leaves a zero count, so a reader finds an empty string in its place.
  EXPECT_EQ(Bytes(writer), std::vector<std::uint8_t>{0x00});
  EXPECT_TRUE(logs.Has(engine::LogType::Error, "over the limit"));
}

TEST(LinkEncodingTest, ReaderRejectsMalformedStrings) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The first count decodes to 1 + (4 << 14) = 65537, one more than the longest string
  // round-tripped above. The six-byte count is refused for its length, since five groups of seven
  // bits already cover 32 bits.
  const Case cases[] = {
      {"count over the limit", {0x81, 0x80, 0x04}},
      {"count past the end", {0x05, 'a', 'b'}},
      {"count of six bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
      {"nothing at all", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkReader reader(c.bytes);
    EXPECT_EQ(reader.ReadPrefixedString(), "");
    EXPECT_TRUE(reader.failed());
  }
  const std::vector<std::uint8_t> invalid = {3, 'a', 0xFF, 'b'};
  NetworkReader reader(invalid);
  // 0xFF can't occur in UTF-8 and comes back as U+FFFD. The literal is split because the b would
  // otherwise be read as another hex digit of the escape.
  EXPECT_EQ(reader.ReadPrefixedString(),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_FALSE(reader.failed());
}

}  // namespace
