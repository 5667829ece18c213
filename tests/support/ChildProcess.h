#pragma once
// A child process for end-to-end tests: started with arguments and extra environment, its
// standard output and error read line by line with a bound, ended by its pid.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class ChildProcess {
 public:
  ChildProcess(std::string program, std::vector<std::string> args, std::vector<std::string> env = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return _pid > 0; }
  pid_t pid() const { return _pid; }

  // Reads output until a line containing `text` arrives; false at end of output or after `timeout`.
  bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout);
  const std::vector<std::string>& lines() const { return _lines; }

  void Signal(int signal);
  // The exit code, or -(signal number) when killed by a signal; none after `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  bool ReadSome(std::chrono::milliseconds timeout);

  pid_t _pid = -1;
  int _out = -1;
  std::string _partial;
  std::vector<std::string> _lines;
  std::optional<int> _exitCode;
};

}  // namespace testsupport
