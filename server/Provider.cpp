/*
 * Speaks a small tagged protocol over TCP: a message is one tag byte followed by a body whose
 * layout the tag decides. The requesting half frames the bytes on the caller's thread, then
 * connects and writes them on a worker. The listening half reads the tag of an accepted connection
 * and hands the connection to the handler registered for it, which reads the body with the typed
 * Read methods. Handlers must be added before StartListener. Failures of the stream or of decoding
 * surface as LauncherLinkError.
 */
#include "server/Provider.h"

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/core/Debug.h"
#include "platform/io/NetworkReader.h"

namespace {

using Clock = LinkConnection::Clock;
using Kind = LauncherLinkError::Kind;

// Casting from double seconds keeps fractions: 2.5 becomes a deadline 2500 ms from now, not 2 s.
Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Zero, negative, infinite and NaN values give the default: a deadline made from -1 would already
// have passed, and infinity does not fit the clock's duration.
double CheckedTimeout(double seconds) {
  if (std::isfinite(seconds) && seconds > 0) return seconds;
  engine::Debug::LogWarning(engine::Format("Launcher link: time-out {0} is no positive number; {1} s it is", seconds,
                                           Provider::kDefaultTimeoutSeconds));
  return Provider::kDefaultTimeoutSeconds;
}

// No default case, so a compiler that checks enum switches can point out a new TcpError kind;
// until it is mapped, it counts as Socket.
LauncherLinkError::Kind KindOf(engine::TcpError::Kind kind) {
  switch (kind) {
    case engine::TcpError::Kind::TimedOut:
      return Kind::TimedOut;
    case engine::TcpError::Kind::EndOfStream:
      return Kind::EndOfStream;
    case engine::TcpError::Kind::Quitting:
      return Kind::Quitting;
    case engine::TcpError::Kind::Socket:
      break;
  }
  return Kind::Socket;
}

// Runs one operation of the stream; its failure becomes the link's.
template <class Operation>
auto Linked(const char* prefix, Operation operation) {
  // Only TcpError is translated; any other exception passes through unchanged.
  try {
    return operation();
  } catch (const engine::TcpError& e) {
    throw LauncherLinkError(KindOf(e.kind()), std::string(prefix) + e.what());
  }
}

constexpr const char* kLinkPrefix = "launcher link: ";

}  // namespace

std::unique_ptr<LinkConnection> LinkConnection::Connect(const std::string& host, std::uint16_t port,
                                                        Clock::time_point deadline) {
  return std::make_unique<LinkConnection>(
      Linked(kLinkPrefix, [&] { return engine::TcpStream::Connect(host, port, deadline); }));
}

LinkConnection::LinkConnection(std::unique_ptr<engine::TcpStream> stream) : _stream(std::move(stream)) {}

// A connection dropped while an exception unwinds, such as a failed write in Send, is closed here.
LinkConnection::~LinkConnection() { Close(); }

void LinkConnection::SetDeadline(Clock::time_point deadline) { _stream->SetDeadline(deadline); }

void LinkConnection::Write(std::span<const std::uint8_t> bytes) {
  Linked(kLinkPrefix, [&] { _stream->Write(bytes); });
}

std::vector<std::uint8_t> LinkConnection::ReadExact(std::size_t count) {
  return Linked(kLinkPrefix, [&] { return _stream->ReadExact(count); });
}

namespace {
template <class T, class Read>
T Decode(const std::vector<std::uint8_t>& bytes, Read read, const char* what) {
  engine::NetworkReader reader(bytes);
  T value = read(reader);
  // Leftover bytes are as much an error as missing ones: the value must use up exactly the bytes
  // that were read for it.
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
    // Checked before the read, so five bytes that all have the high bit set throw without a sixth
    // being taken. With AC 02 the loop stops after two, since 02 lacks the bit.
    if (bytes.size() == 5) throw LauncherLinkError(Kind::Malformed, "launcher link: malformed string length");
    bytes.push_back(ReadByte());
  } while ((bytes.back() & 0x80) != 0);
  std::uint32_t count = Decode<std::uint32_t>(
      bytes, [](engine::NetworkReader& r) { return r.ReadPackedUInt32(); }, "string length");
  // The length comes from the peer, so it is checked before ReadExact is asked for that many
  // bytes.
  if (count > engine::NetworkWriter::kMaxPrefixedStringBytes) {
    throw LauncherLinkError(Kind::Malformed,
                            engine::Format("launcher link: a string of {0} bytes is over the limit", count));
  }
  std::vector<std::uint8_t> text = ReadExact(count);
  // The length bytes stay in front because ReadPrefixedString expects them; Decode then confirms
  // that prefix and text agree.
  bytes.insert(bytes.end(), text.begin(), text.end());
  return Decode<std::string>(
      bytes, [](engine::NetworkReader& r) { return r.ReadPrefixedString(); }, "string");
}

void LinkConnection::Close() {
  if (_stream) _stream->Close();
}

// Requesting half.

std::shared_ptr<const Provider::Framed> Provider::Frame(std::uint8_t tag, const BodyWriter& body) {
  auto framed = std::make_shared<Framed>();
  engine::NetworkWriter writer;
  writer.SetQuiet(true);  // the failed task says why
  writer.WriteByte(tag);
  if (body) body(writer);
  if (writer.failed()) {
    // The error is stored, not thrown, so that it reaches the caller through Request's task: Send
    // throws it on the worker before connecting.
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
  // One deadline is set before connecting, and the write gets no fresh one. The connection is
  // returned open, so a caller can still read a reply from it.
  std::unique_ptr<LinkConnection> connection =
      LinkConnection::Connect(host, port, DeadlineAfter(CheckedTimeout(timeoutSeconds)));
  connection->Write(framed.bytes);
  return connection;
}

engine::Task<void> Provider::Request(std::string host, std::uint16_t port, std::uint8_t tag, const BodyWriter& body,
                                     double timeoutSeconds) {
  // Framed before the worker starts: body is only a reference and may be gone by the time the
  // worker runs. The worker closes right after writing and waits for no answer.
  std::shared_ptr<const Framed> framed = Frame(tag, body);
  return engine::RunOnWorker(
      [host = std::move(host), port, framed, timeoutSeconds] { Send(host, port, *framed, timeoutSeconds)->Close(); });
}

// Listening half.

Provider::Provider(double timeoutSeconds, std::size_t maxConnections)
    : _timeoutSeconds(CheckedTimeout(timeoutSeconds)), _maxConnections(maxConnections == 0 ? 1 : maxConnections) {}

Provider::~Provider() { Dispose(); }

Provider& Provider::AddResponceHandler(std::uint8_t tag, MessageHandler handler) {
  // Serve looks handlers up without a lock, so the table must not change while connections may be
  // served.
  if (_listener) {
    engine::Debug::LogError("Provider: handlers are added before listening starts; this one is ignored");
    return *this;
  }
  // A second handler for the same tag replaces the first.
  _messageProcessors[tag] = std::move(handler);
  return *this;
}

// The task stays open while the listener runs and completes when it ends. Errors at the start, a
// second call included, also arrive through the task and are not thrown.
engine::Task<void> Provider::StartListener(std::uint16_t port) {
  engine::TaskCompletionSource<void> finished;
  if (_listener) {
    finished.SetException(std::make_exception_ptr(std::logic_error("Provider: already listening")));
    return finished.Task();
  }
  auto listener = std::make_unique<engine::TcpListener>(_maxConnections);
  try {
    _port = Linked("Provider: ", [&] { return listener->Listen(port); });
  } catch (const LauncherLinkError&) {
    finished.SetException(std::current_exception());
    return finished.Task();
  }
  // The callback holds a bare this, so the listener must be stopped before the Provider goes; the
  // destructor sees to that through Dispose.
  listener->Start(
      [this](std::unique_ptr<engine::TcpStream> stream) { Serve(std::make_unique<LinkConnection>(std::move(stream))); },
      [finished](std::optional<std::string> error) mutable {
        if (error) {
          finished.TrySetException(std::make_exception_ptr(LauncherLinkError(Kind::Socket, "Provider: " + *error)));
        } else {
          finished.TrySetResult();
        }
      });
  // Stored only once listening has succeeded: after a failed Listen, handlers can still be added
  // and StartListener called again.
  _listener = std::move(listener);
  return finished.Task();
}

void Provider::Serve(std::unique_ptr<LinkConnection> connection) const {
  std::uint8_t tag = 0;
  try {
    // Set before the tag is read, so a peer that connects and sends nothing is cut off too. The
    // handler's reads share this deadline unless it sets another.
    connection->SetDeadline(DeadlineAfter(_timeoutSeconds));
    tag = connection->ReadByte();
    auto handler = _messageProcessors.find(tag);
    if (handler == _messageProcessors.end()) {
      engine::Debug::LogWarning(engine::Format("Provider: no handler for tag {0}; connection closed", tag));
    } else if (handler->second) {
      // The handler only borrows the connection, which is closed and destroyed when Serve ends, so
      // it must not keep the reference.
      handler->second(*connection);
    }
  } catch (const std::exception& e) {
    // One connection's failure is its own: the listener and the other connections go on.
    engine::Debug::LogWarning(engine::Format("Provider: connection with tag {0} failed: {1}", tag, e.what()));
  }
  connection->Close();
}

void Provider::Dispose() {
  // Makes a repeated call harmless, such as the destructor's after an explicit Dispose.
  if (!_listener) return;
  _listener->Stop();
  _listener.reset();
}
