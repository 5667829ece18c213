// The backend SDK over a recording transport: sessions, credentials, decoding and errors.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/services/Backend.h"
#include "platform/services/RecordingBackendTransport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"

namespace {

using engine::BackendError;
using engine::BackendErrorCode;
namespace Op = engine::BackendOperation;

// The client and the server side share one recording transport and one settings object. A test
// queues answers on the transport, makes a call, and then reads back through `Last` or `calls`
// what was sent. Since the settings are shared, a value changed in the middle of a test shows in
// the next request.
class BackendClientTest : public testsupport::EngineTest {
 protected:
  // Steps the engine until the task is complete and then takes its result. While the transport is
  // holding, stepping does not finish a call, so a test has to release the held answer before it
  // awaits.
  template <class T>
  T Await(engine::Task<T> task) {
    EXPECT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    return task.Result();
  }

  // The tests vary just the player and the ticket; the other two fields are fixed because no check
  // here reads them.
  engine::LoginResult Session(const std::string& playerId, const std::string& ticket) {
    return engine::LoginResult{
        .playerId = playerId, .sessionTicket = ticket, .newlyCreated = false, .lastLoginTime = ""};
  }

  std::shared_ptr<engine::RecordingBackendTransport> transport = std::make_shared<engine::RecordingBackendTransport>();
  std::shared_ptr<engine::BackendSettings> settings = std::make_shared<engine::BackendSettings>();
  // Declared after the transport and the settings, because members are initialised in declaration
  // order and both pointers must be filled before they are passed on.
  engine::BackendClient client{transport, settings};
  engine::BackendServer server{transport, settings};
};

// The refusal comes from the client itself: no answer is queued, and the transport has recorded no
// call.
TEST_F(BackendClientTest, CallsBeforeALoginAreRefusedWithoutSending) {
  auto result = Await(client.GetUserInventory());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error()->code, BackendErrorCode::NotAuthenticated);
  EXPECT_TRUE(transport->calls().empty());
}

TEST_F(BackendClientTest, EachLoginReplacesTheSessionItsCallsCarry) {
  // Set after the client was built, yet expected in the request further down, so the settings have
  // to be read when a call is made.
  settings->titleId = "T1";
  settings->requestTimeoutSeconds = 7;
  transport->EnqueueResult(Op::LoginWithCustomId, Session("P1", "ticket-1"));
  transport->EnqueueResult(Op::LoginWithAndroidDeviceId, Session("P2", "ticket-2"));
  // Answers operations that have nothing queued with an empty object. The inventory calls below
  // are made for the request they leave behind, not for their result.
  transport->SetDefaultHandler(
      [](const engine::BackendCall&) { return engine::BackendResult<nlohmann::json>(nlohmann::json::object()); });

  auto first = Await(client.LoginWithCustomId({.customId = "device-a", .createAccount = true}));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(client.playerId(), "P1");
  Await(client.GetUserInventory());
  EXPECT_EQ(transport->Last(Op::GetUserInventory).sessionTicket, "ticket-1");
  EXPECT_EQ(transport->Last(Op::GetUserInventory).titleId, "T1");
  EXPECT_EQ(transport->Last(Op::GetUserInventory).timeoutSeconds, 7);
  EXPECT_EQ(transport->Last(Op::LoginWithCustomId).body["customId"], "device-a");
  // A login is what obtains the ticket, so its own request goes out without one.
  EXPECT_TRUE(transport->Last(Op::LoginWithCustomId).sessionTicket.empty());

  Await(client.LoginWithAndroidDeviceId(
      {.androidDeviceId = "device-b", .androidDevice = "m", .os = "o", .createAccount = true}));
  EXPECT_EQ(client.playerId(), "P2");
  Await(client.GetUserInventory());
  // The same call now carries the second ticket, so nothing of the first session is left in use.
  EXPECT_EQ(transport->Last(Op::GetUserInventory).sessionTicket, "ticket-2");
}

TEST_F(BackendClientTest, AFailedLoginKeepsTheSessionAndReportsTheCodeByName) {
  transport->EnqueueResult(Op::LoginWithCustomId, Session("P1", "ticket-1"));
  // Answers queued for one operation are used in order: the first login gets the session, the
  // second gets this error.
  transport->EnqueueError(Op::LoginWithCustomId, BackendErrorCode::AccountBanned, "banned until further notice");
  Await(client.LoginWithCustomId({.customId = "d", .createAccount = true}));
  auto refused = Await(client.LoginWithCustomId({.customId = "d", .createAccount = true}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()->code, 1002);
  // The report is the name, the number in brackets and then the message.
  EXPECT_EQ(refused.error()->Report(), "AccountBanned (1002): banned until further notice");
  EXPECT_EQ(client.sessionTicket(), "ticket-1");
}

TEST_F(BackendClientTest, ALoginInFlightWhenTheTransportIsReplacedLeavesTheNewSessionAlone) {
  // Holding keeps the login's answer back, so the transport can be replaced while the call is
  // still open.
  transport->holding = true;
  transport->EnqueueResult(Op::LoginWithCustomId, Session("P1", "old"));
  auto login = client.LoginWithCustomId({.customId = "d", .createAccount = true});
  client.UseTransport(std::make_shared<engine::RecordingBackendTransport>());
  // The test still has its own pointer to the first transport and can deliver the late answer
  // after the client has moved on.
  transport->ReleaseAll();
  auto result = Await(login);
  // The caller still gets the answer to the login it made, but the client must not adopt the
  // session "old", which belongs to the replaced transport.
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(client.IsLoggedIn());
}

TEST_F(BackendClientTest, AnAnswerOfTheWrongShapeCountsAsNoAnswer) {
  transport->EnqueueResult(Op::LoginWithCustomId, Session("P1", "t"));
  Await(client.LoginWithCustomId({.customId = "d", .createAccount = true}));
  // The transport reports success here; it is the decoding that fails, since "inventory" is a
  // string where a list is expected. The caller sees this as a connection error.
  transport->Enqueue(Op::GetUserInventory,
                     engine::BackendResult<nlohmann::json>(nlohmann::json{{"inventory", "not a list"}}));
  auto result = Await(client.GetUserInventory());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error()->IsConnectionError());
}

// The answer decodes and names a player, but with an empty ticket later calls would have nothing
// to carry. The login is therefore reported as failed, and the client stays logged out.
TEST_F(BackendClientTest, ALoginAnswerWithoutATicketIsNoSession) {
  transport->EnqueueResult(Op::LoginWithCustomId, Session("P1", ""));
  auto result = Await(client.LoginWithCustomId({.customId = "d", .createAccount = true}));
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(client.IsLoggedIn());
}

TEST_F(BackendClientTest, ServerCallsNeedTheDeveloperKeyAndCarryIt) {
  auto without = Await(server.AddUserVirtualCurrency({.playerId = "P", .virtualCurrency = "PC", .amount = 5}));
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.error()->code, BackendErrorCode::InvalidDeveloperKey);
  EXPECT_TRUE(transport->calls().empty());

  // The server was built before the key was set, so the second call succeeds only because the key
  // is looked up for each call.
  settings->developerSecretKey = "secret";
  transport->EnqueueResult(Op::AddUserVirtualCurrency,
                           engine::ModifyUserVirtualCurrencyResult{
                               .playerId = "P", .virtualCurrency = "PC", .balanceChange = 5, .balance = 12});
  auto added = Await(server.AddUserVirtualCurrency({.playerId = "P", .virtualCurrency = "PC", .amount = 5}));
  ASSERT_TRUE(added.ok());
  // The balance of 12 comes from the queued answer and not from the amount of 5 that was sent,
  // which shows that the result was decoded.
  EXPECT_EQ(added->balance, 12);
  EXPECT_EQ(transport->Last(Op::AddUserVirtualCurrency).developerKey, "secret");
  EXPECT_TRUE(transport->Last(Op::AddUserVirtualCurrency).sessionTicket.empty());
}

TEST_F(BackendClientTest, HeldAnswersArriveInOrderWhenReleased) {
  transport->EnqueueResult(Op::LoginWithCustomId, Session("P1", "t"));
  Await(client.LoginWithCustomId({.customId = "d", .createAccount = true}));
  // Turned on after the login, which would otherwise be held as well and leave its await without
  // an answer.
  transport->holding = true;
  transport->EnqueueResult(Op::GetStoreItems, engine::GetStoreItemsResult{.storeId = "A", .store = {}});
  transport->EnqueueResult(Op::GetStoreItems, engine::GetStoreItemsResult{.storeId = "B", .store = {}});
  // Both requests are identical, and the answers "A" and "B" differ from the store asked for, so
  // the store ID shows which answer reached which call.
  auto first = client.GetStoreItems({.storeId = "WeaponsShop"});
  auto second = client.GetStoreItems({.storeId = "WeaponsShop"});
  StepFrames(3);
  EXPECT_FALSE(first.IsCompleted());
  EXPECT_EQ(transport->heldCount(), 2u);
  ASSERT_TRUE(transport->ReleaseNext());
  EXPECT_EQ(Await(first)->storeId, "A");
  // One release completes one call: the second stays open until the rest are let go.
  EXPECT_FALSE(second.IsCompleted());
  transport->ReleaseAll();
  EXPECT_EQ(Await(second)->storeId, "B");
}

// The fallback is the word Error followed by the number, so 4242 gives "Error4242" and a code
// without a name can still be told apart in a log.
TEST(BackendErrorTest, KnownCodesHaveTheirNamesAndOthersAPrintableOne) {
  EXPECT_EQ(engine::BackendErrorName(2), "ConnectionError");
  EXPECT_EQ(engine::BackendErrorName(1322), "AccountDeleted");
  EXPECT_EQ(engine::BackendErrorName(1234), "ProfaneDisplayName");
  EXPECT_EQ(engine::BackendErrorName(4242), "Error4242");
}

class BackendServerKeyTest : public testsupport::EngineTest {
 protected:
  testsupport::TempFolder folder{"backend-key"};
};

TEST_F(BackendServerKeyTest, ReadsTheKeyAndTitleAndWarnsAboutAReadableFile) {
  std::filesystem::path file = folder.path() / "Playfab.cfg";
  testsupport::WriteFile(file, R"({"ConfigControllerKey": "k3y", "TitleId": "T9"})");
  // Set outright instead of left to the process defaults, so the first read is certain to see a
  // file that only its owner can read.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto key = engine::BackendServerKey::ReadFile(file);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->developerSecretKey, "k3y");
  EXPECT_EQ(key->titleId, "T9");
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "Playfab.cfg"), 0);

  // `add` keeps the owner's bits and grants reading to others. The key must still be returned, now
  // with one warning.
  std::filesystem::permissions(file, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  ASSERT_TRUE(engine::BackendServerKey::ReadFile(file));
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "Playfab.cfg"), 1);
  // Neither read may put the key itself into a message, the warning included.
  for (const std::string& line : logs().messages()) EXPECT_EQ(line.find("k3y"), std::string::npos) << line;
}

// Covers an absent file first, where the error text must name it, and then valid JSON whose key is
// a number instead of a string.
TEST_F(BackendServerKeyTest, AMissingOrMalformedFileIsNoKey) {
  std::string error;
  EXPECT_FALSE(engine::BackendServerKey::ReadFile(folder.path() / "Playfab.cfg", &error));
  EXPECT_NE(error.find("Playfab.cfg"), std::string::npos);
  testsupport::WriteFile(folder.path() / "Playfab.cfg", R"({"ConfigControllerKey": 5, "TitleId": "T"})");
  EXPECT_FALSE(engine::BackendServerKey::ReadFile(folder.path() / "Playfab.cfg", &error));
}

}  // namespace
