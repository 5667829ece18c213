// The weapon shop on the road, against the backend stand-in: a returning player who is past the
// tutorial and holds coins comes to the home base, opens the weapon shop with the HUD's shop
// button, and buys the weapon the shop offers. The backend's own data then shows the weapon
// owned and the coins spent at the backend's price, as the shop's labels said. Told to refuse
// the purchase, the backend books nothing, and the shop puts back the slot and the coins and
// shows the refusal's box.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/services/BackendError.h"
#include "platform/services/BackendTransport.h"
#include "tests/apps/BackendStack.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

class ShopRoad : public localstack::BackendStack {
 protected:
  ShopRoad() : BackendStack("shop-road", 10000) {}
  ~ShopRoad() override {
    if (client) {
      client->Signal(SIGTERM);
      client->Wait(testsupport::Deadline(60s));
    }
  }

  // The phone of a player who finished the tutorial and opened its coin container: its device
  // id in its data folder, its account at the backend. The session of the test's own reads.
  engine::HttpHeaders PastTutorialAccount(const std::string& player) {
    std::string deviceId = player;
    deviceId.resize(32, '0');
    fs::create_directories(folder / player);
    std::ofstream(folder / player / "device-id") << deviceId << '\n';
    json login = Call(engine::BackendOperation::LoginWithAndroidDeviceId,
                      {{"androidDeviceId", deviceId}, {"createAccount", true}}, {});
    engine::HttpHeaders session = {{engine::kBackendSessionHeader, login.value("sessionTicket", std::string{})}};
    const json tutorial = {
        {"MainState",
         {"TutorialVersion[1]", "TutorialArenaCompleted", "TutorialMPLevel1", "TutorialMPLevel2", "TutorialCompleted"}},
        {"ContextState", json::array()}};
    Call(engine::BackendOperation::UpdateUserData, {{"data", {{"UserTutorial", tutorial.dump()}}}}, session);
    Call(engine::BackendOperation::UnlockContainerItem, {{"containerItemId", "tutorial_money_to_buy_weapon"}}, session);
    return session;
  }

  struct Account {
    int coins = 0;
    std::vector<std::string> owned;
    bool Owns(const std::string& item) const { return std::find(owned.begin(), owned.end(), item) != owned.end(); }
  };
  Account Read(const engine::HttpHeaders& session) {
    json inventory = Call(engine::BackendOperation::GetUserInventory, json::object(), session);
    Account account;
    account.coins = inventory["virtualCurrency"].value("SC", -1);
    for (const json& item : inventory["inventory"]) account.owned.push_back(item.value("itemId", std::string{}));
    return account;
  }

  // The price of the store the shop sells from, as the backend's title holds it.
  static std::optional<int> TitlePrice(const std::string& item) {
    std::ifstream in(std::string(ASSETS_DIR) + "/backend/title.json");
    json title = json::parse(in, nullptr, false);
    const json& prices = title["stores"]["WeaponsShop"]["items"];
    if (!prices.contains(item)) return std::nullopt;
    return prices[item].get<int>();
  }

  testsupport::ChildProcess& ShopVisit(const std::string& player) {
    std::vector<std::string> clientEnv;
    for (const std::string& variable : env) {
      if (!variable.starts_with("TARNBY_DATA_DIR=")) clientEnv.push_back(variable);
    }
    clientEnv.push_back("TARNBY_DATA_DIR=" + (folder / player).string());
    clientEnv.push_back("TARNBY_MATCHMAKING_HOST=" + url);
    client = std::make_unique<testsupport::ChildProcess>(
        BOTCLIENT_BINARY,
        std::vector<std::string>{"--road", "--player", player, "--timeout", std::to_string(kBotSeconds), "--shop"},
        clientEnv);
    return *client;
  }

  // What the bot said the shop offered: the weapon, the buy button's caption and the coins.
  struct Offer {
    std::string weapon;
    std::string caption;
    int coins = 0;
    int slot = 0;
    std::string holds;
  };
  static std::optional<Offer> OfferOf(const testsupport::ChildProcess& bot) {
    static const std::regex offer(R"re(shop: offers (\S+) at "([^"]*)", coins (-?\d+), slot (\d+) holds (\S+))re");
    for (const std::string& line : bot.lines()) {
      std::smatch match;
      if (std::regex_search(line, match, offer))
        return Offer{match[1], match[2], std::stoi(match[3]), std::stoi(match[4]), match[5]};
    }
    return std::nullopt;
  }

  std::unique_ptr<testsupport::ChildProcess> client;
};

TEST_F(ShopRoad, ABoughtWeaponIsOwnedAtTheBackendAndPaidAtItsOwnPrice) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());
  const engine::HttpHeaders session = PastTutorialAccount("dora");
  const Account before = Read(session);
  ASSERT_GT(before.coins, 0);

  testsupport::ChildProcess& bot = ShopVisit("dora");
  ASSERT_TRUE(bot.SaysInOrder({"road: home base after", "road: shop: touches SHOP", "road: shop: offers ",
                               "road: shop: buys ", "road: shop: bought "},
                              deadline))
      << bot.Said();
  EXPECT_EQ(bot.Wait(deadline), 0) << bot.Said();
  EXPECT_EQ(bot.Said().find("tutorial battle"), std::string::npos) << "the player is past the tutorial";

  const std::optional<Offer> offer = OfferOf(bot);
  ASSERT_TRUE(offer) << bot.Said();
  const std::optional<int> price = TitlePrice(offer->weapon);
  ASSERT_TRUE(price) << offer->weapon << " is not sold by the backend";
  EXPECT_FALSE(before.Owns(offer->weapon)) << "the shop offers a weapon the player owns";
  EXPECT_EQ(offer->caption, std::to_string(*price) + " £");
  EXPECT_EQ(offer->coins, before.coins);
  EXPECT_EQ(offer->holds, "nothing");

  const Account after = Read(session);
  EXPECT_TRUE(after.Owns(offer->weapon));
  EXPECT_EQ(after.coins, before.coins - *price);
  const std::string bought = "road: shop: bought " + offer->weapon + ": coins " + std::to_string(after.coins) +
                             ", slot " + std::to_string(offer->slot) + " holds " + offer->weapon;
  EXPECT_NE(bot.Said().find(bought), std::string::npos) << bot.Said();
}

TEST_F(ShopRoad, ARefusedPurchaseLeavesSlotCoinsAndOwnedWeaponsAsTheyWereAndSaysSo) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());
  const engine::HttpHeaders session = PastTutorialAccount("emil");
  const Account before = Read(session);
  // The purchase alone is refused; every other request of the client passes.
  Admin("faults", {{"refuseNext", 1},
                   {"refuseCode", engine::BackendErrorCode::InsufficientFunds},
                   {"only", "client/purchase-item"}});

  testsupport::ChildProcess& bot = ShopVisit("emil");
  ASSERT_TRUE(bot.SaysInOrder({"road: shop: offers ", "road: shop: buys ", "road: shop: refused "}, deadline))
      << bot.Said();
  EXPECT_EQ(bot.Wait(deadline), 0) << bot.Said();
  const std::optional<Offer> offer = OfferOf(bot);
  ASSERT_TRUE(offer) << bot.Said();

  // The screen: the slot and coins as before the touch, and the refusal's box ("BuyWeaponsError").
  const std::string said = bot.Said();
  EXPECT_NE(said.find("road: shop: refused " + offer->weapon + ": coins " + std::to_string(before.coins) + ", slot " +
                      std::to_string(offer->slot) + " holds " + offer->holds),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("\"PURCHASE FAILED\" \"The weapon could not be bought. Try again later.\""), std::string::npos)
      << said;
  // The backend: nothing booked.
  const Account after = Read(session);
  EXPECT_EQ(after.coins, before.coins);
  EXPECT_EQ(after.owned, before.owned);
}

}  // namespace
