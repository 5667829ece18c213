/*
 * Makes asynchronous socket operations look blocking, and serves accepted connections on a limited
 * number of threads. A stream owns a private io_context, which Impl::Run drives on the calling
 * thread until the operation ends, the deadline passes or the application quits. The listener's
 * own loop thread accepts connections and hands each stream to a worker thread, which sets its
 * done flag and posts Resume back to the loop. Listen must come before Start. Stop ends the loop
 * first and joins the workers afterwards.
 */
#include "platform/io/Tcp.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"

namespace engine {

namespace {

using Clock = TcpStream::Clock;
using Kind = TcpError::Kind;

// How soon an operation notices that the application quits.
constexpr std::chrono::milliseconds kQuitCheckInterval{50};

}  // namespace

struct TcpStream::Impl {
  explicit Impl(std::shared_ptr<asio::io_context> context) : io(std::move(context)), socket(*io) {}
  Impl(std::shared_ptr<asio::io_context> context, asio::ip::tcp::socket accepted)
      : io(std::move(context)), socket(std::move(accepted)) {}

  // Runs one asynchronous operation to its end, to the deadline or to the application's quit,
  // whichever comes first.
  template <class Start>
  void Run(Start start, const char* what) {
    // A placeholder until the handler stores the real outcome; the handler writes into this stack
    // frame.
    std::error_code result = asio::error::would_block;
    start([&result](std::error_code error, auto&&...) { result = error; });
    // The previous operation left the context stopped for want of work, and run_for would return
    // at once without this.
    io->restart();
    bool quitting = false;
    for (Clock::time_point now = Clock::now(); !io->stopped() && now < deadline; now = Clock::now()) {
      // Waits in short slices so a quit is noticed: with 120 ms left it waits at most 50, 50 and
      // then 20 ms.
      io->run_for(std::min<Clock::duration>(deadline - now, kQuitCheckInterval));
      quitting = !io->stopped() && Application::isQuitting();
      if (quitting) break;
    }
    if (!io->stopped()) {
      // Still pending: closing the socket aborts the operation.
      std::error_code ignored;
      socket.close(ignored);
      // Lets the aborted handler run before the throw, because it refers to the local result and
      // the operation may still refer to the caller's buffer.
      io->run();
      if (quitting) throw TcpError(Kind::Quitting, std::string("given up at quit while ") + what);
      throw TcpError(Kind::TimedOut, std::string("timed out while ") + what);
    }
    if (result == asio::error::eof) throw TcpError(Kind::EndOfStream, std::string("connection closed while ") + what);
    if (result) throw TcpError(Kind::Socket, std::string(what) + ": " + result.message());
  }

  std::shared_ptr<asio::io_context> io;
  asio::ip::tcp::socket socket;
  // Already reached by the time of the first operation, so an accepted stream needs SetDeadline
  // before it reads or writes, or it times out.
  Clock::time_point deadline = Clock::now();
};

std::unique_ptr<TcpStream> TcpStream::Connect(const std::string& address, std::uint16_t port,
                                              Clock::time_point deadline) {
  std::error_code error;
  asio::ip::address ip = asio::ip::make_address(address, error);
  if (error) throw TcpError(Kind::Socket, "\"" + address + "\" is no IP address");
  auto impl = std::make_unique<Impl>(std::make_shared<asio::io_context>(1));
  impl->deadline = deadline;
  asio::ip::tcp::endpoint endpoint(ip, port);
  Impl& c = *impl;
  c.Run([&](auto handler) { c.socket.async_connect(endpoint, handler); }, "connecting");
  return std::make_unique<TcpStream>(std::move(impl));
}

TcpStream::TcpStream(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

TcpStream::~TcpStream() { Close(); }

void TcpStream::SetDeadline(Clock::time_point deadline) { _impl->deadline = deadline; }

void TcpStream::Write(std::span<const std::uint8_t> bytes) {
  Impl& c = *_impl;
  c.Run([&](auto handler) { asio::async_write(c.socket, asio::buffer(bytes.data(), bytes.size()), handler); },
        "writing");
}

std::vector<std::uint8_t> TcpStream::ReadExact(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // Nothing to wait for, so this succeeds even when the deadline has passed.
  if (count == 0) return bytes;
  Impl& c = *_impl;
  c.Run([&](auto handler) { asio::async_read(c.socket, asio::buffer(bytes), handler); }, "reading the reply");
  return bytes;
}

void TcpStream::Close() {
  if (!_impl || !_impl->socket.is_open()) return;
  std::error_code ignored;
  _impl->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  _impl->socket.close(ignored);
}

struct TcpListener::Impl {
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  explicit Impl(std::size_t most) : maxWorkers(most == 0 ? 1 : most) {}

  // Declared before the acceptor and the work guard, which use it, so it is destroyed after them.
  asio::io_context io{1};
  asio::ip::tcp::acceptor acceptor{io};
  // Keeps the loop running while no accept is pending (all workers busy).
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  std::mutex mutex;
  std::list<Worker> workers;  // a list: a worker's flag stays where its thread writes it
  bool stopping = false;      // under mutex
  std::optional<std::string> error;
  const std::size_t maxWorkers;
  Serve serve;
  // On the loop's thread: whether the next accept waits for a worker to finish.
  bool paused = false;

  // The workers still serving, once the finished ones are joined.
  std::size_t ReapFinished() {
    std::lock_guard lock(mutex);
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done.load()) {
        // Joining under the mutex cannot block on a worker: once done is set it takes the mutex no
        // more, and the Resume it posts runs on the loop's thread.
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
      AcceptNext();
    }
  }

  void AcceptNext() {
    // Gives the accepted socket a context of its own, so the worker can run its operations there
    // without touching the listener's loop.
    auto context = std::make_shared<asio::io_context>(1);
    acceptor.async_accept(*context, [this, context](std::error_code failure, asio::ip::tcp::socket socket) {
      if (failure) {
        // An aborted accept is what Stop causes by closing the acceptor, so it is not reported as
        // an error.
        if (failure != asio::error::operation_aborted) error = "accept: " + failure.message();
        work.reset();  // no new accept: the loop ends and the listener's thread returns
        return;
      }
      std::size_t busy = ReapFinished();
      auto stream = std::make_unique<TcpStream>(std::make_unique<TcpStream::Impl>(context, std::move(socket)));
      {
        std::lock_guard lock(mutex);
        if (!stopping) {
          Worker& worker = workers.emplace_back();
          ++busy;
          worker.thread = std::thread([this, &worker, stream = std::move(stream)]() mutable {
            serve(std::move(stream));
            // Set before the post, so that Resume finds this worker finished and can reap it.
            worker.done = true;
            asio::post(io, [this] { Resume(); });
          });
        }
      }
      // With a limit of 2, the second connection brings busy to 2 and no further accept is
      // started. When one worker ends, Resume counts 1 and accepts again.
      if (busy >= maxWorkers) {
        paused = true;  // a finishing worker resumes it
      } else {
        AcceptNext();
      }
    });
  }
};

TcpListener::TcpListener(std::size_t maxConnections) : _impl(std::make_unique<Impl>(maxConnections)) {}

TcpListener::~TcpListener() { Stop(); }

std::uint16_t TcpListener::Listen(std::uint16_t port) {
  try {
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    _impl->acceptor.open(endpoint.protocol());
    _impl->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    _impl->acceptor.bind(endpoint);
    _impl->acceptor.listen();
    return _impl->acceptor.local_endpoint().port();
  } catch (const std::system_error& e) {
    throw TcpError(Kind::Socket, Format("cannot listen on port {0}: {1}", port, e.what()));
  }
}

void TcpListener::Start(Serve serve, Finished finished) {
  Impl& impl = *_impl;
  impl.serve = std::move(serve);
  // Started before the thread exists, so the loop finds an accept pending and nothing else touches
  // the acceptor yet.
  impl.AcceptNext();
  impl.thread = std::thread([&impl, finished = std::move(finished)] {
    impl.io.run();
    if (finished) finished(impl.error);
  });
}

void TcpListener::Stop() {
  if (!_impl) return;
  Impl& impl = *_impl;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.stopping) return;
    impl.stopping = true;
  }
  // Posted because the acceptor and the guard are used on the loop's thread. Resetting the guard
  // matters when accepting is paused: no accept is pending then whose abort would end the loop.
  asio::post(impl.io, [&impl] {
    std::error_code ignored;
    impl.acceptor.close(ignored);
    impl.work.reset();
  });
  // The loop goes first: once it has ended, no worker is added or reaped, and the list can be
  // walked without the lock.
  if (impl.thread.joinable()) impl.thread.join();
  for (Impl::Worker& worker : impl.workers) worker.thread.join();
  impl.workers.clear();
}

}  // namespace engine
