/*
 * Turns the text form of a kind or an option set into its bits. Each ParseEnum specialisation
 * hands the text to Parse together with the one name table it may use. Parse cuts the text at
 * commas, ParsePart resolves a single piece, and the pieces are joined with bitwise OR. A single
 * bad piece makes the whole result 0. The tables are compile-time constants and nothing else is
 * shared, so calls do not depend on each other.
 */
#include "units/ZombieMetaType.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

using Entry = std::pair<std::string_view, std::uint64_t>;

// The enumerator is both stringised and evaluated, so text and value can't drift apart and a
// misspelled entry does not compile. An enumerator added to the header needs its own line in the
// table, or its name will not parse.
#define TARNBY_KIND(name) \
  Entry { #name, static_cast < std::uint64_t>(ZombieMetaType::name) }
constexpr std::array kKinds = {
    TARNBY_KIND(SIMPLE_ZOMBIE),
    TARNBY_KIND(SIMPLE_ZOMBIE_ONE_ARM),
    TARNBY_KIND(SIMPLE_ZOMBIE_ARMORED),
    TARNBY_KIND(ZOMBIE_NO_FOOTS),
    TARNBY_KIND(FAST_ZOMBIE),
    TARNBY_KIND(FAST_ZOMBIE_GREEN),
    TARNBY_KIND(FAST_ZOMBIE2),
    TARNBY_KIND(FAST_ZOMBIE_ONE_ARM),
    TARNBY_KIND(FAST_ZOMBIE_SUPPORT),
    TARNBY_KIND(FAST_ZOMBIE_SHAHEED),
    TARNBY_KIND(ZOMBIE_TV),
    TARNBY_KIND(CRAWLING_ZOMBIE),
    TARNBY_KIND(CRAWLING_ZOMBIE_VERY_FAST),
    TARNBY_KIND(CRAWLING_ZOMBIE_SHAHEED),
    TARNBY_KIND(BOSS_ZOMBIE_CLOWN),
    TARNBY_KIND(BOSS_ZOMBIE_TERMINATOR),
    TARNBY_KIND(BOSS_ZOMBIE_BUTCHER),
    TARNBY_KIND(BOSS_ZOMBIE_SOLDIER),
    TARNBY_KIND(BOSS_ZOMBIE_OGRE),
    TARNBY_KIND(BOSS_ZOMBIE_RAM),
    TARNBY_KIND(BOSS_RADIOACTIVE),
    TARNBY_KIND(BOSS_FIREFIGHTER),
    TARNBY_KIND(TUTORIAL_ZOMBIE_OGRE),
    TARNBY_KIND(SOLDIER),
    TARNBY_KIND(COP_SMALL),
    TARNBY_KIND(COP_BIG),
    TARNBY_KIND(REDNECK),
    TARNBY_KIND(WOMAN),
    TARNBY_KIND(FAT),
};
#undef TARNBY_KIND

#define TARNBY_OPTION(name) \
  Entry { #name, static_cast < std::uint64_t>(ZombieTypeOptions::name) }
constexpr std::array kOptions = {
    TARNBY_OPTION(CanCrowl),
    TARNBY_OPTION(CanRoar),
    TARNBY_OPTION(CanLaughs),
    TARNBY_OPTION(CanMeleeAtack),
    TARNBY_OPTION(CanJumpInPlace),
    TARNBY_OPTION(DontHasFoots),
    TARNBY_OPTION(DontHasLeftArm),
    TARNBY_OPTION(Big),
    TARNBY_OPTION(CanMoveOnWalls),
    TARNBY_OPTION(Fast),
    TARNBY_OPTION(VeryFast),
    TARNBY_OPTION(Radioactive),
    TARNBY_OPTION(PowerfulRoar),
    TARNBY_OPTION(StunRoarShot),
    TARNBY_OPTION(RamAttack),
    TARNBY_OPTION(ThrowsDirt),
    TARNBY_OPTION(ThrowsFire),
    TARNBY_OPTION(PowerMeleeAttack),
    TARNBY_OPTION(PowerfulJumpInPlace),
    TARNBY_OPTION(MidleHealth),
    TARNBY_OPTION(LargeHealth),
    TARNBY_OPTION(LightArmor),
    TARNBY_OPTION(MidleArmor),
    TARNBY_OPTION(HeavyArmor),
    TARNBY_OPTION(DisableHeadshot),
    TARNBY_OPTION(HasAutoRifle),
    TARNBY_OPTION(HasMeleeWeapon),
    TARNBY_OPTION(HasMeleeGranade),
    TARNBY_OPTION(BurstAtack),
    TARNBY_OPTION(ExplodesAfterDeath),
    TARNBY_OPTION(ExplodesBloodAfterDeath),
    TARNBY_OPTION(DoNotLikeMelee),
    TARNBY_OPTION(CanJump),
    TARNBY_OPTION(Tutorial),
    TARNBY_OPTION(Green),
    TARNBY_OPTION(Cop),
    TARNBY_OPTION(Redneck),
    TARNBY_OPTION(Woman),
    TARNBY_OPTION(Fat),
};
#undef TARNBY_OPTION

// The result is a narrower view into the caller's characters, not a copy. Text of blanks alone
// becomes empty.
std::string_view Trim(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// One name or number of a list; none when it is neither.
template <std::size_t N>
std::optional<std::uint64_t> ParsePart(std::string_view part, const std::array<Entry, N>& members) {
  part = Trim(part);
  // An empty piece is refused, so "FAT," fails: after the comma an empty piece is left over, and
  // Parse gives 0.
  if (part.empty()) return std::nullopt;
  // No member name can start with a digit or a plus, so the first character settles which form is
  // meant. A minus goes on to the name search and finds nothing.
  if ((part.front() >= '0' && part.front() <= '9') || part.front() == '+') {
    // std::from_chars does not accept a leading plus itself.
    if (part.front() == '+') part.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The end check refuses "12abc", where only "12" was read; the error check catches a number
    // beyond 64 bits.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    // Numbers are not checked against the table: "40" gives 8 + 32, although no kind has that
    // value.
    return value;
  }
  for (const auto& [name, value] : members) {
    if (name == part) return value;
  }
  return std::nullopt;
}

template <std::size_t N>
std::uint64_t Parse(std::string_view text, const std::array<Entry, N>& members) {
  std::uint64_t result = 0;
  while (true) {
    std::size_t comma = text.find(',');
    auto part = ParsePart(text.substr(0, comma), members);
    // One unknown name discards the bits gathered so far. The text "0" gives the same result, so
    // callers can't tell the two apart.
    if (!part) return 0;
    // "Fast, Big" gives 512 | 128 = 640.
    result |= *part;
    if (comma == std::string_view::npos) return result;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

template <>
ZombieMetaType ZombieTypeHelper::ParseEnum<ZombieMetaType>(std::string_view text) {
  // Only kind names are known here: "FAST_ZOMBIE, Green" gives 0, because Green is in the other
  // table.
  return static_cast<ZombieMetaType>(Parse(text, kKinds));
}

template <>
ZombieTypeOptions ZombieTypeHelper::ParseEnum<ZombieTypeOptions>(std::string_view text) {
  return static_cast<ZombieTypeOptions>(Parse(text, kOptions));
}
