// The backend stand-in started as a real process, reached through the backend SDK over HTTPS
// with its certificate validated against the test authority.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <nlohmann/json.hpp>

#include "platform/io/HttpClient.h"
#include "platform/services/Backend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tests/support/TestCertificates.h"

namespace {

using engine::BackendErrorCode;
using nlohmann::json;

// The same id goes into the key file, the client settings and, as a literal, the X-Title-Id header
// of ACutOffOrMalformedBodyIsRefusedClearly. A change here has to be made there too.
constexpr const char* kTitleId = "TARNBY-TEST";
// Written to the backend's key file, held in the settings for server calls and sent by Admin. The
// wrong key in TheServerInterfaceNeedsTheDeveloperKey differs from it in the last character only,
// so a comparison of a prefix would not pass that test. Keep the two in step.
constexpr const char* kDeveloperKey = "test-developer-key-0123456789";

// googletest builds a new fixture object for each test, so every test gets its own backend
// process, data folder and accounts, and device ids may be reused between tests. Tests call
// through Client, Player or Server, drive the calls with Await, and use Admin for the controls a
// real client does not have.
class BackendProcessTest : public testsupport::EngineTest {
 protected:
  // The key file has to be on disk before Start, which passes its path to the process. Start is a
  // separate void method because the ASSERT macros cannot be used in a constructor; a fatal
  // failure in it still makes googletest skip the test body.
  BackendProcessTest() {
    std::filesystem::path key = folder.path() / "Playfab.cfg";
    testsupport::WriteFile(key, json{{"ConfigControllerKey", kDeveloperKey}, {"TitleId", kTitleId}}.dump());
    // The default option of permissions() replaces the whole mode, so group and others lose access
    // whatever the umask gave the new file.
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Every client and server of the test is built with this one settings object. A test that
    // needs another key copies the object instead of changing it, or the other clients would be
    // changed with it.
    settings->titleId = kTitleId;
    settings->developerSecretKey = kDeveloperKey;
    Start();
  }

  // Runs once from the constructor and again from KillAndRestart. The data folder, title and key
  // file are the same each time, so a second process finds what the first one stored, while url
  // and transport are replaced. Clients built earlier were given the former transport, so tests
  // build new ones after a restart.
  void Start() {
    const auto& certificates = testsupport::TestCertificates::Get();
    // The new ChildProcess is constructed before the assignment destroys the former one. The
    // former process must therefore have ended already, or two would work on one data folder for a
    // while; KillAndRestart waits for that.
    process = std::make_unique<testsupport::ChildProcess>(
        BACKEND_BINARY,
        std::vector<std::string>{"--data", (folder.path() / "data").string(), "--title",
                                 std::string(TARNBY_ASSETS) + "/backend/title.json", "--cert",
                                 certificates.serverCertFile.string(), "--key", certificates.serverKeyFile.string(),
                                 "--server-key", (folder.path() / "Playfab.cfg").string(), "--log-requests"});
    // The process announces its own address, so no port is fixed here. Waiting for the line also
    // keeps the first request from being sent before the backend serves.
    const std::string marker = "backend: serving at ";
    ASSERT_TRUE(process->WaitForLine(marker, deadline())) << process->Said();
    // What follows the marker on its line becomes the base address. Callers append paths that
    // begin with a slash, such as "/admin/" or "/client/...".
    for (const std::string& line : process->lines()) {
      if (auto at = line.find(marker); at != std::string::npos) url = line.substr(at + marker.size());
    }
    // The backend's certificate is checked against the test authority. That authority is
    // process-wide, which is why AnUntrustedCertificateIsNoConnection has to set it back.
    transport = engine::MakeHttpsBackendTransport({.baseUrl = url, .caFile = certificates.caFile.string()});
  }

  // SIGKILL cannot be caught, so the backend gets no chance to write anything on its way out: what
  // the next process finds was already stored when the signal came. The wait must come before
  // Start, which reuses the data folder.
  void KillAndRestart() {
    process->Signal(SIGKILL);
    ASSERT_TRUE(process->Wait(deadline()));
    Start();
  }

  // Steps the fixture's engine until the task is complete, so a test can treat an asynchronous
  // call as a plain value. Calls that should overlap must all be started before the first Await,
  // as AClientAndAServerForOnePlayerAtOnceLoseNothing does.
  template <class T>
  T Await(engine::Task<T> task) {
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }));
    return task.Result();
  }

  // Gives a client that is not logged in yet. Tests use it directly when the login itself is what
  // they examine or when it is expected to fail.
  std::unique_ptr<engine::BackendClient> Client() {
    return std::make_unique<engine::BackendClient>(transport, settings);
  }
  // A server caller needs no login: it is recognised by the developer key in the settings and
  // names the player in each request.
  engine::BackendServer Server() { return engine::BackendServer(transport, settings); }

  // A player logged in with a device id of its own.
  std::unique_ptr<engine::BackendClient> Player(const std::string& device, engine::LoginResult* login = nullptr) {
    // With createAccount set, the first call for a device id makes the account and later calls
    // return to it. Tests rely on this to log in again after a restart or after the session has
    // ended. A failed login is recorded but does not stop the test, and `login` then keeps its
    // former content.
    auto client = Client();
    auto result = Await(client->LoginWithCustomId({.customId = device, .createAccount = true}));
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error()->Report());
    if (login != nullptr && result.ok()) *login = *result;
    return client;
  }

  // Asks the backend on every call, so balances and items compared in the tests are what it has
  // booked and not something remembered here. After a failure the result is empty, and a caller's
  // at("SC") then throws, which ends the test as failed.
  engine::GetUserInventoryResult Inventory(engine::BackendClient& client) {
    auto result = Await(client.GetUserInventory());
    EXPECT_TRUE(result.ok());
    return result.ok() ? *result : engine::GetUserInventoryResult{};
  }

  // A test control of the backend; its answer.
  json Admin(const std::string& name, const json& body = json::object()) {
    // Unlike the SDK calls this one blocks until the answer is there and needs no Await. It is
    // authorised by the developer key and not by a session, so it works with no player logged in.
    engine::HttpResponse response = engine::HttpClient(30).SendPostJson(
        url + "/admin/" + name, body.dump(), {{engine::kBackendDeveloperKeyHeader, kDeveloperKey}});
    EXPECT_EQ(response.status, 200) << response.body;
    // With exceptions turned off, an answer that is not JSON gives a discarded value instead of
    // throwing here.
    return json::parse(response.body, nullptr, false);
  }

  // Success is mapped to 0, so a table of cases can hold one int for both outcomes. The auto
  // parameter lets it take the result of any operation.
  static int Code(const auto& result) { return result.ok() ? 0 : result.error()->code; }

  // Declared first and so destroyed last: the process object is gone before the folder holding its
  // database and key file is removed.
  testsupport::TempFolder folder{"backend"};
  std::shared_ptr<engine::BackendSettings> settings = std::make_shared<engine::BackendSettings>();
  // Held by pointer so that Start can put a new process in place of one that was killed.
  std::unique_ptr<testsupport::ChildProcess> process;
  std::string url;
  std::shared_ptr<engine::BackendTransport> transport;
};

// Follows one credential through creation and return. The three things that tell the logins apart
// are the created flag, the time of the previous login, which a new account does not have, and the
// ticket, which is issued afresh each time.
TEST_F(BackendProcessTest, ANewAccountThenAReturningOne) {
  auto client = Client();
  auto first = Await(client->LoginWithCustomId({.customId = "device-1", .createAccount = true}));
  ASSERT_TRUE(first.ok()) << first.error()->Report();
  EXPECT_TRUE(first->newlyCreated);
  EXPECT_TRUE(first->lastLoginTime.empty());
  EXPECT_FALSE(first->sessionTicket.empty());

  auto again = Await(client->LoginWithCustomId({.customId = "device-1", .createAccount = true}));
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->newlyCreated);
  EXPECT_EQ(again->playerId, first->playerId);
  // The time reported is that of the earlier login, so it is filled from the second login on.
  EXPECT_FALSE(again->lastLoginTime.empty());
  EXPECT_NE(again->sessionTicket, first->sessionTicket);

  // The other login kind is another credential, so another account.
  auto android = Await(client->LoginWithAndroidDeviceId(
      {.androidDeviceId = "device-1", .androidDevice = "Pixel", .os = "Android 14", .createAccount = true}));
  ASSERT_TRUE(android.ok());
  EXPECT_NE(android->playerId, first->playerId);

  // Without createAccount an unknown id is an error and must not quietly make an account.
  auto unknown = Await(client->LoginWithCustomId({.customId = "device-2", .createAccount = false}));
  EXPECT_EQ(Code(unknown), BackendErrorCode::AccountNotFound);
}

// One state put on an account and the code a login must then answer. The name becomes part of the
// test's name and of the device id, so it may hold only letters, digits and underscores.
struct AccountStateCase {
  std::string name;
  // The fields posted to the account-state control; the test adds the player id, which is known
  // only after the login.
  json state;
  int code;
};

class BackendAccountStateTest : public BackendProcessTest, public ::testing::WithParamInterface<AccountStateCase> {};

// The player logs in before the state is set, so there is an open session whose end can be
// observed. The second login asks for createAccount and must still be refused: a banned or deleted
// account is not replaced by a fresh one under the same device id.
TEST_P(BackendAccountStateTest, ALoginOfTheAccountIsRefusedWithItsCodeAndItsSessionEnds) {
  engine::LoginResult login;
  auto client = Player("device-" + GetParam().name, &login);
  // Copied because the parameter is const and the player id has to be added.
  json state = GetParam().state;
  state["playerId"] = login.playerId;
  Admin("account-state", state);

  auto refused = Await(Client()->LoginWithCustomId({.customId = "device-" + GetParam().name, .createAccount = true}));
  EXPECT_EQ(Code(refused), GetParam().code);
  // The client that was logged in before gets a session error and not the account's code, since
  // its ticket is no longer accepted.
  EXPECT_EQ(Code(Await(client->GetUserInventory())), BackendErrorCode::InvalidSessionTicket);
}

// The third case settles the precedence: with both flags set, the answer is the code of the
// deleted account, 1322, and not 1002.
INSTANTIATE_TEST_SUITE_P(States, BackendAccountStateTest,
                         ::testing::Values(AccountStateCase{"Banned", {{"banned", true}}, 1002},
                                           AccountStateCase{"Deleted", {{"deleted", true}}, 1322},
                                           AccountStateCase{
                                               "BannedAndDeleted", {{"banned", true}, {"deleted", true}}, 1322}),
                         [](const auto& info) { return info.param.name; });

// One player takes a name made from a generated number, and the second player then tries names
// that must be refused, among them the one just taken. Two players are needed because
// NameNotAvailable depends on somebody else holding the name.
TEST_F(BackendProcessTest, DisplayNames) {
  auto client = Player("device-a");
  auto other = Player("device-b");
  auto generated = Await(client->ExecuteCloudScript({.functionName = "GenerateUserID",
                                                     .functionParameter = nullptr,
                                                     .revisionSelection = "Specific",
                                                     .specificRevision = 3}));
  ASSERT_TRUE(generated.ok()) << generated.error()->Report();
  ASSERT_TRUE(generated->functionResult.is_number_integer());
  std::string name = "Player" + std::to_string(generated->functionResult.get<long long>());
  auto second = Await(other->ExecuteCloudScript({.functionName = "GenerateUserID",
                                                 .functionParameter = nullptr,
                                                 .revisionSelection = "Specific",
                                                 .specificRevision = 3}));
  // Both players call the same function and must get different numbers, or the names built from
  // them would collide.
  EXPECT_NE(second->functionResult, generated->functionResult);

  auto renamed = Await(client->UpdateUserTitleDisplayName({name}));
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(renamed->displayName, name);
  // Reads the name back through another operation, which shows that it was stored and not merely
  // echoed by the rename.
  auto info = Await(client->GetCombinedInfo({.getAccountInfo = true}));
  EXPECT_EQ(info->accountInfo.displayName, name);

  struct Case {
    std::string name;
    int code;
  };
  // All four names are tried by the second player. The empty name and the one of 26 characters are
  // refused as invalid, each with the same code; the third is the name the first player holds by
  // now.
  for (const Case& c : {Case{"ShitHead", BackendErrorCode::ProfaneDisplayName},
                        Case{"", BackendErrorCode::InvalidDisplayName}, Case{name, BackendErrorCode::NameNotAvailable},
                        Case{std::string(26, 'x'), BackendErrorCode::InvalidDisplayName}}) {
    EXPECT_EQ(Code(Await(other->UpdateUserTitleDisplayName({c.name}))), c.code) << "name '" << c.name << "'";
  }
  // Only the revision differs from the successful call above, so the refusal comes from asking for
  // 2 where 3 is served.
  auto wrongRevision = Await(client->ExecuteCloudScript({.functionName = "GenerateUserID",
                                                         .functionParameter = nullptr,
                                                         .revisionSelection = "Specific",
                                                         .specificRevision = 2}));
  EXPECT_EQ(Code(wrongRevision), BackendErrorCode::CloudRevisionNotFound);
}

// Separates the two kinds of player data: documents, which the client may write freely and gets
// back as written, and read-only records, which only the backend fills. Writing a document under a
// record's key must not reach the record.
TEST_F(BackendProcessTest, DocumentsAreWrittenAndReadBackAndRecordsStayTheBackends) {
  auto client = Player("device-docs");
  // Ten weapon slots, the first filled and nine null. The text is compared as a whole afterwards,
  // so the backend has to return it unchanged and not formatted anew.
  std::string state = R"({"SelectedWeapons":["AK47",null,null,null,null,null,null,null,null,null]})";
  std::string tutorial = R"({"MainState":["TutorialVersion[1]"],"ContextState":null})";
  // One call writes both documents.
  ASSERT_TRUE(Await(client->UpdateUserData({{{"UserState", state}, {"UserTutorial", tutorial}}})).ok());
  // A client's write of a record's key is a document of its own, never the record.
  ASSERT_TRUE(Await(client->UpdateUserData({{{"ExperienceData", R"({"level":99})"}}})).ok());

  // Asks for several kinds of data in one request. A key without a value is missing from the
  // answer instead of coming back empty, so tests use contains() before relying on at().
  auto info = Await(client->GetCombinedInfo(
      {.getAccountInfo = true,
       .userDataKeys = {"UserState", "UserStatistics", "UserTasks", "UserTutorial"},
       .readOnlyDataKeys = {"Maps", "TesterState", "CompletedMaps", "ExperienceData", "PendingRewardLevels"},
       .getTitleData = true,
       .getInventory = true,
       .getVirtualCurrency = true}));
  ASSERT_TRUE(info.ok()) << info.error()->Report();
  EXPECT_EQ(info->userData.at("UserState").value, state);
  EXPECT_EQ(info->userData.at("UserTutorial").value, tutorial);
  EXPECT_FALSE(info->userData.contains("UserStatistics"));
  // Still level 1, although the client wrote a level of 99 under the same key above. Parsing both
  // sides keeps the order of the fields and the spacing out of the comparison.
  EXPECT_EQ(json::parse(info->readOnlyData.at("ExperienceData").value),
            (json{{"level", 1}, {"xp", 0}, {"xpMax", 100}}));
  EXPECT_TRUE(info->userData.at("UserState").lastUpdated.ends_with("Z"));
  // The balances every new account starts with. The amounts expected throughout the other tests
  // are built on these: 3 AD, 0 PC and 500 SC.
  EXPECT_EQ((std::map<std::string, int>{{"AD", 3}, {"PC", 0}, {"SC", 500}}), info->virtualCurrency);
  EXPECT_TRUE(info->titleData.contains("MatchmakingRegions"));

  // Two records are asked for and one comes back, because a player who has finished no level has
  // no CompletedMaps record yet.
  auto records = Await(client->GetUserReadOnlyData({{"ExperienceData", "CompletedMaps"}}));
  ASSERT_TRUE(records.ok());
  EXPECT_EQ(records->data.size(), 1u);

  // An empty text removes a document.
  ASSERT_TRUE(Await(client->UpdateUserData({{{"UserTutorial", ""}}})).ok());
  info = Await(client->GetCombinedInfo({.userDataKeys = {"UserTutorial"}}));
  EXPECT_FALSE(info->userData.contains("UserTutorial"));
}

// Checks the starting items by class and id, then that ResetTutorial restores the weapon selection
// without handing out the containers a second time.
TEST_F(BackendProcessTest, ANewPlayersKitAndTheTutorialReset) {
  auto client = Player("device-kit");
  auto inventory = Inventory(*client);
  // A multiset ignores the order in which the backend lists the items but still counts duplicates,
  // so a second Machete would fail the comparison.
  std::multiset<std::pair<std::string, std::string>> items;
  for (const auto& item : inventory.inventory) items.insert({item.itemClass, item.itemId});
  EXPECT_EQ(items,
            (std::multiset<std::pair<std::string, std::string>>{{"Weapon", "Machete"},
                                                                {"TutorialContainer", "tutorial_money_to_buy_weapon"},
                                                                {"TutorialContainer", "tutorial_money_to_buy_map"},
                                                                {"TutorialContainer", "tutorial_silver_status_1"}}));

  auto reset = Await(client->ExecuteCloudScript({.functionName = "ResetTutorial",
                                                 .functionParameter = nullptr,
                                                 .revisionSelection = "Specific",
                                                 .specificRevision = 3}));
  ASSERT_TRUE(reset.ok()) << reset.error()->Report();
  auto state = Await(client->GetCombinedInfo({.userDataKeys = {"UserState"}}));
  // The document's value is JSON text inside the answer and needs its own parse. This test never
  // writes UserState itself.
  json selected = json::parse(state->userData.at("UserState").value).at("SelectedWeapons");
  ASSERT_EQ(selected.size(), 10u);
  EXPECT_EQ(selected[0], "Machete");
  EXPECT_TRUE(selected[1].is_null());
  // The reset gives no second set of containers.
  EXPECT_EQ(Inventory(*client).inventory.size(), inventory.inventory.size());
}

// These prices come from the title file given to the process and appear again in the cases of
// PurchasesAreChargedTheBackendsPriceOnly, so a new price has to be entered in both tests.
TEST_F(BackendProcessTest, StorePricesAreTheTitles) {
  auto client = Player("device-store");
  auto store = Await(client->GetStoreItems({"WeaponsShop"}));
  ASSERT_TRUE(store.ok());
  std::map<std::string, int> prices;
  // at() throws for an item without an SC price, so the test also requires that everything in this
  // store has one.
  for (const auto& item : store->store) prices[item.itemId] = item.virtualCurrencyPrices.at("SC");
  EXPECT_EQ(prices.at("AK47"), 1200);
  EXPECT_EQ(prices.at("AK47 Ammo"), 60);
  EXPECT_EQ(prices.at("Medkit"), 50);
  EXPECT_EQ(Code(Await(client->GetStoreItems({"Elsewhere"}))), BackendErrorCode::StoreNotFound);
}

// The request carries the price the client believes in, and the backend accepts it only if it
// equals its own price in that currency. A higher offer is refused just like a lower one, and a
// refusal must leave the balance as it was.
TEST_F(BackendProcessTest, PurchasesAreChargedTheBackendsPriceOnly) {
  auto client = Player("device-buy");
  ASSERT_TRUE(Await(client->UnlockContainerItem({"tutorial_money_to_buy_weapon"})).ok());  // 500 + 1200 SC
  struct Case {
    std::string name;
    // In order: the item, the store, the offered price and the currency.
    engine::PurchaseItemRequest request;
    int code;
    // The SC balance once this case has run, carrying over what the earlier cases spent.
    int balanceAfter;
  };
  // The order matters, since all cases share one player. Four refusals leave 1700, the right price
  // takes 1200 and leaves 500, and only then is the weapon owned and 4200 for the M134 too much.
  // The ammunition takes 60 of the 500 and leaves 440.
  const std::vector<Case> cases = {
      {"a lower price", {"AK47", "WeaponsShop", 1, "SC"}, BackendErrorCode::WrongPrice, 1700},
      {"a higher price", {"AK47", "WeaponsShop", 1201, "SC"}, BackendErrorCode::WrongPrice, 1700},
      {"another currency", {"AK47", "WeaponsShop", 1200, "PC"}, BackendErrorCode::WrongPrice, 1700},
      {"an item not sold", {"gold_status_7d", "WeaponsShop", 0, "SC"}, BackendErrorCode::ItemNotFound, 1700},
      {"the right price", {"AK47", "WeaponsShop", 1200, "SC"}, 0, 500},
      {"an owned weapon", {"AK47", "WeaponsShop", 1200, "SC"}, BackendErrorCode::ItemAlreadyOwned, 500},
      {"too few coins", {"M134", "WeaponsShop", 4200, "SC"}, BackendErrorCode::InsufficientFunds, 500},
      {"ammunition", {"AK47 Ammo", "WeaponsShop", 60, "SC"}, 0, 440},
  };
  for (const Case& c : cases) {
    auto bought = Await(client->PurchaseItem(c.request));
    EXPECT_EQ(Code(bought), c.code) << c.name;
    if (bought.ok()) {
      ASSERT_EQ(bought->items.size(), 1u) << c.name;
      EXPECT_EQ(bought->items[0].itemId, c.request.itemId) << c.name;
    }
    // Read from the backend after every case, refused ones included, so a refusal that still
    // charged would show at the case that caused it.
    EXPECT_EQ(Inventory(*client).virtualCurrency.at("SC"), c.balanceAfter) << c.name;
  }
  // Looks for the item in the stored inventory, since the purchase answer alone does not prove
  // that it was kept.
  bool ownsAk = false;
  for (const auto& item : Inventory(*client).inventory) ownsAk |= item.itemId == "AK47" && item.itemClass == "Weapon";
  EXPECT_TRUE(ownsAk);
}

// A container is used up by opening it: its coins are booked, or its status item is granted with
// an expiry. The second half moves the backend's clock past that expiry instead of waiting for it.
TEST_F(BackendProcessTest, AContainerOpensOnceAndAStatusExpires) {
  auto client = Player("device-box");
  auto coins = Await(client->UnlockContainerItem({"tutorial_money_to_buy_map"}));
  ASSERT_TRUE(coins.ok());
  // The answer lists what the container held, 800 SC, and not the new balance.
  EXPECT_EQ(coins->virtualCurrency, (std::map<std::string, int>{{"SC", 800}}));
  EXPECT_EQ(Code(Await(client->UnlockContainerItem({"tutorial_money_to_buy_map"}))),
            BackendErrorCode::ContainerNotOwned);
  // The player does own a Machete, but it is no container, and the answer is the same code as for
  // a container already opened.
  EXPECT_EQ(Code(Await(client->UnlockContainerItem({"Machete"}))), BackendErrorCode::ContainerNotOwned);
  // 500 at the start and 800 from the one opening that counted; the two refused attempts added
  // nothing.
  EXPECT_EQ(Inventory(*client).virtualCurrency.at("SC"), 1300);

  auto status = Await(client->UnlockContainerItem({"tutorial_silver_status_1"}));
  ASSERT_TRUE(status.ok());
  ASSERT_EQ(status->grantedItems.size(), 1u);
  EXPECT_EQ(status->grantedItems[0].itemClass, "SilverStatus");
  EXPECT_FALSE(status->grantedItems[0].expiration.empty());

  // Captures `client` by reference, so after the new login below the same lambda calls with the
  // new session.
  auto check = [&] {
    return Await(client->ExecuteCloudScript({.functionName = "CheckingStatus",
                                             .functionParameter = nullptr,
                                             .revisionSelection = "Specific",
                                             .specificRevision = 3}));
  };
  // Nothing has expired yet. The same call after the clock was moved reports 1, the silver status.
  EXPECT_EQ(check()->functionResult.at("expired"), 0);
  // 25 hours are enough to end both the status and the session, so the next call of the player has
  // to be refused.
  Admin("advance-clock", {{"hours", 25}});
  // A day later the session has ended as well.
  EXPECT_EQ(Code(Await(client->GetUserInventory())), BackendErrorCode::InvalidSessionTicket);
  // The same device id returns to the same account with a fresh session, now under the moved
  // clock.
  client = Player("device-box");
  EXPECT_EQ(check()->functionResult.at("expired"), 1);
  for (const auto& item : Inventory(*client).inventory) EXPECT_NE(item.itemClass, "SilverStatus");
}

// Goes through the operations that act on a player named by id, with a valid key, with unusable
// arguments and with a wrong key. Of all the attempts to add PC only the first may be booked,
// which the last line checks.
TEST_F(BackendProcessTest, TheServerInterfaceNeedsTheDeveloperKey) {
  engine::LoginResult login;
  auto client = Player("device-server", &login);
  engine::BackendServer server = Server();
  auto added = Await(server.AddUserVirtualCurrency({login.playerId, "PC", 25}));
  ASSERT_TRUE(added.ok()) << added.error()->Report();
  EXPECT_EQ(added->balance, 25);
  EXPECT_EQ(Inventory(*client).virtualCurrency.at("PC"), 25);
  // Adding takes positive amounts only; a negative one is refused and is not a way to subtract.
  EXPECT_EQ(Code(Await(server.AddUserVirtualCurrency({login.playerId, "PC", -5}))), BackendErrorCode::InvalidRequest);
  EXPECT_EQ(Code(Await(server.AddUserVirtualCurrency({"NOBODY", "PC", 5}))), BackendErrorCode::AccountNotFound);

  // Turns a ticket presented by a client into the id of the player it was issued to, so a server
  // need not take the player's word for who they are.
  auto who = Await(server.AuthenticateSessionTicket({login.sessionTicket}));
  ASSERT_TRUE(who.ok());
  EXPECT_EQ(who->playerId, login.playerId);
  EXPECT_EQ(Code(Await(server.AuthenticateSessionTicket({"forged"}))), BackendErrorCode::InvalidSessionTicket);

  ASSERT_TRUE(Await(server.SetTitleData({"Greeting", "hello"})).ok());
  EXPECT_EQ(Await(client->GetTitleData({{"Greeting"}}))->data.at("Greeting"), "hello");

  // A request of the wrong shape is the caller's fault, not the backend's.
  engine::HttpResponse malformed = engine::HttpClient(30).SendPostJson(
      url + "/" + engine::BackendOperation::AddUserVirtualCurrency,
      R"({"playerId": 5, "virtualCurrency": "PC", "amount": 1})",
      {{engine::kBackendTitleHeader, kTitleId}, {engine::kBackendDeveloperKeyHeader, kDeveloperKey}});
  // The request was posted by hand because the typed SDK call cannot put a number where the player
  // id belongs. The title and key headers are valid, so the 400 comes from the body alone.
  EXPECT_EQ(malformed.status, 400);
  EXPECT_NE(malformed.body.find("InvalidRequest"), std::string::npos) << malformed.body;

  // A copy, because the shared settings must keep the right key for the other callers of this
  // test.
  auto wrongKey = std::make_shared<engine::BackendSettings>(*settings);
  wrongKey->developerSecretKey = "test-developer-key-0123456780";
  engine::BackendServer impostor(transport, wrongKey);
  EXPECT_EQ(Code(Await(impostor.AddUserVirtualCurrency({login.playerId, "PC", 5}))),
            BackendErrorCode::InvalidDeveloperKey);
  // Still the 25 of the first grant: neither the refused amounts nor the malformed body or the
  // wrong key moved the balance.
  EXPECT_EQ(Inventory(*client).virtualCurrency.at("PC"), 25);
}

// Five players get ratings in the reverse of their final ranks, so each expected position follows
// from the player's index.
TEST_F(BackendProcessTest, StatisticsAndLeaderboards) {
  engine::BackendServer server = Server();
  std::vector<engine::LoginResult> logins(5);
  std::vector<std::unique_ptr<engine::BackendClient>> clients;
  // Player i gets a rating of 100 * i: 0, 100, 200, 300 and 400. Player 4 therefore leads the
  // board and player 0 is last.
  for (int i = 0; i < 5; ++i) {
    clients.push_back(Player("device-rank-" + std::to_string(i), &logins[i]));
    ASSERT_TRUE(
        Await(server.UpdatePlayerStatistics({logins[i].playerId, {{"Rating", 100 * i}, {"ServerRewards", i}}})).ok());
  }
  // A statistic the title does not define is an error and does not come into being by being
  // written.
  EXPECT_EQ(Code(Await(server.UpdatePlayerStatistics({logins[0].playerId, {{"Nonsense", 1}}}))),
            BackendErrorCode::StatisticNotFound);

  // Starts at position 0 and takes three rows: players 4, 3 and 2. Positions count from zero, so
  // the third row has position 2.
  auto top = Await(clients[0]->GetLeaderboard({"Rating", 0, 3}));
  ASSERT_TRUE(top.ok());
  ASSERT_EQ(top->leaderboard.size(), 3u);
  EXPECT_EQ(top->leaderboard[0].playerId, logins[4].playerId);
  EXPECT_EQ(top->leaderboard[0].statValue, 400);
  EXPECT_EQ(top->leaderboard[2].position, 2);

  // A window of up to three rows around the asking player. Player 0 is last of five, so its own
  // row closes the window, at position 4.
  auto around = Await(clients[0]->GetLeaderboardAroundPlayer({"Rating", 3}));
  ASSERT_TRUE(around.ok());
  ASSERT_FALSE(around->leaderboard.empty());
  EXPECT_EQ(around->leaderboard.back().playerId, logins[0].playerId);
  EXPECT_EQ(around->leaderboard.back().position, 4);

  auto mine = Await(clients[2]->GetPlayerStatistics({{"Rating"}}));
  ASSERT_EQ(mine->statistics.size(), 1u);
  EXPECT_EQ(mine->statistics[0].value, 200);
}

// A grant whose answer was lost is sent again under its id: booked once, answered as the first time.
TEST_F(BackendProcessTest, AGrantSentAgainUnderItsIdIsBookedOnce) {
  // Every id is sent more than once under different conditions, and the PC balance shows how often
  // it counted: 30, then 60, then 90.
  engine::LoginResult login;
  auto client = Player("device-grant-id", &login);
  engine::BackendServer server = Server();

  Admin("faults", {{"loseAnswerNext", 1}});
  engine::AddUserVirtualCurrencyRequest coins{
      .playerId = login.playerId, .virtualCurrency = "PC", .amount = 30, .grantId = "match-1/coins-1"};
  // The fault set above loses only the answer. The grant itself is booked, yet the caller sees a
  // connection error and cannot tell this from a grant that never arrived.
  auto lost = Await(server.AddUserVirtualCurrency(coins));
  EXPECT_EQ(Code(lost), BackendErrorCode::ConnectionError);
  // The identical request with the same id. The balance answered is 30 and not 60, so the first
  // booking was recognised.
  auto again = Await(server.AddUserVirtualCurrency(coins));
  ASSERT_TRUE(again.ok()) << again.error()->Report();
  EXPECT_EQ(again->balance, 30);
  EXPECT_EQ(Inventory(*client).virtualCurrency.at("PC"), 30);

  // Another grant under another id is booked; an id taken by another grant is refused.
  coins.grantId = "match-1/coins-2";
  ASSERT_TRUE(Await(server.AddUserVirtualCurrency(coins)).ok());
  // The id now belongs to a currency grant, so a statistics grant may not use it. Were it taken
  // for a repeat, the caller would be told that a rating was written when none was.
  EXPECT_EQ(Code(Await(server.UpdatePlayerStatistics(
                {.playerId = login.playerId, .statistics = {{"Rating", 7}}, .grantId = "match-1/coins-2"}))),
            BackendErrorCode::InvalidRequest);
  // 30 from coins-1 and 30 from coins-2; the statistics call that reused the second id changed
  // nothing.
  EXPECT_EQ(Inventory(*client).virtualCurrency.at("PC"), 60);

  // A statistic sent again after a lost answer keeps the first value, though a later one came between.
  Admin("faults", {{"loseAnswerNext", 1}});
  // Here a repeat is recognised by what it must not do. 12 is written and its answer lost, 40
  // follows without an id, then the 12 is sent again. Writing it a second time would put the old
  // value over the newer 40.
  engine::UpdatePlayerStatisticsRequest rating{
      .playerId = login.playerId, .statistics = {{"Rating", 12}}, .grantId = "match-1/rating"};
  EXPECT_EQ(Code(Await(server.UpdatePlayerStatistics(rating))), BackendErrorCode::ConnectionError);
  ASSERT_TRUE(Await(server.UpdatePlayerStatistics({.playerId = login.playerId, .statistics = {{"Rating", 40}}})).ok());
  ASSERT_TRUE(Await(server.UpdatePlayerStatistics(rating)).ok());
  auto stats = Await(client->GetPlayerStatistics({{"Rating"}}));
  ASSERT_TRUE(stats.ok());
  ASSERT_EQ(stats->statistics.size(), 1u);
  EXPECT_EQ(stats->statistics[0].value, 40);

  // A refused grant is not remembered: its id books once the grant is sound.
  Admin("faults", {{"refuseNext", 1}, {"refuseCode", BackendErrorCode::ServiceUnavailable}});
  // The fault armed above refuses this grant once, so nothing is booked under the new id. The
  // first repeat then books it and the second is recognised as already done, which takes the
  // balance from 60 to 90 and not to 120.
  coins.grantId = "match-1/coins-3";
  EXPECT_EQ(Code(Await(server.AddUserVirtualCurrency(coins))), BackendErrorCode::ServiceUnavailable);
  ASSERT_TRUE(Await(server.AddUserVirtualCurrency(coins)).ok());
  ASSERT_TRUE(Await(server.AddUserVirtualCurrency(coins)).ok());
  EXPECT_EQ(Inventory(*client).virtualCurrency.at("PC"), 90);
}

// The match server reads a player's status items (and balances) by the player's id.
TEST_F(BackendProcessTest, TheServerReadsAPlayersInventoryByItsId) {
  // The player opens the status container as a client, then the server reads the same inventory by
  // player id. The two views must agree, and the status must come with its expiry.
  engine::LoginResult login;
  auto client = Player("device-status", &login);
  ASSERT_TRUE(Await(client->UnlockContainerItem({"tutorial_silver_status_1"})).ok());
  engine::BackendServer server = Server();
  auto read = Await(server.GetUserInventory({.playerId = login.playerId}));
  ASSERT_TRUE(read.ok()) << read.error()->Report();
  EXPECT_EQ(read->virtualCurrency, Inventory(*client).virtualCurrency);
  EXPECT_TRUE(std::ranges::any_of(read->inventory, [](const engine::BackendItemInstance& item) {
    return item.itemClass == "SilverStatus" && !item.expiration.empty();
  }));
  EXPECT_EQ(Code(Await(server.GetUserInventory({.playerId = "NOBODY"}))), BackendErrorCode::AccountNotFound);
  // The key is cleared on a copy, since the shared settings are in use by the player's client as
  // well.
  auto anonymous = std::make_shared<engine::BackendSettings>(*settings);
  anonymous->developerSecretKey.clear();
  EXPECT_EQ(Code(Await(engine::BackendServer(transport, anonymous).GetUserInventory({.playerId = login.playerId}))),
            BackendErrorCode::InvalidDeveloperKey);
}

// An answer to a purchase is a promise that it is stored. Each purchase is awaited and the process
// killed straight afterwards, so anything the backend put off writing would be missing from the
// next one.
TEST_F(BackendProcessTest, AcknowledgedPurchasesSurviveKillNine) {
  auto client = Player("device-kill");
  ASSERT_TRUE(Await(client->PurchaseItem({"Medkit", "WeaponsShop", 50, "SC"})).ok());
  KillAndRestart();
  client = Player("device-kill");
  // A second round on the restarted process shows that data recovered from a kill can be extended
  // and survives another kill.
  ASSERT_TRUE(Await(client->PurchaseItem({"AK47 Ammo", "WeaponsShop", 60, "SC"})).ok());
  KillAndRestart();
  client = Player("device-kill");
  auto inventory = Inventory(*client);
  // 390 SC: both purchases were charged exactly once.
  EXPECT_EQ(inventory.virtualCurrency.at("SC"), 500 - 50 - 60);
  std::set<std::string> ids;
  for (const auto& item : inventory.inventory) ids.insert(item.itemId);
  EXPECT_TRUE(ids.contains("Medkit"));
  EXPECT_TRUE(ids.contains("AK47 Ammo"));
}

// Purchases and grants change the same SC balance at the same time. If the backend read, changed
// and wrote it without keeping the two apart, one change would overwrite another and the sum would
// be off.
TEST_F(BackendProcessTest, AClientAndAServerForOnePlayerAtOnceLoseNothing) {
  engine::LoginResult login;
  auto client = Player("device-both", &login);
  engine::BackendServer server = Server();
  // The tasks are collected first and awaited only after the loop, so all twenty requests are
  // started before the test waits for the first.
  std::vector<engine::Task<engine::BackendResult<engine::PurchaseItemResult>>> purchases;
  std::vector<engine::Task<engine::BackendResult<engine::ModifyUserVirtualCurrencyResult>>> grants;
  for (int i = 0; i < 10; ++i) {
    purchases.push_back(client->PurchaseItem({"Medkit", "WeaponsShop", 50, "SC"}));
    grants.push_back(server.AddUserVirtualCurrency({login.playerId, "SC", 100}));
  }
  for (auto& purchase : purchases) EXPECT_TRUE(Await(purchase).ok());
  for (auto& grant : grants) EXPECT_TRUE(Await(grant).ok());
  auto inventory = Inventory(*client);
  // 500 - 500 + 1000 = 1000. The 500 SC at the start already cover all ten purchases, so none of
  // them can fail because a grant has not arrived yet.
  EXPECT_EQ(inventory.virtualCurrency.at("SC"), 500 - 10 * 50 + 10 * 100);
  int medkits = 0;
  // Adds up the uses, so the count is right whether the backend keeps one Medkit item with ten
  // uses or several items.
  for (const auto& item : inventory.inventory) medkits += item.itemId == "Medkit" ? item.remainingUses : 0;
  EXPECT_EQ(medkits, 10);
}

// Checks the fault controls and the log that other tests lean on. The log is cleared after the
// login, so its entries are just the four inventory calls below.
TEST_F(BackendProcessTest, InjectedFaultsAndTheRequestLog) {
  auto client = Player("device-faults");
  Admin("clear-requests");
  Admin("faults", {{"dropNext", 2}});
  // dropNext counts down with each request: the first two calls fail and the third goes through
  // without any further control call.
  EXPECT_EQ(Code(Await(client->GetUserInventory())), BackendErrorCode::ConnectionError);
  EXPECT_EQ(Code(Await(client->GetUserInventory())), BackendErrorCode::ConnectionError);
  EXPECT_TRUE(Await(client->GetUserInventory()).ok());
  Admin("faults", {{"refuseNext", 1}, {"refuseCode", 1002}});
  auto refused = Await(client->GetUserInventory());
  EXPECT_EQ(Code(refused), 1002);
  EXPECT_EQ(refused.error()->name, "AccountBanned");

  json log = Admin("requests").at("requests");
  // Four entries for four calls: the client sent each request once, and the control calls
  // themselves are not listed.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].at("operation"), "client/inventory");
  // A dropped request is logged with 503, while the caller sees it as a connection error.
  EXPECT_EQ(log[0].at("status"), 503);
  EXPECT_EQ(log[2].at("status"), 200);
  EXPECT_EQ(log[3].at("errorCode"), 1002);
}

// Faults kept for one operation: the requests of others pass while they wait, and the refused
// purchase books nothing.
TEST_F(BackendProcessTest, FaultsKeptForOneOperationLeaveTheOthersAlone) {
  // The "only" field names the operation the fault is kept for. The inventory reads before the
  // purchase must neither be refused nor use the fault up.
  auto client = Player("device-only");
  Admin("faults", {{"refuseNext", 1}, {"refuseCode", 1002}, {"only", "client/purchase-item"}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Await(client->GetUserInventory()).ok()) << i;
  EXPECT_EQ(Code(Await(client->PurchaseItem({"Medkit", "WeaponsShop", 50, "SC"}))), 1002);
  auto unchanged = Inventory(*client);
  EXPECT_EQ(unchanged.virtualCurrency.at("SC"), 500);
  EXPECT_FALSE(std::ranges::any_of(unchanged.inventory, [](const auto& item) { return item.itemId == "Medkit"; }));
  // Spent: the next purchase of that operation passes.
  ASSERT_TRUE(Await(client->PurchaseItem({"Medkit", "WeaponsShop", 50, "SC"})).ok());
  EXPECT_EQ(Inventory(*client).virtualCurrency.at("SC"), 450);
}

// Uses each secret at least once before looking for it: the device id in two logins, the ticket by
// being issued, the developer key in a grant and a control call.
TEST_F(BackendProcessTest, SecretsNeverReachItsOutput) {
  engine::LoginResult login;
  auto client = Player("device-secret-4711", &login);
  ASSERT_TRUE(Await(Server().AddUserVirtualCurrency({login.playerId, "PC", 1})).ok());
  EXPECT_EQ(Code(Await(Client()->LoginWithCustomId({.customId = "device-secret-4711", .createAccount = false}))), 0);
  Admin("requests");
  // SIGTERM and the wait come before reading, so the output examined is everything the process
  // printed over its whole life.
  process->Signal(SIGTERM);
  ASSERT_TRUE(process->Wait(deadline()));
  std::string said = process->Said();
  // The control for the search below: the request log did reach the output, so the secrets are
  // missing because they were left out and not because nothing was printed.
  EXPECT_NE(said.find("client/login-custom-id 200"), std::string::npos) << said;
  for (const std::string& secret :
       {std::string("device-secret-4711"), login.sessionTicket, std::string(kDeveloperKey)}) {
    EXPECT_EQ(said.find(secret), std::string::npos) << secret;
  }
  // Nor its database: credentials and tickets are kept as digests.
  std::string database = testsupport::ReadFile(folder.path() / "data" / "backend.sqlite") +
                         testsupport::ReadFile(folder.path() / "data" / "backend.sqlite-wal");
  // The search covers the raw bytes of the main file and of the write-ahead log, because SQLite
  // may hold recent changes in the log before it moves them to the main file.
  EXPECT_EQ(database.find("device-secret-4711"), std::string::npos);
  EXPECT_EQ(database.find(login.sessionTicket), std::string::npos);
}

// The backend's certificate is measured against an authority that did not sign it. The client is
// used directly, since Player would record the expected failure as an error.
TEST_F(BackendProcessTest, AnUntrustedCertificateIsNoConnection) {
  auto untrusted = engine::MakeHttpsBackendTransport(
      {.baseUrl = url, .caFile = testsupport::TestCertificates::Get().otherCaFile.string()});
  engine::BackendClient client(untrusted, settings);
  auto result = Await(client.LoginWithCustomId({.customId = "device-tls", .createAccount = true}));
  EXPECT_EQ(Code(result), BackendErrorCode::ConnectionError);
  // The authority is process-wide: give the right one back for the fixture's teardown.
  engine::HttpClient::SetExtraTrustedCaFile(testsupport::TestCertificates::Get().caFile);
  // Empty means that the login was given up during the TLS handshake, before any request reached
  // the backend. Admin can ask for this only after the right authority is set again.
  json log = Admin("requests").at("requests");
  EXPECT_TRUE(log.empty()) << log.dump();
}

// The document alone is 2 << 20 = 2,097,152 bytes, before any JSON around it. The caller must get
// a proper error code and not a broken connection, and the session must remain usable.
TEST_F(BackendProcessTest, AnOversizedBodyIsRefusedClearly) {
  auto client = Player("device-big");
  auto result = Await(client->UpdateUserData({{{"UserTasks", std::string(2 << 20, 'x')}}}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error()->code, BackendErrorCode::RequestTooLarge) << result.error()->Report();
  EXPECT_TRUE(Await(client->GetUserInventory()).ok());
}

// Sends `head` and `body` over TLS, closes the sending side and gives back what came.
std::string SendRaw(const std::string& url, const std::string& head, const std::string& body) {
  // Written on OpenSSL directly because an HTTP client would work out the length and finish the
  // body by itself, and these tests need requests that break such rules. The address without its
  // scheme is the host:port form the BIO connects to.
  const std::string hostPort = url.substr(std::string("https://").size());
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(context, testsupport::TestCertificates::Get().caFile.c_str(), nullptr);
  // Makes the handshake fail unless the certificate leads back to the test authority loaded above.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  BIO* bio = BIO_new_ssl_connect(context);
  SSL* ssl = nullptr;
  // The SSL object belongs to the BIO and is freed with it, so it must not be freed separately.
  BIO_get_ssl(bio, &ssl);
  SSL_set1_host(ssl, "127.0.0.1");
  BIO_set_conn_hostname(bio, hostPort.c_str());
  std::string answer;
  // If connecting or the handshake fails, the answer stays empty, and the caller's check for a
  // status line then fails.
  if (BIO_do_connect(bio) == 1 && BIO_do_handshake(bio) == 1) {
    BIO_write(bio, head.data(), static_cast<int>(head.size()));
    BIO_write(bio, body.data(), static_cast<int>(body.size()));
    BIO_flush(bio);
    // Tells the backend that no more bytes follow, which ends its wait for a body shorter than
    // announced. Only the sending direction is closed; the answer can still be read.
    SSL_shutdown(ssl);  // the end of what we send
    char buffer[4096];
    // Reads until the connection ends or fails, since the answer may come in several pieces.
    for (int n; (n = BIO_read(bio, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  BIO_free_all(bio);
  SSL_CTX_free(context);
  return answer;
}

// Each case must be answered with 400 and a named error, not with a dropped connection or an
// endless wait. The login after the loop shows that the backend goes on serving.
TEST_F(BackendProcessTest, ACutOffOrMalformedBodyIsRefusedClearly) {
  struct Case {
    std::string name;
    std::string head;
    std::string body;
    std::string expected;
  };
  // The shared part of the head. It ends after the title header, so each case adds its own
  // Content-Length and the blank line.
  const std::string path = "POST /client/login-custom-id HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Title-Id: TARNBY-TEST\r\n";
  for (const Case& c :
       {Case{"cut off", path + "Content-Length: 100\r\n\r\n", R"({"customId": "dev)", "\"InvalidRequest\""},
        Case{"not JSON", path + "Content-Length: 9\r\n\r\n", "{customId", "\"InvalidRequest\""},
        Case{"wrong shape", path + "Content-Length: 15\r\n\r\n", R"({"customId":5})", "\"InvalidRequest\""}}) {
    std::string answer = SendRaw(url, c.head, c.body);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << c.name << ": " << answer;
    EXPECT_NE(answer.find(c.expected), std::string::npos) << c.name << ": " << answer;
  }
  EXPECT_TRUE(Player("device-after").get()->IsLoggedIn());
}

// ---- The cloud functions that change balances: the backend decides every amount ----

class CloudFunctionTest : public BackendProcessTest {
 protected:
  // The base constructor has started the process by now, so the player can log in here. Each test
  // begins with a new account's balances and records.
  CloudFunctionTest() { client = Player("device-cloud", &login); }

  // Runs a function as the player, with the player's own rights. The revision is always 3, the one
  // DisplayNames shows to be served.
  engine::BackendResult<engine::ExecuteCloudScriptResult> Cloud(const std::string& name, json parameter) {
    return Await(client->ExecuteCloudScript({.functionName = name,
                                             .functionParameter = std::move(parameter),
                                             .revisionSelection = "Specific",
                                             .specificRevision = 3}));
  }
  // Runs the same functions for the same player but under the developer key. Tests use it for
  // amounts the backend would refuse from a client.
  engine::BackendResult<engine::ExecuteCloudScriptResult> ServerCloud(const std::string& name, json parameter) {
    return Await(Server().ExecuteCloudScript({.playerId = login.playerId,
                                              .functionName = name,
                                              .functionParameter = std::move(parameter),
                                              .revisionSelection = "Specific",
                                              .specificRevision = 3}));
  }
  // Gives the PC that level bookings later turn into SC. A client cannot do this itself, as the
  // OwnPendingCoins case shows.
  void GrantPending(int coins) {
    ASSERT_TRUE(Await(Server().AddUserVirtualCurrency({login.playerId, "PC", coins})).ok());
  }
  std::map<std::string, int> Balances() { return Inventory(*client).virtualCurrency; }
  // A missing record comes back as JSON null, so comparing with nullptr means that there is none.
  json Record(const std::string& key) {
    auto read = Await(client->GetUserReadOnlyData({{key}}));
    EXPECT_TRUE(read.ok());
    if (!read.ok() || !read->data.contains(key)) return nullptr;
    return json::parse(read->data.at(key).value);
  }
  // Gives JSON text and not an object: the currency and level functions get their argument as a
  // string, while functions such as addPlayerXP are passed an object.
  static std::string Currency(int amount, const std::string& code) {
    return json{{"Amount", amount}, {"VirtualCurrency", code}}.dump();
  }
  // The scene is a json value so that a caller can pass null, as LevelBookingTest does for
  // AdsReward. The default scene is counted in the CompletedMaps record under LVL_CITY, the part
  // before the colon.
  static std::string Level(int multiplier, json scene = "LVL_CITY:Survival") {
    return json{{"Multiplier", multiplier}, {"Scene", scene}}.dump();
  }

  engine::LoginResult login;
  std::unique_ptr<engine::BackendClient> client;
};

// 500 + 50 = 550 SC and 3 - 2 = 1 AD. Spending zero succeeds and answers the unchanged balance,
// whereas spending 2 AD with 1 left is refused and leaves that 1 in place.
TEST_F(CloudFunctionTest, CurrencyFunctionsAnswerTheNewBalanceAndZeroChangesNothing) {
  // Credits are the server's: the shipped title lets a client add no currency at all.
  auto added = ServerCloud("AddCurrency", Currency(50, "SC"));
  ASSERT_TRUE(added.ok()) << added.error()->Report();
  EXPECT_EQ(added->functionResult.at("Balance"), 550);
  auto spent = Cloud("SubtractCurrency", Currency(2, "AD"));
  ASSERT_TRUE(spent.ok());
  EXPECT_EQ(spent->functionResult.at("Balance"), 1);
  auto nothing = Cloud("SubtractCurrency", Currency(0, "SC"));
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(nothing->functionResult.at("Balance"), 550);
  EXPECT_EQ(Code(Cloud("SubtractCurrency", Currency(2, "AD"))), BackendErrorCode::InsufficientFunds);
  EXPECT_EQ(Balances(), (std::map<std::string, int>{{"AD", 1}, {"PC", 0}, {"SC", 550}}));
}

TEST_F(CloudFunctionTest, ExperienceFillsLevelsWhoseRewardsAreClaimedOnceAtTheTitlesAmounts) {
  // 100 to level 2, 250 more to level 3: 400 reach level 3 with 50 over.
  auto added = ServerCloud("addPlayerXP", json{{"value", 400}});
  ASSERT_TRUE(added.ok()) << added.error()->Report();
  // 400 - 100 - 250 leaves 50 at level 3, and xpMax is now the 450 needed for the next level.
  EXPECT_EQ(Record("ExperienceData"), (json{{"level", 3}, {"xp", 50}, {"xpMax", 450}}));
  // One call can pass several levels, and each of them waits for its own claim.
  EXPECT_EQ(Record("PendingRewardLevels"), json::array({2, 3}));
  EXPECT_EQ(added->logs.size(), 2u);

  // Level 3 is claimed before level 2, so claims need not follow the order of the levels, and each
  // takes only its own entry off the list.
  ASSERT_TRUE(Cloud("claimRewardForLevelUp", json{{"value", 3}}).ok());
  EXPECT_EQ(Record("PendingRewardLevels"), json::array({2}));
  // Level 3 paid 300 SC and 1 AD, from 500 to 800 and from 3 to 4. Level 2 then pays 200 SC and 1
  // AD, which makes 1000 and 5.
  EXPECT_EQ(Balances(), (std::map<std::string, int>{{"AD", 4}, {"PC", 0}, {"SC", 800}}));
  ASSERT_TRUE(Cloud("claimRewardForLevelUp", json{{"value", 2}}).ok());
  EXPECT_EQ(Balances(), (std::map<std::string, int>{{"AD", 5}, {"PC", 0}, {"SC", 1000}}));

  // A client adds experience too, within its limit; the last level keeps its amount.
  ASSERT_TRUE(Cloud("addPlayerXP", json{{"value", 5000}}).ok());
  ASSERT_TRUE(ServerCloud("addPlayerXP", json{{"value", 1000000}}).ok());
  // Whatever exceeds the last level is dropped: the experience stops at the 4000 of level 11 and
  // does not start another level.
  EXPECT_EQ(Record("ExperienceData"), (json{{"level", 11}, {"xp", 4000}, {"xpMax", 4000}}));
}

// One function call a client must not get away with, and the code that refuses it.
struct LieCase {
  std::string name;
  std::string function;
  json parameter;
  int code;
};

class LyingClientTest : public CloudFunctionTest, public ::testing::WithParamInterface<LieCase> {};

// The player is first given something to gain from: 100 PC waiting and a level reward already
// claimed. The state is recorded after that, so the comparisons at the end cover only the refused
// call.
TEST_P(LyingClientTest, IsRefusedAndChangesNothing) {
  GrantPending(100);
  ASSERT_TRUE(ServerCloud("addPlayerXP", json{{"value", 150}}).ok());  // level 2, pending [2]
  // Makes the later claim of level 2 in LevelUpClaimedTwice a true second claim.
  ASSERT_TRUE(Cloud("claimRewardForLevelUp", json{{"value", 2}}).ok());
  const std::map<std::string, int> before = Balances();
  const json experience = Record("ExperienceData");
  const json pending = Record("PendingRewardLevels");

  EXPECT_EQ(Code(Cloud(GetParam().function, GetParam().parameter)), GetParam().code);
  EXPECT_EQ(Balances(), before);
  EXPECT_EQ(Record("ExperienceData"), experience);
  EXPECT_EQ(Record("PendingRewardLevels"), pending);
}

// Some values sit right at a limit: 5001 experience is one more than the 5000 a client may add.
// 4294967346 is 2^32 + 50 and would turn into an innocent 50 if it were cut to 32 bits. The plain
// 50 SC is refused as well, because a client may add no currency at all.
INSTANTIATE_TEST_SUITE_P(
    Lies, LyingClientTest,
    ::testing::Values(
        LieCase{"LevelUpClaimedTwice", "claimRewardForLevelUp", {{"value", 2}}, BackendErrorCode::InvalidRequest},
        LieCase{"LevelNotPending", "claimRewardForLevelUp", {{"value", 5}}, BackendErrorCode::InvalidRequest},
        LieCase{"NegativeCoins", "AddCurrency", R"({"Amount":-50,"VirtualCurrency":"SC"})",
                BackendErrorCode::InvalidRequest},
        LieCase{"NegativeSpend", "SubtractCurrency", R"({"Amount":-50,"VirtualCurrency":"SC"})",
                BackendErrorCode::InvalidRequest},
        LieCase{"AnyCoins", "AddCurrency", R"({"Amount":50,"VirtualCurrency":"SC"})", BackendErrorCode::InvalidRequest},
        LieCase{"AnyBoosters", "AddCurrency", R"({"Amount":1,"VirtualCurrency":"AD"})",
                BackendErrorCode::InvalidRequest},
        LieCase{"HugeCoins", "AddCurrency", R"({"Amount":1000000,"VirtualCurrency":"SC"})",
                BackendErrorCode::InvalidRequest},
        LieCase{"CoinsPastAnInt", "AddCurrency", R"({"Amount":4294967346,"VirtualCurrency":"SC"})",
                BackendErrorCode::InvalidRequest},
        LieCase{"HugeBoosters", "AddCurrency", R"({"Amount":11,"VirtualCurrency":"AD"})",
                BackendErrorCode::InvalidRequest},
        LieCase{"OwnPendingCoins", "AddCurrency", R"({"Amount":50,"VirtualCurrency":"PC"})",
                BackendErrorCode::InvalidRequest},
        LieCase{"UnknownCurrency", "AddCurrency", R"({"Amount":50,"VirtualCurrency":"XX"})",
                BackendErrorCode::CurrencyNotFound},
        LieCase{"NegativeExperience", "addPlayerXP", {{"value", -100}}, BackendErrorCode::InvalidRequest},
        LieCase{"HugeExperience", "addPlayerXP", {{"value", 5001}}, BackendErrorCode::InvalidRequest},
        LieCase{"PendingWaveAward", "PendingWaveAward", 500, BackendErrorCode::InvalidRequest},
        LieCase{"NoArgument", "AddCurrency", nullptr, BackendErrorCode::InvalidRequest},
        LieCase{"ArgumentNotJson", "AddCurrency", "{\"Amount\":", BackendErrorCode::InvalidRequest}),
    [](const auto& info) { return info.param.name; });

// What the player holds and did earlier in the level, the factor then asked for, and the factor
// expected.
struct BookingCase {
  std::string name;
  bool silver;       // the player holds the silver status
  int advertBefore;  // the factor an advert booking asked for earlier in the level; 0: none
  // The Multiplier sent with LevelComplete.
  int asked;
  int booked;  // the factor the backend books
};

class LevelBookingTest : public CloudFunctionTest, public ::testing::WithParamInterface<BookingCase> {};

// A factor the player is not entitled to is not an error: the level is still booked, with a factor
// of 1, so the coins earned are never lost. The answer names the factor used.
TEST_P(LevelBookingTest, TheBackendDecidesTheFactor) {
  if (GetParam().silver) {
    ASSERT_TRUE(Await(client->UnlockContainerItem({"tutorial_silver_status_1"})).ok());
  }
  // An advert booking needs something to book, hence the 10 PC. It takes place before the 100 are
  // granted, so it cannot consume any of them.
  if (GetParam().advertBefore > 0) {
    GrantPending(10);
    ASSERT_TRUE(Cloud("AdsReward", Level(GetParam().advertBefore, nullptr)).ok());
  }
  GrantPending(100);
  // Read after the advert booking, whose coins would otherwise be counted with those of the level.
  const int coins = Balances().at("SC");
  auto booked = Cloud("LevelComplete", Level(GetParam().asked));
  ASSERT_TRUE(booked.ok()) << booked.error()->Report();
  EXPECT_EQ(booked->functionResult.at("Multiplier"), GetParam().booked);
  // With Silver, for example, 100 PC at a factor of 3 take the balance from 500 to 800. With
  // FourWithSilver the same 100 add just 100.
  EXPECT_EQ(Balances().at("SC"), coins + 100 * GetParam().booked);
  EXPECT_EQ(Balances().at("PC"), 0);
}

// Read together, the cases give the rules: 2 is granted without a status, but once per level; an
// earlier booking at 1 does not use that up; 3 needs the silver status; and 4, zero and negative
// factors fall back to 1 even where a status is held.
INSTANTIATE_TEST_SUITE_P(Factors, LevelBookingTest,
                         ::testing::Values(BookingCase{"Plain", false, 0, 1, 1}, BookingCase{"Advert", false, 0, 2, 2},
                                           BookingCase{"FourWithoutStatus", false, 0, 4, 1},
                                           BookingCase{"ThreeWithoutStatus", false, 0, 3, 1},
                                           BookingCase{"SecondAdvertInTheLevel", false, 2, 2, 1},
                                           BookingCase{"AdvertAfterAPlainDeathBooking", false, 1, 2, 2},
                                           BookingCase{"Silver", true, 0, 3, 3},
                                           BookingCase{"FourWithSilver", true, 0, 4, 1},
                                           BookingCase{"Negative", false, 0, -3, 1},
                                           BookingCase{"Zero", false, 0, 0, 1}),
                         [](const auto& info) { return info.param.name; });

// Pending PC are the measure of what is still to be booked. Booking takes them all, so a repeat
// finds none and cannot pay twice.
TEST_F(CloudFunctionTest, EachFinishedLevelIsBookedOnceAndTheNextLevelMayDoubleAgain) {
  GrantPending(100);
  ASSERT_TRUE(Cloud("LevelComplete", Level(2)).ok());
  // The same booking again (its answer lost, say) finds nothing pending.
  auto again = Cloud("LevelComplete", Level(2));
  // The repeat succeeds with nothing booked, so a client that lost the first answer is not shown
  // an error. The finished level is not counted again either.
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->functionResult.at("Booked"), 0);
  EXPECT_EQ(Record("CompletedMaps"), (json{{"LVL_CITY", 1}}));
  EXPECT_EQ(Balances().at("SC"), 700);

  GrantPending(30);
  ASSERT_TRUE(Cloud("LevelComplete", Level(2)).ok());
  // 700 + 2 * 30: the doubling used in the level before does not stand in the way of this one.
  EXPECT_EQ(Balances().at("SC"), 760);
  EXPECT_EQ(Record("CompletedMaps"), (json{{"LVL_CITY", 2}}));

  GrantPending(40);
  // Books what is pending without a multiplier: 40 PC take 760 to 800. No factor is passed and
  // none applied.
  ASSERT_TRUE(Cloud("UnfinishedLevelsReward", nullptr).ok());
  EXPECT_EQ(Balances(), (std::map<std::string, int>{{"AD", 3}, {"PC", 0}, {"SC", 800}}));
}

// Changes balances, experience and items first, so that each comparison below would fail if the
// reset skipped that part.
TEST_F(CloudFunctionTest, AResetGivesANewPlayersStateBack) {
  GrantPending(100);
  ASSERT_TRUE(ServerCloud("AddCurrency", Currency(400, "SC")).ok());
  ASSERT_TRUE(ServerCloud("addPlayerXP", json{{"value", 150}}).ok());
  ASSERT_TRUE(Await(client->UnlockContainerItem({"tutorial_money_to_buy_map"})).ok());
  ASSERT_TRUE(Cloud("resetPlayer", nullptr).ok());
  EXPECT_EQ(Balances(), (std::map<std::string, int>{{"AD", 3}, {"PC", 0}, {"SC", 500}}));
  EXPECT_EQ(Record("ExperienceData"), (json{{"level", 1}, {"xp", 0}, {"xpMax", 100}}));
  // The level reached before the reset left a reward waiting; the whole record must be gone, or
  // the reward could be claimed by the new start.
  EXPECT_EQ(Record("PendingRewardLevels"), nullptr);
  std::set<std::string> items;
  for (const auto& item : Inventory(*client).inventory) items.insert(item.itemId);
  EXPECT_TRUE(items.contains("tutorial_money_to_buy_map"));
  EXPECT_TRUE(items.contains("Machete"));
}

// Odd requests are answered with an empty board and no error: a player without the statistic has
// no place to centre on, and a window of zero holds no rows. A window of one is the player's own
// row.
TEST_F(BackendProcessTest, LeaderboardWindowsOfZeroAndOfAPlayerWithoutAValue) {
  engine::LoginResult rated;
  auto ratedClient = Player("device-rated", &rated);
  auto unrated = Player("device-unrated");
  ASSERT_TRUE(Await(Server().UpdatePlayerStatistics({rated.playerId, {{"Rating", 10}}})).ok());
  auto none = Await(unrated->GetLeaderboardAroundPlayer({"Rating", 1}));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->leaderboard.empty());
  auto zero = Await(ratedClient->GetLeaderboardAroundPlayer({"Rating", 0}));
  ASSERT_TRUE(zero.ok());
  EXPECT_TRUE(zero->leaderboard.empty());
  auto own = Await(ratedClient->GetLeaderboardAroundPlayer({"Rating", 1}));
  ASSERT_EQ(own->leaderboard.size(), 1u);
  EXPECT_EQ(own->leaderboard[0].playerId, rated.playerId);
}

// ---- Task rewards: paid once, within the ranges of the title's task configuration ----

// A stored task of the mirror's first tutorial task (5 kills, 100 coins, 20 experience, a video
// factor of 2), with its fields changed as `change` says.
json KillTask(const json& change = json::object()) {
  // By default the task is finished, 5 of 5, and within the configured ranges, so a claim for it
  // is paid. Each refusal case changes just the field it is about.
  json task = {{"type", "complete_zombie_kills"},
               {"timer", {{"start", ""}, {"length", 0}}},
               {"progress", {{"startValue", 0}, {"targetValue", 5}, {"currentValue", 5}}},
               {"reward", {{"money", 100}, {"xp", 20}, {"adMultiplier", 2.0}}},
               {"hasLootboxReward", false},
               {"orderNum", 1}};
  // A merge patch goes into nested objects, so changing reward.money leaves xp and adMultiplier as
  // they are. A null in the patch would remove a field.
  task.merge_patch(change);
  return task;
}

json KillClaim(bool advert, json extra = json::object()) {
  json claim = {{"TaskType", "complete_zombie_kills"}, {"Advert", advert}};
  // Adds fields at the top level or replaces them there, which lets a case put in an AdMultiplier
  // of its own.
  claim.update(extra);
  return claim;
}

class TaskRewardTest : public CloudFunctionTest {
 protected:
  // UserTasks is an ordinary document the client writes, so its content is only a claim. That is
  // why the backend has to hold it against the title's configuration before it pays. Each call
  // replaces the whole list.
  void StoreTasks(const json& tasks) {
    json document = {{"tutorialTasksCompleted", false}, {"completedTutorialTasks", nullptr}, {"activeTasks", tasks}};
    ASSERT_TRUE(Await(client->UpdateUserData({{{"UserTasks", document.dump()}}})).ok());
  }
  // Gives null both when there is no document and when the stored list is null, so either can be
  // compared before and after a claim.
  json StoredTasks() {
    auto read = Await(client->GetCombinedInfo({.userDataKeys = {"UserTasks"}}));
    EXPECT_TRUE(read.ok());
    if (!read.ok() || !read->userData.contains("UserTasks")) return nullptr;
    return json::parse(read->userData.at("UserTasks").value).at("activeTasks");
  }
};

// The amounts come from the stored task, as long as they are within range, but the video factor
// comes from the configuration. The stored 50 is ignored: 100 * 2 = 200 coins and 20 * 2 = 40
// experience.
TEST_F(TaskRewardTest, AHeldCompletedTaskIsPaidItsOwnRewardTimesTheConfiguredVideoFactor) {
  // The stored factor is the client's; the configuration's 2 counts.
  StoreTasks(json::array({KillTask({{"reward", {{"adMultiplier", 50.0}}}}), KillTask({{"type", "buy_weapon"}})}));
  const int coins = Balances().at("SC");
  auto paid = Cloud("ClaimTaskReward", KillClaim(true));
  ASSERT_TRUE(paid.ok()) << paid.error()->Report();
  EXPECT_EQ(paid->functionResult.at("Coins"), 200);
  EXPECT_EQ(paid->functionResult.at("Experience"), 40);
  EXPECT_EQ(Balances().at("SC"), coins + 200);
  EXPECT_EQ(Record("ExperienceData").at("xp"), 40);
  ASSERT_EQ(StoredTasks().size(), 1u) << "the claimed task leaves the list";
  EXPECT_EQ(StoredTasks()[0].at("type"), "buy_weapon");

  // A task of the global pool's ranges pays without a video.
  StoreTasks(json::array({KillTask(
      {{"progress", {{"targetValue", 30}, {"currentValue", 31}}}, {"reward", {{"money", 300}, {"xp", 60}}}})}));
  // Without an advert the task pays its plain 300, although the claim names a factor of 2.
  // Progress of 31 out of 30 counts as finished. Together with the 200 from before that makes 500.
  auto plain = Cloud("ClaimTaskReward", KillClaim(false, {{"AdMultiplier", 2.0}}));
  ASSERT_TRUE(plain.ok()) << plain.error()->Report();
  EXPECT_EQ(Balances().at("SC"), coins + 500);
}

// A stored task list and a claim that must not be paid from it.
struct TaskLieCase {
  std::string name;
  json stored;         // the stored task list
  json claim;          // the argument
  bool claimedBefore;  // the same claim was paid once already
};

class TaskLieTest : public TaskRewardTest, public ::testing::WithParamInterface<TaskLieCase> {};

// The state is recorded after an optional first claim, so ClaimedTwice compares with the balance
// already paid once. The task list must stay as well, which means a refused claim does not cost
// the player the task.
TEST_P(TaskLieTest, IsRefusedAndTheBalanceStays) {
  const TaskLieCase& c = GetParam();
  StoreTasks(c.stored);
  if (c.claimedBefore) {
    ASSERT_TRUE(Cloud("ClaimTaskReward", c.claim).ok());
  }
  const std::map<std::string, int> before = Balances();
  const json experience = Record("ExperienceData");
  const json tasks = StoredTasks();
  EXPECT_EQ(Code(Cloud("ClaimTaskReward", c.claim)), BackendErrorCode::InvalidRequest);
  EXPECT_EQ(Balances(), before);
  EXPECT_EQ(Record("ExperienceData"), experience);
  EXPECT_EQ(StoredTasks(), tasks);
}

// Several cases miss by the smallest step: 61 experience where 60 was paid in the test above, and
// 4 kills out of 5. The others name a task that is not held or not configured, or send a field
// with a wrong type or value.
INSTANTIATE_TEST_SUITE_P(
    Lies, TaskLieTest,
    ::testing::Values(TaskLieCase{"ClaimedTwice", json::array({KillTask()}), KillClaim(true), true},
                      TaskLieCase{"CoinsAboveTheRange", json::array({KillTask({{"reward", {{"money", 5000}}}})}),
                                  KillClaim(false), false},
                      TaskLieCase{"ExperienceAboveTheRange", json::array({KillTask({{"reward", {{"xp", 61}}}})}),
                                  KillClaim(false), false},
                      TaskLieCase{"TargetBelowTheRange",
                                  json::array({KillTask({{"progress", {{"targetValue", 1}, {"currentValue", 1}}}})}),
                                  KillClaim(false), false},
                      TaskLieCase{"NotCompleted", json::array({KillTask({{"progress", {{"currentValue", 4}}}})}),
                                  KillClaim(false), false},
                      TaskLieCase{"NeverGiven", json::array({KillTask()}),
                                  json{{"TaskType", "complete_missions"}, {"Advert", false}}, false},
                      TaskLieCase{"NoSuchTask", json::array({KillTask({{"type", "free_coins"}})}),
                                  json{{"TaskType", "free_coins"}, {"Advert", false}}, false},
                      TaskLieCase{"NoTaskList", nullptr, KillClaim(false), false},
                      TaskLieCase{"ForgedVideoFactor", json::array({KillTask()}),
                                  KillClaim(true, {{"AdMultiplier", 10}}), false},
                      TaskLieCase{"AdvertNotABool", json::array({KillTask()}),
                                  json{{"TaskType", "complete_zombie_kills"}, {"Advert", 10}}, false},
                      TaskLieCase{"MalformedStoredTask", json::array({KillTask({{"reward", {{"money", "lots"}}}})}),
                                  KillClaim(false), false}),
    [](const auto& info) { return info.param.name; });

// ---- A claimed task paid once more after a rewarded video: by the claim's id, what the claim paid ----

class TaskRewardAgainTest : public TaskRewardTest {
 protected:
  // Claims the stored kill task and answers the claim's payment id.
  std::string ClaimKills(bool advert) {
    // Stores a fresh finished task on every call, so the helper can be used repeatedly for one
    // player although a claim removes the task.
    StoreTasks(json::array({KillTask()}));
    auto paid = Cloud("ClaimTaskReward", KillClaim(advert));
    EXPECT_TRUE(paid.ok()) << (paid.ok() ? "" : paid.error()->Report());
    // An empty id tells the caller that the claim failed; a function that returns a value cannot
    // use ASSERT, so the callers check it.
    if (!paid.ok() || !paid->functionResult.contains("RewardId")) return {};
    return paid->functionResult.at("RewardId").get<std::string>();
  }
  // The argument normally holds the id alone: what is paid was fixed by the claim.
  auto Again(json argument) { return Cloud("ClaimTaskRewardAgain", std::move(argument)); }
  // The experience earned in all, by the title's 100 to leave the first level.
  static int Earned(const json& record) {
    // Holds for the first two levels only. Level 2 with 20 experience counts as 120, but from
    // level 3 on the 250 of the second level would be missing.
    return record.at("xp").get<int>() + (record.at("level").get<int>() > 1 ? 100 : 0);
  }
};

// The second payment repeats what the claim really paid, video factor included, so a claim of 200
// pays 200 again and not the task's plain 100.
TEST_F(TaskRewardAgainTest, PaysWhatTheClaimPaidOnceMore) {
  struct Case {
    const char* name;
    bool advert;
    int coins;
    int experience;
  };
  // Both cases use one player, which the Earned comparison allows for: the first leaves 40
  // experience, and the second adds 2 * 40 to reach 120, that is level 2 with 20.
  for (const Case& c : {Case{"a plain claim", false, 100, 20}, Case{"a claim through a video", true, 200, 40}}) {
    const int coins = Balances().at("SC");
    const json before = Record("ExperienceData");
    const std::string id = ClaimKills(c.advert);
    ASSERT_FALSE(id.empty()) << c.name;
    auto again = Again(json{{"RewardId", id}});
    ASSERT_TRUE(again.ok()) << c.name << ": " << again.error()->Report();
    EXPECT_EQ(again->functionResult.at("Coins"), c.coins) << c.name;
    EXPECT_EQ(again->functionResult.at("Experience"), c.experience) << c.name;
    // The claim and its repetition each pay c.coins on top of the balance read before the claim.
    EXPECT_EQ(again->functionResult.at("Balance"), coins + 2 * c.coins) << c.name;
    EXPECT_EQ(Balances().at("SC"), coins + 2 * c.coins) << c.name;
    EXPECT_EQ(Earned(Record("ExperienceData")), Earned(before) + 2 * c.experience) << c.name;
  }
}

// 33 further claims follow the first one, and by then its payment can no longer be repeated, while
// the newest still can. The number waiting is thus bounded and does not grow with each claim.
TEST_F(TaskRewardAgainTest, OnlyTheNewestPaymentsWaitForASecondPayment) {
  const std::string oldest = ClaimKills(false);
  for (int claim = 0; claim < 32; ++claim) ASSERT_FALSE(ClaimKills(false).empty());
  const std::string newest = ClaimKills(false);
  const int coins = Balances().at("SC");
  EXPECT_EQ(Code(Again(json{{"RewardId", oldest}})), BackendErrorCode::InvalidRequest) << "forgotten";
  EXPECT_EQ(Balances().at("SC"), coins);
  ASSERT_TRUE(Again(json{{"RewardId", newest}}).ok());
  EXPECT_EQ(Balances().at("SC"), coins + 100);
}

// The ways to misuse a second payment. The switch in the test turns each one into a changed
// argument, an earlier payment or another caller.
enum class AgainLie { PaidTwice, NeverClaimed, ForgedAmount, ForgedTask, AnotherPlayersClaim, NoId, IdNotText };

struct AgainLieCase {
  std::string name;
  AgainLie lie;
};

class TaskRewardAgainLieTest : public TaskRewardAgainTest, public ::testing::WithParamInterface<AgainLieCase> {};

// Every case starts from a real claim whose payment is waiting, so a refusal is due to the change
// made in the switch and not to a missing payment.
TEST_P(TaskRewardAgainLieTest, IsRefusedAndTheBalanceStays) {
  const std::string id = ClaimKills(false);
  ASSERT_FALSE(id.empty());
  json argument{{"RewardId", id}};
  std::unique_ptr<engine::BackendClient> other;
  switch (GetParam().lie) {
    case AgainLie::PaidTwice:
      ASSERT_TRUE(Again(argument).ok());
      break;
    case AgainLie::NeverClaimed:
      argument["RewardId"] = "0123456789abcdef0123456789abcdef";
      break;
    // The id is genuine here and in the next case. An extra field with an amount or a task is
    // refused outright instead of being ignored.
    case AgainLie::ForgedAmount:
      argument["Coins"] = 5000;
      break;
    case AgainLie::ForgedTask:
      argument["TaskType"] = "complete_missions";
      break;
    // The other player sends a genuine id that belongs to the first player's claim.
    case AgainLie::AnotherPlayersClaim:
      other = Player("device-other");
      break;
    case AgainLie::NoId:
      argument = json::object();
      break;
    case AgainLie::IdNotText:
      argument["RewardId"] = 7;
      break;
  }
  // Taken after the switch, so in PaidTwice the permitted second payment is already part of the
  // balance.
  const std::map<std::string, int> before = Balances();
  const json experience = Record("ExperienceData");
  const json payments = Record("TaskRewardPayments");
  // Only AnotherPlayersClaim sets `other`; all other cases call as the player who made the claim.
  auto refused = other ? Await(other->ExecuteCloudScript({.functionName = "ClaimTaskRewardAgain",
                                                          .functionParameter = argument,
                                                          .revisionSelection = "Specific",
                                                          .specificRevision = 3}))
                       : Again(argument);
  EXPECT_EQ(Code(refused), BackendErrorCode::InvalidRequest);
  EXPECT_EQ(Balances(), before);
  EXPECT_EQ(Record("ExperienceData"), experience);
  EXPECT_EQ(Record("TaskRewardPayments"), payments) << "a refusal keeps the payment waiting";
  if (other) {
    // The claim took the first player from 500 to 600. The other one must still have the 500 of a
    // new account, which is 600 - 100.
    EXPECT_EQ(Inventory(*other).virtualCurrency.at("SC"), before.at("SC") - 100) << "the other player got nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Lies, TaskRewardAgainLieTest,
                         ::testing::Values(AgainLieCase{"PaidTwice", AgainLie::PaidTwice},
                                           AgainLieCase{"NeverClaimed", AgainLie::NeverClaimed},
                                           AgainLieCase{"ForgedAmount", AgainLie::ForgedAmount},
                                           AgainLieCase{"ForgedTask", AgainLie::ForgedTask},
                                           AgainLieCase{"AnotherPlayersClaim", AgainLie::AnotherPlayersClaim},
                                           AgainLieCase{"NoId", AgainLie::NoId},
                                           AgainLieCase{"IdNotText", AgainLie::IdNotText}),
                         [](const auto& info) { return info.param.name; });

// The reward window lists a level's reward from the client's level table while the backend pays
// its own: the shipped two must agree on every level the backend's table names.
TEST(ShippedLevelRewards, TheClientsLevelTableListsWhatTheBackendPays) {
  // A plain TEST without the fixture: it compares two shipped files and needs no backend process.
  // It works from the backend's table, so further levels in the client's table are not looked at.
  const std::filesystem::path assets(TARNBY_ASSETS);
  std::ifstream titleFile(assets / "backend/title.json");
  std::ifstream levelsFile(assets / "mirror/tarnby/1.0.0/1/PlayerLevelRewardsConfig.json");
  ASSERT_TRUE(titleFile && levelsFile);
  const json title = json::parse(titleFile);
  const json levels = json::parse(levelsFile);
  const json& paid = title.at("levelUpRewards");
  // With an empty table the loop would compare nothing and the test would pass.
  ASSERT_FALSE(paid.empty());
  for (std::size_t index = 0; index < paid.size(); ++index) {
    const int level = static_cast<int>(index) + 2;  // the backend's first entry is the second level's
    // Looks the level up by its number, so the client's table may be in any order.
    auto item =
        std::find_if(levels.begin(), levels.end(), [&](const json& entry) { return entry.at("level") == level; });
    ASSERT_NE(item, levels.end()) << "level " << level;
    const json& rewards = item->at("rewards");
    // The two files name the same reward differently: the client lists boosters of type
    // booster_antideath with a count, the backend an amount of AD. Several entries of that type
    // are added up.
    int boosters = 0;
    for (const json& booster : rewards.value("boosters", json::array())) {
      if (booster.at("type") == "booster_antideath") boosters += booster.at("count").get<int>();
    }
    // A reward missing on either side counts as 0, so leaving it out and writing a zero are the
    // same.
    EXPECT_EQ(rewards.value("money", 0), paid[index].value("SC", 0)) << "level " << level;
    EXPECT_EQ(rewards.value("xp", 0), 0) << "level " << level << ": the backend pays no experience for it";
    EXPECT_EQ(boosters, paid[index].value("AD", 0)) << "level " << level;
  }
}

}  // namespace
