// mirror: serves a configuration folder on 127.0.0.1 for local runs and tests.
//
//   mirror --root assets/mirror [--port N] [--delay-ms N] [--fail | --malformed | --null]
//          [--bytes-per-second N]
//
// Prints "mirror: serving <root> at <base url>" once it listens, then runs until SIGINT/SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/mirror/MirrorServer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnSignal(int) { g_stop = 1; }

bool ParseNumber(const char* text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "mirror: %s\nusage: mirror --root DIR [--port N] [--delay-ms N] [--fail|--malformed|--null] "
               "[--bytes-per-second N]\n",
               why);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  tools::MirrorOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long& out) { return i + 1 < argc && ParseNumber(argv[++i], out); };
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
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  tools::MirrorServer server(options);
  if (!server.Start()) return 1;
  std::printf("mirror: serving %s at %s\n", options.root.c_str(), server.baseUrl().c_str());
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.Stop();
  return 0;
}
