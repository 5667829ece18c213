// Two real processes on 127.0.0.1 over ENet: the server picks a free port and prints it, the
// client joins, sends a command and waits for the state and both calls to come back. Every wait
// is bounded; each child is ended by its pid.

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

std::string PortFrom(const ChildProcess& server) {
  const std::string prefix = "server: listening on port ";
  for (const std::string& line : server.lines()) {
    if (auto at = line.find(prefix); at != std::string::npos) return line.substr(at + prefix.size());
  }
  return {};
}

TEST(NetEndToEndTest, ClientInAnotherProcessGetsItsPlayerCommandsItAndHearsBack) {
  const testsupport::Deadline deadline;
  ChildProcess server(SERVER_BINARY, {});
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(server.WaitForLine("server: listening on port", deadline));
  std::string port = PortFrom(server);
  ASSERT_FALSE(port.empty());

  ChildProcess client(CLIENT_BINARY, {port});
  ASSERT_TRUE(client.started());
  EXPECT_TRUE(client.WaitForLine("client: done", deadline)) << ::testing::PrintToString(client.lines());
  auto clientCode = client.Wait(deadline);
  ASSERT_TRUE(clientCode.has_value());
  EXPECT_EQ(*clientCode, 0);

  EXPECT_TRUE(server.WaitForLine("server: score 84 for Ann", deadline));
  EXPECT_TRUE(server.WaitForLine("server: player left", deadline)) << ::testing::PrintToString(server.lines());
  server.Signal(SIGTERM);
  auto serverCode = server.Wait(deadline);
  ASSERT_TRUE(serverCode.has_value());
  EXPECT_EQ(*serverCode, 0);
}

}  // namespace
