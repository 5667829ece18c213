// The store over the backend SDK, its transport a recording one: the requests it builds and the
// answers it reads.
#include "backend/SdkBackendApi.h"

#include <memory>

#include <gtest/gtest.h>

#include "backend/OnlineBackendSetup.h"
#include "backend/OnlinePlayfabController.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/services/Backend.h"
#include "platform/services/BackendTransport.h"
#include "platform/services/RecordingBackendTransport.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

namespace Op = engine::BackendOperation;

// Puts the real SDK-backed store on top of a recording transport, so a test queues answers per
// operation and then inspects the requests that were sent. The transport, the installed API and
// the controller's static settings are shared by the whole process, so the destructor undoes them
// all.
class SdkStoreTest : public testsupport::AnalyticsTest {
 protected:
  SdkStoreTest() {
    OnlinePlayfabController::ResetForTests();
    // A known device id gives the log check an exact text to search for.
    OnlinePlayfabController::DeviceIdOverride = "device-secret-2";
    OnlinePlayfabController::ClientConfigLoader = [] {
      // The config comes ready made instead of being loaded; 12 is the script revision that the
      // status call is later expected to carry.
      return engine::FromResult(std::optional<backend::ClientConfig>(backend::ClientConfig{12, 1, {}}));
    };
    engine::Application::SetPlatform("Linux");
    engine::Backend::Install(transport);
    backend::BackendApi::Install(std::make_shared<backend::SdkBackendApi>());
    // An operation without a queued answer succeeds with an empty object, so a test scripts only
    // the calls whose answers matter to it.
    transport->SetDefaultHandler(
        [](const engine::BackendCall&) { return engine::BackendResult<nlohmann::json>(nlohmann::json::object()); });
  }
  ~SdkStoreTest() override {
    backend::BackendApi::Install(nullptr);
    engine::Backend::Reset();
    OnlinePlayfabController::ResetForTests();
  }

  // Members are initialized before the constructor body runs, so the transport already exists when
  // it is installed there. The shared pointer keeps it readable from the test afterwards.
  std::shared_ptr<engine::RecordingBackendTransport> transport = std::make_shared<engine::RecordingBackendTransport>();
};

TEST_F(SdkStoreTest, AReturningPlayerStartsUpOverTheSdk) {
  transport->EnqueueResult(Op::LoginWithCustomId, engine::LoginResult{.playerId = "P7",
                                                                      .sessionTicket = "ticket-7",
                                                                      .newlyCreated = false,
                                                                      .lastLoginTime = "2026-12-01T10:00:00Z"});
  engine::CombinedInfoResult info;
  info.accountInfo.displayName = "Ann";
  // Each stored document is JSON text inside a string, so the store has to parse it a second time
  // after the answer itself has been read.
  info.userData["UserState"] = {R"({"SelectedWeapons":["AK"]})", ""};
  info.readOnlyData["CompletedMaps"] = {R"({"M1":1})", ""};
  // The two entries take different paths: the Weapon item must end up among the purchased weapons,
  // and the GoldStatus item, whose expiration lies far ahead, must give the premium status.
  info.inventory = {
      {.itemId = "AK", .itemInstanceId = "i1", .itemClass = "Weapon", .expiration = "", .remainingUses = 0},
      {.itemId = "Gold",
       .itemInstanceId = "i2",
       .itemClass = "GoldStatus",
       .expiration = "2100-01-01T00:00:00Z",
       .remainingUses = 0}};
  info.virtualCurrency = {{"SC", 40}, {"PC", 3}, {"AD", 1}};
  transport->EnqueueResult(Op::GetCombinedInfo, info);
  engine::GetStoreItemsResult store;
  store.store = {{"AK", {{"SC", 30}}}, {"Medkit", {{"SC", 5}}}};
  transport->EnqueueResult(Op::GetStoreItems, store);

  auto* player = engine::GameObject::Create("store")->AddComponent<OnlinePlayfabController>();
  // Fifty frames of 0.1 s give the chain of login, combined read, store prices and status check 5
  // s of game time to finish.
  StepFrames(50, 0.1f);
  ASSERT_TRUE(player->AuthenticatedTask().IsCompleted());
  EXPECT_EQ(player->ID(), "P7");
  EXPECT_EQ(player->DisplayName(), "Ann");
  EXPECT_EQ(player->StandardCoins.Value(), 40);
  EXPECT_TRUE(player->PurchasedWeapons.Value().Contains("AK"));
  EXPECT_EQ(player->Status(), PremiumStatus::Gold);
  EXPECT_EQ(player->CompletedMaps.Value().at("M1"), 1);
  EXPECT_EQ(player->WeaponsPrices.at("Medkit"), 5u);
  EXPECT_EQ(transport->Count(Op::ClientExecuteCloudScript), 1u);  // the status check only
  const engine::BackendCall& status = transport->Last(Op::ClientExecuteCloudScript);
  EXPECT_EQ(status.body["functionName"], "CheckingStatus");
  EXPECT_EQ(status.body["specificRevision"], 12);
  // The ticket from the login answer must travel with later calls.
  EXPECT_EQ(status.sessionTicket, "ticket-7");
  const engine::BackendCall& read = transport->Last(Op::GetCombinedInfo);
  // The counts pin how many documents are asked for at startup, four writable and five read-only,
  // so adding a document to the read means changing them here.
  EXPECT_EQ(read.body["userDataKeys"].size(), 4u);
  EXPECT_EQ(read.body["readOnlyDataKeys"].size(), 5u);
  for (const std::string& line : logs().messages()) {
    EXPECT_EQ(line.find("ticket-7"), std::string::npos) << line;
    EXPECT_EQ(line.find("device-secret-2"), std::string::npos) << line;
  }
}

TEST_F(SdkStoreTest, TheSdksRefusalsReachTheStoreByCode) {
  // Only the login is scripted, with a refusal. Startup then stops at progress 40, the player
  // stays unauthenticated and exactly one dialog is shown.
  transport->EnqueueError(Op::LoginWithCustomId, engine::BackendErrorCode::AccountBanned, "banned");
  auto* player = engine::GameObject::Create("store")->AddComponent<OnlinePlayfabController>();
  StepFrames(10, 0.1f);
  EXPECT_FALSE(player->Authenticated());
  EXPECT_EQ(player->InitProgress.Value(), 40);
  EXPECT_EQ(engine::FindObjectsOfType<OneButtonDialog>().size(), 1u);
}

TEST_F(SdkStoreTest, APurchaseSendsTheStorePrice) {
  transport->EnqueueResult(
      Op::LoginWithCustomId,
      engine::LoginResult{
          .playerId = "P7", .sessionTicket = "t", .newlyCreated = false, .lastLoginTime = "2026-12-01T10:00:00Z"});
  engine::CombinedInfoResult info;
  info.accountInfo.displayName = "Ann";
  info.userData["UserState"] = {R"({"SelectedWeapons":["AK"]})", ""};
  info.virtualCurrency = {{"SC", 40}, {"PC", 3}, {"AD", 1}};
  transport->EnqueueResult(Op::GetCombinedInfo, info);
  engine::GetStoreItemsResult store;
  // The price is known only from this list. The purchase below names just the item, so the 15 in
  // the request must come from here.
  store.store = {{"M4 Ammo", {{"SC", 15}}}};
  transport->EnqueueResult(Op::GetStoreItems, store);
  engine::PurchaseItemResult bought;
  bought.items = {
      {.itemId = "M4 Ammo", .itemInstanceId = "i9", .itemClass = "Ammo", .expiration = "", .remainingUses = 1}};
  transport->EnqueueResult(Op::PurchaseItem, bought);
  auto* player = engine::GameObject::Create("store")->AddComponent<OnlinePlayfabController>();
  // Startup has to finish first, since it brings in both the balance and the prices that the
  // purchase uses.
  StepFrames(50, 0.1f);
  engine::Task<bool> buy = player->BuyEquipment("M4 Ammo");
  StepFrames(5);
  ASSERT_TRUE(buy.IsCompleted());
  EXPECT_TRUE(buy.Result());
  // The answer to the purchase sets no new balance; the expected one is the loaded 40 less the
  // price of 15, which is 25.
  EXPECT_EQ(player->StandardCoins.Value(), 25);
  const engine::BackendCall& call = transport->Last(Op::PurchaseItem);
  EXPECT_EQ(call.body["price"], 15);
  EXPECT_EQ(call.body["storeId"], "WeaponsShop");
  EXPECT_EQ(call.body["virtualCurrency"], "SC");
}

}  // namespace

namespace {

TEST_F(SdkStoreTest, TheStoreTemplateMakesTheOnlineStoreTheOneThatRuns) {
  backend::RegisterOnlineStoreTemplate();
  // The test creates no store object itself, so the instance has to come from the registered
  // template, and the cast shows that it is of the online kind.
  EXPECT_NE(dynamic_cast<OnlinePlayfabController*>(PlayerDataController::Instanse()), nullptr);
  // Clears the registered resources so that the template does not carry over into later tests.
  engine::Resources::Clear();
}

}  // namespace
