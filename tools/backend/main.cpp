// backend: a local stand-in of the online game backend over HTTPS on 127.0.0.1.
//
//   backend --data DIR --title assets/backend/title.json --cert PEM --key PEM --server-key Playfab.cfg
//           [--port N] [--threads N] [--max-body-bytes N] [--log-requests]
//
// The server key file gives the title id and the developer key (never logged). Prints
// "backend: serving at <base url>" once it listens, then runs until SIGINT/SIGTERM.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/services/Backend.h"
#include "tools/backend/BackendService.h"
#include "tools/common/ToolMain.h"

namespace {
constexpr const char* kUsage =
    "backend --data DIR --title FILE --cert PEM --key PEM --server-key FILE [--port N] [--threads N] "
    "[--max-body-bytes N] [--log-requests]";
int Usage(const char* why) { return tools::Usage("backend", kUsage, why); }
}  // namespace

int main(int argc, char** argv) {
  tools::BackendOptions options;
  std::string serverKey;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long& out) { return i + 1 < argc && tools::ParseNumber(argv[++i], out); };
    auto text = [&](auto& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    long long n = 0;
    if (arg == "--data" && text(options.dataFolder)) {
    } else if (arg == "--title" && text(options.titleFile)) {
    } else if (arg == "--cert" && text(options.certificate)) {
    } else if (arg == "--key" && text(options.privateKey)) {
    } else if (arg == "--server-key" && text(serverKey)) {
    } else if (arg == "--port" && value(n) && n <= 65535) {
      options.port = static_cast<int>(n);
    } else if (arg == "--threads" && value(n) && n >= 1 && n <= 256) {
      options.threads = static_cast<int>(n);
    } else if (arg == "--max-body-bytes" && value(n) && n >= 1024) {
      options.maxBodyBytes = static_cast<std::size_t>(n);
    } else if (arg == "--log-requests") {
      options.logRequests = true;
    } else {
      return Usage(("bad or incomplete option " + arg).c_str());
    }
  }
  if (options.dataFolder.empty() || options.titleFile.empty() || options.certificate.empty() ||
      options.privateKey.empty() || serverKey.empty()) {
    return Usage("--data, --title, --cert, --key and --server-key are required");
  }
  std::string error;
  std::optional<engine::BackendServerKey> key = engine::BackendServerKey::ReadFile(serverKey, &error);
  if (!key) {
    std::fprintf(stderr, "backend: %s\n", error.c_str());
    return 1;
  }
  options.titleId = key->titleId;
  options.developerKey = key->developerSecretKey;
  tools::StopOnSignals();
  tools::BackendService service(options);
  if (!service.Start()) return 1;
  std::printf("backend: title %s, data in %s\n", options.titleId.c_str(), options.dataFolder.c_str());
  std::printf("backend: serving at %s\n", service.baseUrl().c_str());
  std::fflush(stdout);
  while (!tools::StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  service.Stop();
  return 0;
}
