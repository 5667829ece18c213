/*
 * Runs a program with its standard output and error joined in one pipe and turns what arrives into
 * whole lines that tests can search. ReadSome does the reading; FindLine, on which both line waits
 * rest, and Wait call it. No thread reads in the background, so lines arrive just while a test
 * waits. Once Wait has stored the exit code, the pid is not signalled again.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// If the pipe or the fork fails, _pid is not positive, so started() is false and the waits return
// without a result.
ChildProcess::ChildProcess(std::string program, std::vector<std::string> args, std::vector<std::string> env) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // Everything the child needs is built before fork, so the child only calls exec.
  std::vector<std::string> argvStrings;
  argvStrings.push_back(program);
  for (auto& a : args) argvStrings.push_back(a);
  std::vector<char*> argv;
  // These pointers lead into argvStrings, which must not grow or change from here until exec.
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  for (auto& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  _pid = fork();
  if (_pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // The parent's copy of the write end must go, or the pipe would stay open after the child's exit
  // and reading would never meet its end.
  close(fds[1]);
  _out = fds[0];
  if (_pid < 0) {
    close(_out);
    _out = -1;
  }
}

ChildProcess::~ChildProcess() {
  if (_pid > 0 && !_exitCode) {
    kill(_pid, SIGKILL);
    Wait(Deadline(std::chrono::seconds(30)));  // a killed child is reaped at once
  }
  if (_out >= 0) close(_out);
}

bool ChildProcess::ReadSome(std::chrono::milliseconds timeout) {
  if (_out < 0) return false;
  pollfd p{_out, POLLIN, 0};
  int ready = poll(&p, 1, static_cast<int>(timeout.count()));
  // Running out of time returns true, meaning nothing yet; false means that the output has ended
  // or polling failed.
  if (ready <= 0) return ready == 0;
  char buffer[4096];
  ssize_t n = read(_out, buffer, sizeof buffer);
  if (n <= 0) {
    close(_out);
    _out = -1;
    return false;
  }
  // A read may stop in the middle of a line, so the rest stays in _partial until its newline
  // comes.
  _partial.append(buffer, static_cast<std::size_t>(n));
  std::size_t pos;
  while ((pos = _partial.find('\n')) != std::string::npos) {
    _lines.push_back(_partial.substr(0, pos));
    _partial.erase(0, pos + 1);
  }
  return true;
}

std::optional<std::size_t> ChildProcess::FindLine(const std::string& text, std::size_t from, const Deadline& deadline) {
  std::size_t checked = from;
  while (true) {
    for (; checked < _lines.size(); ++checked) {
      if (_lines[checked].find(text) != std::string::npos) return checked;
    }
    if (deadline.passed() || !ReadSome(deadline.left())) return std::nullopt;
  }
}

bool ChildProcess::WaitForLine(const std::string& text, const Deadline& deadline) {
  return FindLine(text, 0, deadline).has_value();
}

::testing::AssertionResult ChildProcess::SaysInOrder(const std::vector<std::string>& steps, const Deadline& deadline) {
  std::string after = "the start";
  std::size_t from = 0;
  for (const std::string& step : steps) {
    std::optional<std::size_t> at = FindLine(step, from, deadline);
    if (!at) {
      return ::testing::AssertionFailure()
             << "no \"" << step << "\" after " << after
             << (deadline.passed() ? " by the test's deadline" : " before the output ended") << "; it said:\n"
             << Said();
    }
    // The next search starts one line further on, so two steps found in the same line do not both
    // count.
    from = *at + 1;
    after = "\"" + step + "\"";
  }
  return ::testing::AssertionSuccess();
}

std::string ChildProcess::Said() const {
  std::string all;
  for (const std::string& line : _lines) all += line + "\n";
  if (!_partial.empty()) all += _partial + "\n";
  return all;
}

void ChildProcess::Signal(int signal) {
  // After the child is reaped the system may give its pid to another process, which must not get
  // the signal.
  if (_pid > 0 && !_exitCode) kill(_pid, signal);
}

std::optional<int> ChildProcess::Wait(const Deadline& deadline) {
  if (_exitCode || _pid <= 0) return _exitCode;
  while (true) {
    int status = 0;
    pid_t done = waitpid(_pid, &status, WNOHANG);
    if (done == _pid) {
      // An exit with 3 gives 3, and an end by SIGKILL, signal 9, gives -9.
      _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      while (ReadSome(std::chrono::milliseconds(0)) && _out >= 0) {
      }
      return _exitCode;
    }
    if (deadline.passed()) return std::nullopt;
    // Drain output meanwhile so a chatty child never blocks on a full pipe.
    ReadSome(std::chrono::milliseconds(20));
  }
}

}  // namespace testsupport
