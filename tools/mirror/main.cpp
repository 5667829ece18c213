// mirror: serves a configuration folder on 127.0.0.1 for local runs and tests.
//
//   mirror --root assets/mirror [--port N] [--delay-ms N] [--fail | --malformed | --null]
//          [--bytes-per-second N]
//
// Prints "mirror: serving <root> at <base url>" once it listens, then runs until SIGINT/SIGTERM.

#include <cstdio>
#include <string>
#include <thread>

#include "tools/common/ToolMain.h"
#include "tools/mirror/MirrorServer.h"

namespace {
constexpr const char* kUsage =
    "mirror --root DIR [--port N] [--delay-ms N] [--fail|--malformed|--null] "
    "[--bytes-per-second N]";
int Usage(const char* why) { return tools::Usage("mirror", kUsage, why); }
}  // namespace

int main(int argc, char** argv) {
  tools::MirrorOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long& out) { return i + 1 < argc && tools::ParseNumber(argv[++i], out); };
    long long n = 0;
    if (arg == "--root" && i + 1 < argc)
      options.root = argv[++i];
    else if (arg == "--port" && value(n) && n <= 65535)
      options.port = static_cast<int>(n);
    else if (arg == "--delay-ms" && value(n))
      options.delayMs = static_cast<int>(n);
    else if (arg == "--bytes-per-second" && value(n))
      options.bytesPerSecond = n;
    else if (arg == "--fail")
      options.mode = tools::MirrorMode::Fail;
    else if (arg == "--malformed")
      options.mode = tools::MirrorMode::Malformed;
    else if (arg == "--null")
      options.mode = tools::MirrorMode::Null;
    else
      return Usage(("bad or incomplete option " + arg).c_str());
  }
  if (options.root.empty()) return Usage("--root is required");
  tools::StopOnSignals();
  tools::MirrorServer server(options);
  if (!server.Start()) return 1;
  std::printf("mirror: serving %s at %s\n", options.root.c_str(), server.baseUrl().c_str());
  std::fflush(stdout);
  while (!tools::StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.Stop();
  return 0;
}
