// A new account's road as processes, against the backend stand-in: the client, in a fresh data
// folder, logs in as a new player, is sent by its start into the first tutorial battle (a match
// of the tutorial's players from the matchmaker), plays it to its result and reaches the home
// base with the tutorial's end saved in the backend. Started again in that folder, the
// returning player goes straight to the home base; one who left the battle before its end is
// sent into it again.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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

  // The player's client on the road, with the data folder of its phone: to the first home base,
  // or on through a mission's match and back.
  testsupport::ChildProcess& Road(const std::string& player, bool toBase = true,
                                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"--road", "--player", player, "--timeout", std::to_string(kBotSeconds)};
    if (toBase) args.push_back("--to-base");
    args.insert(args.end(), options.begin(), options.end());
    clients.push_back(std::make_unique<testsupport::ChildProcess>(BOTCLIENT_BINARY, args, PhoneEnv(player)));
    return *clients.back();
  }

  // What the backend holds for the account of the player's data folder (the phone's device id
  // is its login): the combined read of `request`.
  json Combined(const std::string& player, const json& request) {
    std::ifstream in(folder / player / "device-id");
    std::string deviceId;
    std::getline(in, deviceId);
    EXPECT_FALSE(deviceId.empty()) << "the client kept no device id in its data folder";
    json login = Call(engine::BackendOperation::LoginWithAndroidDeviceId,
                      {{"androidDeviceId", deviceId}, {"createAccount", false}}, {});
    engine::HttpHeaders session = {{engine::kBackendSessionHeader, login.value("sessionTicket", std::string{})}};
    return Call(engine::BackendOperation::GetCombinedInfo, request, session);
  }
  // A document of the player's; empty when there is none.
  std::string Document(const std::string& player, const std::string& key) {
    json combined = Combined(player, {{"userDataKeys", json::array({key})}});
    const json& record = combined["userData"][key];
    return record.is_object() ? record.value("value", std::string{}) : std::string{};
  }
  std::string TutorialDocument(const std::string& player) { return Document(player, "UserTutorial"); }
  int Coins(const std::string& player) {
    const json currencies = Combined(player, {{"getVirtualCurrency", true}})["virtualCurrency"];
    return currencies.is_object() ? currencies.value("SC", 0) : 0;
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

// A new account's road to a mission of component units, whose kills (counted by the kill's
// hook in the match) finish its first task; started again, the player opens the task window in
// the home base and claims what is finished, and the backend pays the reward it holds for each
// task, once: the balance grows by those rewards and the tasks leave the document.
TEST_F(NewAccountRoad, ClaimsTheTaskItsKillsFinishedAndTheBackendPaysItsReward) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());

  testsupport::ChildProcess& match = Road("dave", /*toBase=*/false, {"--scene", "TestUnits"});
  EXPECT_TRUE(match.SaysInOrder(
      {"road: back at the home base", "road: plays TestUnits", "road: result: victory", "road: back at the home base"},
      deadline))
      << match.Said();
  ASSERT_EQ(match.Wait(deadline), 0) << match.Said();
  json held = json::parse(Document("dave", "UserTasks"), nullptr, false);
  ASSERT_TRUE(held.is_object() && held["activeTasks"].is_array()) << held.dump();
  std::map<std::string, int> rewards;  // by task type, as the backend holds them
  for (json& task : held["activeTasks"]) rewards[task.value("type", "")] = task["reward"].value("money", 0);
  const auto kills = std::find_if(held["activeTasks"].begin(), held["activeTasks"].end(),
                                  [](const json& task) { return task.value("type", "") == "complete_zombie_kills"; });
  ASSERT_NE(kills, held["activeTasks"].end()) << "the new account holds no kill task: " << held.dump();
  ASSERT_GE((*kills)["progress"].value("currentValue", 0), (*kills)["progress"].value("targetValue", 1))
      << "the match's kills did not finish the task: " << kills->dump();
  const int before = Coins("dave");

  testsupport::ChildProcess& claim = Road("dave", /*toBase=*/true, {"--claim-tasks"});
  EXPECT_TRUE(claim.SaysInOrder({"road: home base after", "task: claimed "}, deadline)) << claim.Said();
  EXPECT_EQ(claim.Wait(deadline), 0) << claim.Said();
  int paid = 0;
  std::set<std::string> claimed;
  const std::string marker = "task: claimed ";
  for (const std::string& line : claim.lines()) {
    const auto at = line.find(marker);
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at + marker.size()));
    std::string type, word;
    int coins = -1;
    words >> type >> word >> coins;
    ASSERT_TRUE(rewards.contains(type)) << "claimed a task the backend never held: " << line;
    EXPECT_EQ(coins, rewards[type]) << line;
    EXPECT_TRUE(claimed.insert(type).second) << "claimed twice: " << line;
    paid += rewards[type];
  }
  EXPECT_TRUE(claimed.contains("complete_zombie_kills")) << claim.Said();
  EXPECT_EQ(Coins("dave"), before + paid) << claim.Said();
  const json after = json::parse(Document("dave", "UserTasks"), nullptr, false);
  for (const json& task : after.value("activeTasks", json::array())) {
    EXPECT_FALSE(claimed.contains(task.value("type", ""))) << "a paid task is still held: " << task.dump();
  }
}

}  // namespace
