#pragma once
// The stand-ins' HTTP servers (cpp-httplib, as Debian builds it) listen with an accept queue of
// 5 connections. A burst of connections larger than that (every unit document of a client, of
// two clients and a server at once) overflows it; the kernel drops the connects it cannot queue,
// and the client tries again only after its first retransmission time of one second, which is
// the whole time-out of a typed configuration document. Linux lets a listening socket be given
// a longer queue by calling listen() on it again.
//
//   server.bind_to_any_port("127.0.0.1");  tools::RaiseAcceptBacklog(port);  server.listen_after_bind();

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

namespace tools {

// Gives this process's listening sockets on `port` the system's longest accept queue; the
// number of sockets changed (0 when none listens there).
inline int RaiseAcceptBacklog(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 0;
  int raised = 0;
  while (dirent* entry = readdir(fds)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) continue;
    int listening = 0;
    socklen_t length = sizeof listening;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0) {
      continue;
    }
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
    int bound = address.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                : address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                : -1;
    if (bound == port && listen(static_cast<int>(fd), SOMAXCONN) == 0) ++raised;
  }
  closedir(fds);
  return raised;
}

}  // namespace tools
