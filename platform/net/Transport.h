#pragma once
// The small interface between the high-level networking layer and whatever carries its bytes:
// ENet over UDP in the apps (EnetTransport), an in-process loopback in tests
// (LoopbackNetwork). One transport is one endpoint: a server that listens and holds many
// connections, or a client with its one connection to a server.
//
// Everything runs on the main thread and never blocks: Poll hands over what arrived since the
// last call, Send queues, Flush pushes the queued packets out.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Channel 0 is reliable and ordered: state, spawning and calls travel on it. Channel 1 is
// unreliable: a packet may be lost or overtaken by a later one (kept for later use).
enum class Channel : std::uint8_t { Reliable = 0, Unreliable = 1 };
inline constexpr int kChannelCount = 2;

struct TransportEvent {
  enum class Type { Connected, Data, Disconnected };
  Type type = Type::Data;
  int connection = 0;  // the transport's id of the connection; a client's one connection is 0
  Channel channel = Channel::Reliable;
  std::vector<std::uint8_t> data;  // one packet, for Data
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Listens on `port` (0: any free port, see port()). False, with an error line, on failure.
  virtual bool StartServer(std::uint16_t port, int maxConnections) = 0;
  // Starts connecting; Connected or Disconnected arrives through Poll. False when the attempt
  // cannot even start (an error line says why).
  virtual bool StartClient(std::string_view host, std::uint16_t port) = 0;
  // The port the server listens on.
  virtual std::uint16_t port() const = 0;

  // Queues one packet; the transport copies the bytes. False when the connection is unknown or
  // closed.
  virtual bool Send(int connection, Channel channel, std::span<const std::uint8_t> packet) = 0;
  // Closes one connection; its Disconnected event still arrives through Poll.
  virtual void Disconnect(int connection) = 0;
  // Lets one connection go at once, without sending what is queued or waiting for the peer, so
  // that its place is free again; no event follows. For a peer that is let go, not told.
  virtual void Drop(int connection) = 0;
  // Appends every event that arrived since the last call.
  virtual void Poll(std::vector<TransportEvent>& events) = 0;
  virtual void Flush() = 0;
  // Closes every connection and stops; no events follow.
  virtual void Shutdown() = 0;

  // The remote address of a connection as text, for log lines.
  virtual std::string Address(int connection) const = 0;
  // The remote host of a connection (its address without the port): the connections of one
  // host share the limits a server sets per address.
  virtual std::string Host(int connection) const = 0;
};

// Makes a new, unstarted transport; a manager makes one for its server and one for its client.
using TransportFactory = std::function<std::unique_ptr<Transport>()>;

}  // namespace engine
