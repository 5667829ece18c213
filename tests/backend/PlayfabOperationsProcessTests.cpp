// The online store's coin, booster, experience, booking and leaderboard operations against the
// backend stand-in as a real process: what each shows at once, and what the backend's answer
// puts in its place.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/OnlinePlayfabController.h"
#include "backend/SdkBackendApi.h"
#include "foundations/MatchSelection.h"
#include "platform/core/GameObject.h"
#include "platform/services/Backend.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFiles.h"
#include "tests/support/TestCertificates.h"

namespace {

using nlohmann::json;

constexpr const char* kTitleId = "TARNBY-TEST";
constexpr const char* kDeveloperKey = "test-developer-key-0123456789";
constexpr int kRevision = 3;  // the title's deployed revision

// Starts the backend binary over a fresh data folder and logs the store in to it over HTTPS. A
// test body begins only when the login and the work that follows it have ended, so the store then
// shows the backend's starting balances. The store is driven through its own operations, while the
// helpers change the backend behind its back through the server interface.
class StoreAgainstBackendTest : public testsupport::AnalyticsTest {
 protected:
  StoreAgainstBackendTest() {
    const auto& certificates = testsupport::TestCertificates::Get();
    std::filesystem::path key = files.path() / "Playfab.cfg";
    // The process reads the developer key from this file and the engine settings get the same
    // constant below; the two must match for the server interface calls of the helpers.
    testsupport::WriteFile(key, json{{"ConfigControllerKey", kDeveloperKey}, {"TitleId", kTitleId}}.dump());
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    process = std::make_unique<testsupport::ChildProcess>(
        BACKEND_BINARY, std::vector<std::string>{"--data", (files.path() / "data").string(), "--title",
                                                 std::string(TARNBY_ASSETS) + "/backend/title.json", "--cert",
                                                 certificates.serverCertFile.string(), "--key",
                                                 certificates.serverKeyFile.string(), "--server-key", key.string()});
    const std::string marker = "backend: serving at ";
    EXPECT_TRUE(process->WaitForLine(marker, deadline())) << process->Said();
    // WaitForLine only tells that the marker came, so the address is cut out of the line here: it
    // is all that follows the marker.
    for (const std::string& line : process->lines()) {
      if (auto at = line.find(marker); at != std::string::npos) url = line.substr(at + marker.size());
    }
    engine::Backend::UseHttps({url, certificates.caFile.string()});
    engine::Backend::Settings().titleId = kTitleId;
    engine::Backend::Settings().developerSecretKey = kDeveloperKey;
    // A transport of their own lets other players log in with separate settings, without touching
    // the session of the store.
    others = engine::MakeHttpsBackendTransport({.baseUrl = url, .caFile = certificates.caFile.string()});
    backend::BackendApi::Install(std::make_shared<backend::SdkBackendApi>());
    OnlinePlayfabController::ResetForTests();
    // The device id and the config loader have to be set between the reset and AddComponent, since
    // the login awaited below already runs with them.
    OnlinePlayfabController::DeviceIdOverride = "device-store";
    OnlinePlayfabController::ClientConfigLoader = []() -> engine::Task<std::optional<backend::ClientConfig>> {
      return engine::FromResult(std::optional<backend::ClientConfig>(backend::ClientConfig{kRevision, 1, {}}));
    };
    store = engine::GameObject::Create("[PlayfabController]")->AddComponent<OnlinePlayfabController>();
    EXPECT_TRUE(StepUntilWorkersFinish([this] { return store->AuthenticatedTask().IsCompleted(); }));
    // The finished login alone isn't enough: work that it started could still change the values a
    // test is about to compare.
    EXPECT_TRUE(StepUntilWorkersIdle());
  }
  ~StoreAgainstBackendTest() override {
    backend::BackendApi::Install(nullptr);
    OnlinePlayfabController::ResetForTests();
    engine::Backend::Reset();
    // The match selection is static, so a scene set by one test would otherwise be seen by the
    // next.
    MatchSelection::CurrentScene.clear();
    MatchSelection::CurrentGamemode.clear();
  }

  // Steps frames until the task completes, as the answers come from worker threads and a process
  // outside the test.
  template <class T>
  T Await(engine::Task<T> task) {
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return task.IsCompleted(); }));
    return task.Result();
  }
  // For operations that hand back no task, such as AddMoney. A failed ASSERT leaves only this
  // function, and the calling test goes on with its next line.
  void Settle() { ASSERT_TRUE(StepUntilWorkersIdle()); }
  bool Reported(const std::string& event) const {
    std::vector<std::string> names = first->names();
    return std::find(names.begin(), names.end(), event) != names.end();
  }

  // A grant of the server interface to the store's player.
  void Grant(const std::string& currency, int amount) {
    // The grant passes the store by, so the store goes on showing its old balance until a read or
    // an answer brings the new one.
    auto granted = Await(engine::Backend::Server().AddUserVirtualCurrency({store->ID(), currency, amount}));
    ASSERT_TRUE(granted.ok()) << granted.error()->Report();
  }
  void ServerExperience(int amount) {
    // Runs the title's script function directly for the store's player, pinned to the same
    // revision that the client config names, so both sides run the same script.
    auto added = Await(engine::Backend::Server().ExecuteCloudScript({.playerId = store->ID(),
                                                                     .functionName = "addPlayerXP",
                                                                     .functionParameter = {{"value", amount}},
                                                                     .revisionSelection = "Specific",
                                                                     .specificRevision = kRevision}));
    ASSERT_TRUE(added.ok()) << added.error()->Report();
  }
  std::map<std::string, int> BackendBalances() {
    // The refresh comes first so that the numbers are the backend's and not optimistic ones. It
    // also changes what the store shows, which later steps of a test may build on.
    Await(store->RefreshInventoryTask());
    return {{"SC", store->StandardCoins.Value()},
            {"PC", store->PendingCoins.Value()},
            {"AD", store->AntiDeathBooster.Value()}};
  }
  void Rate(const std::string& playerId, int rating) {
    auto set = Await(engine::Backend::Server().UpdatePlayerStatistics({playerId, {{"Rating", rating}}}));
    ASSERT_TRUE(set.ok()) << set.error()->Report();
  }
  // Another player, logged in on a client of its own; its id.
  std::string OtherPlayer(const std::string& device) {
    auto settings = std::make_shared<engine::BackendSettings>();
    settings->titleId = kTitleId;
    // The client lives only for this call; the tests need no more than the id, since ratings are
    // set through the server interface.
    engine::BackendClient client(others, settings);
    auto login = Await(client.LoginWithCustomId({.customId = device, .createAccount = true}));
    EXPECT_TRUE(login.ok());
    return login.ok() ? login->playerId : std::string();
  }

  testsupport::TempFolder files{"store-backend"};
  std::unique_ptr<testsupport::ChildProcess> process;
  std::string url;
  std::shared_ptr<engine::BackendTransport> others;
  OnlinePlayfabController* store = nullptr;
};

// One operation and the two values it must show. The backend's hidden surplus makes the two differ
// wherever an answer carries a balance.
struct CurrencyCase {
  std::string name;
  std::function<void(OnlinePlayfabController&)> operation;
  std::string currency;
  int atOnce;  // shown before the backend answers
  int after;   // shown after the answers
};

// Each case gets its own fixture, and with it a new process and data folder, so each starts from
// 500 coins and 3 boosters.
class CurrencyOperationTest : public StoreAgainstBackendTest, public ::testing::WithParamInterface<CurrencyCase> {};

// The backend holds 100 coins and one booster more than the store shows, so that its answer
// shows where it replaces the optimistic value.
TEST_P(CurrencyOperationTest, ShowsItsChangeAtOnceAndThenTheBackendsBalance) {
  ASSERT_EQ(store->StandardCoins.Value(), 500);
  ASSERT_EQ(store->AntiDeathBooster.Value(), 3);
  Grant("SC", 100);
  Grant("AD", 1);
  // Any currency other than "SC" watches the boosters.
  EventValue<int>& value = GetParam().currency == "SC" ? store->StandardCoins : store->AntiDeathBooster;
  GetParam().operation(*store);
  // No frame has been stepped yet, so the operation itself must have set this value before it
  // returned.
  EXPECT_EQ(value.Value(), GetParam().atOnce);
  Settle();
  EXPECT_EQ(value.Value(), GetParam().after);
}

// After the grants the backend holds 600 coins and 4 boosters. SpendBooster shows 3 - 1 = 2 at
// once, then the backend's 4 - 1 = 3. SpendAboveTheBalance asks for 4, which the backend could
// pay, but the check goes by the 3 shown, so the value stays at 3. AddMoney shows 550 and keeps
// it; a balance from the backend would have brought 600 or more.
INSTANTIATE_TEST_SUITE_P(
    Operations, CurrencyOperationTest,
    // A client's credit is refused by the backend (credits are the server's and the checked
    // functions'): the optimistic value stays until the next read.
    ::testing::Values(CurrencyCase{"AddMoney", [](auto& s) { s.AddMoney(50); }, "SC", 550, 550},
                      CurrencyCase{"AddMoneyZero", [](auto& s) { s.AddMoney(0); }, "SC", 500, 500},
                      CurrencyCase{"AddMoneyNegative", [](auto& s) { s.AddMoney(-5); }, "SC", 500, 500},
                      CurrencyCase{"AddBoosters", [](auto& s) { s.AddAntiDeathBooster(2); }, "AD", 5, 5},
                      CurrencyCase{"AddBoostersZero", [](auto& s) { s.AddAntiDeathBooster(0); }, "AD", 3, 3},
                      CurrencyCase{"SpendBooster", [](auto& s) { s.SubtractAntiDeathBooster(1); }, "AD", 2, 3},
                      CurrencyCase{"SpendAboveTheBalance", [](auto& s) { s.SubtractAntiDeathBooster(4); }, "AD", 3, 3},
                      CurrencyCase{"SpendNegative", [](auto& s) { s.SubtractAntiDeathBooster(-2); }, "AD", 3, 3},
                      // Zero is still asked, and the answer brings the backend's balance.
                      CurrencyCase{"SpendZero", [](auto& s) { s.SubtractAntiDeathBooster(0); }, "AD", 3, 4}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreAgainstBackendTest, ExperienceFollowsTheAnswerAndALevelUpIsClaimedOnce) {
  store->AddExperience(150);
  // Experience isn't shown optimistically: until the answer comes, the store stays at level 1 with
  // 0 of 100.
  EXPECT_EQ(store->ExperienceData.Value(), (RPGController::ExperienceData{1, 0, 100}));
  Settle();
  // 150 points fill the 100 of level 1 and leave 50 of the 250 that level 2 needs.
  EXPECT_EQ(store->ExperienceData.Value(), (RPGController::ExperienceData{2, 50, 250}));
  EXPECT_EQ(store->PendingRewardLevels.Value(), std::vector<int>{2});

  store->ClaimRewardForLevelUp(2);
  // The claimed level leaves the list at once, before the backend has paid.
  EXPECT_EQ(store->PendingRewardLevels.Value(), std::vector<int>{});
  Settle();
  // The reward for level 2 is 200 coins and one booster on top of the starting 500 and 3.
  EXPECT_EQ(BackendBalances(), (std::map<std::string, int>{{"SC", 700}, {"PC", 0}, {"AD", 4}}));

  // Claimed again (a second press, or a lie): the backend pays nothing.
  {
    testsupport::LogCapture errors(engine::LogType::Error);
    store->ClaimRewardForLevelUp(2);
    Settle();
    EXPECT_TRUE(errors.Has(engine::LogType::Error, "has no reward"));
  }
  EXPECT_EQ(BackendBalances(), (std::map<std::string, int>{{"SC", 700}, {"PC", 0}, {"AD", 4}}));

  // The reads of the two records, beside the queue.
  ServerExperience(400);
  // The store had 50 of 250; 400 more make 450, which completes level 2 and leaves 200 of the 450
  // for level 3. The store has not heard of this, so the read must both return the record and put
  // it into the shown value.
  EXPECT_EQ(Await(store->GetExperienceData()), (RPGController::ExperienceData{3, 200, 450}));
  EXPECT_EQ(store->ExperienceData.Value(), (RPGController::ExperienceData{3, 200, 450}));
  // Only level 3 is pending: level 2 was claimed above and doesn't come back with a fresh read.
  EXPECT_EQ(Await(store->GetPendingRewardLevels()), std::vector<int>{3});
  EXPECT_EQ(store->PendingRewardLevels.Value(), std::vector<int>{3});
}

TEST_F(StoreAgainstBackendTest, ALevelIsBookedAtOnceAndTheBackendsFactorFollows) {
  // The completed map is counted under this scene name.
  MatchSelection::CurrentScene = "LVL_CITY";
  MatchSelection::CurrentGamemode = "Survival";
  Grant("PC", 30);
  // Besides checking the grant, this read brings the 30 pending coins into the store, which needs
  // them to show the booking at once.
  ASSERT_EQ(BackendBalances().at("PC"), 30);

  // The advert's doubling, once in the level.
  engine::Task<void> booking = store->LevelComplete(2);
  // 500 + 30 * 2 = 560. The backend accepts the factor of 2 here, so the value is the same after
  // the answer.
  EXPECT_EQ(store->StandardCoins.Value(), 560);
  EXPECT_EQ(store->PendingCoins.Value(), 0);
  Await(booking);
  EXPECT_EQ(store->StandardCoins.Value(), 560);
  EXPECT_EQ(store->CompletedMaps.Value(), (std::map<std::string, int>{{"LVL_CITY", 1}}));

  // A factor of 4 without a status shows at once and the backend's 1 follows.
  Grant("PC", 30);
  Await(store->RefreshInventoryTask());
  booking = store->LevelComplete(4);
  // 560 + 30 * 4 = 680 is shown first; the backend books 560 + 30 * 1 = 590.
  EXPECT_EQ(store->StandardCoins.Value(), 680);
  Await(booking);
  EXPECT_EQ(store->StandardCoins.Value(), 590);
  EXPECT_EQ(store->CompletedMaps.Value(), (std::map<std::string, int>{{"LVL_CITY", 2}}));

  // Without argument: a factor of 1, and nothing pending books nothing more.
  Await(store->LevelComplete());
  EXPECT_EQ(store->StandardCoins.Value(), 590);
  // The scene is still set, but a booking without pending coins doesn't count as another completed
  // map.
  EXPECT_EQ(store->CompletedMaps.Value(), (std::map<std::string, int>{{"LVL_CITY", 2}}));
}

TEST_F(StoreAgainstBackendTest, AnAdvertAfterDeathBooksThePendingCoinsAndSpendsABooster) {
  Grant("PC", 20);
  store->DiedAds();
  Settle();
  // The 20 coins are booked with a factor of 1, 500 + 20 = 520, and one of the 3 boosters is gone.
  EXPECT_EQ(BackendBalances(), (std::map<std::string, int>{{"SC", 520}, {"PC", 0}, {"AD", 2}}));
  EXPECT_TRUE(Reported("PlayerActions.DiedAds"));
}

TEST_F(StoreAgainstBackendTest, UnfinishedLevelsResetsAndTheirEvents) {
  Grant("PC", 40);
  Await(store->UnfinishedLevelsReward());
  // All 40 pending coins are booked once, and unlike after a death advert the boosters stay at 3.
  EXPECT_EQ(BackendBalances(), (std::map<std::string, int>{{"SC", 540}, {"PC", 0}, {"AD", 3}}));

  // Gives the reset something to undo: the shown coins rise from 540 to 640 and the experience
  // reaches level 2.
  store->AddMoney(100);
  store->AddExperience(150);
  Settle();
  Await(store->ResetProgress());
  // Ends whatever work is still under way after the reset's own task, so that no late answer
  // changes the values compared below.
  Settle();
  EXPECT_EQ(store->StandardCoins.Value(), 500);
  EXPECT_EQ(store->ExperienceData.Value(), (RPGController::ExperienceData{1, 0, 100}));

  Await(store->ResetTutorial());
  for (const char* event :
       {"UnfinishedLevelsReward", "PlayerActions.ResetProgress", "ResetTutorial.Start", "ResetTutorial.Success"}) {
    EXPECT_TRUE(Reported(event)) << event;
  }
}

TEST_F(StoreAgainstBackendTest, TheLeaderboardShowsTheTopAndTheNeighbourhoodByPlace) {
  // Fifteen others rated 1500, 1490, ... 1360.
  std::vector<std::string> ids;
  for (int i = 0; i < 15; ++i) {
    ids.push_back(OtherPlayer("device-rank-" + std::to_string(i)));
    // The ids are in order of rank, so ids[0] leads the board. With the store's player there are
    // 16 places, numbered from 0 to 15.
    Rate(ids.back(), 1500 - 10 * i);
  }
  // A value that no rating in this test uses, so it shows whether the update wrote one.
  store->LeaderboardRating.SetValue(-1);
  int heard = 0;
  engine::Component* owner = engine::GameObject::Create("Listener")->AddComponent<engine::Component>();

  // Without a value of its own the player keeps its rating and sees the top 10.
  Await(store->UpdateLeaderboard());
  EXPECT_EQ(store->LeaderboardRating.Value(), -1);
  ASSERT_TRUE(store->LeaderboardTop.Value());
  EXPECT_EQ(store->LeaderboardTop.Value()->size(), 10u);
  EXPECT_EQ(store->LeaderboardTop.Value()->front().PlayerId, ids[0]);
  // The neighbourhood is an empty list, not an absent one, when there is nothing to show in it.
  EXPECT_TRUE(store->LeaderboardBottom.Value() && store->LeaderboardBottom.Value()->empty());
  store->LeaderboardTop.AddListenerAndRun(owner, [&heard](const auto&) { ++heard; });

  // A step of the loop below. The steps share one backend, and each rating replaces the one
  // before.
  struct Case {
    const char* name;
    int rating;
    std::size_t top;
    std::vector<int> around;  // the positions of the neighbourhood
  };
  // The edge lies between places ten and eleven. At 1415 nine others are ahead, 1500 down to 1420,
  // so the player is at position 9 and within the top 10. At 1405 ten are ahead, so the position
  // is 10: the top shrinks to 5, and two neighbours on either side give 8 to 12. At 0 the position
  // is 15, the last one, so the neighbourhood ends there and has three entries.
  for (const Case& c : {Case{"FirstPlace", 2000, 10, {}}, Case{"TenthPlace", 1415, 10, {}},
                        Case{"EleventhPlace", 1405, 5, {8, 9, 10, 11, 12}}, Case{"LastPlace", 0, 5, {13, 14, 15}}}) {
    SCOPED_TRACE(c.name);
    Rate(store->ID(), c.rating);
    Await(store->UpdateLeaderboard());
    EXPECT_EQ(heard, 1);  // refilled in place: only the first run of the listener
    EXPECT_EQ(store->LeaderboardRating.Value(), c.rating);
    // The top must shrink and grow with the place of the player, so entries of an earlier update
    // may not stay behind in the refilled list.
    EXPECT_EQ(store->LeaderboardTop.Value()->size(), c.top);
    std::vector<int> positions;
    for (const auto& entry : *store->LeaderboardBottom.Value()) positions.push_back(entry.Position);
    EXPECT_EQ(positions, c.around);
  }
}

TEST_F(StoreAgainstBackendTest, ThePlayersStatisticsReachTheLog) {
  Rate(store->ID(), 77);
  testsupport::LogCapture lines;
  Await(store->RefreshPlayerStatistics());
  // The match is on compact JSON text, so spaces or another order of the two fields in the log
  // would fail it.
  EXPECT_TRUE(lines.Has(engine::LogType::Log, R"("StatisticName":"Rating","Value":77)"));
}

}  // namespace
