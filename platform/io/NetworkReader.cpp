/*
 * Decodes values from a span of bytes, low byte first, in the order they were written. Reads pass
 * through Take, which checks the length before a byte is touched; once it refuses, the reader
 * stays failed and later reads give zero or empty values. A caller can therefore decode a whole
 * message and check for failure once. Malformed UTF-8 in a string is replaced, not treated as a
 * failure.
 */
#include "platform/io/NetworkReader.h"

#include <bit>

#include "platform/io/NetworkWriter.h"

namespace engine {

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are invalid).
std::size_t ValidSequenceLength(std::span<const std::uint8_t> s) {
  // Needs at least one byte; both callers loop only while some remain.
  std::uint8_t lead = s[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint32_t minimum;
  std::uint32_t code;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, code = lead & 0x07;
  } else {
    // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above.
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (s[i] & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The text of `bytes` with U+FFFD in place of each byte that starts no valid sequence.
std::string SanitizedUtf8(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = ValidSequenceLength(bytes);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      // Skips one byte only, so valid text right after a broken sequence survives: E2 82 41
      // becomes two U+FFFD and "A".
      bytes = bytes.subspan(1);
      continue;
    }
    text.append(reinterpret_cast<const char*>(bytes.data()), length);
    bytes = bytes.subspan(length);
  }
  return text;
}

}  // namespace

bool NetworkReader::Take(std::size_t count) {
  // Comparing with what remains avoids a sum that a huge count could overflow. Take does not
  // advance on success; the caller does.
  if (_failed || remaining() < count) {
    _failed = true;
    _position = _bytes.size();
    return false;
  }
  return true;
}

std::uint8_t NetworkReader::ReadByte() {
  if (!Take(1)) return 0;
  return _bytes[_position++];
}

bool NetworkReader::ReadBool() { return ReadByte() != 0; }

std::uint16_t NetworkReader::ReadUInt16() {
  if (!Take(2)) return 0;
  // The bytes 34 12 give 0x1234.
  auto value = static_cast<std::uint16_t>(_bytes[_position] | (_bytes[_position + 1] << 8));
  _position += 2;
  return value;
}

std::uint32_t NetworkReader::ReadUInt32() {
  if (!Take(4)) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(_bytes[_position + i]) << (8 * i);
  _position += 4;
  return value;
}

// Seven bits per byte, lowest group first, with the top bit set while more follow: AC 02 gives
// 0x2C + (2 << 7) = 300.
std::uint64_t NetworkReader::ReadPacked(int bytes, int lastBits) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    std::uint8_t byte = ReadByte();
    // A failed ReadByte returns 0, which would otherwise pass for a final byte.
    if (_failed) return 0;
    // The last byte holds the top bits; anything above them does not fit.
    if (i == bytes - 1 && byte >= (1u << lastBits)) {
      Fail();
      return 0;
    }
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  Fail();
  return 0;
}

// Four bytes carry 28 bits, so the fifth may add only 4 and must be below 16.
std::uint32_t NetworkReader::ReadPackedUInt32() { return static_cast<std::uint32_t>(ReadPacked(5, 4)); }

// Nine bytes carry 63 bits, so the tenth may only be 0 or 1.
std::uint64_t NetworkReader::ReadPackedUInt64() { return ReadPacked(10, 1); }

float NetworkReader::ReadFloat() { return std::bit_cast<float>(ReadUInt32()); }

std::string NetworkReader::ReadString() {
  std::uint16_t count = ReadUInt16();
  // The count is in bytes, not characters, and is checked before any text is read.
  if (count > NetworkWriter::kMaxStringBytes) {
    Fail();
    return {};
  }
  std::span<const std::uint8_t> bytes = ReadBytes(count);
  if (_failed) return {};
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = ValidSequenceLength(bytes);
    if (length == 0) {
      text += "\xEF\xBF\xBD";  // U+FFFD in place of one invalid byte
      bytes = bytes.subspan(1);
      continue;
    }
    text.append(reinterpret_cast<const char*>(bytes.data()), length);
    bytes = bytes.subspan(length);
  }
  return text;
}

Vector3 NetworkReader::ReadVector3() {
  // Separate statements fix the reading order, which C++ leaves open for function arguments.
  float x = ReadFloat();
  float y = ReadFloat();
  float z = ReadFloat();
  return {x, y, z};
}

Quaternion NetworkReader::ReadQuaternion() {
  float x = ReadFloat();
  float y = ReadFloat();
  float z = ReadFloat();
  float w = ReadFloat();
  // w comes last in the data but first in the constructor.
  return Quaternion(w, x, y, z);
}

// The result is a view into the reader's bytes, not a copy, so it must not outlive them.
std::span<const std::uint8_t> NetworkReader::ReadBytes(std::size_t count) {
  if (!Take(count)) return {};
  auto bytes = _bytes.subspan(_position, count);
  _position += count;
  return bytes;
}

std::string NetworkReader::ReadPrefixedString() {
  std::uint32_t count = ReadPackedUInt32();
  if (count > NetworkWriter::kMaxPrefixedStringBytes) {
    Fail();
    return {};
  }
  std::span<const std::uint8_t> bytes = ReadBytes(count);
  // An empty span can also be a valid empty string; only the flag tells them apart.
  if (_failed) return {};
  return SanitizedUtf8(bytes);
}

Guid NetworkReader::ReadGuid() {
  std::span<const std::uint8_t> w = ReadBytes(16);
  if (_failed) return {};
  Guid guid;
  // The first three groups (4, 2 and 2 bytes) arrive low byte first and are reversed; the last
  // eight keep their order.
  guid.bytes = {w[3], w[2], w[1], w[0], w[5], w[4], w[7], w[6], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]};
  return guid;
}

}  // namespace engine
