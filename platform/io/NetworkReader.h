#pragma once
// Reads what NetworkWriter wrote (NetworkWireFormat.md). The reader never throws and never
// reads outside its bytes: a read past the end, or of a malformed value, returns zero (false,
// an empty string) and sets failed(), which stays set. Code that takes a message apart reads
// all of it and checks failed() once at the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/Math.h"
#include "platform/io/Guid.h"

namespace engine {

class NetworkReader {
 public:
  NetworkReader() = default;
  explicit NetworkReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

  std::uint8_t ReadByte();
  bool ReadBool();  // any non-zero byte reads as true
  std::uint16_t ReadUInt16();
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
  std::uint32_t ReadUInt32();
  // A packed value longer than five bytes, or wider than 32 bits, is malformed.
  std::uint32_t ReadPackedUInt32();
  // Likewise for 64 bits: longer than ten bytes, or wider than 64 bits, is malformed.
  std::uint64_t ReadPackedUInt64();
  float ReadFloat();
  // A count of 32768 or more, or one past the end, is malformed. Invalid UTF-8 sequences come
  // back as U+FFFD, so that no invalid text reaches the rest of the program.
  std::string ReadString();
  Vector3 ReadVector3();
  Quaternion ReadQuaternion();
  // The next `count` bytes (empty, and failed, when fewer are left).
  std::span<const std::uint8_t> ReadBytes(std::size_t count);

  // The launcher link's forms (NetworkWriter::WritePrefixedString, WriteGuid). A count over
  // NetworkWriter::kMaxPrefixedStringBytes, a malformed count or one past the end is malformed;
  // invalid UTF-8 reads as U+FFFD as in ReadString.
  std::string ReadPrefixedString();
  Guid ReadGuid();

  // Marks the input as malformed (for checks made by the caller, such as an unknown bit).
  void Fail() { _failed = true; }
  bool failed() const { return _failed; }
  std::size_t position() const { return _position; }
  std::size_t remaining() const { return _bytes.size() - _position; }

 private:
  // True when `count` more bytes are there; otherwise marks the reader failed and moves to
  // the end, so that every later read fails too.
  bool Take(std::size_t count);
  // A packed value of at most `bytes` bytes whose last byte holds at most `lastBits` bits.
  std::uint64_t ReadPacked(int bytes, int lastBits);

  std::span<const std::uint8_t> _bytes;
  std::size_t _position = 0;
  bool _failed = false;
};

}  // namespace engine
