#pragma once
// Plain TCP on worker threads: a blocking connection whose operations are all bounded by one
// deadline (a quiet peer fails the exchange with a time-out instead of holding the thread) and
// give up soon after the application starts quitting, and a listener on the loopback address
// that serves each connection on a thread of its own. Never used on the main thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class TcpError : public std::runtime_error {
 public:
  enum class Kind {
    Socket,       // refused, reset, unreachable, not an address, or a port that cannot be bound
    TimedOut,     // the operation passed its deadline
    EndOfStream,  // the peer closed before all the bytes arrived
    Quitting,     // the application is quitting: the operation was given up
  };
  TcpError(Kind kind, const std::string& message) : std::runtime_error(message), _kind(kind) {}
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};

class TcpStream {
 public:
  using Clock = std::chrono::steady_clock;
  struct Impl;

  // Connects to an IP address (no name lookup). Throws TcpError.
  static std::unique_ptr<TcpStream> Connect(const std::string& address, std::uint16_t port, Clock::time_point deadline);
  explicit TcpStream(std::unique_ptr<Impl> impl);
  ~TcpStream();
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  void SetDeadline(Clock::time_point deadline);

  // Each throws TcpError.
  void Write(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> ReadExact(std::size_t count);

  // Ends the connection; later operations fail. Errors while closing are ignored.
  void Close();

 private:
  std::unique_ptr<Impl> _impl;
};

// Accepts connections on 127.0.0.1 and hands each to `serve` on a thread of its own. At most
// `maxConnections` are served at once: while that many are, the next connections wait in the
// socket's backlog (their bytes with them) until one ends, so that a flood of connections costs
// no more threads.
class TcpListener {
 public:
  using Serve = std::function<void(std::unique_ptr<TcpStream>)>;
  // On the listener's thread once it stops: the reason when an accept failed, none after Stop.
  using Finished = std::function<void(std::optional<std::string> error)>;

  // A `maxConnections` of 0 is taken as 1.
  explicit TcpListener(std::size_t maxConnections);
  ~TcpListener();  // Stop()
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds and listens at `port` (0: a free port); returns the port. Throws TcpError.
  std::uint16_t Listen(std::uint16_t port);
  // After Listen: accepts until Stop or an error.
  void Start(Serve serve, Finished finished);
  // Stops accepting and waits for the connections being served.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine
