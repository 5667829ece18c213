/*
 * Converts colour text to float colours and back. On the way in, hex digits and table names both
 * become one 32-bit number with red in the top byte and alpha in the lowest, and FromRgba spreads
 * it over four floats from 0 to 1. On the way out, ToByte turns each float into a byte, printed as
 * two hex digits. Nothing is kept between calls.
 */
#include "platform/render/ColorUtility.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace engine {
namespace {

struct NamedColor {
  std::string_view name;
  std::uint32_t rgba;
};

// Names must be in lower case here, since the lookup folds only the caller's text.
constexpr std::array<NamedColor, 22> kNamedColors{{
    {"red", 0xFF0000FF},       {"cyan", 0x00FFFFFF},    {"blue", 0x0000FFFF},   {"darkblue", 0x0000A0FF},
    {"lightblue", 0xADD8E6FF}, {"purple", 0x800080FF},  {"yellow", 0xFFFF00FF}, {"lime", 0x00FF00FF},
    {"fuchsia", 0xFF00FFFF},   {"white", 0xFFFFFFFF},   {"silver", 0xC0C0C0FF}, {"grey", 0x808080FF},
    {"black", 0x000000FF},     {"orange", 0xFFA500FF},  {"brown", 0xA52A2AFF},  {"maroon", 0x800000FF},
    {"green", 0x008000FF},     {"olive", 0x808000FF},   {"navy", 0x000080FF},   {"teal", 0x008080FF},
    {"aqua", 0x00FFFFFF},      {"magenta", 0xFF00FFFF},
}};

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Folds only `a`, and only ASCII letters: `b` must already be lower case, or its capitals never
// match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

Color FromRgba(std::uint32_t rgba) {
  auto channel = [rgba](int shift) { return static_cast<float>((rgba >> shift) & 0xFFu) / 255.f; };
  return {channel(24), channel(16), channel(8), channel(0)};
}

// Works on the digits after '#'. A length other than 3, 6 or 8, or one bad digit, gives nullopt.
std::optional<std::uint32_t> ParseHex(std::string_view digits) {
  std::uint32_t rgba = 0;
  if (digits.size() == 3) {
    for (char c : digits) {
      std::optional<int> d = HexDigit(c);
      if (!d) return std::nullopt;
      // Times 17 doubles the digit: A is 10, and 170 is 0xAA. So "F80" reads as FF8800, with alpha
      // FF added below.
      rgba = (rgba << 8) | static_cast<std::uint32_t>(*d * 17);
    }
    return (rgba << 8) | 0xFFu;
  }
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  for (char c : digits) {
    std::optional<int> d = HexDigit(c);
    if (!d) return std::nullopt;
    rgba = (rgba << 4) | static_cast<std::uint32_t>(*d);
  }
  // Six digits fill only the low 24 bits, so they move up a byte to make room for full alpha.
  return digits.size() == 6 ? (rgba << 8) | 0xFFu : rgba;
}

// Rounds to the nearest byte: 0.5 gives 127.5, which becomes 128 and prints as "80".
unsigned ToByte(float channel) {
  if (!(channel > 0.f)) return 0;  // NaN too
  if (channel >= 1.f) return 255;
  return static_cast<unsigned>(std::lround(channel * 255.f));
}

}  // namespace

bool ColorUtility::TryParseHtmlString(std::string_view text, Color& color) {
  if (text.starts_with('#')) {
    std::optional<std::uint32_t> rgba = ParseHex(text.substr(1));
    if (!rgba) return false;
    color = FromRgba(*rgba);
    return true;
  }
  for (const NamedColor& named : kNamedColors) {
    if (EqualsIgnoringCase(text, named.name)) {
      color = FromRgba(named.rgba);
      return true;
    }
  }
  return false;
}

std::string ColorUtility::ToHtmlStringRGB(const Color& color) {
  return fmt::format("{:02X}{:02X}{:02X}", ToByte(color.r), ToByte(color.g), ToByte(color.b));
}

std::string ColorUtility::ToHtmlStringRGBA(const Color& color) {
  return fmt::format("{:02X}{:02X}{:02X}{:02X}", ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
}

}  // namespace engine
