// A stand-in of the dedicated server for the matchmaker's tests: started with the server's
// command line behind a mode of its own, it sends its arguments as a launcher log line, pings
// the launcher through the game's own link client, and then
//   serve          serves (holds a UDP socket on its -port), waits for SIGTERM, logs
//                  "terminated" and exits 0;
//   ignore-term    serves, ignores SIGTERM and waits to be killed;
//   ends CODE      serves until SIGUSR1, then exits with CODE, as a match that is over;
//   quiet          never serves, waits for SIGTERM, logs "terminated" and exits 0;
//   exit CODE      exits with CODE at once, never serving.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/TaskScheduler.h"
#include "server/LocalServerAPIRequester.h"

namespace {

volatile std::sig_atomic_t g_terminated = 0;
volatile std::sig_atomic_t g_over = 0;
extern "C" void OnTerm(int) { g_terminated = 1; }
extern "C" void OnUsr1(int) { g_over = 1; }

// The game port, as the server's transport takes it; -1 when it cannot be had.
int Serve(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::perror("stand-in game: the game port");
    return -1;
  }
  return fd;
}

void Nap() {
  timespec pause{0, 5'000'000};
  nanosleep(&pause, nullptr);
}

// Runs the scheduler until the request has ended; a failure is only reported.
template <class T>
void Await(engine::TaskScheduler& scheduler, engine::Task<T> task, const char* what) {
  while (!task.IsCompleted()) {
    scheduler.Tick();
    Nap();
  }
  if (task.IsFaulted()) {
    try {
      std::rethrow_exception(task.Exception());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stand-in game: %s failed: %s\n", what, e.what());
    }
  }
}

std::string After(const std::vector<std::string>& args, const std::string& option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) return args[i + 1];
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  int first = mode == "exit" || mode == "ends" ? 3 : 2;
  if (first > argc) return 2;
  std::vector<std::string> args(argv + first, argv + argc);
  std::signal(SIGTERM, mode == "ignore-term" ? SIG_IGN : OnTerm);
  std::signal(SIGUSR1, OnUsr1);

  engine::TaskScheduler scheduler([] { return 0.0; }, 1);
  LocalServerAPIRequester link(static_cast<std::uint16_t>(std::atoi(After(args, "-apiport").c_str())));
  engine::Guid serverId = engine::Guid::Parse(After(args, "-serverid")).value_or(engine::Guid{});
  std::string line = "args:";
  for (const std::string& arg : args) line += " " + arg;
  Await(scheduler, link.WriteMessage(line), "the log line");
  Await(scheduler, link.PingLaucnher(serverId), "the ping");

  if (mode == "exit") return std::atoi(argv[2]);
  if (mode != "quiet" && Serve(std::atoi(After(args, "-port").c_str())) < 0) return 4;
  while (!g_terminated && !g_over) Nap();
  if (g_over) return std::atoi(argv[2]);
  Await(scheduler, link.WriteMessage("terminated"), "the last log line");
  return 0;
}
