#include "tools/matchmaker/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace tools {

namespace {

// ECHILD: someone else reaped it (nothing in this program does); its status is lost.
constexpr ExitStatus kUnknownStatus{false, -1};

ExitStatus FromWaitStatus(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  if (WIFEXITED(status)) return {false, WEXITSTATUS(status)};
  return kUnknownStatus;
}

}  // namespace

std::string ExitStatus::Describe() const {
  if (signalled) return "ended by signal " + std::to_string(value) + " (" + strsignal(value) + ")";
  if (value < 0) return "ended, status unknown";
  return "exited with code " + std::to_string(value);
}

namespace {

// What the forked child needs, made before the fork: after it only async-signal-safe calls run.
struct Launch {
  std::string path;
  std::vector<std::string> args;
  std::string output;
};

// Writes errno to the pipe and ends the child; the parent reads it as the reason.
[[noreturn]] void FailInChild(int pipe) {
  int error = errno;
  [[maybe_unused]] ssize_t written = write(pipe, &error, sizeof error);
  _exit(127);
}

pid_t ForkAndExec(const Launch& launch, std::string* error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(launch.path.c_str()));
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (error) *error = std::string("cannot start ") + launch.path + ": " + std::strerror(errno);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailInChild(report[1]);
    // The parent may have died before the setting took: then nothing would end this process.
    if (getppid() != parent) _exit(127);
    // A signal this program handles or ignores starts at its default in the server.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the copies dup2 makes stay open
    if (in < 0 || dup2(in, STDIN_FILENO) < 0) FailInChild(report[1]);
    if (!launch.output.empty()) {
      int out = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) FailInChild(report[1]);
    }
    execve(launch.path.c_str(), argv.data(), environ);
    FailInChild(report[1]);
  }
  close(report[1]);
  if (pid < 0) {
    if (error) *error = std::string("cannot start ") + launch.path + ": " + std::strerror(errno);
    close(report[0]);
    return -1;
  }
  setpgid(pid, pid);  // as the child does, so that it holds whichever runs first
  // The pipe closes at the exec, empty; before it, the child writes why it failed.
  int childError = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    WaitForEnd(pid);
    if (error) *error = "cannot start " + launch.path + ": " + std::strerror(childError);
    return -1;
  }
  return pid;
}

// The one thread that forks every process this program starts; it is never ended (nor freed),
// so that its children's death signal comes only with the program's end.
class Starter {
 public:
  static Starter& Instance() {
    static Starter* starter = new Starter();
    return *starter;
  }

  pid_t Start(Launch launch, std::string* error) {
    Job job{std::move(launch)};
    std::unique_lock lock(_mutex);
    _jobs.push_back(&job);
    _wake.notify_all();
    _wake.wait(lock, [&] { return job.done; });
    if (error) *error = job.error;
    return job.pid;
  }

 private:
  struct Job {
    Launch launch;
    pid_t pid = -1;
    std::string error;
    bool done = false;
  };

  Starter() {
    // Signals meant for the program are left to its other threads.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread([this] { Run(); }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  void Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [&] { return !_jobs.empty(); });
      Job* job = _jobs.front();
      _jobs.pop_front();
      lock.unlock();
      std::string error;
      pid_t pid = ForkAndExec(job->launch, &error);
      lock.lock();
      job->pid = pid;
      job->error = std::move(error);
      job->done = true;
      _wake.notify_all();
    }
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job*> _jobs;
};

}  // namespace

std::optional<pid_t> StartProcess(const std::string& path, const std::vector<std::string>& args, std::string* error,
                                  const std::string& output) {
  std::string why;
  pid_t pid = Starter::Instance().Start({path, args, output}, &why);
  if (pid < 0) {
    if (error) *error = why;
    return std::nullopt;
  }
  return pid;
}

std::optional<ExitStatus> ReapIfEnded(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return FromWaitStatus(status);
    if (done == 0) return std::nullopt;
    if (errno != EINTR) return kUnknownStatus;
  }
}

ExitStatus WaitForEnd(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return FromWaitStatus(status);
    if (errno != EINTR) return kUnknownStatus;
  }
}

bool HoldsUdpPort(pid_t pid, std::uint16_t port) {
  // The sockets bound to the port, by inode: "sl local_address rem_address st ... uid timeout inode".
  std::set<std::string> inodes;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // the heading
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      std::size_t colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert("socket:[" + inode + "]");
    }
  }
  if (inodes.empty()) return false;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return false;
  bool holds = false;
  while (dirent* entry = readdir(fds)) {
    char target[64];
    std::string link = folder + "/" + entry->d_name;
    ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
    if (size <= 0) continue;
    target[size] = '\0';
    if (inodes.contains(target)) {
      holds = true;
      break;
    }
  }
  closedir(fds);
  return holds;
}

bool UdpPortIsFree(std::uint16_t port) {
  int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool v6 = fd >= 0;
  if (!v6) fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int result;
  if (v6) {
    // Dual-stack, so that a port held on IPv4 alone counts as taken too.
    int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(port);
    result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  close(fd);
  return result == 0;
}

}  // namespace tools
