#pragma once
// One TCP connection of the launcher link. Its operations block, and all of them together are
// bounded by one deadline: a peer that goes quiet fails the exchange with a time-out instead of
// holding the thread. They also give up soon after the application starts quitting, so that a
// quiet launcher cannot hold the end of the process. Used on worker threads only (a request, or
// one connection a listener serves), never on the main thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/io/Guid.h"
#include "platform/io/Tcp.h"

class LauncherLinkError : public std::runtime_error {
 public:
  enum class Kind {
    Socket,       // refused, reset, unreachable, or not an address
    TimedOut,     // the exchange passed its deadline
    EndOfStream,  // the peer closed before the whole reply arrived
    Malformed,    // bytes that are no value of their field, or a body that could not be written
    Quitting,     // the application is quitting: the exchange was given up
  };
  LauncherLinkError(Kind kind, const std::string& message) : std::runtime_error(message), _kind(kind) {}
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};

class LinkConnection {
 public:
  using Clock = engine::TcpStream::Clock;

  // Connects to an IP address (no name lookup: the link runs on the loopback address).
  static std::unique_ptr<LinkConnection> Connect(const std::string& host, std::uint16_t port,
                                                 Clock::time_point deadline);
  explicit LinkConnection(std::unique_ptr<engine::TcpStream> stream);
  ~LinkConnection();
  LinkConnection(const LinkConnection&) = delete;
  LinkConnection& operator=(const LinkConnection&) = delete;

  void SetDeadline(Clock::time_point deadline);

  // Each throws LauncherLinkError; the values are read in the forms of NetworkReader.
  void Write(std::span<const std::uint8_t> bytes);
  std::uint8_t ReadByte();
  bool ReadBool();
  std::int32_t ReadInt32();
  engine::Guid ReadGuid();
  std::string ReadString();  // a count over NetworkWriter::kMaxPrefixedStringBytes is Malformed

  // Ends the connection; later operations fail. Errors while closing are ignored.
  void Close();

 private:
  std::vector<std::uint8_t> ReadExact(std::size_t count);

  std::unique_ptr<engine::TcpStream> _stream;
};
