/*
 * Runs HTTP servers on the loopback address, on background threads, so client tests have something
 * to talk to. LocalServer drives an httplib server: Start binds it, then listens on a thread, and
 * Stop ends the listening before joining. ScriptedServer owns a raw listening socket whose accept
 * loop gives each connection a thread running the script. Scripts act through a Peer, whose pauses
 * wait on the server's mutex and condition variable so that destruction can end them early.
 */
#include "tests/platform/io/HttpTestServers.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace httptest {

void LocalServer::Start() {
  // Binding comes before the thread starts, so the port is already set when Url is called after
  // Start.
  _port = _server->bind_to_any_port("127.0.0.1");
  ASSERT_GT(_port, 0);
  _thread = std::thread([this] { _server->listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!_server->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

void LocalServer::Stop() {
  _server->stop();
  if (_thread.joinable()) _thread.join();
}

std::string LocalServer::Url(const std::string& path, const char* scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port) + path;
}

ScriptedServer::ScriptedServer(Script script) : _script(std::move(script)) {
  _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port was left at zero, so the system picks a free one at bind, and getsockname writes it
  // back into the address.
  if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(_listener, 16) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (_listener >= 0) ::close(_listener);
    // A throwing constructor never reaches the destructor, so the listener is closed by hand
    // first.
    throw std::runtime_error("the scripted server can't listen on 127.0.0.1");
  }
  _port = ntohs(address.sin_port);
  _acceptor = std::thread([this] { Accept(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    // Wakes the blocked accept and every blocked read; the descriptors stay open until the joins.
    ::shutdown(_listener, SHUT_RDWR);
    for (int peer : _peers) ::shutdown(peer, SHUT_RDWR);
  }
  _stopped.notify_all();
  // The acceptor is joined first because it is what appends to the threads and peers; after that
  // both lists are fixed and can be walked without the lock.
  _acceptor.join();
  for (std::thread& thread : _threads) thread.join();
  for (int peer : _peers) ::close(peer);
  ::close(_listener);
}

std::string ScriptedServer::Url(const std::string& path, const char* scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port) + path;
}

void ScriptedServer::Accept() {
  for (;;) {
    int peer = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(_mutex);
    // A connection accepted just as the server stops came too late for the destructor's shutdown
    // loop, so it is closed here and gets no script.
    if (_stopping) {
      if (peer >= 0) ::close(peer);
      return;
    }
    if (peer < 0) continue;
    _peers.push_back(peer);
    ++_connections;
    _threads.emplace_back([this, peer] {
      Peer connection(*this, peer);
      _script(connection);
      ::shutdown(peer, SHUT_RDWR);  // the end of the answer; closed with the server
    });
  }
}

bool ScriptedServer::Peer::ReadRequest() {
  std::string request;
  char buffer[4096];
  // The search covers everything received so far, so an end of headers split between two reads is
  // still found.
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t got = ::recv(_socket, buffer, sizeof(buffer), 0);
    if (got <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool ScriptedServer::Peer::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
    // SIGPIPE, which would end the test process.
    ssize_t sent = ::send(_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool ScriptedServer::Peer::Trickle(std::string_view bytes, std::chrono::milliseconds gap) {
  for (char byte : bytes) {
    if (!Send(std::string_view(&byte, 1)) || !Pause(gap)) return false;
  }
  return true;
}

bool ScriptedServer::Peer::Pause(std::chrono::milliseconds gap) {
  std::unique_lock lock(_server._mutex);
  // wait_for returns the predicate's value, so a pause that runs its full length gives true and
  // one cut by the stop gives false.
  return !_server._stopped.wait_for(lock, gap, [this] { return _server._stopping; });
}

void ScriptedServer::Peer::Stall() {
  std::unique_lock lock(_server._mutex);
  _server._stopped.wait(lock, [this] { return _server._stopping; });
}

}  // namespace httptest
