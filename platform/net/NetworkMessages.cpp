/*
 * Packs messages into a byte batch, takes them out again, and holds the table of least payload
 * sizes. AppendMessage writes a four-byte header, low byte first, and then the payload;
 * ReadMessage undoes one such frame, and SplitMessages repeats it over a packet. Framing never
 * looks at whether a type exists or its payload is long enough, so a caller has to ask
 * FindMessageRule for that.
 */
#include "platform/net/NetworkMessages.h"

namespace engine {

namespace {
// Packed uint32 fields take at least one byte each.
constexpr MessageRule kRules[] = {
    // net id
    {MessageType::ObjectDestroy, MessageDirection::ToClient, 1},
    // call hash, net id, component index
    {MessageType::Rpc, MessageDirection::ToClient, 3},
    // net id, asset id, position (12), rotation (16), flags, player controller, component count
    {MessageType::ObjectSpawn, MessageDirection::ToClient, 33},
    {MessageType::Command, MessageDirection::ToServer, 3},
    // net id delta, then at least one component entry: index, length
    {MessageType::UpdateVars, MessageDirection::ToClient, 3},
    {MessageType::ObjectSpawnScene, MessageDirection::ToClient, 33},
    // the receiver's connection id, peer count
    {MessageType::PeerList, MessageDirection::ToClient, 2},
};
}  // namespace

const MessageRule* FindMessageRule(std::uint16_t type) {
  for (const MessageRule& rule : kRules) {
    if (static_cast<std::uint16_t>(rule.type) == type) return &rule;
  }
  return nullptr;
}

const char* MessageTypeName(std::uint16_t type) {
  // The enum has a fixed underlying type, so casting an unknown number is well defined; it matches
  // no case and ends at "unknown".
  switch (static_cast<MessageType>(type)) {
    case MessageType::ObjectDestroy:
      return "ObjectDestroy";
    case MessageType::Rpc:
      return "Rpc";
    case MessageType::ObjectSpawn:
      return "ObjectSpawn";
    case MessageType::Command:
      return "Command";
    case MessageType::UpdateVars:
      return "UpdateVars";
    case MessageType::ObjectSpawnScene:
      return "ObjectSpawnScene";
    case MessageType::PeerList:
      return "PeerList";
  }
  return "unknown";
}

bool AppendMessage(std::vector<std::uint8_t>& batch, MessageType type, std::span<const std::uint8_t> payload) {
  // Checked before the cast to 16 bits: a payload of 65536 bytes would get length 0, and a reader
  // would take its bytes for further frames.
  if (payload.size() > kMaxMessagePayload) return false;
  auto length = static_cast<std::uint16_t>(payload.size());
  auto id = static_cast<std::uint16_t>(type);
  // An Rpc with a 300-byte payload gets the header bytes 44, 1, 2, 0, as 300 is 1 * 256 + 44.
  const std::uint8_t header[kMessageHeaderSize] = {static_cast<std::uint8_t>(length),
                                                   static_cast<std::uint8_t>(length >> 8),
                                                   static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
  batch.insert(batch.end(), header, header + kMessageHeaderSize);
  batch.insert(batch.end(), payload.begin(), payload.end());
  return true;
}

FrameRead ReadMessage(std::span<const std::uint8_t> packet, std::size_t& offset, MessageView& out) {
  // Stopping exactly at the end is a clean finish, while one to three bytes left over are a header
  // cut short.
  if (offset >= packet.size()) return FrameRead::End;
  std::span<const std::uint8_t> rest = packet.subspan(offset);
  if (rest.size() < kMessageHeaderSize) return FrameRead::CutShort;
  std::size_t length = rest[0] | (rest[1] << 8);
  auto type = static_cast<std::uint16_t>(rest[2] | (rest[3] << 8));
  // The subtraction can't wrap, because the header check above has passed. On a short frame
  // neither offset nor out is changed.
  if (rest.size() - kMessageHeaderSize < length) return FrameRead::CutShort;
  // The payload is a view into the packet, so the packet's bytes must outlive the message.
  out = {type, rest.subspan(kMessageHeaderSize, length)};
  offset += kMessageHeaderSize + length;
  return FrameRead::Message;
}

bool SplitMessages(std::span<const std::uint8_t> packet, std::vector<MessageView>& out) {
  std::size_t offset = 0;
  MessageView message;
  FrameRead read;
  while ((read = ReadMessage(packet, offset, message)) == FrameRead::Message) out.push_back(message);
  return read == FrameRead::End;
}

}  // namespace engine
