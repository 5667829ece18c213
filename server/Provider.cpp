#include "server/Provider.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

#include <asio.hpp>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/io/NetworkReader.h"

namespace {

using Clock = LinkConnection::Clock;
using Kind = LauncherLinkError::Kind;

// How soon an exchange notices that the application quits.
constexpr std::chrono::milliseconds kQuitCheckInterval{50};

Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double CheckedTimeout(double seconds) {
  if (std::isfinite(seconds) && seconds > 0) return seconds;
  engine::Debug::LogWarning(engine::Format("Launcher link: time-out {0} is no positive number; {1} s it is", seconds,
                                           Provider::kDefaultTimeoutSeconds));
  return Provider::kDefaultTimeoutSeconds;
}

}  // namespace

struct LinkConnection::Impl {
  explicit Impl(std::shared_ptr<asio::io_context> context) : io(std::move(context)), socket(*io) {}
  Impl(std::shared_ptr<asio::io_context> context, asio::ip::tcp::socket accepted)
      : io(std::move(context)), socket(std::move(accepted)) {}

  // Runs one asynchronous operation to its end, to the deadline or to the application's quit,
  // whichever comes first.
  template <class Start>
  void Run(Start start, const char* what) {
    std::error_code result = asio::error::would_block;
    start([&result](std::error_code error, auto&&...) { result = error; });
    io->restart();
    bool quitting = false;
    for (Clock::time_point now = Clock::now(); !io->stopped() && now < deadline; now = Clock::now()) {
      io->run_for(std::min<Clock::duration>(deadline - now, kQuitCheckInterval));
      quitting = !io->stopped() && engine::Application::isQuitting();
      if (quitting) break;
    }
    if (!io->stopped()) {
      // Still pending: closing the socket aborts the operation.
      std::error_code ignored;
      socket.close(ignored);
      io->run();
      if (quitting) {
        throw LauncherLinkError(Kind::Quitting, std::string("launcher link: given up at quit while ") + what);
      }
      throw LauncherLinkError(Kind::TimedOut, std::string("launcher link: timed out while ") + what);
    }
    if (result == asio::error::eof) {
      throw LauncherLinkError(Kind::EndOfStream, std::string("launcher link: connection closed while ") + what);
    }
    if (result) {
      throw LauncherLinkError(Kind::Socket, std::string("launcher link: ") + what + ": " + result.message());
    }
  }

  std::shared_ptr<asio::io_context> io;
  asio::ip::tcp::socket socket;
  Clock::time_point deadline = Clock::now();
};

std::unique_ptr<LinkConnection> LinkConnection::Connect(const std::string& host, std::uint16_t port,
                                                        Clock::time_point deadline) {
  std::error_code error;
  asio::ip::address address = asio::ip::make_address(host, error);
  if (error) throw LauncherLinkError(Kind::Socket, "launcher link: \"" + host + "\" is no IP address");
  auto impl = std::make_unique<Impl>(std::make_shared<asio::io_context>(1));
  impl->deadline = deadline;
  asio::ip::tcp::endpoint endpoint(address, port);
  Impl& c = *impl;
  c.Run([&](auto handler) { c.socket.async_connect(endpoint, handler); }, "connecting");
  return std::make_unique<LinkConnection>(std::move(impl));
}

LinkConnection::LinkConnection(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

LinkConnection::~LinkConnection() { Close(); }

void LinkConnection::SetDeadline(Clock::time_point deadline) { _impl->deadline = deadline; }

void LinkConnection::Write(std::span<const std::uint8_t> bytes) {
  Impl& c = *_impl;
  c.Run([&](auto handler) { asio::async_write(c.socket, asio::buffer(bytes.data(), bytes.size()), handler); },
        "writing");
}

std::vector<std::uint8_t> LinkConnection::ReadExact(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count == 0) return bytes;
  Impl& c = *_impl;
  c.Run([&](auto handler) { asio::async_read(c.socket, asio::buffer(bytes), handler); }, "reading the reply");
  return bytes;
}

namespace {
template <class T, class Read>
T Decode(const std::vector<std::uint8_t>& bytes, Read read, const char* what) {
  engine::NetworkReader reader(bytes);
  T value = read(reader);
  if (reader.failed() || reader.remaining() != 0) {
    throw LauncherLinkError(Kind::Malformed, std::string("launcher link: malformed ") + what);
  }
  return value;
}
}  // namespace

std::uint8_t LinkConnection::ReadByte() { return ReadExact(1)[0]; }

bool LinkConnection::ReadBool() { return ReadByte() != 0; }

std::int32_t LinkConnection::ReadInt32() {
  return Decode<std::int32_t>(
      ReadExact(4), [](engine::NetworkReader& r) { return r.ReadInt32(); }, "int32");
}

engine::Guid LinkConnection::ReadGuid() {
  return Decode<engine::Guid>(
      ReadExact(16), [](engine::NetworkReader& r) { return r.ReadGuid(); }, "GUID");
}

std::string LinkConnection::ReadString() {
  // The count's bytes one at a time up to the one without the high bit (five at most), so that
  // nothing past the string is read; then the reader decodes the whole.
  std::vector<std::uint8_t> bytes;
  do {
    if (bytes.size() == 5) throw LauncherLinkError(Kind::Malformed, "launcher link: malformed string length");
    bytes.push_back(ReadByte());
  } while ((bytes.back() & 0x80) != 0);
  std::uint32_t count = Decode<std::uint32_t>(
      bytes, [](engine::NetworkReader& r) { return r.ReadPackedUInt32(); }, "string length");
  if (count > engine::NetworkWriter::kMaxPrefixedStringBytes) {
    throw LauncherLinkError(Kind::Malformed,
                            engine::Format("launcher link: a string of {0} bytes is over the limit", count));
  }
  std::vector<std::uint8_t> text = ReadExact(count);
  bytes.insert(bytes.end(), text.begin(), text.end());
  return Decode<std::string>(
      bytes, [](engine::NetworkReader& r) { return r.ReadPrefixedString(); }, "string");
}

void LinkConnection::Close() {
  if (!_impl || !_impl->socket.is_open()) return;
  std::error_code ignored;
  _impl->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  _impl->socket.close(ignored);
}

// Requesting half.

std::shared_ptr<const Provider::Framed> Provider::Frame(std::uint8_t tag, const BodyWriter& body) {
  auto framed = std::make_shared<Framed>();
  engine::NetworkWriter writer;
  writer.SetQuiet(true);  // the failed task says why
  writer.WriteByte(tag);
  if (body) body(writer);
  if (writer.failed()) {
    framed->error =
        engine::Format("launcher link: the body of tag {0} could not be written: {1}", tag, writer.failure());
  } else {
    framed->bytes.assign(writer.data().begin(), writer.data().end());
  }
  return framed;
}

std::unique_ptr<LinkConnection> Provider::Send(const std::string& host, std::uint16_t port, const Framed& framed,
                                               double timeoutSeconds) {
  if (!framed.error.empty()) throw LauncherLinkError(Kind::Malformed, framed.error);
  std::unique_ptr<LinkConnection> connection =
      LinkConnection::Connect(host, port, DeadlineAfter(CheckedTimeout(timeoutSeconds)));
  connection->Write(framed.bytes);
  return connection;
}

engine::Task<void> Provider::Request(std::string host, std::uint16_t port, std::uint8_t tag, const BodyWriter& body,
                                     double timeoutSeconds) {
  std::shared_ptr<const Framed> framed = Frame(tag, body);
  return engine::RunOnWorker(
      [host = std::move(host), port, framed, timeoutSeconds] { Send(host, port, *framed, timeoutSeconds)->Close(); });
}

// Listening half.

struct Provider::Listener {
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  explicit Listener(std::size_t most) : maxWorkers(most) {}

  asio::io_context io{1};
  asio::ip::tcp::acceptor acceptor{io};
  // Keeps the loop running while no accept is pending (all workers busy).
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  std::mutex mutex;
  std::list<Worker> workers;  // a list: a worker's flag stays where its thread writes it
  bool stopping = false;      // under mutex
  std::exception_ptr error;
  const std::size_t maxWorkers;
  // On the loop's thread: the next accept, and whether it waits for a worker to finish.
  std::function<void()> acceptNext;
  bool paused = false;

  // The workers still serving, once the finished ones are joined.
  std::size_t ReapFinished() {
    std::lock_guard lock(mutex);
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done.load()) {
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    return workers.size();
  }
  // On the loop's thread, after a worker finished: a paused accept goes on.
  void Resume() {
    std::size_t busy = ReapFinished();
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
    }
    if (paused && busy < maxWorkers) {
      paused = false;
      acceptNext();
    }
  }
};

Provider::Provider(double timeoutSeconds, std::size_t maxConnections)
    : _timeoutSeconds(CheckedTimeout(timeoutSeconds)), _maxConnections(maxConnections == 0 ? 1 : maxConnections) {}

Provider::~Provider() { Dispose(); }

Provider& Provider::AddResponceHandler(std::uint8_t tag, MessageHandler handler) {
  if (_listener) {
    engine::Debug::LogError("Provider: handlers are added before listening starts; this one is ignored");
    return *this;
  }
  _messageProcessors[tag] = std::move(handler);
  return *this;
}

engine::Task<void> Provider::StartListener(std::uint16_t port) {
  engine::TaskCompletionSource<void> finished;
  if (_listener) {
    finished.SetException(std::make_exception_ptr(std::logic_error("Provider: already listening")));
    return finished.Task();
  }
  auto listener = std::make_unique<Listener>(_maxConnections);
  try {
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    listener->acceptor.open(endpoint.protocol());
    listener->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    listener->acceptor.bind(endpoint);
    listener->acceptor.listen();
    _port = listener->acceptor.local_endpoint().port();
  } catch (const std::system_error& e) {
    finished.SetException(std::make_exception_ptr(
        LauncherLinkError(Kind::Socket, engine::Format("Provider: cannot listen on port {0}: {1}", port, e.what()))));
    return finished.Task();
  }

  Listener* raw = listener.get();
  raw->acceptNext = [this, raw] {
    auto context = std::make_shared<asio::io_context>(1);
    raw->acceptor.async_accept(*context, [this, raw, context](std::error_code error, asio::ip::tcp::socket socket) {
      if (error) {
        if (error != asio::error::operation_aborted) {
          raw->error = std::make_exception_ptr(LauncherLinkError(Kind::Socket, "Provider: accept: " + error.message()));
        }
        raw->work.reset();  // no new accept: the loop ends and the listener's thread returns
        return;
      }
      std::size_t busy = raw->ReapFinished();
      auto connection =
          std::make_unique<LinkConnection>(std::make_unique<LinkConnection::Impl>(context, std::move(socket)));
      {
        std::lock_guard lock(raw->mutex);
        if (!raw->stopping) {
          Listener::Worker& worker = raw->workers.emplace_back();
          ++busy;
          worker.thread = std::thread([this, raw, &worker, connection = std::move(connection)]() mutable {
            Serve(std::move(connection));
            worker.done = true;
            asio::post(raw->io, [raw] { raw->Resume(); });
          });
        }
      }
      if (busy >= raw->maxWorkers) {
        raw->paused = true;  // a finishing worker resumes it
      } else {
        raw->acceptNext();
      }
    });
  };
  raw->acceptNext();
  raw->thread = std::thread([raw, finished]() mutable {
    raw->io.run();
    if (raw->error) {
      finished.TrySetException(raw->error);
    } else {
      finished.TrySetResult();
    }
  });
  _listener = std::move(listener);
  return finished.Task();
}

void Provider::Serve(std::unique_ptr<LinkConnection> connection) const {
  std::uint8_t tag = 0;
  try {
    connection->SetDeadline(DeadlineAfter(_timeoutSeconds));
    tag = connection->ReadByte();
    auto handler = _messageProcessors.find(tag);
    if (handler == _messageProcessors.end()) {
      engine::Debug::LogWarning(engine::Format("Provider: no handler for tag {0}; connection closed", tag));
    } else if (handler->second) {
      handler->second(*connection);
    }
  } catch (const std::exception& e) {
    // One connection's failure is its own: the listener and the other connections go on.
    engine::Debug::LogWarning(engine::Format("Provider: connection with tag {0} failed: {1}", tag, e.what()));
  }
  connection->Close();
}

void Provider::Dispose() {
  if (!_listener) return;
  Listener& listener = *_listener;
  {
    std::lock_guard lock(listener.mutex);
    listener.stopping = true;
  }
  asio::post(listener.io, [&listener] {
    std::error_code ignored;
    listener.acceptor.close(ignored);
    listener.work.reset();
  });
  if (listener.thread.joinable()) listener.thread.join();
  for (Listener::Worker& worker : listener.workers) worker.thread.join();
  _listener.reset();
}
