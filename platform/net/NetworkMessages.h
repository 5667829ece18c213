#pragma once
// Message framing of the high-level layer (README.md beside this file has the whole layout).
// A transport packet is a batch of messages; each message is
//   uint16 payload length, uint16 message type, payload
// and every payload is checked against the size table below before it is taken apart.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

enum class MessageType : std::uint16_t {
  ObjectDestroy = 1,      // server -> client
  Rpc = 2,                // server -> client: client and targeted remote calls
  ObjectSpawn = 3,        // server -> client: an object made from a spawn template
  Command = 5,            // client -> server
  UpdateVars = 8,         // server -> client: changed synchronised values
  ObjectSpawnScene = 10,  // server -> client: a scene object, by its scene id
  PeerList = 11,          // server -> client: the match's peers, for host migration
};

inline constexpr std::size_t kMessageHeaderSize = 4;
inline constexpr std::size_t kMaxMessagePayload = 65535;
// Messages are gathered into packets of at most this size (one message may be larger).
inline constexpr std::size_t kMaxBatchSize = 16 * 1024;
// A packet holds at most this many messages: a sender starts a new packet when a batch has
// that many, and a receiver drops the rest of a longer one.
inline constexpr std::size_t kMaxMessagesPerPacket = 256;

enum class MessageDirection : std::uint8_t { ToServer, ToClient };

// One row of the size table: the least payload a message of that type can have.
struct MessageRule {
  MessageType type;
  MessageDirection direction;
  std::size_t minPayload;
};

// The rule of a message type, or null for a type that does not exist.
const MessageRule* FindMessageRule(std::uint16_t type);
const char* MessageTypeName(std::uint16_t type);

struct MessageView {
  std::uint16_t type = 0;
  std::span<const std::uint8_t> payload;
};

// Appends one framed message to a batch. False, and nothing appended, for a payload over
// kMaxMessagePayload.
bool AppendMessage(std::vector<std::uint8_t>& batch, MessageType type, std::span<const std::uint8_t> payload);

enum class FrameRead { Message, End, CutShort };
// Reads the message that starts at `offset` of a packet into `out` and moves `offset` past it.
FrameRead ReadMessage(std::span<const std::uint8_t> packet, std::size_t& offset, MessageView& out);

// Splits a packet into its messages. Returns false at the first frame that is cut short (the
// messages before it are in `out`).
bool SplitMessages(std::span<const std::uint8_t> packet, std::vector<MessageView>& out);

// The identifier of a command or remote call: 32-bit FNV-1a of its name.
constexpr std::uint32_t CallHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace engine
