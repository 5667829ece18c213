/*
 * Runs a scripted TCP peer on a thread of its own. Accept takes one client, hands it to the script
 * as a Peer, closes the socket, then files the received bytes under _mutex and wakes
 * WaitForRequests. The accept loop, the Peer's reads and Stall also poll the _wake pipe, so the
 * destructor can end them with a single byte. Nothing reads that byte out, so the pipe stays
 * readable and later polls see the stop too.
 */
#include "tests/support/TestLauncher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include "tests/support/Deadline.h"

namespace launchertest {

TestLauncher::TestLauncher(Script script) : _script(std::move(script)) {
  if (pipe(_wake) != 0) throw std::runtime_error("pipe");
  _listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one.
  address.sin_port = 0;
  if (bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(_listener, 8) != 0) {
    throw std::runtime_error("test launcher cannot listen");
  }
  socklen_t length = sizeof address;
  getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
  _port = ntohs(address.sin_port);
  _thread = std::thread([this] { Accept(); });
}

TestLauncher::~TestLauncher() {
  char byte = 1;
  (void)!write(_wake[1], &byte, 1);
  // Joined before the closes, since the thread may still be polling these descriptors.
  _thread.join();
  close(_listener);
  close(_wake[0]);
  close(_wake[1]);
}

void TestLauncher::Accept() {
  for (;;) {
    pollfd fds[2] = {{_listener, POLLIN, 0}, {_wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int peerSocket = accept(_listener, nullptr, nullptr);
    if (peerSocket < 0) continue;
    Peer peer(*this, peerSocket);
    _script(peer);
    close(peerSocket);
    std::lock_guard lock(_mutex);
    _requests.push_back(peer._received);
    _changed.notify_all();
  }
}

// After a time-out this returns what has arrived, possibly fewer than count entries, so check the
// size before indexing.
std::vector<Bytes> TestLauncher::WaitForRequests(std::size_t count) {
  std::unique_lock lock(_mutex);
  const testsupport::Deadline deadline;  // for a stuck test only
  _changed.wait_for(lock, deadline.left(), [&] { return _requests.size() >= count; });
  return _requests;
}

std::uint16_t TestLauncher::ClosedPort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

bool TestLauncher::Peer::WaitReadable() {
  pollfd fds[2] = {{_socket, POLLIN, 0}, {_launcher._wake[0], POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
  }
  // A stop wins even when client bytes are waiting as well.
  return fds[1].revents == 0;
}

bool TestLauncher::Peer::Read(std::size_t count) {
  while (count > 0) {
    if (!WaitReadable()) return false;
    std::uint8_t buffer[4096];
    // Asking for no more than count leaves the bytes after it for the next read: Read(5000) asks
    // for 4096 first, then for 904 if all of those came.
    ssize_t got = recv(_socket, buffer, std::min(count, sizeof buffer), 0);
    if (got <= 0) return false;
    _received.insert(_received.end(), buffer, buffer + got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

void TestLauncher::Peer::ReadToEnd() {
  for (;;) {
    if (!WaitReadable()) return;
    std::uint8_t buffer[4096];
    ssize_t got = recv(_socket, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    _received.insert(_received.end(), buffer, buffer + got);
  }
}

void TestLauncher::Peer::Send(const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
    // which by default ends the test process.
    ssize_t n = send(_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void TestLauncher::Peer::Stall() {
  pollfd wake = {_launcher._wake[0], POLLIN, 0};
  while (poll(&wake, 1, -1) < 0) {
  }
}

}  // namespace launchertest
