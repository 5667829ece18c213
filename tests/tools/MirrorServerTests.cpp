#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/io/HttpClient.h"
#include "tests/support/EngineFixture.h"
#include "tools/mirror/MirrorServer.h"

namespace fs = std::filesystem;
using tools::MirrorMode;

namespace {

class MirrorServerTest : public testsupport::EngineTest {
 protected:
  MirrorServerTest() : _root(fs::temp_directory_path() / ("tarnby-mirror-" + std::to_string(getpid()))) {
    fs::create_directories(_root / "tarnby" / "1.0.0");
    std::ofstream(_root / "tarnby" / "1.0.0" / "Android.json") << R"({"DLCVersion": "3"})";
    std::ofstream(_root.parent_path() / "outside.txt") << "secret";
  }
  ~MirrorServerTest() override {
    fs::remove_all(_root);
    fs::remove(_root.parent_path() / "outside.txt");
  }
  engine::HttpResponse Get(const std::string& url) {
    auto task = engine::HttpClient(5.0).Get(url);
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }));
    return task.IsCompleted() && !task.IsFaulted() ? task.Result() : engine::HttpResponse{};
  }
  fs::path _root;
};

TEST_F(MirrorServerTest, ServesTheTreeUnderConfigsAndNothingOutsideIt) {
  tools::MirrorServer mirror({.root = _root});
  ASSERT_TRUE(mirror.Start());
  EXPECT_EQ(mirror.baseUrl().rfind("http://127.0.0.1:", 0), 0u);
  auto found = Get(mirror.baseUrl() + "tarnby/1.0.0/Android.json");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body, R"({"DLCVersion": "3"})");
  EXPECT_EQ(Get(mirror.baseUrl() + "tarnby/1.0.0/iPhone.json").status, 404);
  EXPECT_EQ(Get(mirror.baseUrl() + "../outside.txt").status, 404);
  EXPECT_EQ(Get(mirror.baseUrl() + "%2e%2e/outside.txt").status, 404);
}

TEST_F(MirrorServerTest, ModesAnswerWithFailuresForTests) {
  tools::MirrorServer mirror({.root = _root});
  ASSERT_TRUE(mirror.Start());
  struct Case {
    MirrorMode mode;
    int status;
    const char* body;
  };
  for (const Case& c : {Case{MirrorMode::Fail, 503, ""}, Case{MirrorMode::Malformed, 200, "{\"broken\": "},
                        Case{MirrorMode::Null, 200, "null"}}) {
    mirror.SetMode(c.mode);
    auto answer = Get(mirror.baseUrl() + "tarnby/1.0.0/Android.json");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
  EXPECT_EQ(mirror.requestCount(), 3);
}

// The longest accept queue of this process's listening sockets on `port`: a listening socket's
// TCP_INFO holds it as its "sacked" count.
int AcceptQueueOf(int port) {
  int longest = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in address{};
    socklen_t size = sizeof address;
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET ||
        ntohs(address.sin_port) != port || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0 ||
        info.tcpi_state != TCP_LISTEN) {
      continue;
    }
    longest = std::max(longest, static_cast<int>(info.tcpi_sacked));
  }
  return longest;
}

// The unit documents of two clients and a server are asked for at once: more connects than a
// queue of 5 holds. A dropped connect is tried again only after a second, the whole time-out of
// a typed document, so the mirror queues them all.
TEST_F(MirrorServerTest, QueuesABurstOfConnectsRatherThanDroppingThem) {
  tools::MirrorServer mirror({.root = _root});
  ASSERT_TRUE(mirror.Start());
  EXPECT_GE(AcceptQueueOf(mirror.port()), 128);
  EXPECT_EQ(Get(mirror.baseUrl() + "tarnby/1.0.0/Android.json").status, 200);
}

}  // namespace
