// A new account's road as processes, against the backend stand-in: the client, in a fresh data
// folder, logs in as a new player, is sent by its start into the first tutorial battle (a match
// of the tutorial's players from the matchmaker), plays it to its result and reaches the home
// base with the tutorial's end saved in the backend. Started again in that folder, the
// returning player goes straight to the home base; one who left the battle before its end is
// sent into it again.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/services/BackendTransport.h"
#include "tests/apps/BackendStack.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

class NewAccountRoad : public localstack::BackendStack {
 protected:
  NewAccountRoad() : BackendStack("new-account", 20000) {}
  ~NewAccountRoad() override {
    for (auto& client : clients) client->Signal(SIGTERM);
    for (auto& client : clients) client->Wait(testsupport::Deadline(60s));
  }
  // A failed road shows what its match servers and the matchmaker made of it.
  void TearDown() override {
    if (HasFailure()) std::cout << "The match logs:\n" << localstack::AllLogs(folder / "logs");
  }

  // The player's client on the road, with the data folder of its phone: to the first home base,
  // or on through a mission's match and back.
  testsupport::ChildProcess& Road(const std::string& player, bool toBase = true) {
    std::vector<std::string> clientEnv;
    for (const std::string& variable : env) {
      if (!variable.starts_with("TARNBY_DATA_DIR=")) clientEnv.push_back(variable);
    }
    clientEnv.push_back("TARNBY_DATA_DIR=" + (folder / player).string());
    clientEnv.push_back("TARNBY_MATCHMAKING_HOST=" + url);
    std::vector<std::string> args = {"--road", "--player", player, "--timeout", std::to_string(kBotSeconds)};
    if (toBase) args.push_back("--to-base");
    clients.push_back(std::make_unique<testsupport::ChildProcess>(BOTCLIENT_BINARY, args, clientEnv));
    return *clients.back();
  }

  // The tutorial document the backend holds for the account of the player's data folder (the
  // phone's device id is its login); empty when there is none.
  std::string TutorialDocument(const std::string& player) {
    std::ifstream in(folder / player / "device-id");
    std::string deviceId;
    std::getline(in, deviceId);
    EXPECT_FALSE(deviceId.empty()) << "the client kept no device id in its data folder";
    json login = Call(engine::BackendOperation::LoginWithAndroidDeviceId,
                      {{"androidDeviceId", deviceId}, {"createAccount", false}}, {});
    engine::HttpHeaders session = {{engine::kBackendSessionHeader, login.value("sessionTicket", std::string{})}};
    json combined =
        Call(engine::BackendOperation::GetCombinedInfo, {{"userDataKeys", json::array({"UserTutorial"})}}, session);
    const json& record = combined["userData"]["UserTutorial"];
    return record.is_object() ? record.value("value", std::string{}) : std::string{};
  }

  static bool SaidAnywhere(const testsupport::ChildProcess& client, const std::string& text) {
    for (const std::string& line : client.lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::unique_ptr<testsupport::ChildProcess>> clients;
};

TEST_F(NewAccountRoad, PlaysTheFirstTutorialBattleThenReturnsStraightToTheHomeBase) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());

  testsupport::ChildProcess& first = Road("alice");
  EXPECT_TRUE(first.SaysInOrder(
      {"road: tutorial battle LVL_TUTORIAL_1 before the home base", "road: match ", "road: in the match",
       "road: first wave: 1", "road: result: victory", "road: back at the home base"},
      deadline))
      << first.Said();
  ASSERT_EQ(first.Wait(deadline), 0) << first.Said();
  EXPECT_NE(TutorialDocument("alice").find("TutorialArenaCompleted"), std::string::npos)
      << "the backend lacks the tutorial's end";

  testsupport::ChildProcess& again = Road("alice");
  EXPECT_TRUE(again.SaysInOrder({"road: home base after"}, deadline)) << again.Said();
  EXPECT_EQ(again.Wait(deadline), 0) << again.Said();
  EXPECT_FALSE(SaidAnywhere(again, "tutorial battle")) << again.Said();
}

// A player who left the battle after its first wave is still on the tutorial: the next start
// sends it into the battle again, with the passed wave kept, and its end is saved as before.
TEST_F(NewAccountRoad, APlayerWhoLeftTheBattleBeforeItsEndIsSentIntoItAgain) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());

  testsupport::ChildProcess& first = Road("bob");
  ASSERT_TRUE(first.SaysInOrder({"road: tutorial battle LVL_TUTORIAL_1", "road: first wave: 1"}, deadline))
      << first.Said();
  // The passed wave reaches the backend while the battle goes on (another process's progress:
  // there is no clock to drive).
  while (TutorialDocument("bob").find("Wave1Completed") == std::string::npos && !deadline.passed()) {
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(deadline.passed()) << "the first wave's key never reached the backend:\n" << first.Said();
  first.Signal(SIGTERM);
  first.Wait(deadline);
  EXPECT_EQ(TutorialDocument("bob").find("TutorialArenaCompleted"), std::string::npos);

  testsupport::ChildProcess& again = Road("bob");
  EXPECT_TRUE(again.SaysInOrder({"road: tutorial battle LVL_TUTORIAL_1 before the home base", "road: result: victory",
                                 "road: back at the home base"},
                                deadline))
      << again.Said();
  EXPECT_EQ(again.Wait(deadline), 0) << again.Said();
  const std::string document = TutorialDocument("bob");
  for (const char* key : {"Wave1Completed", "Wave3Completed", "TutorialArenaCompleted"}) {
    EXPECT_NE(document.find(key), std::string::npos) << key << " in " << document;
  }
}

// The whole road of a new account: the tutorial battle, the home base, then the mission's match
// from the map, its result and back to the home base.
TEST_F(NewAccountRoad, GoesOnFromTheTutorialBattleToTheMissionsMatchAndBack) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());

  testsupport::ChildProcess& road = Road("carol", /*toBase=*/false);
  EXPECT_TRUE(
      road.SaysInOrder({"road: tutorial battle LVL_TUTORIAL_1 before the home base", "road: result: victory",
                        "road: back at the home base", "road: sees MapWindow", "road: plays TestLevel", "road: match ",
                        "road: in the match", "road: result: victory", "road: back at the home base"},
                       deadline))
      << road.Said();
  EXPECT_EQ(road.Wait(deadline), 0) << road.Said();
}

}  // namespace
