/*
 * Gathers outgoing messages into one batch per channel and limits what a misbehaving peer can
 * cause. Send appends to a batch and Flush hands the batches to the transport, while closing is
 * passed on to the server or client that owns the link. Two separate one-second windows count log
 * lines and refused messages.
 */
#include "platform/net/NetworkConnection.h"

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkServer.h"

namespace engine {

namespace {
// Frame times in floating point may add up to a hair less than the second they make.
constexpr double kWindowSlack = 1e-4;

// Without an engine time stands still at 0, so a window once opened does not roll over.
double Now() {
  Engine* engine = Engine::TryCurrent();
  return engine != nullptr ? engine->clock().Now() : 0.0;
}
}  // namespace

NetworkConnection::NetworkConnection(int connectionId, Transport* transport, int transportConnection,
                                     std::string address)
    : _connectionId(connectionId),
      _transport(transport),
      _transportConnection(transportConnection),
      _address(std::move(address)) {}

void NetworkConnection::Disconnect() {
  if (!_connected) return;
  if (_server != nullptr) {
    _server->Disconnect(*this);
  } else if (_client != nullptr) {
    _client->Disconnect();
  }
}

void NetworkConnection::Drop() {
  if (!_connected) return;
  if (_server != nullptr) {
    _server->Drop(*this);
  } else {
    Disconnect();
  }
}

bool NetworkConnection::Send(MessageType type, std::span<const std::uint8_t> payload, Channel channel) {
  if (_transport == nullptr || !_connected) return false;
  if (payload.size() > kMaxMessagePayload) {
    Debug::LogError(Format("{0} message of {1} bytes to {2} not sent: over the limit of {3} bytes",
                           MessageTypeName(static_cast<std::uint16_t>(type)), payload.size(), Describe(),
                           kMaxMessagePayload));
    return false;
  }
  int index = static_cast<int>(channel);
  auto& batch = _batches[index];
  // Flushing sends the batches of every channel, not just this one. The empty test lets a message
  // too big to share a batch go out in one of its own.
  if (!batch.empty() && (batch.size() + kMessageHeaderSize + payload.size() > kMaxBatchSize ||
                         _batchMessages[index] == kMaxMessagesPerPacket)) {
    Flush();
  }
  AppendMessage(batch, type, payload);
  ++_batchMessages[index];
  return true;
}

void NetworkConnection::Flush() {
  if (_transport == nullptr) return;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    auto& batch = _batches[channel];
    if (batch.empty()) continue;
    // The batch is cleared whether or not the transport took it; only bytes it took are counted.
    if (_connected && _transport->Send(_transportConnection, static_cast<Channel>(channel), batch))
      _bytesSent += batch.size();
    batch.clear();
    _batchMessages[channel] = 0;
  }
}

std::string NetworkConnection::Describe() const {
  if (isLocal()) return "the host's own client";
  return Format("connection {0} ({1})", _connectionId, _address);
}

bool NetworkConnection::AllowRefusalLog() {
  double now = Now();
  if (now - _lineWindowStart + kWindowSlack >= 1.0) {
    _lineWindowStart = now;
    _linesInWindow = 0;
  }
  ++_linesInWindow;
  // Equality makes this line appear once a window, at the eleventh message; messages one to ten
  // return true.
  if (_linesInWindow == kRefusalLinesPerSecond + 1) {
    Debug::LogWarning(Format("Further refused messages from {0} are not logged this second", Describe()));
  }
  return _linesInWindow <= kRefusalLinesPerSecond;
}

bool NetworkConnection::CountRefusal() {
  double now = Now();
  if (now - _refusalWindowStart + kWindowSlack >= 1.0) {
    bool flooded = _refusalsInWindow > kRefusalLinesPerSecond;
    // With a window opened at 5.0, a refusal at 6.4 follows on, but one at 7.2 comes after a quiet
    // second and restarts the count. Flooding three windows in a row returns true at the third
    // one's eleventh refusal.
    bool follows = now - _refusalWindowStart + kWindowSlack < 2.0;  // no quiet second in between
    if (!flooded || !follows) _floodedSeconds = 0;
    _refusalWindowStart = now;
    _refusalsInWindow = 0;
  }
  if (++_refusalsInWindow == kRefusalLinesPerSecond + 1) ++_floodedSeconds;
  return _floodedSeconds >= kFloodedSecondsToLetGo;
}

}  // namespace engine
