// The program as an operator starts it: headless, ended by a signal; and as the client, ended
// by a signal while a request is in flight.

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// A mirror on this machine that takes connections (the system completes them while they wait
// to be accepted) and never answers.
class SilentMirror {
 public:
  SilentMirror() {
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_socket, 16) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      Close(_socket);
      return;
    }
    _port = ntohs(address.sin_port);
  }
  ~SilentMirror() {
    for (int& connection : _connections) Close(connection);
    Close(_socket);
  }
  SilentMirror(const SilentMirror&) = delete;
  SilentMirror& operator=(const SilentMirror&) = delete;

  bool listening() const { return _socket >= 0; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port) + "/configs/"; }
  // True once a request has connected; it is kept open and never answered.
  bool WaitForRequest(std::chrono::milliseconds timeout) {
    pollfd waiting{_socket, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return false;
    int connection = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    _connections.push_back(connection);
    return true;
  }

 private:
  static void Close(int& socket) {
    if (socket >= 0) ::close(socket);
    socket = -1;
  }
  int _socket = -1;
  int _port = 0;
  std::vector<int> _connections;
};

struct SignalCase {
  const char* name;
  int signal;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class GameProcessTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(GameProcessTest, BatchModeRunsUntilASignalAndQuitsCleanly) {
  auto data = std::filesystem::temp_directory_path() / ("tarnby-game-" + std::to_string(getpid()));
  testsupport::ChildProcess game(GAME_BINARY, {"-batchmode", "-port", "10000"},
                                 {"TARNBY_DATA_DIR=" + data.string(), "TARNBY_ASSETS_DIR=" ASSETS_DIR});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForLine("Starting as dedicated server", 20s));
  game.Signal(GetParam().signal);
  auto code = game.Wait(20s);
  ASSERT_TRUE(code.has_value()) << "the game did not quit after the signal";
  EXPECT_EQ(*code, 0);
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
}

// The client's first step asks its configuration mirrors at once; with the only one never
// answering, that request is in flight (for up to its 100 s time-out) when the signal comes.
TEST_P(GameProcessTest, AClientWithARequestInFlightQuitsCleanly) {
  SilentMirror mirror;
  ASSERT_TRUE(mirror.listening());
  auto data = std::filesystem::temp_directory_path() / ("tarnby-client-" + std::to_string(getpid()));
  testsupport::ChildProcess game(GAME_BINARY, {},
                                 {"TARNBY_DATA_DIR=" + data.string(), "TARNBY_ASSETS_DIR=" ASSETS_DIR,
                                  "TARNBY_CONFIG_MIRRORS=" + mirror.baseUrl()});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForLine("Starting as client", 20s));
  ASSERT_TRUE(mirror.WaitForRequest(20s));
  game.Signal(GetParam().signal);
  // Far below the request's own time-out: only a quit that gives the request up ends in time.
  auto code = game.Wait(10s);
  ASSERT_TRUE(code.has_value()) << "the client did not quit after the signal";
  EXPECT_EQ(*code, 0);
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
}

INSTANTIATE_TEST_SUITE_P(Signals, GameProcessTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
