/*
 * Packs each enemy kind into one 64-bit number, so that asking for an ability is a single mask
 * operation. The parts build on each other in order: single-bit options, the operators that join
 * them into plain integers, then the kinds whose values are those integers. ZombieTypeHelper works
 * on the finished values, testing bits with IsInclude and reading them from text with ParseEnum.
 * Everything except the text parsing can be evaluated without any stored state.
 */
#pragma once
// Enemy kinds as sets of ability and appearance options. Unit types name their kind as text;
// AIs and spawn points test single options.

#include <cstdint>
#include <optional>
#include <string_view>

// Each option owns one bit, from 0 to 38, and no two may share one, or a test for the first would
// also answer for the second. ParseEnum accepts plain numbers too, so moving an option to another
// bit changes what a numeric text means.
enum class ZombieTypeOptions : std::uint64_t {
  CanCrowl = 1ull << 0,
  CanRoar = 1ull << 1,
  CanLaughs = 1ull << 2,
  CanMeleeAtack = 1ull << 3,
  CanJumpInPlace = 1ull << 4,
  DontHasFoots = 1ull << 5,
  DontHasLeftArm = 1ull << 6,
  Big = 1ull << 7,
  CanMoveOnWalls = 1ull << 8,
  Fast = 1ull << 9,
  VeryFast = 1ull << 10,
  Radioactive = 1ull << 11,
  PowerfulRoar = 1ull << 12,
  StunRoarShot = 1ull << 13,
  RamAttack = 1ull << 14,
  ThrowsDirt = 1ull << 15,
  ThrowsFire = 1ull << 16,
  PowerMeleeAttack = 1ull << 17,
  PowerfulJumpInPlace = 1ull << 18,
  MidleHealth = 1ull << 19,
  LargeHealth = 1ull << 20,
  LightArmor = 1ull << 21,
  MidleArmor = 1ull << 22,
  HeavyArmor = 1ull << 23,
  DisableHeadshot = 1ull << 24,
  HasAutoRifle = 1ull << 25,
  HasMeleeWeapon = 1ull << 26,
  HasMeleeGranade = 1ull << 27,
  BurstAtack = 1ull << 28,
  ExplodesAfterDeath = 1ull << 29,
  ExplodesBloodAfterDeath = 1ull << 30,
  DoNotLikeMelee = 1ull << 31,
  // From this option on the values no longer fit in 32 bits: the shift needs the ull literal, and
  // storing a kind in a 32-bit integer would drop these options.
  CanJump = 1ull << 32,
  Tutorial = 1ull << 33,
  Green = 1ull << 34,
  Cop = 1ull << 35,
  Redneck = 1ull << 36,
  Woman = 1ull << 37,
  Fat = 1ull << 38,
};

// Gives an integer, not an option, since a union of several bits is no single option. It must stay
// constexpr because the kinds use it as enumerator values.
constexpr std::uint64_t operator|(ZombieTypeOptions a, ZombieTypeOptions b) {
  return static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b);
}
// Carries a chain on after its first pair, as | groups from the left: CanRoar | CanMeleeAtack is 2
// | 8 = 10, and 10 | Fast is 10 | 512 = 522. The integer has to be the left operand.
constexpr std::uint64_t operator|(std::uint64_t a, ZombieTypeOptions b) { return a | static_cast<std::uint64_t>(b); }

namespace zombie_kinds {
using O = ZombieTypeOptions;
// Shared by the two ogre kinds, so a change here reaches both and they keep differing by Tutorial
// alone.
constexpr std::uint64_t kOgre = O::CanRoar | O::CanMeleeAtack | O::Big | O::Fast | O::PowerfulRoar |
                                O::PowerMeleeAttack | O::PowerfulJumpInPlace | O::LargeHealth | O::MidleArmor;
}  // namespace zombie_kinds

// The value 0 names no kind: it is what a text that does not parse gives.
enum class ZombieMetaType : std::uint64_t {
  // The value is the option set itself, here 8 + 2^32 = 4294967304. Two kinds given the same set
  // would compare equal, so every kind needs its own combination.
  SIMPLE_ZOMBIE = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::CanJump,
  SIMPLE_ZOMBIE_ONE_ARM = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::DontHasLeftArm,
  SIMPLE_ZOMBIE_ARMORED = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::MidleArmor,
  ZOMBIE_NO_FOOTS = zombie_kinds::O::DontHasFoots | zombie_kinds::O::MidleHealth | zombie_kinds::O::BurstAtack |
                    zombie_kinds::O::ExplodesBloodAfterDeath,
  FAST_ZOMBIE = zombie_kinds::O::CanRoar | zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast,
  // Contains all of FAST_ZOMBIE's bits plus Green, so IsInclude with FAST_ZOMBIE as the option is
  // true for this kind as well. Compare with == to ask for one exact kind.
  FAST_ZOMBIE_GREEN =
      zombie_kinds::O::CanRoar | zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast | zombie_kinds::O::Green,
  FAST_ZOMBIE2 =
      zombie_kinds::O::CanCrowl | zombie_kinds::O::CanRoar | zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast,
  FAST_ZOMBIE_ONE_ARM = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::DontHasLeftArm | zombie_kinds::O::Fast,
  // DoNotLikeMelee does not replace CanMeleeAtack: the kinds that have the first carry both bits,
  // so code must test each one separately.
  FAST_ZOMBIE_SUPPORT = zombie_kinds::O::CanRoar | zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast |
                        zombie_kinds::O::StunRoarShot | zombie_kinds::O::DoNotLikeMelee,
  FAST_ZOMBIE_SHAHEED = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast | zombie_kinds::O::HasMeleeGranade |
                        zombie_kinds::O::ExplodesAfterDeath,
  ZOMBIE_TV = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::MidleHealth | zombie_kinds::O::DisableHeadshot,
  CRAWLING_ZOMBIE = zombie_kinds::O::CanCrowl | zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::CanJumpInPlace |
                    zombie_kinds::O::CanMoveOnWalls | zombie_kinds::O::Fast,
  // Has VeryFast without Fast, so a test for Fast alone does not find it. Unlike CRAWLING_ZOMBIE
  // it also lacks CanJumpInPlace.
  CRAWLING_ZOMBIE_VERY_FAST = zombie_kinds::O::CanCrowl | zombie_kinds::O::CanMeleeAtack |
                              zombie_kinds::O::CanMoveOnWalls | zombie_kinds::O::VeryFast,
  CRAWLING_ZOMBIE_SHAHEED = zombie_kinds::O::CanCrowl | zombie_kinds::O::CanMeleeAtack |
                            zombie_kinds::O::CanJumpInPlace | zombie_kinds::O::CanMoveOnWalls | zombie_kinds::O::Fast |
                            zombie_kinds::O::ExplodesAfterDeath,
  BOSS_ZOMBIE_CLOWN = zombie_kinds::O::CanLaughs | zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast |
                      zombie_kinds::O::ThrowsDirt | zombie_kinds::O::MidleHealth | zombie_kinds::O::DoNotLikeMelee,
  BOSS_ZOMBIE_TERMINATOR = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::HeavyArmor |
                           zombie_kinds::O::DisableHeadshot | zombie_kinds::O::HasAutoRifle |
                           zombie_kinds::O::DoNotLikeMelee,
  BOSS_ZOMBIE_BUTCHER = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::LargeHealth | zombie_kinds::O::HasMeleeWeapon,
  BOSS_ZOMBIE_SOLDIER = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast | zombie_kinds::O::MidleHealth |
                        zombie_kinds::O::MidleArmor | zombie_kinds::O::DisableHeadshot | zombie_kinds::O::HasAutoRifle |
                        zombie_kinds::O::HasMeleeGranade,
  BOSS_ZOMBIE_OGRE = zombie_kinds::kOgre,
  BOSS_ZOMBIE_RAM =
      zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Fast | zombie_kinds::O::RamAttack | zombie_kinds::O::LightArmor,
  BOSS_RADIOACTIVE = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::Radioactive | zombie_kinds::O::MidleHealth |
                     zombie_kinds::O::LightArmor,
  BOSS_FIREFIGHTER = zombie_kinds::O::CanMeleeAtack | zombie_kinds::O::ThrowsFire | zombie_kinds::O::MidleHealth |
                     zombie_kinds::O::LightArmor,
  TUTORIAL_ZOMBIE_OGRE = zombie_kinds::kOgre | zombie_kinds::O::Tutorial,
  SOLDIER = zombie_kinds::O::Fast | zombie_kinds::O::HasAutoRifle,
  // A kind with a single option never passes through operator|, and a scoped enumerator does not
  // convert to an integer by itself, hence the cast.
  COP_SMALL = static_cast<std::uint64_t>(zombie_kinds::O::Cop),
  COP_BIG = zombie_kinds::O::Big | zombie_kinds::O::Cop,
  REDNECK = zombie_kinds::O::Big | zombie_kinds::O::Redneck,
  WOMAN = static_cast<std::uint64_t>(zombie_kinds::O::Woman),
  FAT = static_cast<std::uint64_t>(zombie_kinds::O::Fat),
};

class ZombieTypeHelper {
 public:
  // True when every bit of `option` is set in `type`; an option of 0 is always included.
  template <class T, class U>
  static bool IsInclude(T type, U option) {
    // Keeps the option bits that the type lacks; none left means all are present. For FAST_ZOMBIE,
    // 522, the option Fast leaves 512 & ~522 = 0 and gives true, while Big leaves 128 and gives
    // false. An option of several bits needs all of them, not just one.
    return (static_cast<std::uint64_t>(option) & ~static_cast<std::uint64_t>(type)) == 0;
  }

  // The value a text names, as an enumeration parser reads it (case kept): a member name, a
  // comma-separated list of member names whose bits are combined, or a decimal number. 0 when
  // the text does not parse; never throws.
  template <class T>
  static T ParseEnum(std::string_view text);
};

// These declarations tell every includer that the specialisations are defined elsewhere. The
// general template has no body, so ParseEnum for another type needs its own declaration here and a
// definition.
template <>
ZombieMetaType ZombieTypeHelper::ParseEnum<ZombieMetaType>(std::string_view text);
template <>
ZombieTypeOptions ZombieTypeHelper::ParseEnum<ZombieTypeOptions>(std::string_view text);
