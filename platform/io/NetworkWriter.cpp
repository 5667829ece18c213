/*
 * Appends each value to one growing byte buffer, low byte first, so a message is simply the order
 * of the calls that built it. The wider writers rest on a few narrow ones: floats, vectors and
 * quaternions go through WriteUInt32, and the counts of prefixed strings through the packed form.
 * A string over its limit becomes an empty one and Fail records why. The caller therefore checks
 * failed() once, after the last write and before using data().
 */
#include "platform/io/NetworkWriter.h"

#include <bit>

#include "platform/core/Debug.h"

namespace engine {

void NetworkWriter::WriteUInt16(std::uint16_t value) {
  _buffer.push_back(static_cast<std::uint8_t>(value));
  _buffer.push_back(static_cast<std::uint8_t>(value >> 8));
}

void NetworkWriter::WriteUInt32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) _buffer.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Widening to 64 bits adds only zero bits on top, so the loop below stops after five bytes at
// most.
void NetworkWriter::WritePackedUInt32(std::uint32_t value) { WritePackedUInt64(value); }

// Takes seven bits a turn; the cast drops everything above the low byte. 300 (0x12C) writes 0xAC,
// is shifted down to 2 and ends with 0x02, while values below 128 take one byte.
void NetworkWriter::WritePackedUInt64(std::uint64_t value) {
  while (value >= 0x80) {
    _buffer.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  _buffer.push_back(static_cast<std::uint8_t>(value));
}

void NetworkWriter::WriteFloat(float value) { WriteUInt32(std::bit_cast<std::uint32_t>(value)); }

void NetworkWriter::WriteString(std::string_view utf8) {
  if (utf8.size() > kMaxStringBytes) {
    std::string why = Format("a string of {0} bytes is over the limit of {1}", utf8.size(), kMaxStringBytes);
    // Logged before Fail, which moves the text away.
    if (!_quiet) Debug::LogError(Format("NetworkWriter: {0}; written as empty", why));
    Fail(std::move(why));
    WriteUInt16(0);
    return;
  }
  WriteUInt16(static_cast<std::uint16_t>(utf8.size()));
  _buffer.insert(_buffer.end(), utf8.begin(), utf8.end());
}

void NetworkWriter::WriteVector3(const Vector3& value) {
  WriteFloat(value.x);
  WriteFloat(value.y);
  WriteFloat(value.z);
}

void NetworkWriter::WriteQuaternion(const Quaternion& value) {
  WriteFloat(value.x);
  WriteFloat(value.y);
  WriteFloat(value.z);
  WriteFloat(value.w);
}

void NetworkWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
  _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
}

void NetworkWriter::Fail(std::string why) {
  // A later failure is often a consequence of the first, so the first reason is the one kept.
  if (!_failed) _failure = std::move(why);
  _failed = true;
}

void NetworkWriter::PatchUInt16(std::size_t position, std::uint16_t value) {
  // Both bytes must already exist: with 10 bytes written, 8 is the last position accepted.
  if (position + 2 > _buffer.size()) {
    Fail(Format("a patch at byte {0}, past the end of the {1} bytes written", position, _buffer.size()));
    return;
  }
  _buffer[position] = static_cast<std::uint8_t>(value);
  _buffer[position + 1] = static_cast<std::uint8_t>(value >> 8);
}

void NetworkWriter::WritePrefixedString(std::string_view utf8) {
  if (utf8.size() > kMaxPrefixedStringBytes) {
    std::string why = Format("a string of {0} bytes is over the limit of {1}", utf8.size(), kMaxPrefixedStringBytes);
    if (!_quiet) Debug::LogError(Format("NetworkWriter: {0}; written as empty", why));
    Fail(std::move(why));
    WritePackedUInt32(0);
    return;
  }
  WritePackedUInt32(static_cast<std::uint32_t>(utf8.size()));
  _buffer.insert(_buffer.end(), utf8.begin(), utf8.end());
}

void NetworkWriter::WriteGuid(const Guid& value) {
  const auto& b = value.bytes;
  const std::uint8_t wire[16] = {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
                                 b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
  _buffer.insert(_buffer.end(), std::begin(wire), std::end(wire));
}

}  // namespace engine
