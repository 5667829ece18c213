#pragma once
// A 128-bit identifier (server ids, access keys, match ids). Its bytes are kept in the order of
// its text form; NetworkWriter::WriteGuid puts them on the wire in the mixed-endian layout.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Guid {
  std::array<std::uint8_t, 16> bytes{};  // in text order: 00112233-4455-6677-8899-aabbccddeeff

  // The 36-character hyphenated form (8-4-4-4-12 hex digits, either case); none for any other text.
  static std::optional<Guid> Parse(std::string_view text);
  // The 36-character hyphenated form in lower case.
  std::string ToString() const;
  bool IsEmpty() const { return *this == Guid{}; }

  friend auto operator<=>(const Guid&, const Guid&) = default;
};

}  // namespace engine
