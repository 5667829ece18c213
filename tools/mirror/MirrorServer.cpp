/*
 * Serves files from a root folder to GET requests under /configs/, through an httplib server
 * listening on a thread of its own. Start registers the handler, binds the port and only then
 * launches that thread, so port and baseUrl are meaningful once Start has returned true. The
 * handler runs on the server's threads: the request count, the mode and the delay are atomics
 * because callers read or change them meanwhile, while the rest of the options stay as
 * constructed.
 */
#include "tools/mirror/MirrorServer.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <httplib.h>

#include "tools/common/AcceptBacklog.h"

namespace tools {

namespace {

// The file under root for a request path, or empty when the path would leave root.
std::filesystem::path Resolve(const std::filesystem::path& root, const std::string& relative) {
  // An absolute second part replaces root in this join, so it is the check below that keeps the
  // result under root.
  std::filesystem::path candidate = root / relative;
  std::error_code error;
  auto canonicalRoot = std::filesystem::weakly_canonical(root, error);
  if (error) return {};
  // The weak form also accepts a path whose tail doesn't exist; a missing file gets its 404 from
  // the handler's regular-file check.
  auto resolved = std::filesystem::weakly_canonical(candidate, error);
  if (error) return {};
  auto rootText = canonicalRoot.native();
  auto resolvedText = resolved.native();
  if (resolvedText.compare(0, rootText.size(), rootText) != 0) return {};
  // Equal leading text isn't enough: with root /srv/conf, the path /srv/config/a starts the same,
  // but its next character is 'i' and not '/', so it is refused.
  if (resolvedText.size() > rootText.size() && resolvedText[rootText.size()] != '/') return {};
  return resolved;
}

}  // namespace

MirrorServer::MirrorServer(MirrorOptions options)
    : _options(std::move(options)),
      _server(std::make_unique<httplib::Server>()),
      _mode(_options.mode),
      _delayMs(_options.delayMs) {}

MirrorServer::~MirrorServer() { Stop(); }

std::string MirrorServer::baseUrl() const {
  return "http://" + _options.host + ":" + std::to_string(_port) + "/configs/";
}

bool MirrorServer::Start() {
  _server->Get(R"(/configs/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    // Counted before the mode is looked at, so 503 and 404 answers count too.
    ++_requests;
    if (int delay = _delayMs.load(); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    switch (_mode.load()) {
      case MirrorMode::Fail:
        res.status = 503;
        return;
      case MirrorMode::Malformed:
        res.set_content("{\"broken\": ", "application/json");
        return;
      case MirrorMode::Null:
        res.set_content("null", "application/json");
        return;
      case MirrorMode::Serve:
        break;
    }
    std::filesystem::path file = Resolve(_options.root, req.matches[1]);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
      res.status = 404;
      return;
    }
    std::ifstream in(file, std::ios::binary);
    // Shared, because the throttled provider below still reads the body after this handler has
    // returned.
    auto body = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    long long rate = _options.bytesPerSecond;
    if (rate <= 0) {
      res.set_content(*body, "application/octet-stream");
      return;
    }
    // Throttled: chunks of a tenth of the rate, one every 100 ms.
    std::size_t chunk = static_cast<std::size_t>(std::max<long long>(1, rate / 10));
    // A rate of 5000 gives chunks of 500, so a body of 1200 bytes goes out as 500, 500 and 200.
    // Rates under 10 would divide to 0 and are held at one byte a chunk.
    res.set_content_provider(body->size(), "application/octet-stream",
                             [body, chunk](size_t offset, size_t, httplib::DataSink& sink) {
                               std::size_t n = std::min(chunk, body->size() - offset);
                               sink.write(body->data() + offset, n);
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               return true;
                             });
  });
  if (_options.port == 0) {
    _port = _server->bind_to_any_port(_options.host);
  } else {
    _port = _server->bind_to_port(_options.host, _options.port) ? _options.port : -1;
  }
  if (_port <= 0) {
    std::fprintf(stderr, "mirror: can't listen on %s:%d\n", _options.host.c_str(), _options.port);
    return false;
  }
  if (RaiseAcceptBacklog(_port) == 0) std::fprintf(stderr, "mirror: can't lengthen the accept queue on %d\n", _port);
  _thread = std::thread([this] { _server->listen_after_bind(); });
  // Waits for the listening loop, so that a caller can connect as soon as Start returns; after ten
  // seconds without it Start returns false.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!_server->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return _server->is_running();
}

void MirrorServer::Stop() {
  // Stopping comes first: it makes the listening call return, without which the join would wait
  // forever. The joinable check lets the destructor run this again after an explicit Stop.
  if (_server) _server->stop();
  if (_thread.joinable()) _thread.join();
}

}  // namespace tools
