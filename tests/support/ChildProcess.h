#pragma once
// A child process for end-to-end tests: started with arguments and extra environment, its
// standard output and error read line by line until a test's deadline, ended by its pid.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include "tests/support/Deadline.h"

namespace testsupport {

class ChildProcess {
 public:
  ChildProcess(std::string program, std::vector<std::string> args, std::vector<std::string> env = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return _pid > 0; }
  pid_t pid() const { return _pid; }

  // Reads output until a line containing `text` has come; false at the end of the output or
  // once `deadline` has passed.
  bool WaitForLine(const std::string& text, const Deadline& deadline);
  // Waits for `steps`, each in a line after the one before. On the first that does not come, the failure names it
  // and shows everything the process said, once; the later steps are not waited for.
  ::testing::AssertionResult SaysInOrder(const std::vector<std::string>& steps, const Deadline& deadline);
  const std::vector<std::string>& lines() const { return _lines; }
  // Every line so far, one a line.
  std::string Said() const;

  void Signal(int signal);
  // The exit code, or -(signal number) when killed by a signal; none once `deadline` has passed.
  std::optional<int> Wait(const Deadline& deadline);

 private:
  bool ReadSome(std::chrono::milliseconds timeout);
  // The index of the first line from `from` on that contains `text`, reading until it comes.
  std::optional<std::size_t> FindLine(const std::string& text, std::size_t from, const Deadline& deadline);

  pid_t _pid = -1;
  int _out = -1;
  std::string _partial;
  std::vector<std::string> _lines;
  std::optional<int> _exitCode;
};

}  // namespace testsupport
