#include "tests/platform/io/HttpTestServers.h"

namespace httptest {

void LocalServer::Start() {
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

}  // namespace httptest
