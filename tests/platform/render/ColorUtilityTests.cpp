/*
 * Checks the conversion between colours and HTML-style text in both directions. Parsing takes hex
 * digits after a # or a known colour name, reports success as a bool and writes through a
 * reference that must stay untouched on failure. Formatting gives upper case hex without the #,
 * with or without alpha. The last test joins the two halves by parsing a text and formatting it
 * again.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/render/ColorUtility.h"

namespace engine {
namespace {

struct GoodText {
  const char* text;
  Color expected;
};

// Turns all four channels into bytes as text, which makes comparisons readable when they fail.
std::string Show(const Color& c) { return ColorUtility::ToHtmlStringRGBA(c); }

// Three-digit hex doubles each digit, so #abc means AABBCC, and alpha is 1 unless eight digits
// give it. Names match regardless of case, as Red shows. Note that green is the half-bright 0x80
// while lime is full green.
TEST(ColorUtilityTest, ParsesHexAndTheKnownNames) {
  const GoodText cases[] = {
      {"#FF0000", {1.f, 0.f, 0.f, 1.f}},
      {"#00ff00", {0.f, 1.f, 0.f, 1.f}},
      {"#2FC5FD", {47.f / 255.f, 197.f / 255.f, 253.f / 255.f, 1.f}},
      {"#F00", {1.f, 0.f, 0.f, 1.f}},
      {"#abc", {0xAA / 255.f, 0xBB / 255.f, 0xCC / 255.f, 1.f}},
      {"#FDD13C80", {0xFD / 255.f, 0xD1 / 255.f, 0x3C / 255.f, 0x80 / 255.f}},
      {"#00000000", {0.f, 0.f, 0.f, 0.f}},
      {"red", {1.f, 0.f, 0.f, 1.f}},
      {"Red", {1.f, 0.f, 0.f, 1.f}},
      {"cyan", {0.f, 1.f, 1.f, 1.f}},
      {"aqua", {0.f, 1.f, 1.f, 1.f}},
      {"blue", {0.f, 0.f, 1.f, 1.f}},
      {"darkblue", {0.f, 0.f, 0xA0 / 255.f, 1.f}},
      {"lightblue", {0xAD / 255.f, 0xD8 / 255.f, 0xE6 / 255.f, 1.f}},
      {"purple", {0x80 / 255.f, 0.f, 0x80 / 255.f, 1.f}},
      {"yellow", {1.f, 1.f, 0.f, 1.f}},
      {"lime", {0.f, 1.f, 0.f, 1.f}},
      {"fuchsia", {1.f, 0.f, 1.f, 1.f}},
      {"magenta", {1.f, 0.f, 1.f, 1.f}},
      {"white", {1.f, 1.f, 1.f, 1.f}},
      {"silver", {0xC0 / 255.f, 0xC0 / 255.f, 0xC0 / 255.f, 1.f}},
      {"grey", {0x80 / 255.f, 0x80 / 255.f, 0x80 / 255.f, 1.f}},
      {"black", {0.f, 0.f, 0.f, 1.f}},
      {"orange", {1.f, 0xA5 / 255.f, 0.f, 1.f}},
      {"brown", {0xA5 / 255.f, 0x2A / 255.f, 0x2A / 255.f, 1.f}},
      {"maroon", {0x80 / 255.f, 0.f, 0.f, 1.f}},
      {"green", {0.f, 0x80 / 255.f, 0.f, 1.f}},
      {"olive", {0x80 / 255.f, 0x80 / 255.f, 0.f, 1.f}},
      {"navy", {0.f, 0.f, 0x80 / 255.f, 1.f}},
      {"teal", {0.f, 0x80 / 255.f, 0x80 / 255.f, 1.f}},
  };
  for (const GoodText& c : cases) {
    // A starting value that no case expects, so a channel the parser forgot to write shows up in
    // the comparison.
    Color color{0.3f, 0.3f, 0.3f, 0.3f};
    EXPECT_TRUE(ColorUtility::TryParseHtmlString(c.text, color)) << c.text;
    EXPECT_EQ(Show(color), Show(c.expected)) << c.text;
    EXPECT_NEAR(color.r, c.expected.r, 1e-6f) << c.text;
    EXPECT_NEAR(color.a, c.expected.a, 1e-6f) << c.text;
  }
}

// Only 3, 6 or 8 digits count, so #F0 and #FF00 fail. Signs, a 0x prefix and inner spaces are
// listed because common number parsers accept some of them. Nothing is trimmed, and gray is
// unknown although grey parses.
TEST(ColorUtilityTest, AMalformedTextAnswersFalseAndLeavesTheColour) {
  const char* cases[] = {
      "",         "#",         "FF0000",   "#FF00",     "#FF00000",  "#FF0000000", "#GG0000", "#FF 000",
      " #FF0000", "#FF0000 ",  "#-F0000",  "#+F0000",   "reddish",   "re d",       "gray",    "rgb(1,0,0)",
      "#F0",      "#0x00FF00", "##FF0000", "darkblue ", "#FFFFFF\n", "#ＦＦ0000",
  };
  const Color before{0.25f, 0.5f, 0.75f, 0.125f};
  for (const char* text : cases) {
    Color color = before;
    EXPECT_FALSE(ColorUtility::TryParseHtmlString(text, color)) << '"' << text << '"';
    // Compared exactly: #FF 000 starts with two good digits, yet red must not change before the
    // whole text has been accepted.
    EXPECT_EQ(color, before) << '"' << text << '"';
  }
}

// Channels are clamped to 0..1, scaled by 255 and rounded to nearest. 0.5 gives 127.5 and so 80,
// 0.0039 gives 0.99 and so 01 where cutting off would give 00, and 0.998 gives 254.49 and so FE.
// NaN becomes 00.
TEST(ColorUtilityTest, FormatsUpperCaseHexWithChannelsClampedAndRounded) {
  struct Case {
    Color color;
    const char* rgb;
    const char* rgba;
  };
  const Case cases[] = {
      {{1.f, 0.f, 0.f, 1.f}, "FF0000", "FF0000FF"},
      {{0xFD / 255.f, 0xD1 / 255.f, 0x3C / 255.f, 0.5f}, "FDD13C", "FDD13C80"},
      {{0.f, 0.f, 0.f, 0.f}, "000000", "00000000"},
      {{2.f, -1.f, 0.5f, 1.5f}, "FF0080", "FF0080FF"},
      {{0.999f, 0.001f, 0.0039f, 0.998f}, "FF0001", "FF0001FE"},
      {{std::nanf(""), 1.f, std::nanf(""), std::nanf("")}, "00FF00", "00FF0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorUtility::ToHtmlStringRGB(c.color), c.rgb);
    EXPECT_EQ(ColorUtility::ToHtmlStringRGBA(c.color), c.rgba);
  }
}

TEST(ColorUtilityTest, FormattedTextParsesBackToTheSameBytes) {
  for (const char* text : {"#12AB9F", "#00FF7F80", "#FFFFFF00"}) {
    Color color;
    ASSERT_TRUE(ColorUtility::TryParseHtmlString(text, color));
    // Seven characters are the # and six digits, so that text had no alpha and is compared with
    // the RGB form. The inputs are upper case because the output is.
    std::string back = "#" + (std::string(text).size() == 7 ? ColorUtility::ToHtmlStringRGB(color)
                                                            : ColorUtility::ToHtmlStringRGBA(color));
    EXPECT_EQ(back, text);
  }
}

}  // namespace
}  // namespace engine
