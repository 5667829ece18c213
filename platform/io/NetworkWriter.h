#pragma once
// The little-endian writer of the game's network messages. Its byte forms are described in
// NetworkWireFormat.md beside this file; NetworkReader reads them back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/io/Guid.h"

namespace engine {

class NetworkWriter {
 public:
  // Strings of this many UTF-8 bytes or more cannot be written.
  static constexpr std::size_t kMaxStringBytes = 32767;

  void WriteByte(std::uint8_t value) { _buffer.push_back(value); }
  void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
  void WriteUInt16(std::uint16_t value);
  void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
  void WriteUInt32(std::uint32_t value);
  // 1 to 5 bytes: seven bits per byte, lowest first, high bit set on all but the last.
  void WritePackedUInt32(std::uint32_t value);
  // The same form for 64 bits, 1 to 10 bytes; a value that fits 32 bits has the bytes of
  // WritePackedUInt32.
  void WritePackedUInt64(std::uint64_t value);
  void WriteFloat(float value);  // the IEEE-754 bit pattern as a 32-bit value
  // Unsigned 16-bit byte count, then the UTF-8 bytes. A string over kMaxStringBytes is
  // refused: an error line, an empty string in its place, and failed() turns true.
  void WriteString(std::string_view utf8);
  void WriteVector3(const Vector3& value);        // x, y, z
  void WriteQuaternion(const Quaternion& value);  // x, y, z, w
  void WriteBytes(std::span<const std::uint8_t> bytes);

  // The launcher link's forms. A string whose UTF-8 byte count travels as a packed uint32;
  // one over kMaxPrefixedStringBytes is refused as WriteString refuses (an empty string in its
  // place, failed() true).
  static constexpr std::size_t kMaxPrefixedStringBytes = 65536;
  void WritePrefixedString(std::string_view utf8);
  // 16 bytes: the first group of four and the two groups of two each low byte first, then the
  // last eight bytes in text order.
  void WriteGuid(const Guid& value);

  // Overwrites two bytes already written (a length filled in once known).
  void PatchUInt16(std::size_t position, std::uint16_t value);

  // True once something could not be written; a message built with a failed writer must not
  // be sent.
  bool failed() const { return _failed; }
  // What could not be written first, for a log line; empty while nothing failed.
  const std::string& failure() const { return _failure; }
  // A quiet writer logs no line of its own when it fails: its user logs failure() as it sees fit
  // (once for a value that fails again and again, say).
  void SetQuiet(bool quiet) { _quiet = quiet; }
  std::size_t size() const { return _buffer.size(); }
  std::span<const std::uint8_t> data() const { return _buffer; }
  // Empties the writer for reuse, keeping its memory.
  void Clear() {
    _buffer.clear();
    _failed = false;
    _failure.clear();
  }

 private:
  void Fail(std::string why);

  std::vector<std::uint8_t> _buffer;
  bool _failed = false;
  bool _quiet = false;
  std::string _failure;
};

}  // namespace engine
