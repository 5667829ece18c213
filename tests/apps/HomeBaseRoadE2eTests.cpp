// The home base on the road, against the backend stand-in, for a returning player who is past
// the tutorial and holds coins. At the weapon shop, opened with the HUD's shop button, the player
// buys the weapon the shop offers: the backend's own data then shows the weapon owned and the
// coins spent at the backend's price, as the shop's labels said. Told to refuse the purchase, the
// backend books nothing, and the shop puts back the slot and the coins and shows the refusal's
// box. Back from a mission's match, the badge settles on the coins the backend holds: the coins
// the match granted times the player's multiplier.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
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

class HomeBaseRoad : public localstack::BackendStack {
 protected:
  HomeBaseRoad() : BackendStack("home-base-road", 10000) {}
  ~HomeBaseRoad() override {
    if (client) {
      client->Signal(SIGTERM);
      client->Wait(testsupport::Deadline(60s));
    }
  }

  // The phone of a player who finished the tutorial and opened its coin container (and, with
  // `silver`, its silver status): its device id in its data folder, its account at the backend.
  // The session of the test's own reads; the account's id in `playerId`.
  engine::HttpHeaders PastTutorialAccount(const std::string& player, bool silver = false,
                                          std::string* playerId = nullptr) {
    std::string deviceId = player;
    deviceId.resize(32, '0');
    fs::create_directories(folder / player);
    std::ofstream(folder / player / "device-id") << deviceId << '\n';
    json login = Call(engine::BackendOperation::LoginWithAndroidDeviceId,
                      {{"androidDeviceId", deviceId}, {"createAccount", true}}, {});
    engine::HttpHeaders session = {{engine::kBackendSessionHeader, login.value("sessionTicket", std::string{})}};
    if (playerId != nullptr) *playerId = login.value("playerId", std::string{});
    const json tutorial = {
        {"MainState",
         {"TutorialVersion[1]", "TutorialArenaCompleted", "TutorialMPLevel1", "TutorialMPLevel2", "TutorialCompleted"}},
        {"ContextState", json::array()}};
    Call(engine::BackendOperation::UpdateUserData, {{"data", {{"UserTutorial", tutorial.dump()}}}}, session);
    Call(engine::BackendOperation::UnlockContainerItem, {{"containerItemId", "tutorial_money_to_buy_weapon"}}, session);
    if (silver) {
      Call(engine::BackendOperation::UnlockContainerItem, {{"containerItemId", "tutorial_silver_status_1"}}, session);
    }
    return session;
  }

  struct Account {
    int coins = 0;
    int pendingCoins = 0;
    std::vector<std::string> owned;
    bool Owns(const std::string& item) const { return std::find(owned.begin(), owned.end(), item) != owned.end(); }
  };
  Account Read(const engine::HttpHeaders& session) {
    json inventory = Call(engine::BackendOperation::GetUserInventory, json::object(), session);
    Account account;
    account.coins = inventory["virtualCurrency"].value("SC", -1);
    account.pendingCoins = inventory["virtualCurrency"].value("PC", 0);
    for (const json& item : inventory["inventory"]) account.owned.push_back(item.value("itemId", std::string{}));
    return account;
  }

  // The backend's own data: its title, as the stand-in was started with it.
  static json Title() {
    std::ifstream in(std::string(ASSETS_DIR) + "/backend/title.json");
    return json::parse(in, nullptr, false);
  }
  // The price of the store the shop sells from.
  static std::optional<int> TitlePrice(const std::string& item) {
    const json prices = Title()["stores"]["WeaponsShop"]["items"];
    if (!prices.contains(item)) return std::nullopt;
    return prices[item].get<int>();
  }

  // The player's road: with `shop`, the shop visit at the home base; else on through the
  // mission's match and back.
  testsupport::ChildProcess& Road(const std::string& player, bool shop) {
    std::vector<std::string> args = {"--road", "--player", player, "--timeout", std::to_string(kBotSeconds)};
    if (shop) args.push_back("--shop");
    client = std::make_unique<testsupport::ChildProcess>(BOTCLIENT_BINARY, args, PhoneEnv(player));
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

TEST_F(HomeBaseRoad, ABoughtWeaponIsOwnedAtTheBackendAndPaidAtItsOwnPrice) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());
  const engine::HttpHeaders session = PastTutorialAccount("dora");
  const Account before = Read(session);
  ASSERT_GT(before.coins, 0);

  testsupport::ChildProcess& bot = Road("dora", true);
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

TEST_F(HomeBaseRoad, ARefusedPurchaseLeavesSlotCoinsAndOwnedWeaponsAsTheyWereAndSaysSo) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());
  const engine::HttpHeaders session = PastTutorialAccount("emil");
  const Account before = Read(session);
  // The purchase alone is refused; every other request of the client passes.
  Admin("faults", {{"refuseNext", 1},
                   {"refuseCode", engine::BackendErrorCode::InsufficientFunds},
                   {"only", "client/purchase-item"}});

  testsupport::ChildProcess& bot = Road("emil", true);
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

// A phone switched off while its purchase is on the way: the backend has booked the purchase
// whole or not at all, and the next start shops on from what the backend holds.
TEST_F(HomeBaseRoad, APurchaseCutOffMidwayIsBookedWholeOrNotAtAllAndTheNextStartGoesOnFromIt) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());
  const engine::HttpHeaders session = PastTutorialAccount("gina");
  const Account before = Read(session);

  testsupport::ChildProcess& first = Road("gina", true);
  ASSERT_TRUE(first.SaysInOrder({"road: shop: buys "}, deadline)) << first.Said();
  first.Signal(SIGKILL);
  first.Wait(deadline);
  const std::optional<Offer> offer = OfferOf(first);
  ASSERT_TRUE(offer) << first.Said();
  const std::optional<int> price = TitlePrice(offer->weapon);
  ASSERT_TRUE(price);
  const Account cut = Read(session);
  EXPECT_EQ(cut.coins, cut.Owns(offer->weapon) ? before.coins - *price : before.coins) << first.Said();

  // Started again: the shop offers what the backend's account leaves to buy, and buys it.
  testsupport::ChildProcess& again = Road("gina", true);
  ASSERT_TRUE(again.SaysInOrder({"road: shop: offers ", "road: shop: bought "}, deadline)) << again.Said();
  EXPECT_EQ(again.Wait(deadline), 0) << again.Said();
  const std::optional<Offer> next = OfferOf(again);
  ASSERT_TRUE(next);
  EXPECT_FALSE(cut.Owns(next->weapon)) << "offered a weapon the backend says is owned";
  EXPECT_EQ(next->coins, cut.coins);
  const Account after = Read(session);
  EXPECT_TRUE(after.Owns(next->weapon));
  EXPECT_EQ(after.coins, cut.coins - TitlePrice(next->weapon).value_or(0));
}

// The coins the match's server granted are booked at the silver status's multiplier, which the
// backend holds as the player's own; the badge shows what the backend then holds.
TEST_F(HomeBaseRoad, BackFromAMatchTheBadgeShowsTheCoinsTheBackendHoldsTheMatchsCoinsTimesTheMultiplier) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());
  std::string playerId;
  const engine::HttpHeaders session = PastTutorialAccount("finn", /*silver=*/true, &playerId);
  const Account before = Read(session);
  ASSERT_TRUE(before.Owns("silver_status_1d"));
  const int multiplier = Title()["rewardFactors"]["status"].value("SilverStatus", 0);
  ASSERT_GT(multiplier, 1);

  testsupport::ChildProcess& bot = Road("finn", false);
  ASSERT_TRUE(bot.SaysInOrder({"road: home base after", "road: plays TestLevel", "road: in the match",
                               "road: result: victory", "road: back at the home base", "road: badge: coins "},
                              deadline))
      << bot.Said();
  EXPECT_EQ(bot.Wait(deadline), 0) << bot.Said();
  // Once the match's server has ended, its output holds every grant it sent.
  ASSERT_FALSE(localstack::LogOfEndedServer(folder / "logs", deadline).empty()) << "the match's server did not end";
  std::string output;
  for (const auto& entry : fs::directory_iterator(folder / "logs")) {
    if (entry.path().extension() == ".out") output += localstack::ReadAll(entry.path());
  }
  const std::map<std::string, localstack::Booked> granted = localstack::BookedIn(output);
  ASSERT_TRUE(granted.contains(playerId)) << "the server granted the player nothing";
  const long long coins = granted.at(playerId).coins;
  EXPECT_GT(coins, 0);

  static const std::regex result(R"(road: result: victory, reward (\d+))");
  static const std::regex badge(R"(road: badge: coins (-?\d+)$)");
  std::optional<long long> reward;
  std::optional<long long> shown;
  for (const std::string& line : bot.lines()) {
    std::smatch match;
    if (std::regex_search(line, match, result)) reward = std::stoll(match[1]);
    if (std::regex_search(line, match, badge)) shown = std::stoll(match[1]);
  }
  ASSERT_TRUE(shown) << "the badge did not settle on the store's coins:\n" << bot.Said();
  EXPECT_EQ(reward, coins * multiplier) << "the result window's reward";

  const Account after = Read(session);
  EXPECT_EQ(after.pendingCoins, 0) << "the match's coins were not booked";
  EXPECT_EQ(after.coins, before.coins + coins * multiplier);
  EXPECT_EQ(*shown, after.coins);
}

}  // namespace
