/*
 * Pins down the bytes in which a DamageImpact crosses the network: little-endian floats, one byte
 * for a flag, and the attacker id as a two-byte length followed by its bytes. The tests write an
 * impact through Bytes and compare the result with literal bytes, read it back, or cut it short.
 * Writer and reader record an error in failed(), so a caller has to ask for it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "units/DamageImpact.h"

namespace {

// Returns a copy, since the writer and its buffer end with the call.
std::vector<std::uint8_t> Bytes(const DamageImpact& impact, bool* failed = nullptr) {
  engine::NetworkWriter writer;
  DamageImpact::Write(writer, impact);
  if (failed != nullptr) *failed = writer.failed();
  return {writer.data().begin(), writer.data().end()};
}

TEST(DamageImpactWire, ByteForByte) {
  DamageImpact impact;
  impact.DamageValue = 1.0f;                     // 0x3F800000
  impact.DamageForce = {2.0f, 0.0f, -2.0f};      // 0x40000000, 0, 0xC0000000
  impact.HitPointPosition = {0.5f, 0.0f, 0.0f};  // 0x3F000000
  impact.DamageExplosion = true;
  impact.DamageArmorK = 1.0f;
  impact.Headshot = false;
  impact.AttackerID = "p7";
  const std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0x80, 0x3F,                                      // value
      0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xC0,  // force
      0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0, 0,    0,    0,    0,     // hit point
      0x01,                                                        // explosion
      0x00, 0x00, 0x80, 0x3F,                                      // armour factor
      0x00,                                                        // headshot
      0x02, 0x00, 'p',  '7',                                       // attacker id
  };
  EXPECT_EQ(Bytes(impact), expected);
  // 4 for the value, 12 each for force and hit point, 1 + 4 + 1 for explosion, armour factor and
  // headshot, and 2 for the length make 36.
  EXPECT_EQ(Bytes(DamageImpact{}).size(), 36u);  // empty attacker id
  DamageImpact utf8;
  utf8.AttackerID = "\xD0\x98\xD0\xB3";  // two Cyrillic letters, four bytes
  // 36 + 4: the id counts in bytes, not in letters.
  EXPECT_EQ(Bytes(utf8).size(), 40u);
}

TEST(DamageImpactWire, RoundTripKeepsEveryBit) {
  DamageImpact impact;
  impact.DamageValue = -0.0f;
  impact.DamageForce = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-45f};
  impact.HitPointPosition = {-1.5f, 3.25f, std::numeric_limits<float>::lowest()};
  impact.DamageExplosion = true;
  impact.DamageArmorK = std::bit_cast<float>(0x7FC01234u);  // NaN with a payload
  impact.Headshot = true;
  impact.AttackerID = "player-42";
  std::vector<std::uint8_t> bytes = Bytes(impact);
  engine::NetworkReader reader(bytes);
  DamageImpact back = DamageImpact::Read(reader);
  ASSERT_FALSE(reader.failed());
  EXPECT_EQ(reader.remaining(), 0u);
  // Compared as bits because a NaN is unequal to itself and -0.0 equals 0.0, so comparing floats
  // would fail on the first and miss a lost sign on the second.
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  EXPECT_EQ(bits(back.DamageValue), bits(impact.DamageValue));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bits(back.DamageForce[i]), bits(impact.DamageForce[i]));
    EXPECT_EQ(bits(back.HitPointPosition[i]), bits(impact.HitPointPosition[i]));
  }
  EXPECT_EQ(bits(back.DamageArmorK), 0x7FC01234u);
  EXPECT_TRUE(back.DamageExplosion);
  EXPECT_TRUE(back.Headshot);
  EXPECT_EQ(back.AttackerID, "player-42");
}

TEST(DamageImpactWire, AttackerIdAtTheLimitCannotBeWritten) {
  DamageImpact impact;
  // The longest id that can be written.
  impact.AttackerID = std::string(32767, 'a');
  bool failed = true;
  EXPECT_EQ(Bytes(impact, &failed).size(), 36u + 32767u);
  EXPECT_FALSE(failed);
  impact.AttackerID = std::string(32768, 'a');
  Bytes(impact, &failed);
  EXPECT_TRUE(failed);  // the message must not be sent
}

TEST(DamageImpactWire, ShortRecordFailsTheReader) {
  DamageImpact impact;
  impact.AttackerID = "abc";
  std::vector<std::uint8_t> bytes = Bytes(impact);
  // The whole record has 39 bytes. 10 ends inside the force, 34 just before the id's length, 35 in
  // the middle of it, and 38 one byte short of the id's end.
  for (std::size_t cut : {0u, 10u, 34u, 35u, 38u}) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    engine::NetworkReader reader(part);
    DamageImpact::Read(reader);
    EXPECT_TRUE(reader.failed()) << cut;
  }
}

}  // namespace
