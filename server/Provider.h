#pragma once
// The launcher link's framework: one TCP connection per request, a tag byte, then the body.
//
// Requesting half: the body is written on the calling (main) thread into a NetworkWriter; the
// connection, the write and the reading of the reply run on a worker thread, bounded by a
// time-out, and the result comes back on the main thread as a task. A refused, broken, cut-short
// or timed-out exchange, or one still waiting when the application quits, fails the task with
// LauncherLinkError; nothing is retried.
//
// Listening half (the launcher's side; the game server never listens): accepts connections on
// the loopback address and runs the handler registered for each connection's tag on a thread
// of that connection's own, under the same time-out. At most `maxConnections` are served at
// once: while that many are, the next connections wait in the socket's backlog (their bytes
// with them) until one ends, so that a flood of connections costs no more threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Task.h"
#include "platform/io/NetworkWriter.h"
#include "server/LinkConnection.h"

// The tag byte of every message of the link.
enum class LauncherProviderMessages : std::uint8_t {
  CheckServer = 1,
  LogMessage = 2,
  ServerRemainingWaves = 3,
  StartServer = 10,
  GetClient = 11,
  KickClient = 12,
  ServerStopMatch = 13,
  PingLaucnher = 15,
  StartServer2 = 26,
};

class Provider {
 public:
  // A launcher that accepts and then says nothing fails the request after this long.
  static constexpr double kDefaultTimeoutSeconds = 5.0;
  // Connections a listener serves at once.
  static constexpr std::size_t kDefaultMaxConnections = 8;

  using BodyWriter = std::function<void(engine::NetworkWriter&)>;
  template <class T>
  using MessageHandlerFunction = std::function<T(LinkConnection&)>;
  // A listener's handler: reads the request body after the tag and writes any reply.
  using MessageHandler = std::function<void(LinkConnection&)>;

  // Main thread. Sends the tag and the body and closes; the task ends once the bytes are sent.
  static engine::Task<void> Request(std::string host, std::uint16_t port, std::uint8_t tag, const BodyWriter& body,
                                    double timeoutSeconds = kDefaultTimeoutSeconds);
  // Main thread. The same, then reads the reply with `readReply` on the worker thread.
  template <class T>
  static engine::Task<T> Request(std::string host, std::uint16_t port, std::uint8_t tag, const BodyWriter& body,
                                 MessageHandlerFunction<T> readReply, double timeoutSeconds = kDefaultTimeoutSeconds);

  // A `maxConnections` of 0 is taken as 1.
  explicit Provider(double timeoutSeconds = kDefaultTimeoutSeconds,
                    std::size_t maxConnections = kDefaultMaxConnections);
  ~Provider();  // Dispose()
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  // Before StartListener; a later handler for a tag replaces an earlier one.
  Provider& AddResponceHandler(std::uint8_t tag, MessageHandler handler);
  // Main thread. Listens on 127.0.0.1 at `port` (0: a free port, see port()) and serves until
  // Dispose, which completes the task, or an error, which fails it. A port that cannot be bound
  // fails the task at once.
  engine::Task<void> StartListener(std::uint16_t port);
  std::uint16_t port() const { return _port; }
  // Stops listening and waits for the connections being served (each bounded by the time-out).
  void Dispose();

 private:
  struct Framed {
    std::vector<std::uint8_t> bytes;
    std::string error;  // why the body could not be written; nothing is sent then
  };
  static std::shared_ptr<const Framed> Frame(std::uint8_t tag, const BodyWriter& body);
  // Worker thread: connects and sends; throws LauncherLinkError.
  static std::unique_ptr<LinkConnection> Send(const std::string& host, std::uint16_t port, const Framed& framed,
                                              double timeoutSeconds);
  void Serve(std::unique_ptr<LinkConnection> connection) const;

  double _timeoutSeconds;
  std::size_t _maxConnections;
  std::map<std::uint8_t, MessageHandler> _messageProcessors;
  std::unique_ptr<engine::TcpListener> _listener;
  std::uint16_t _port = 0;
};

// The same operations keyed by the link's tags.
class LauncherProvider {
 public:
  LauncherProvider() = delete;

  static engine::Task<void> Request(std::string host, std::uint16_t port, LauncherProviderMessages tag,
                                    const Provider::BodyWriter& body,
                                    double timeoutSeconds = Provider::kDefaultTimeoutSeconds) {
    return Provider::Request(std::move(host), port, static_cast<std::uint8_t>(tag), body, timeoutSeconds);
  }
  template <class T>
  static engine::Task<T> Request(std::string host, std::uint16_t port, LauncherProviderMessages tag,
                                 const Provider::BodyWriter& body, Provider::MessageHandlerFunction<T> readReply,
                                 double timeoutSeconds = Provider::kDefaultTimeoutSeconds) {
    return Provider::Request<T>(std::move(host), port, static_cast<std::uint8_t>(tag), body, std::move(readReply),
                                timeoutSeconds);
  }
  static Provider& AddResponceHandler(Provider& provider, LauncherProviderMessages tag,
                                      Provider::MessageHandler handler) {
    return provider.AddResponceHandler(static_cast<std::uint8_t>(tag), std::move(handler));
  }
};

template <class T>
engine::Task<T> Provider::Request(std::string host, std::uint16_t port, std::uint8_t tag, const BodyWriter& body,
                                  MessageHandlerFunction<T> readReply, double timeoutSeconds) {
  std::shared_ptr<const Framed> framed = Frame(tag, body);
  return engine::RunOnWorker(
      [host = std::move(host), port, framed, readReply = std::move(readReply), timeoutSeconds]() -> T {
        std::unique_ptr<LinkConnection> connection = Send(host, port, *framed, timeoutSeconds);
        return readReply(*connection);
      });
}
