#pragma once
// The game server processes the matchmaker starts. Every operation takes the id of a process
// this program started and has not reaped yet: until it is reaped its id cannot be handed to
// another process, so a signal can never reach a stranger.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct ExitStatus {
  bool signalled = false;  // ended by a signal rather than by exiting
  int value = 0;           // the exit code, or the signal's number
  std::string Describe() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// Starts `path` with `args` (not through a shell) in a process group of its own, so that a
// terminal's Ctrl-C reaches the matchmaker alone and the matchmaker ends its servers in
// order; stdin is /dev/null, stdout and stderr go to the file `output` (made anew) when one
// is named, else they are the matchmaker's. None, with the reason in `error`, when it cannot
// be started.
//
// The process dies with this one (SIGKILL when this program ends in any way, kill -9 too), so
// that no server runs on without its launcher. The kernel ties that to the thread that forks,
// so every start is forked by one thread that lives as long as the program.
std::optional<pid_t> StartProcess(const std::string& path, const std::vector<std::string>& args, std::string* error,
                                  const std::string& output = {});

// Without waiting: the process's status once it has ended (it is reaped then), else none.
std::optional<ExitStatus> ReapIfEnded(pid_t pid);

// Waits until the process has ended and reaps it.
ExitStatus WaitForEnd(pid_t pid);

// Whether the process holds a UDP socket bound to `port` (read from /proc: nothing is bound to
// check, so a server binding its port at that moment is never in the way).
bool HoldsUdpPort(pid_t pid, std::uint16_t port);

// Whether a UDP port is free on every address, checked by binding it (the game's transport
// is UDP); the port may of course be taken between this check and the server's own bind.
bool UdpPortIsFree(std::uint16_t port);

}  // namespace tools
