#pragma once
// What the tests of the dedicated server as a process share: a free game port and a data
// folder of the program's own.

#include <filesystem>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace serverprocess {

// A free UDP port on this machine for the server's game port.
inline int FreeUdpPort() {
  int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// The program's environment with a data folder of its own, removed afterwards.
class GameEnv {
 public:
  explicit GameEnv(const std::string& name)
      : _data(std::filesystem::temp_directory_path() / ("tarnby-" + name + "-" + std::to_string(getpid()))) {}
  ~GameEnv() {
    std::error_code ignored;
    std::filesystem::remove_all(_data, ignored);
  }
  GameEnv(const GameEnv&) = delete;
  GameEnv& operator=(const GameEnv&) = delete;
  operator std::vector<std::string>() const {
    return {"TARNBY_DATA_DIR=" + _data.string(), "TARNBY_ASSETS_DIR=" ASSETS_DIR};
  }

 private:
  std::filesystem::path _data;
};

}  // namespace serverprocess
