/*
 * Checks a mob record's text form in both directions: strings are parsed into type, player minimum
 * and samples flag, then records filled in field by field are written out and parsed again.
 */
#include <gtest/gtest.h>

#include <string>

#include "match/MobInfo.h"

namespace {

TEST(MobInfo, ParseTable) {
  struct Case {
    std::string text;
    std::string type;
    int minPlayers;
    bool samples;
  };
  // The minimum falls back to 1 unless its whole field is a number of at least 1, so "2x" gives 1
  // and not 2. The samples word ignores case but must match in full.
  const Case cases[] = {
      {"Walker", "Walker", 1, false},
      {"Walker:2", "Walker", 2, false},
      {"Walker:3:samples", "Walker", 3, true},
      {"Walker::samples", "Walker", 1, true},
      {"Walker:3:SAMPLES", "Walker", 3, true},
      {"Walker:3:sample", "Walker", 3, false},
      {"Walker:x", "Walker", 1, false},
      {"Walker:0", "Walker", 1, false},
      {"Walker:-4", "Walker", 1, false},
      {"Walker:2x", "Walker", 1, false},
      {"Walker:99999999999", "Walker", 1, false},  // out of range reads as no number
      {"Walker:2:samples:extra", "Walker", 2, true},
      {"", "", 1, false},
  };
  for (const auto& c : cases) {
    MobInfo info(c.text);
    EXPECT_EQ(info.Type, c.type) << c.text;
    EXPECT_EQ(info.MinPlayers, c.minPlayers) << c.text;
    EXPECT_EQ(info.Samples, c.samples) << c.text;
  }
}

TEST(MobInfo, TextFormParsesBackToTheSameRecord) {
  struct Case {
    int minPlayers;
    bool samples;
    std::string text;
  };
  // A minimum of 1 is left out, yet its empty field stays when samples follows, because the flag
  // is read by position.
  const Case cases[] = {
      {1, false, "Walker"}, {1, true, "Walker::samples"}, {2, false, "Walker:2"}, {4, true, "Walker:4:samples"}};
  for (const auto& c : cases) {
    MobInfo info;
    info.Type = "Walker";
    info.MinPlayers = c.minPlayers;
    info.Samples = c.samples;
    EXPECT_EQ(info.ToString(), c.text);
    MobInfo back(info.ToString());
    EXPECT_EQ(back.Type, "Walker");
    EXPECT_EQ(back.MinPlayers, c.minPlayers);
    EXPECT_EQ(back.Samples, c.samples);
  }
}

}  // namespace
