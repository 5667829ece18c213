#pragma once
// A stand-in launcher for the link's tests: a listener on 127.0.0.1 that runs a script on each
// connection, one connection at a time, and keeps the bytes every connection sent.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace launchertest {

using Bytes = std::vector<std::uint8_t>;

class TestLauncher {
 public:
  class Peer {
   public:
    // Reads exactly `count` bytes; false when the client closed first or the launcher stops.
    bool Read(std::size_t count);
    // Reads until the client closes (or the launcher stops).
    void ReadToEnd();
    void Send(const Bytes& bytes);
    // Holds the connection open and silent until the launcher stops.
    void Stall();
    const Bytes& received() const { return _received; }

   private:
    friend class TestLauncher;
    Peer(TestLauncher& launcher, int socket) : _launcher(launcher), _socket(socket) {}
    bool WaitReadable();
    TestLauncher& _launcher;
    int _socket;
    Bytes _received;
  };
  using Script = std::function<void(Peer&)>;

  explicit TestLauncher(Script script);
  ~TestLauncher();
  TestLauncher(const TestLauncher&) = delete;
  TestLauncher& operator=(const TestLauncher&) = delete;

  std::uint16_t port() const { return _port; }
  // Waits (a bound for a stuck test, not a timing) until `count` connections have ended;
  // then the bytes each of them sent, in order.
  std::vector<Bytes> WaitForRequests(std::size_t count);

  // A port on 127.0.0.1 where nothing listens.
  static std::uint16_t ClosedPort();

 private:
  void Accept();

  Script _script;
  int _listener = -1;
  int _wake[2] = {-1, -1};  // written to at stop, to cut every wait short
  std::uint16_t _port = 0;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<Bytes> _requests;
  std::thread _thread;
};

}  // namespace launchertest
