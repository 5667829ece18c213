// One backend-sized request over a fresh HTTPS connection on 127.0.0.1, as the HTTP client makes
// every request (a connection per request), beside the same over plain HTTP: the difference is
// the handshake and the certificate checks. The trusted authorities (the system's bundle and the
// tests' authority) are read once, on the first request, not on each connection.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "platform/core/Debug.h"
#include "platform/io/HttpClient.h"
#include "tests/support/TestCertificates.h"

namespace {

// A server on a free port of 127.0.0.1 that answers one small JSON document.
class Server {
 public:
  explicit Server(std::unique_ptr<httplib::Server> server) : _server(std::move(server)) {
    _server->Post("/call", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"code":200,"data":{"ok":true}})", "application/json");
    });
    _port = _server->bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on: a request made before the loop runs waits for it.
    _thread = std::thread([this] { _server->listen_after_bind(); });
  }
  ~Server() {
    _server->stop();
    _thread.join();
  }
  std::string Url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port) + "/call";
  }

 private:
  std::unique_ptr<httplib::Server> _server;
  int _port = 0;
  std::thread _thread;
};

void Request(benchmark::State& state, const Server& server, const char* scheme) {
  engine::Debug::SetConsoleOutput(false);
  engine::HttpClient client(10.0);
  const std::string url = server.Url(scheme);
  const std::string body = R"({"customId":"bench","createAccount":true})";
  // The first request reads the authorities; the figures are those of the requests after it.
  if (!client.SendPostJson(url, body).ok()) state.SkipWithError("the first request failed");
  for (auto _ : state) {
    engine::HttpResponse response = client.SendPostJson(url, body);
    if (!response.ok()) {
      state.SkipWithError(response.error.c_str());
      break;
    }
  }
}

void BM_HttpsRequestOnANewConnection(benchmark::State& state) {
  const auto& certificates = testsupport::TestCertificates::Get();
  engine::HttpClient::SetExtraTrustedCaFile(certificates.caFile);
  Server server(
      std::make_unique<httplib::SSLServer>(certificates.serverCertFile.c_str(), certificates.serverKeyFile.c_str()));
  Request(state, server, "https");
}
BENCHMARK(BM_HttpsRequestOnANewConnection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HttpRequestOnANewConnection(benchmark::State& state) {
  Server server(std::make_unique<httplib::Server>());
  Request(state, server, "http");
}
BENCHMARK(BM_HttpRequestOnANewConnection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
