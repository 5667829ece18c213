/*
 * Pins the 64-bit values of the zombie kinds, the parser that turns text into them and the test
 * for their abilities. A kind is a set of option bits, so the expected values are written as bit
 * lists and compared as whole numbers. Text that can't be parsed gives 0, a kind without
 * abilities.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "units/ZombieMetaType.h"

namespace {

using O = ZombieTypeOptions;
using K = ZombieMetaType;

// Builds a mask from bit positions, so {3, 32} gives 8 + 4294967296 = 4294967304. The constant
// must be 64 bits wide, as positions here go up to 38.
std::uint64_t Bits(std::initializer_list<int> bits) {
  std::uint64_t value = 0;
  for (int bit : bits) value |= 1ull << bit;
  return value;
}

TEST(ZombieMetaType, KindsAreExactlyTheirOptionBits) {
  struct Case {
    K kind;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {K::SIMPLE_ZOMBIE, Bits({3, 32})},
      {K::ZOMBIE_NO_FOOTS, Bits({5, 19, 28, 30})},
      {K::FAST_ZOMBIE_SUPPORT, Bits({1, 3, 9, 13, 31})},
      {K::CRAWLING_ZOMBIE_SHAHEED, Bits({0, 3, 4, 8, 9, 29})},
      {K::BOSS_ZOMBIE_SOLDIER, Bits({3, 9, 19, 22, 24, 25, 27})},
      {K::BOSS_ZOMBIE_OGRE, Bits({1, 3, 7, 9, 12, 17, 18, 20, 22})},
      {K::BOSS_ZOMBIE_RAM, Bits({3, 9, 14, 21})},
      {K::TUTORIAL_ZOMBIE_OGRE, Bits({1, 3, 7, 9, 12, 17, 18, 20, 22, 33})},
      {K::COP_SMALL, Bits({35})},
      {K::REDNECK, Bits({7, 36})},
      {K::FAT, Bits({38})},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<std::uint64_t>(c.kind), c.bits);
}

TEST(ZombieMetaType, ParseTable) {
  struct Case {
    std::string text;
    std::uint64_t value;
  };
  // A failure shows only as the value 0. The text "512" is accepted because 512 is 1 << 9, that is
  // bit 9.
  const Case cases[] = {
      {"BOSS_ZOMBIE_RAM", Bits({3, 9, 14, 21})},
      {"boss_zombie_ram", 0},  // case is kept
      {"", 0},
      {"NOT_A_KIND", 0},
      {"SOLDIER, COP_SMALL", Bits({9, 25, 35})},  // a list combines its members
      {"SOLDIER,", 0},                            // an empty member spoils the list
      {"SOLDIER,NOPE", 0},
      {"512", Bits({9})},  // numbers are values
      {"-1", 0},
      {"99999999999999999999999", 0},  // out of range
      {" FAT ", Bits({38})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint64_t>(ZombieTypeHelper::ParseEnum<K>(c.text)), c.value) << '"' << c.text << '"';
  }
}

TEST(ZombieMetaType, IsIncludeNeedsEveryBitOfTheOption) {
  K ram = ZombieTypeHelper::ParseEnum<K>("BOSS_ZOMBIE_RAM");
  EXPECT_TRUE(ZombieTypeHelper::IsInclude(ram, O::RamAttack));
  EXPECT_TRUE(ZombieTypeHelper::IsInclude(ram, O::Fast));
  EXPECT_FALSE(ZombieTypeHelper::IsInclude(ram, O::Big));
  // Bit 14 or 21 alone isn't enough: the option's whole mask must be in the kind, and `Big` is
  // missing from the ram.
  EXPECT_FALSE(ZombieTypeHelper::IsInclude(ram, O::RamAttack | O::Big));
  // An empty option asks for no bits, so it holds for every kind, even the empty one below.
  EXPECT_TRUE(ZombieTypeHelper::IsInclude(ram, std::uint64_t{0}));
  EXPECT_TRUE(ZombieTypeHelper::IsInclude(K{}, std::uint64_t{0}));
  EXPECT_FALSE(ZombieTypeHelper::IsInclude(K{}, O::CanMeleeAtack));  // an unparsed kind has no ability
  // The tutorial ogre can do whatever the ogre can.
  EXPECT_TRUE(ZombieTypeHelper::IsInclude(K::TUTORIAL_ZOMBIE_OGRE, K::BOSS_ZOMBIE_OGRE));
  EXPECT_EQ(ZombieTypeHelper::ParseEnum<O>("Big"), O::Big);
}

}  // namespace
