// A new account's road as processes, against the backend stand-in: the client, in a fresh data
// folder, logs in as a new player, is sent by its start into the first tutorial battle (a match
// of the tutorial's players from the matchmaker), plays it to its result and reaches the home
// base with the tutorial's end saved in the backend, then follows the home base's tutorial to
// its first weapon. Started again in that folder, the
// returning player goes straight to the home base; one who left the battle before its end is
// sent into it again.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace
