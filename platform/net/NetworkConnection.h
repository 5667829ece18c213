#pragma once
// One link between the server and a client: on the server one per client, on a client its one
// link to the server. Messages are gathered per channel and go out as packets when the
// connection is flushed at the end of the frame.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/net/NetworkMessages.h"
#include "platform/net/Transport.h"

namespace engine {

class NetworkIdentity;
class NetworkServer;
class NetworkClient;

class NetworkConnection {
 public:
  static constexpr int kRefusalLinesPerSecond = 10;
  // A server lets go a peer whose refused messages pass the line limit this many seconds in a row.
  static constexpr int kFloodedSecondsToLetGo = 3;

  // `transport` null: the host's connection to its own client, which needs no messages.
  NetworkConnection(int connectionId, Transport* transport, int transportConnection, std::string address);
  NetworkConnection(const NetworkConnection&) = delete;
  NetworkConnection& operator=(const NetworkConnection&) = delete;

  int connectionId() const { return _connectionId; }
  const std::string& address() const { return _address; }
  bool isLocal() const { return _transport == nullptr; }
  bool isConnected() const { return _connected; }

  // Set by the game once it has verified the player behind the connection; command bodies
  // check it in their gate.
  bool verified = false;

  // The player objects of this connection, in the order they were added.
  const std::vector<Ref<NetworkIdentity>>& playerControllers() const { return _playerControllers; }

  // Closes the connection. On the server its player objects are removed when the close is
  // handled, at the latest in the next frame.
  void Disconnect();
  // Server side: the same without sending what is queued or waiting for the peer, so that its
  // place is free at once; for a peer that is let go rather than told.
  void Drop();

  // Queues one message; false (with an error line) when the payload is too big for a message.
  bool Send(MessageType type, std::span<const std::uint8_t> payload, Channel channel = Channel::Reliable);
  // Hands the queued packets to the transport.
  void Flush();

  std::uint64_t bytesSent() const { return _bytesSent; }
  std::uint64_t bytesReceived() const { return _bytesReceived; }

  // For log lines: "connection 3 (127.0.0.1:50123)", or "the host's own client".
  std::string Describe() const;

  // The lines about this peer (the layer's refusals, the refusals of command gates, warnings
  // about it as a sender) share one limit on the engine clock: the first ten of each second
  // are logged, then one line says the rest are not. True when this line may be logged.
  bool AllowRefusalLog();

 private:
  friend class NetworkServer;
  friend class NetworkClient;

  // Server side: a packet of this peer's that is not all handled yet.
  struct PendingPacket {
    Channel channel = Channel::Reliable;
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;    // of the next message
    std::size_t messages = 0;  // taken from it so far
  };

  // Server side: counts a message the layer itself refused. True once such refusals have passed
  // the line limit kFloodedSecondsToLetGo seconds in a row: the peer keeps sending what no
  // honest client sends. The refusals of command gates do not count: an honest player may meet
  // one for a while (not verified yet).
  bool CountRefusal();

  int _connectionId;
  Transport* _transport;
  int _transportConnection;
  std::string _address;
  bool _connected = true;
  NetworkServer* _server = nullptr;
  NetworkClient* _client = nullptr;
  std::vector<std::uint8_t> _batches[kChannelCount];
  std::size_t _batchMessages[kChannelCount] = {};
  std::vector<Ref<NetworkIdentity>> _playerControllers;
  std::uint64_t _bytesSent = 0;
  std::uint64_t _bytesReceived = 0;
  double _lineWindowStart = -1e9;
  int _linesInWindow = 0;
  double _refusalWindowStart = -1e9;
  int _refusalsInWindow = 0;
  int _floodedSeconds = 0;  // in a row
  // Server side: what arrived and waits for this peer's share of a frame.
  std::deque<PendingPacket> _pending;
  std::size_t _pendingBytes = 0;
  std::size_t _frameMessages = 0;
  std::size_t _frameBytes = 0;
};

}  // namespace engine
