// A server and a client in two processes on 127.0.0.1: the client's damage command reaches the
// server's unit, kills it, and the kill is credited to the sender's match record.

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// One Deadline object is shared by every wait. The server has to announce its port before the
// client can be started, because the port is handed to the client as an argument.
TEST(DamageEndToEndTest, ClientsHitKillsTheServersUnitAndCreditsTheSender) {
  const testsupport::Deadline deadline;
  ChildProcess server(DAMAGE_E2E_BINARY, {"server", TARNBY_TEST_LEVEL});
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(server.WaitForLine("server: listening on port", deadline)) << ::testing::PrintToString(server.lines());
  const std::string prefix = "server: listening on port ";
  std::string port;
  for (const auto& line : server.lines()) {
    // Keeps the text after the prefix, so "server: listening on port 7001" yields "7001". If
    // several lines match, the last one wins.
    if (auto at = line.find(prefix); at != std::string::npos) port = line.substr(at + prefix.size());
  }
  ChildProcess client(DAMAGE_E2E_BINARY, {"client", port});
  ASSERT_TRUE(client.started());
  EXPECT_TRUE(client.WaitForLine("client: hit sent", deadline)) << ::testing::PrintToString(client.lines());
  EXPECT_TRUE(server.WaitForLine("server: unit died, attacker player-1", deadline))
      << ::testing::PrintToString(server.lines());
  EXPECT_TRUE(server.WaitForLine("server: kills credited to player-1: 1", deadline))
      << ::testing::PrintToString(server.lines());
  EXPECT_TRUE(client.WaitForLine("client: unit dead on this client", deadline))
      << ::testing::PrintToString(client.lines());
  // The client is stopped first, while the server still runs. It only has to end before the
  // deadline, whatever its exit code; the server must also exit with 0.
  client.Signal(SIGTERM);
  EXPECT_TRUE(client.Wait(deadline).has_value());
  server.Signal(SIGTERM);
  auto serverCode = server.Wait(deadline);
  ASSERT_TRUE(serverCode.has_value());
  EXPECT_EQ(*serverCode, 0);
}

}  // namespace
