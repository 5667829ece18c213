/*
 * Converts an identifier between its bytes and its hyphenated hex text, both in the same order, so
 * parsing and printing gives back the same text in lower case.
 */
#include "platform/io/Guid.h"

namespace engine {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHyphenAt(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
  // With the length fixed and four places taken by hyphens, exactly 32 digits remain, so nibble /
  // 2 stays within the 16 bytes.
  if (text.size() != 36) return std::nullopt;
  Guid guid;
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHyphenAt(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int value = HexValue(text[i]);
    if (value < 0) return std::nullopt;
    std::uint8_t& byte = guid.bytes[nibble / 2];
    // The first digit of a pair is the high half: "7f" stores 0x70, then 0x7f.
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
    ++nibble;
  }
  return guid;
}

std::string Guid::ToString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace engine
