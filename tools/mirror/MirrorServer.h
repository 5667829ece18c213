#pragma once
// A local configuration mirror: serves a folder under "/configs/" over HTTP on a loopback
// address, as the remote mirrors serve the configuration tree. Tests and local runs use it; its
// options make it slow, failing, or answer malformed JSON or "null", and limit its rate.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tools {

enum class MirrorMode { Serve, Fail, Malformed, Null };

struct MirrorOptions {
  std::filesystem::path root;
  std::string host = "127.0.0.1";  // loopback only
  int port = 0;                    // 0: any free port
  int delayMs = 0;                 // before every answer
  MirrorMode mode = MirrorMode::Serve;
  long long bytesPerSecond = 0;  // 0: unlimited
};

class MirrorServer {
 public:
  explicit MirrorServer(MirrorOptions options);
  ~MirrorServer();  // stops it
  MirrorServer(const MirrorServer&) = delete;
  MirrorServer& operator=(const MirrorServer&) = delete;

  // Binds and serves on a thread of its own; false (with a reason on stderr) when it can't.
  bool Start();
  void Stop();
  int port() const { return _port; }
  // The mirror base the client is given, ending in "/configs/".
  std::string baseUrl() const;
  int requestCount() const { return _requests.load(); }

  // Runtime switches for tests.
  void SetMode(MirrorMode mode) { _mode = mode; }
  void SetDelayMs(int delayMs) { _delayMs = delayMs; }

 private:
  MirrorOptions _options;
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  int _port = 0;
  std::atomic<int> _requests{0};
  std::atomic<MirrorMode> _mode;
  std::atomic<int> _delayMs;
};

}  // namespace tools
