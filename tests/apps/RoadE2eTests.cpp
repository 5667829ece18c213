// The whole client road as processes: the configuration mirror, the matchmaker (the stand-in of
// the matchmaking service and of the host's launcher, which starts the match's dedicated
// server) and two headless clients started as a player starts the game, each driven by the bot
// through the game's own scenes: the first scene, the home base, the map, the mission's Play,
// the match from the matchmaker, the lobby with the other client, the match and its first wave.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/apps/LocalStack.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kBothInTheLobby = "road: lobby: 2 players";

// The road's lines up to the match, in the order a client prints them.
const std::vector<std::string> kToTheMatch = {
    "road: home base after", "road: sees MapWindow", "road: sees MissionsWindow", "road: plays TestLevel",
    "road: match ",          kBothInTheLobby,        "road: in the match",        "road: plays with the bot's aim",
    "road: first wave: 1",
};

class LocalRoad : public localstack::LocalStack {
 protected:
  LocalRoad() : LocalStack("road", 50000) {}
  ~LocalRoad() override {
    // The clients first, each by its own id; then the stand-ins.
    for (auto& client : clients) client->Signal(SIGTERM);
    for (auto& client : clients) client->Wait(testsupport::Deadline(60s));
  }

  // A client on the road, with a data folder of its own as each player's phone has.
  testsupport::ChildProcess& Road(const std::string& player, int timeoutSeconds) {
    std::vector<std::string> clientEnv = env;
    clientEnv.push_back("TARNBY_DATA_DIR=" + (folder / player).string());
    // The game's own setting: the bot is only its player's hands and eyes.
    clientEnv.push_back("TARNBY_MATCHMAKING_HOST=" + url);
    clients.push_back(std::make_unique<testsupport::ChildProcess>(
        BOTCLIENT_BINARY,
        std::vector<std::string>{"--road", "--player", player, "--timeout", std::to_string(timeoutSeconds)},
        clientEnv));
    return *clients.back();
  }

  // Two clients on the road, the second started once the first has its match so that it joins
  // that match; each goes through `steps` in order by the test's deadline. A client that misses
  // a step fails the test once, with its output. The matchmaker plays a lobby once everyone in it
  // is ready, so the first may load and start before the second joins: only the second is sure to
  // see both in the lobby, the first sees a lobby of one or two.
  std::vector<testsupport::ChildProcess*> TwoOnTheRoad(int roadSeconds, const std::vector<std::string>& steps) {
    testsupport::ChildProcess& alice = Road("alice", roadSeconds);
    ::testing::AssertionResult hasMatch = alice.SaysInOrder({"road: match "}, deadline);
    if (!hasMatch) {
      ADD_FAILURE() << "alice: " << hasMatch.message();
      return {};
    }
    testsupport::ChildProcess& bob = Road("bob", roadSeconds);
    std::vector<std::string> firstSteps = steps;
    std::replace(firstSteps.begin(), firstSteps.end(), std::string(kBothInTheLobby), std::string("road: lobby: "));
    std::vector<testsupport::ChildProcess*> both;
    for (testsupport::ChildProcess* client : {&alice, &bob}) {
      ::testing::AssertionResult went = client->SaysInOrder(client == &alice ? firstSteps : steps, deadline);
      if (went) {
        both.push_back(client);
      } else {
        ADD_FAILURE() << (client == &alice ? "alice: " : "bob: ") << went.message();
      }
    }
    return both;
  }

  std::vector<std::unique_ptr<testsupport::ChildProcess>> clients;
};

TEST_F(LocalRoad, TwoClientsGoFromTheFirstSceneThroughTheMapAndTheLobbyIntoOneMatch) {
  ASSERT_TRUE(Start());
  std::vector<testsupport::ChildProcess*> both = TwoOnTheRoad(kBotSeconds, kToTheMatch);
  ASSERT_EQ(both.size(), 2u);
  // Both are in the one match the matchmaker made.
  auto matchOf = [](const testsupport::ChildProcess& client) {
    for (const std::string& line : client.lines()) {
      if (auto at = line.find("road: match "); at != std::string::npos) return line.substr(at, line.find(" at ") - at);
    }
    return std::string();
  };
  EXPECT_FALSE(matchOf(*both[0]).empty());
  EXPECT_EQ(matchOf(*both[0]), matchOf(*both[1]));
  // A player who quits mid-match leaves cleanly.
  for (testsupport::ChildProcess* client : both) {
    client->Signal(SIGTERM);
    EXPECT_EQ(client->Wait(deadline), 0) << client->Said();
  }
}

// The whole road: after the match both see its result and come back to the home base, and end
// with exit code 0.
TEST_F(LocalRoad, TwoClientsPlayTheMatchSeeTheResultAndComeBackToTheHomeBase) {
  ASSERT_TRUE(Start());
  std::vector<std::string> steps = kToTheMatch;
  steps.insert(steps.end(), {"road: result: victory", "road: back at the home base"});
  for (testsupport::ChildProcess* client : TwoOnTheRoad(kBotSeconds, steps)) {
    EXPECT_EQ(client->Wait(deadline), 0) << client->Said();
  }
}

}  // namespace
