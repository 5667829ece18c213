// A new account's road as processes, against the backend stand-in: the client, in a fresh data
// folder, logs in as a new player, is sent by its start into the first tutorial battle (a match
// of the tutorial's players from the matchmaker), plays it to its result and reaches the home
// base with the tutorial's end saved in the backend, then follows the home base's tutorial to
// its first weapon. Started again in that folder, the
// returning player goes straight to the home base; one who left the battle before its end is
// sent into it again.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
  // A failed road shows what its match servers and the matchmaker made of it.
  void TearDown() override {
    if (HasFailure()) std::cout << "The match logs:\n" << localstack::AllLogs(folder / "logs");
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

  // The account's inventory and coins as the backend holds them.
  json Inventory(const std::string& player) {
    std::ifstream in(folder / player / "device-id");
    std::string deviceId;
    std::getline(in, deviceId);
    json login = Call(engine::BackendOperation::LoginWithAndroidDeviceId,
                      {{"androidDeviceId", deviceId}, {"createAccount", false}}, {});
    engine::HttpHeaders session = {{engine::kBackendSessionHeader, login.value("sessionTicket", std::string{})}};
    return Call(engine::BackendOperation::GetUserInventory, json::object(), session);
  }

  // The number in the last line holding `text` before the first line holding `before`; -1 when
  // there is none.
  static long long LastNumberBefore(const testsupport::ChildProcess& client, const std::string& text,
                                    const std::string& before) {
    long long number = -1;
    for (const std::string& line : client.lines()) {
      if (line.find(before) != std::string::npos) break;
      const std::size_t at = line.find(text);
      if (at != std::string::npos) number = std::atoll(line.c_str() + at + text.size());
    }
    return number;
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

// After the battle the home base's tutorial takes the new player through the shops: the bot
// follows it as a player, touching what it highlights, and buys its first weapon in the weapon
// shop with the coins it holds; the backend then holds the weapon and the coins less its price.
TEST_F(NewAccountRoad, GoesThroughTheHomeBasesTutorialAndBuysItsFirstWeapon) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());

  testsupport::ChildProcess& road = Road("erin");
  EXPECT_TRUE(road.SaysInOrder(
      {"road: tutorial battle LVL_TUTORIAL_1 before the home base", "road: result: victory",
       "road: back at the home base", "road: tutorial: touched MapsShopPlace",
       "road: tutorial: touched WeaponShopPlace", "road: tutorial: touched Shop", "road: tutorial: touched Buy",
       "road: tutorial: touched Back", "road: tutorial: typed the name erin", "road: home base tutorial done"},
      deadline))
      << road.Said();
  ASSERT_EQ(road.Wait(deadline), 0) << road.Said();

  const long long shown = LastNumberBefore(road, "road: weapon shop shows ", "road: tutorial: touched Buy");
  ASSERT_GT(shown, 900) << "the shop showed too few coins for the grenade:\n" << road.Said();
  const json inventory = Inventory("erin");
  bool owned = false;
  for (const json& item : inventory.value("inventory", json::array())) {
    owned = owned || item.value("itemId", std::string{}) == "F1Grenade";
  }
  EXPECT_TRUE(owned) << inventory.dump();
  EXPECT_EQ(inventory["virtualCurrency"].value("SC", -1LL), shown - 900) << "the price came off the coins shown";
  const std::string document = TutorialDocument("erin");
  for (const char* key : {"Step8Completed", "TutorialWeaponsShopCompleted", "TutorialCompleted"}) {
    EXPECT_NE(document.find(key), std::string::npos) << key << " in " << document;
  }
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
    ASSERT_GE(coins, 0) << line;
    // A task drawn in place of a claimed one may be finished at once (the home base's tutorial
    // gave a status) and claimed in the same visit; the balance below still holds it to what
    // the backend paid.
    if (rewards.contains(type)) {
      EXPECT_EQ(coins, rewards[type]) << line;
    }
    EXPECT_TRUE(claimed.insert(type).second) << "claimed twice: " << line;
    paid += coins;
  }
  EXPECT_TRUE(claimed.contains("complete_zombie_kills")) << claim.Said();
  EXPECT_EQ(Coins("dave"), before + paid) << claim.Said();
  const json after = json::parse(Document("dave", "UserTasks"), nullptr, false);
  for (const json& task : after.value("activeTasks", json::array())) {
    EXPECT_FALSE(claimed.contains(task.value("type", ""))) << "a paid task is still held: " << task.dump();
  }
}

}  // namespace
