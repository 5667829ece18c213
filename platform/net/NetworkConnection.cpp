#include "platform/net/NetworkConnection.h"

#include "platform/core/Debug.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkServer.h"

namespace engine {

namespace {
constexpr int kRefusalLinesPerSecond = 10;
}

NetworkConnection::NetworkConnection(int connectionId, Transport* transport, int transportConnection, std::string address)
    : _connectionId(connectionId), _transport(transport), _transportConnection(transportConnection), _address(std::move(address)) {}

void NetworkConnection::Disconnect() {
  if (!_connected) return;
  if (_server != nullptr) {
    _server->Disconnect(*this);
  } else if (_client != nullptr) {
    _client->Disconnect();
  }
}

bool NetworkConnection::Send(MessageType type, std::span<const std::uint8_t> payload, Channel channel) {
  if (_transport == nullptr || !_connected) return false;
  if (payload.size() > kMaxMessagePayload) {
    Debug::LogError(Format("{0} message of {1} bytes to {2} not sent: over the limit of {3} bytes",
                           MessageTypeName(static_cast<std::uint16_t>(type)), payload.size(), Describe(), kMaxMessagePayload));
    return false;
  }
  auto& batch = _batches[static_cast<int>(channel)];
  if (!batch.empty() && batch.size() + kMessageHeaderSize + payload.size() > kMaxBatchSize) Flush();
  AppendMessage(batch, type, payload);
  return true;
}

void NetworkConnection::Flush() {
  if (_transport == nullptr) return;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    auto& batch = _batches[channel];
    if (batch.empty()) continue;
    if (_connected && _transport->Send(_transportConnection, static_cast<Channel>(channel), batch)) _bytesSent += batch.size();
    batch.clear();
  }
}

std::string NetworkConnection::Describe() const {
  if (isLocal()) return "the host's own client";
  return Format("connection {0} ({1})", _connectionId, _address);
}

bool NetworkConnection::AllowRefusalLog(double now) {
  if (now - _refusalWindowStart >= 1.0) {
    _refusalWindowStart = now;
    _refusalsInWindow = 0;
  }
  ++_refusalsInWindow;
  if (_refusalsInWindow == kRefusalLinesPerSecond + 1) {
    Debug::LogWarning(Format("Further refused messages from {0} are not logged this second", Describe()));
  }
  return _refusalsInWindow <= kRefusalLinesPerSecond;
}

}  // namespace engine
