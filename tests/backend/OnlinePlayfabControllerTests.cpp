/*
 * Runs the online player store against an in-memory backend, with simulated frames in place of
 * real time. The fixture installs the backend, configuration loader, platform, texts and loading
 * overlay before a store exists. A test then shapes the backend's answers, creates the store and
 * steps frames, so anything the start-up reads has to be set before those frames run. Results are
 * judged from the store's observable values, the backend's ordered call list, the overlay's keys,
 * open dialog boxes, logs and analytics events. Parameterised suites cover login results, cloud
 * function arguments and refused leaderboard reads.
 */
#include "backend/ClientRewardController.h"
#include "backend/OnlinePlayfabController.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/MapsConfig.h"
#include "content/PlayerConfig.h"
#include "foundations/Localization.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "tests/backend/FakeBackend.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using namespace std::chrono_literals;

// Points at the running fixture's key list. The overlay component is created by the engine and
// gets no reference to the test, so it reports through this global; while it is null nothing is
// recorded.
std::vector<std::string>* overlayKeys = nullptr;

// Stands in for the loading window and records what the store does with it. Localization keys and
// the disposal go into one list, so their relative order can be checked.
class RecordingOverlay : public engine::Component, public ILoadingWindow {
 public:
  std::string Message() const override { return _message; }
  void SetMessage(std::string message) override { _message = std::move(message); }
  void SetLocalizationKey(const std::string& key) override {
    if (overlayKeys) overlayKeys->push_back(key);
  }
  // Records the disposal but neither destroys the object nor clears the message, which lets a test
  // read the last message after the start-up has closed the overlay.
  void Dispose() override {
    if (overlayKeys) overlayKeys->push_back("disposed");
  }

 private:
  std::string _message;
};

// Shared fixture: a returning player with the weapon AK selected, for whom the start-up succeeds
// unless a test changes the backend's data, queues failures or switches the platform. The store
// itself is created later, by MakeStore or StartStore, so a test can alter these defaults first.
class OnlineStoreTest : public testsupport::AnalyticsTest {
 protected:
  OnlineStoreTest() : api(std::make_shared<FakeBackend>()) {
    OnlinePlayfabController::ResetForTests();
    OnlinePlayfabController::DeviceIdOverride = "device-secret-1";
    // Counts every load and answers without a configuration for the first configFailures of them.
    // With configFailures at 3, loads 1 to 3 come back empty and load 4 delivers. The loader
    // captures the fixture, so it must not be called once the fixture is gone.
    OnlinePlayfabController::ClientConfigLoader = [this]() -> engine::Task<std::optional<backend::ClientConfig>> {
      ++configLoads;
      if (configLoads <= configFailures) return engine::FromResult(std::optional<backend::ClientConfig>());
      return engine::FromResult(std::optional<backend::ClientConfig>(config));
    };
    backend::BackendApi::Install(api);
    engine::Application::SetPlatform("Linux");
    overlayKeys = &keys;
    // The overlay is registered as a resource under the window's path, so the store finds it by
    // its usual lookup. The template itself also carries a RecordingOverlay, so a search by type
    // can find it beside the window in use.
    overlayTemplate = engine::GameObject::Create("LoadingWindow");
    overlayTemplate->AddComponent<RecordingOverlay>();
    engine::DontDestroyOnLoad(overlayTemplate);
    engine::Resources::RegisterObject("UI/LoadingWindow", overlayTemplate);
    // Only the texts that the tests compare are supplied. Dialog headers appear in upper case, so
    // "Banned" here is expected as "BANNED", and {error} is the place where the overlay's message
    // receives the error code.
    Localization::Instanse()->Rewrite(
        "DialogWindows.AccountBannedError.Header|Banned\n"
        "DialogWindows.AccountDeletedError.Header|Deleted\n"
        "DialogWindows.PlayfabInitError.Header|Start failed\n"
        "DialogWindows.ProfaneDisplayNameError.Header|Profane\n"
        "DialogWindows.PlayfabInitError.Button|Retry\n"
        "PlayfabLoading.Error|Error {error}\n");
    // A returning player with a weapon selected.
    api->info.UserData["UserState"] = R"({"SelectedWeapons":["AK",null,null]})";
  }
  // Undoes the global state the constructor set. The key pointer and the configuration loader both
  // refer to this fixture, so leaving either in place would let a later test or a late overlay
  // reach a destroyed object.
  ~OnlineStoreTest() override {
    backend::BackendApi::Install(nullptr);
    OnlinePlayfabController::ResetForTests();
    engine::Resources::Clear();
    overlayKeys = nullptr;
  }

  // Creates the store without stepping a frame. Tests use it when they must attach a listener
  // before progress begins or look at the start-up part of the way through.
  OnlinePlayfabController* MakeStore() {
    store = engine::GameObject::Create("[PlayfabController]")->AddComponent<OnlinePlayfabController>();
    return store;
  }
  // Starts the store and lets the start-up run as far as it goes.
  OnlinePlayfabController* StartStore(int frames = 200) {
    // The default of 200 frames at 0.1 s gives the start-up 20 simulated seconds, enough for the
    // retries and waits of the cases here. The store is returned whether or not it became ready,
    // so callers check Ready themselves.
    MakeStore();
    StepFrames(frames, 0.1f);
    return store;
  }
  bool Ready() const { return store->AuthenticatedTask().IsCompleted(); }
  std::vector<std::string> EventNames() const { return first->names(); }
  // Searches the names of all events recorded so far, so it tells that an event was sent at some
  // time, not how often or when.
  bool Reported(const std::string& name) const {
    std::vector<std::string> names = EventNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  static std::vector<OneButtonDialog*> Boxes() { return engine::FindObjectsOfType<OneButtonDialog>(); }

  std::shared_ptr<FakeBackend> api;
  // The 7 is expected back as the revision of cloud calls, and the 3 as the tutorial version, in
  // the key "TutorialVersion[3]". Changing either means changing those expectations too.
  backend::ClientConfig config{7, 3, {"Linux"}};
  int configLoads = 0;
  // Number of leading configuration loads that fail. It is compared with the running count, so it
  // must be set before the store makes its first load.
  int configFailures = 0;
  std::vector<std::string> keys;
  engine::GameObject* overlayTemplate = nullptr;
  OnlinePlayfabController* store = nullptr;
};

// ---------------------------------------------------------------- start-up by login result

struct LoginCase {
  const char* name;
  bool newlyCreated;
  // Error codes the login answers with, in order, before it succeeds. An empty list means the
  // first login gets in.
  std::vector<int> loginFailures;
  bool ready;            // AuthenticatedTask completes
  int progress;          // InitProgress at the end
  const char* dialog;    // header of the box left open, or ""
  bool resetBeforeRead;  // "ResetTutorial" runs before the first combined read
};

// One start-up per login result, each checked for readiness, progress, dialog, overlay and the
// place of the tutorial reset.
class StartUpByLogin : public OnlineStoreTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(StartUpByLogin, EndsAsTheLoginDecides) {
  const LoginCase& c = GetParam();
  api->login.NewlyCreated = c.newlyCreated;
  // The codes are queued before the store exists because the first login happens during the
  // start-up. Code 2 is retried until the queue is used up, while 1002, 1322 and 1001 end the
  // sequence at progress 40.
  api->failures["LoginWithCustomID"] = {c.loginFailures.begin(), c.loginFailures.end()};
  StartStore();
  EXPECT_EQ(Ready(), c.ready);
  EXPECT_EQ(store->Authenticated(), c.ready);
  EXPECT_EQ(store->InitProgress.Value(), c.progress);
  // The store counts as showing exactly as long as it is not ready, so a failed login leaves it
  // showing. The failure and success events are checked as opposites for the same reason: a run
  // must report one and not the other.
  EXPECT_EQ(PlayfabController::IsShowing, !c.ready);
  EXPECT_EQ(Reported("PlayFab.Login.Fail"), !c.ready);
  EXPECT_EQ(Reported("PlayFab.Init.Success"), c.ready);
  std::vector<OneButtonDialog*> boxes = Boxes();
  if (*c.dialog == '\0') {
    EXPECT_TRUE(boxes.empty());
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->Header(), c.dialog);
  }
  // Both searches find the first call of their kind. For a new account the reset has to come
  // before the first combined read, so that the read already returns the reset player; an existing
  // account must not be reset at that point.
  auto reset = std::find(api->calls.begin(), api->calls.end(), "Cloud:ResetTutorial");
  auto read = std::find(api->calls.begin(), api->calls.end(), "GetPlayerCombinedInfo");
  EXPECT_EQ(reset != api->calls.end() && reset < read, c.resetBeforeRead);
  // The overlay closes however the sequence ends.
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), "PlayfabLoading.Init");
  EXPECT_EQ(keys.back(), "disposed");
  if (c.ready) {
    EXPECT_EQ(store->ID(), "player-1");
    EXPECT_EQ(store->StandardCoins.Value(), 100);
  }
}

// The two refusals with a dialog are the banned and the deleted account. Code 1001 has none, as
// its code goes into the overlay's message instead. Three code 2 answers in a row only delay the
// login, so that case ends like the returning player's.
INSTANTIATE_TEST_SUITE_P(Logins, StartUpByLogin,
                         ::testing::Values(LoginCase{"NewAccount", true, {}, true, 100, "", true},
                                           LoginCase{"ReturningPlayer", false, {}, true, 100, "", false},
                                           LoginCase{"Banned", false, {1002}, false, 40, "BANNED", false},
                                           LoginCase{"Deleted", false, {1322}, false, 40, "DELETED", false},
                                           LoginCase{"ConnectionErrorsThenIn", false, {2, 2, 2}, true, 100, "", false},
                                           LoginCase{"OtherRefusal", false, {1001}, false, 40, "", false}),
                         [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// The listener runs once on attaching, which is why the list starts with 0. It is attached before
// any frame is stepped; later, the first steps would be missed. The exact comparison also proves
// that no step is skipped, repeated or reported out of order.
TEST_F(OnlineStoreTest, ProgressRisesThroughTheStepsAndTheOverlayFollows) {
  std::vector<int> progress;
  api->info.DisplayName = "Named";
  MakeStore();
  store->InitProgress.AddListenerAndRun(store, [&progress](const int& value) { progress.push_back(value); });
  StepFrames(100, 0.1f);
  EXPECT_EQ(progress, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(keys, (std::vector<std::string>{"PlayfabLoading.Init", "PlayfabLoading.GetAccountInfo",
                                            "PlayfabLoading.OtherData", "disposed"}));
}

// The key at index 0 is the opening "PlayfabLoading.Init", so index 1 is the first change after
// it. The start-up still completes because the single queued error is used up by the first
// attempt.
TEST_F(OnlineStoreTest, AConnectionErrorAtLoginOnlyChangesTheOverlaysKey) {
  api->failures["LoginWithCustomID"] = {2};
  StartStore();
  EXPECT_TRUE(Ready());
  EXPECT_EQ(keys[1], "PlayfabLoading.ConnectionError");
}

TEST_F(OnlineStoreTest, AnOtherRefusalNamesItsCodeOnTheOverlay) {
  api->failures["LoginWithCustomID"] = {1001};
  MakeStore();
  StepFrames(3, 0.1f);
  // The overlay has been disposed but the message stays on the component.
  std::vector<RecordingOverlay*> overlays = engine::FindObjectsOfType<RecordingOverlay>();
  bool named = false;
  // The text "Error {error}" becomes "Error Code1001". More than one overlay component can be
  // found, the template among them, so one match is enough.
  for (RecordingOverlay* overlay : overlays) named |= overlay->Message().find("Error Code1001") != std::string::npos;
  EXPECT_TRUE(named);
}

// Neither login call may be made on this platform, so progress stays at 40, the step where the
// login would have to finish. The platform is changed before the store is created because the
// start-up chooses its login by it.
TEST_F(OnlineStoreTest, OnIPhoneNoLoginIsMadeAndTheStartUpStopsAt40) {
  engine::Application::SetPlatform("IPhonePlayer");
  StartStore();
  EXPECT_FALSE(Ready());
  EXPECT_EQ(store->InitProgress.Value(), 40);
  EXPECT_EQ(api->Count("LoginWithCustomID") + api->Count("LoginWithAndroidDeviceID"), 0);
}

TEST_F(OnlineStoreTest, AndroidLogsInWithTheDeviceId) {
  engine::Application::SetPlatform("Android");
  StartStore();
  EXPECT_TRUE(Ready());
  EXPECT_EQ(api->Count("LoginWithAndroidDeviceID"), 1);
}

// Traces the waits with three failing loads. After 0.5 s only the first load has run; after 1.5 s
// the 1 s wait is over and the second has run, with progress held at 20. Another 10 s cover the
// remaining waits, and the fourth load succeeds.
TEST_F(OnlineStoreTest, TheConfigurationLoadBacksOffBetweenRounds) {
  configFailures = 3;
  MakeStore();
  StepFrames(5, 0.1f);
  // The first round failed at once; the next waits 1 s, then 1.5 s.
  EXPECT_EQ(configLoads, 1);
  StepFrames(10, 0.1f);
  EXPECT_EQ(configLoads, 2);
  EXPECT_EQ(store->InitProgress.Value(), 20);
  StepFrames(100, 0.1f);
  EXPECT_EQ(configLoads, 4);
  EXPECT_TRUE(Ready());
}

// A missing balance stops the start-up after login. The box has no close button, so the retry is
// the only way on. The balance is put back before the click because the retry reads everything
// again, and the login count of 2 shows that it starts over rather than resuming at the failed
// step.
TEST_F(OnlineStoreTest, AFailedLaterStepShowsARetryThatRunsTheSequenceAgain) {
  api->info.VirtualCurrency.erase("AD");
  StartStore();
  EXPECT_FALSE(Ready());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no balance AD"));
  std::vector<OneButtonDialog*> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->Header(), "START FAILED");
  EXPECT_FALSE(boxes[0]->ShowCloseButton());
  api->info.VirtualCurrency["AD"] = 2;
  boxes[0]->ClickButton();
  StepFrames(100, 0.1f);
  EXPECT_TRUE(Ready());
  EXPECT_EQ(api->Count("LoginWithCustomID"), 2);
  EXPECT_TRUE(Boxes().empty());
}

// Unreadable JSON is treated as a failed step, not as an absent document: the player does not
// start on default tasks, and the error log names the document that could not be read.
TEST_F(OnlineStoreTest, ACorruptDocumentFailsTheStepAndIsReported) {
  api->info.UserData["UserTasks"] = "{not json";
  StartStore();
  EXPECT_FALSE(Ready());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "UserTasks"));
  EXPECT_EQ(Boxes().size(), 1u);
}

// A player without a selected weapon keeps the start-up in a loop of reset and read. Only two
// frames are stepped before the weapon is supplied, so the loop is caught before its limit of
// resets. The next read then finds AK and the start-up completes.
TEST_F(OnlineStoreTest, NoWeaponSelectedResetsTheTutorialAndReadsAgain) {
  api->info.UserData.erase("UserState");
  MakeStore();
  StepFrames(2, 0.1f);
  EXPECT_GE(api->Count("GetPlayerCombinedInfo"), 2);
  EXPECT_FALSE(Ready());
  api->info.UserData["UserState"] = R"({"SelectedWeapons":["AK"]})";
  StepFrames(50, 0.1f);
  EXPECT_TRUE(Ready());
  EXPECT_EQ(store->SelectedWeapons.Value()[0], "AK");
}

// The same loop with a backend that never supplies a weapon. The number of resets is bounded by
// kMaxTutorialResets, after which one error is logged and one retry box opens, instead of calling
// the backend forever.
TEST_F(OnlineStoreTest, ABackendWhoseResetNeverSelectsAWeaponFailsTheStartUpWithItsRetry) {
  api->info.UserData.erase("UserState");
  StartStore();
  StepFrames(50, 0.1f);
  EXPECT_FALSE(Ready());
  EXPECT_EQ(api->Count("Cloud:ResetTutorial"), OnlinePlayfabController::kMaxTutorialResets);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "still selects no weapon"), 1);
  EXPECT_EQ(Boxes().size(), 1u) << "the player may try again";
}

// After login the client has its own reward sender: the wave award goes out as the player's
// cloud function, experience and rating not at all.
TEST_F(OnlineStoreTest, AfterLoginTheClientsRewardSenderSendsOnlyTheWaveAward) {
  StartStore();
  ASSERT_TRUE(Ready());
  ClientRewardController* sender = ClientRewardController::Instanse();
  ASSERT_NE(sender, nullptr);
  // The sender sits on the store's own game object and is also the instance found through the base
  // class, so code that asks for any RewardController reaches the client's sender after login.
  EXPECT_EQ(sender->gameObject(), store->gameObject());
  EXPECT_EQ(RewardController::Instanse(), sender);

  engine::Task<void> award = sender->PendingWaveAward("ignored", 15);
  sender->AddPlayerExperience("P", 40);
  sender->AddRating("P", 3);
  StepFrames(5, 0.1f);
  ASSERT_TRUE(award.IsCompleted());
  EXPECT_FALSE(award.IsFaulted());
  EXPECT_EQ(api->Count("Cloud:PendingWaveAward"), 1);
  EXPECT_EQ(api->Count("Cloud:addPlayerXP"), 0);

  // Failures are queued for cloud calls as a group, under "Cloud", while calls are recorded with
  // their function name. The next cloud call therefore takes this refusal, whichever function it
  // is.
  api->failures["Cloud"] = {1000};  // refused: the backend takes grants from the match server only
  engine::Task<void> refused = sender->PendingWaveAward("ignored", 15);
  StepFrames(5, 0.1f);
  ASSERT_TRUE(refused.IsCompleted());
  EXPECT_TRUE(refused.IsFaulted()) << "the caller hears that nothing was booked";
  (void)refused.Exception();
}

// The generated id 4711 becomes the name "Player4711". Setting the name the player already has
// sends nothing, so the count of updates stays at 1.
TEST_F(OnlineStoreTest, ANamelessPlayerGetsAGeneratedNameANamedOneKeepsIt) {
  api->cloudResults["GenerateUserID"] = 4711;
  StartStore();
  EXPECT_EQ(api->Count("UpdateUserTitleDisplayName:Player4711"), 1);
  EXPECT_EQ(store->DisplayName(), "Player4711");
  EXPECT_EQ(api->cloudRevisions.back(), 7);

  store->SetDisplayName("Player4711");
  StepFrames(5);
  EXPECT_EQ(api->Count("UpdateUserTitleDisplayName:Player4711"), 1);
}

// The listener hears "Kept" twice: on attaching, and again after the refusal although the value is
// the same. That second notice is what lets a display showing the typed name return to the
// confirmed one; suppressing equal values would lose it.
TEST_F(OnlineStoreTest, AProfaneNameIsRefusedAndTheConfirmedNameShowsAgain) {
  api->info.DisplayName = "Kept";
  StartStore();
  EXPECT_EQ(api->Count("Cloud:GenerateUserID"), 0);
  std::vector<std::optional<std::string>> shown;
  store->ActualDisplayName.AddListenerAndRun(store, [&shown](const auto& name) { shown.push_back(name); });
  api->failures["UpdateUserTitleDisplayName"] = {backend::kProfaneDisplayName};
  store->SetDisplayName("rude");
  StepFrames(5);
  std::vector<OneButtonDialog*> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->Header(), "PROFANE");
  EXPECT_EQ(shown, (std::vector<std::optional<std::string>>{"Kept", "Kept"}));
  EXPECT_EQ(store->DisplayName(), "Kept");
}

// The missing weapon forces at least one more combined read, which must not start the counters
// again. One session is counted, and after 12 more seconds the ten-second counter stands at 1; a
// second set of counters would raise it further. The document last written is parsed as well, to
// show that the count was saved and the installation time filled in.
TEST_F(OnlineStoreTest, PlayTimeCountersRunOnceEvenWhenTheCombinedReadRunsTwice) {
  api->info.UserData.erase("UserState");
  MakeStore();
  StepFrames(3, 0.1f);
  api->info.UserData["UserState"] = R"({"SelectedWeapons":["AK"]})";
  StepFrames(30, 0.1f);
  ASSERT_TRUE(Ready());
  ASSERT_TRUE(store->userStatistics());
  EXPECT_EQ(store->userStatistics()->Sesions, 1);
  StepFrames(120, 0.1f);  // 12 s
  EXPECT_EQ(store->userStatistics()->Sessions10Sec, 1);
  auto saved = backend::ReadDocument<backend::UserStatistics>("UserStatistics", api->written["UserStatistics"]);
  EXPECT_EQ(saved.Sessions10Sec, 1);
  EXPECT_NE(saved.InstallationTime, backend::kMinDateTime);
}

// The whole start-up runs first, so that the log lines around login are among those searched.
// Every message is checked, whatever its level.
TEST_F(OnlineStoreTest, NoCredentialReachesALog) {
  StartStore();
  ASSERT_TRUE(Ready());
  for (const std::string& line : logs().messages()) {
    EXPECT_EQ(line.find("device-secret-1"), std::string::npos) << line;
    EXPECT_EQ(line.find("ticket-1"), std::string::npos) << line;
  }
}

// ---------------------------------------------------------------- documents and records

TEST_F(OnlineStoreTest, ANewPlayerWithoutDocumentsStartsFromTheDefaults) {
  // Without any document the values still get usable defaults: ten weapon slots, the tutorial
  // version from the configuration, and no list of completed tasks at all, which is different from
  // an empty list.
  api->info.UserData.clear();
  api->cloudResults["ResetTutorial"] = nullptr;
  MakeStore();
  StepFrames(3, 0.1f);
  EXPECT_TRUE(store->UserStateIsLoaded());
  EXPECT_EQ(store->SelectedWeapons.Value().size(), 10u);
  EXPECT_TRUE(store->TutorialMainState.Value().Contains("TutorialVersion[3]"));
  EXPECT_FALSE(store->userTasks().completedTutorialTasks.has_value());
}

// The configured version is 3 and the stored one 2, so the main state is replaced as a whole and
// "A" is lost with it. The context state is kept, and the backend is asked once to reset.
TEST_F(OnlineStoreTest, AnOldTutorialIsResetToTheConfiguredVersionACompletedOneIsKept) {
  api->info.UserData["UserTutorial"] = R"({"MainState":["A","TutorialVersion[2]"],"ContextState":["C1"]})";
  StartStore();
  EXPECT_EQ(std::vector<std::string>(store->TutorialMainState.Value().begin(), store->TutorialMainState.Value().end()),
            std::vector<std::string>{"TutorialVersion[3]"});
  EXPECT_TRUE(store->TutorialContextState.Value().Contains("C1"));
  EXPECT_EQ(api->Count("Cloud:ResetTutorial"), 1);
}

// The key "TutorialCompleted" protects the state even though no version key is stored. Keys are
// written back in the order they were read, Z before A, not sorted, and the absent context state
// is saved as an empty list.
TEST_F(OnlineStoreTest, ACompletedTutorialKeepsItsKeysAndSavesInOrder) {
  api->info.UserData["UserTutorial"] = R"({"MainState":["Z","TutorialCompleted","A"]})";
  StartStore();
  EXPECT_EQ(api->Count("Cloud:ResetTutorial"), 0);
  store->SaveTutorialState();
  StepFrames(3);
  EXPECT_EQ(api->written["UserTutorial"], R"({"MainState":["Z","TutorialCompleted","A"],"ContextState":[]})");
}

TEST_F(OnlineStoreTest, ReadOnlyRecordsFillTheirValues) {
  api->info.UserReadOnlyData = {{"CompletedMaps", R"({"Map1":1,"Map2":0})"},
                                {"ExperienceData", R"({"level":3,"xp":20,"xpMax":300})"},
                                {"PendingRewardLevels", "[2,3]"},
                                {"TesterState", R"({"DevelopeGUI":true})"}};
  StartStore();
  EXPECT_EQ(store->CompletedMaps.Value(), (std::map<std::string, int>{{"Map1", 1}, {"Map2", 0}}));
  ASSERT_TRUE(store->ExperienceData.Value());
  EXPECT_EQ(store->ExperienceData.Value()->level, 3);
  EXPECT_EQ(*store->PendingRewardLevels.Value(), (std::vector<int>{2, 3}));
  EXPECT_TRUE(store->Tester.DevelopeGUI);

  int heard = 0;
  store->CompletedMaps.AddListenerAndRun(store, [&heard](const auto&) { ++heard; });
  // The refresh treats its records differently. CompletedMaps is absent and is emptied, a "null"
  // list of pending levels becomes no list, and a "null" experience record leaves level 3 in
  // place. The listener's count of 2 is one call on attaching and one for the emptied maps.
  store->RefreshReadOnlyDataHandler({{"PendingRewardLevels", "null"}, {"ExperienceData", "null"}});
  EXPECT_TRUE(store->CompletedMaps.Value().empty());
  EXPECT_EQ(heard, 2);
  EXPECT_FALSE(store->PendingRewardLevels.Value().has_value());
  EXPECT_EQ(store->ExperienceData.Value()->level, 3);
}

// The second save finds the task already recorded and writes nothing. A query succeeds only when
// all the named tasks are done, so an empty query is true.
TEST_F(OnlineStoreTest, SavingACompletedTutorialTaskTwiceWritesOnce) {
  StartStore();
  store->SaveCompletedTutorialTask("Kill");
  StepFrames(3);
  const int writes = api->Count("UpdateUserData");
  store->SaveCompletedTutorialTask("Kill");
  StepFrames(3);
  EXPECT_EQ(api->Count("UpdateUserData"), writes);
  EXPECT_TRUE(store->IsTutorialTasksCompleted({"Kill"}));
  EXPECT_FALSE(store->IsTutorialTasksCompleted({"Kill", "Buy"}));
  EXPECT_TRUE(store->IsTutorialTasksCompleted({}));
}

// Each run creates a store, asks twice and then destroys it, with a frame in between so that runs
// do not overlap. The first answer alternates over the runs, true, false, true, and the second
// answer within a run is false each time.
TEST_F(OnlineStoreTest, TheRateWindowIsOfferedOnEveryOtherRunAtMostOnce) {
  api->info.UserData["UserTutorial"] = R"({"MainState":["TutorialCompleted"]})";
  std::vector<bool> offers;
  for (int run = 0; run < 3; ++run) {
    StartStore();
    offers.push_back(store->CanShowGameRateWindow());
    EXPECT_FALSE(store->CanShowGameRateWindow());
    engine::Destroy(store->gameObject());
    Step();
  }
  EXPECT_EQ(offers, (std::vector<bool>{true, false, true}));
}

// ---------------------------------------------------------------- inventory, prices, purchases

TEST_F(OnlineStoreTest, InventoryClassesFillTheStore) {
  StartStore();
  const auto now = std::chrono::system_clock::now();
  // Cleared so that the expiry compared below comes from these items alone. The latest dated gold
  // item wins, two hours from now, and the undated one adds nothing. Class names are matched by
  // exact case: "weapon" does not count, so ak2 is not owned.
  store->GoldStatusExpiration = {};
  store->UpdateItemInstance({{"AK", "Weapon", std::nullopt},
                             {"ak2", "weapon", std::nullopt},
                             {"Gold1", "GoldStatus", now + 1h},
                             {"Gold2", "GoldStatus", now + 2h},
                             {"Gold3", "GoldStatus", std::nullopt},
                             {"Silver", "SilverStatus", now + 24h},
                             {"Box", "TutorialContainer", std::nullopt},
                             {"Hat", "Cosmetic", std::nullopt}});
  EXPECT_TRUE(store->PurchasedWeapons.Value() == OrderedKeySet({"AK"}));
  EXPECT_TRUE(store->TutorialContainers.Value() == OrderedKeySet({"Box"}));
  EXPECT_EQ(store->GoldStatusExpiration, now + 2h);
  EXPECT_EQ(store->Status(), PremiumStatus::Gold);
  store->UpdateItemInstance({});
  EXPECT_EQ(store->GoldStatusExpiration, now + 2h);  // never cleared
  // Gold takes precedence while both statuses run. Three hours on, gold has expired and silver,
  // which lasts 24 hours, shows; after 48 hours neither is left. Silver also survives the empty
  // update above.
  EXPECT_EQ(store->StatusAt(now + 3h), PremiumStatus::Silver);
  EXPECT_EQ(store->StatusAt(now + 48h), PremiumStatus::NoStatus);
}

TEST_F(OnlineStoreTest, TheStoreRefreshReadsPricesAfterTheStatusCheck) {
  api->store = {{"AK", {{"SC", 50}}}, {"Medkit", {{"SC", 10}}}};
  StartStore();
  EXPECT_EQ(store->WeaponsPrices, (std::map<std::string, unsigned>{{"AK", 50}, {"Medkit", 10}}));
  // The status check has to come first in the call list, before the store items are read. The
  // price map holds everything the store sells, so Medkit is in it beside the weapon.
  auto status = std::find(api->calls.begin(), api->calls.end(), "Cloud:CheckingStatus");
  auto prices = std::find(api->calls.begin(), api->calls.end(), "GetStoreItems");
  EXPECT_LT(status, prices);
}

TEST_F(OnlineStoreTest, PurchasesGoAtTheStorePriceAndShowAtOnce) {
  api->store = {{"M4", {{"SC", 60}}}, {"M4 Ammo", {{"SC", 100}}}};
  api->info.Inventory = {{"AK", "Weapon", std::nullopt}};
  StartStore();
  ASSERT_EQ(store->StandardCoins.Value(), 100);

  // The four purchases are started before any frame is stepped, so each sees what the earlier ones
  // changed at once. M4 joins the owned set but leaves the balance at 100, which is why the ammo
  // for 100 is still accepted and brings it to 0. The owned AK and the second ammo are turned down
  // locally, so only the prices 60 and 100 reach the backend.
  engine::Task<bool> owned = store->BuyWeapon("AK");
  engine::Task<bool> weapon = store->BuyWeapon("M4");
  EXPECT_TRUE(store->PurchasedWeapons.Value().Contains("M4"));  // before the answer
  engine::Task<bool> ammo = store->BuyEquipment("M4 Ammo");
  EXPECT_EQ(store->StandardCoins.Value(), 0);  // equal to the price: bought
  engine::Task<bool> more = store->BuyEquipment("M4 Ammo");
  StepFrames(5);
  EXPECT_FALSE(owned.Result());
  EXPECT_TRUE(weapon.Result());
  EXPECT_TRUE(ammo.Result());
  EXPECT_FALSE(more.Result());
  EXPECT_EQ(api->purchasePrices, (std::vector<std::uint32_t>{60, 100}));
}

// A refusal makes the task's result false but does not take the weapon back out of the owned set.
// The next inventory read replaces that set with the backend's, which has no M4. Callers that need
// the owned state after a refusal must wait for that read.
TEST_F(OnlineStoreTest, ARefusedPurchaseKeepsTheOptimisticChangeUntilTheNextRead) {
  api->store = {{"M4", {{"SC", 60}}}};
  StartStore();
  api->failures["PurchaseItem"] = {1059};
  engine::Task<bool> weapon = store->BuyWeapon("M4");
  StepFrames(5);
  EXPECT_FALSE(weapon.Result());
  EXPECT_TRUE(store->PurchasedWeapons.Value().Contains("M4"));
  engine::Task<void> read = store->RefreshInventoryTask();
  StepFrames(5);
  EXPECT_FALSE(store->PurchasedWeapons.Value().Contains("M4"));
}

// A missing price must not be taken for a price of zero. Both kinds of purchase finish with false
// before anything optimistic is done, so there is nothing to put back.
TEST_F(OnlineStoreTest, AnItemWithoutAPriceIsRefusedWithoutTouchingTheOwnedSetOrTheCoins) {
  api->store = {{"M4", {{"SC", 60}}}};
  StartStore();
  engine::Task<bool> weapon = store->BuyWeapon("Shotgun");
  engine::Task<bool> ammo = store->BuyEquipment("Shotgun Ammo");
  StepFrames(5);
  ASSERT_TRUE(weapon.IsCompleted());
  ASSERT_TRUE(ammo.IsCompleted());
  EXPECT_FALSE(weapon.Result());
  EXPECT_FALSE(ammo.Result());
  EXPECT_FALSE(store->PurchasedWeapons.Value().Contains("Shotgun"));
  EXPECT_EQ(store->StandardCoins.Value(), 100);
  EXPECT_EQ(api->Count("PurchaseItem:Shotgun"), 0);
}

TEST_F(OnlineStoreTest, AContainerOpensOnlyWhenOwnedAndMergesItsGrants) {
  api->info.Inventory = {{"Box", "TutorialContainer", std::nullopt}, {"AK", "Weapon", std::nullopt}};
  // The container grants a weapon and 25 coins. The grants are merged, not substituted: AK stays
  // owned beside Shotgun, and the balance goes from 100 to 125. Box itself stays in the container
  // set after opening.
  api->unlock = {{{"Shotgun", "Weapon", std::nullopt}}, {{"SC", 25}}};
  StartStore();
  engine::Task<bool> missing = store->OpenContainer("Other");
  engine::Task<bool> box = store->OpenContainer("Box");
  StepFrames(5);
  EXPECT_FALSE(missing.Result());
  EXPECT_TRUE(box.Result());
  EXPECT_EQ(api->Count("UnlockContainerItem:Other"), 0);
  EXPECT_EQ(store->StandardCoins.Value(), 125);
  EXPECT_TRUE(store->PurchasedWeapons.Value() == OrderedKeySet({"Shotgun", "AK"}));
  EXPECT_TRUE(store->TutorialContainers.Value().Contains("Box"));
}

TEST_F(OnlineStoreTest, AnInventoryWithoutABalanceFaultsTheReadAndKeepsTheOwnedSets) {
  api->info.Inventory = {{"AK", "Weapon", std::nullopt}};
  StartStore();
  // The answer has no items and only the SC balance. That balance is stored first, so it shows 7;
  // the missing AD balance then faults the read before the items are applied, and AK stays owned
  // despite the empty item list.
  api->inventory = {{}, {{"SC", 7}}};
  engine::Task<void> read = store->RefreshInventoryTask();
  StepFrames(5);
  ASSERT_TRUE(read.IsFaulted());
  EXPECT_EQ(store->StandardCoins.Value(), 7);
  EXPECT_TRUE(store->PurchasedWeapons.Value().Contains("AK"));
}

TEST_F(OnlineStoreTest, DelayedInventoryReadsWaitForLoginAndTheirTime) {
  // Thirteen refused logins hold the start-up back, so that requests made before login can be seen
  // waiting. Once the store is ready, the read without delay runs within two frames and the one
  // asked for with 3 s follows within the next 4 s.
  api->failures["LoginWithCustomID"] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  MakeStore();
  store->WaitRefreshInventory(0.f);
  store->WaitRefreshInventory(3.f);
  StepFrames(2);
  EXPECT_EQ(api->Count("GetUserInventory"), 0);
  StepUntil([&] { return Ready(); }, 2000, 0.1f);
  StepFrames(2, 0.1f);
  EXPECT_EQ(api->Count("GetUserInventory"), 1);
  StepFrames(40, 0.1f);
  EXPECT_EQ(api->Count("GetUserInventory"), 2);
}

}  // namespace

namespace {

// Three missions show the three outcomes at player level 2. City lists Clearing and Boss, but only
// Clearing is opened by the level's rewards. Plain has no modes and is included as it is. Broken
// has an opened mode without arrangements, so it is left out and logged. With one arrangement and
// one scenario per mode, the expected values are fixed.
TEST_F(OnlineStoreTest, ActualMissionsAreTheOpenedModesAndTheModelessMissions) {
  StartStore();
  store->ExperienceData.SetValue(RPGController::ExperienceData{2, 0, 100});
  engine::GameObject* holder = engine::GameObject::Create("catalogue");
  auto* maps = holder->AddComponent<MapsConfig>();
  auto* progression = holder->AddComponent<PlayerConfig>();
  PlayerConfig::LevelItem item;
  item.level = 2;
  item.rewards.maps = {{"City", {"Clearing"}}};
  progression->playerLevels = {item};
  MapsConfig::Mission city;
  city.Scene = "City";
  city.GameModes = {{"Clearing", {{"A1", {"S1"}}}}, {"Boss", {{"A2", {"S2"}}}}};
  MapsConfig::Mission plain;
  plain.Scene = "Plain";
  MapsConfig::Mission broken;
  broken.Scene = "Broken";
  broken.GameModes = {{"Clearing", {}}};
  // Added to the stored level and not to item, because the assignment above copied item into the
  // list.
  progression->playerLevels[0].rewards.maps.push_back({"Broken", {"Clearing"}});
  maps->Chapters = {{"One", {city, plain, broken}}};
  std::vector<MapsConfig::LevelInfo> missions = store->GetActualMissions();
  ASSERT_EQ(missions.size(), 2u);
  EXPECT_EQ(missions[0].Scene, "City");
  EXPECT_EQ(missions[0].GameMode, "Clearing");
  EXPECT_EQ(missions[0].Arrangement, "A1");
  EXPECT_EQ(missions[0].Scenario, "S1");
  EXPECT_EQ(missions[1].Scene, "Plain");
  EXPECT_TRUE(missions[1].GameMode.empty());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no arrangement"));
}

// ---------------------------------------------------------------- coins, levels and the leaderboard

struct ArgumentCase {
  std::string name;
  std::function<void(OnlinePlayfabController&)> operation;
  std::string function;
  nlohmann::json argument;
};

class OperationArguments : public OnlineStoreTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(OperationArguments, AreSentInTheFunctionsShape) {
  // The level booking names its scene from these globals, as "LVL_CITY:Boss". They are shared by
  // the whole process and are cleared again before the closing assertions, one of which can leave
  // the test early.
  MatchSelection::CurrentScene = "LVL_CITY";
  MatchSelection::CurrentGamemode = "Boss";
  api->cloudResults["AddCurrency"] = {{"Balance", 1}};
  api->cloudResults["SubtractCurrency"] = {{"Balance", 1}};
  StartStore();
  ASSERT_TRUE(Ready());
  // Drops the calls of the start-up, so that the first entry left is the operation's own. Reads
  // that follow it, such as an inventory refresh, may come after and are not compared.
  api->calls.clear();
  api->cloudArguments.clear();
  GetParam().operation(*store);
  StepFrames(20, 0.1f);
  MatchSelection::CurrentScene.clear();
  MatchSelection::CurrentGamemode.clear();
  ASSERT_FALSE(api->calls.empty());
  EXPECT_EQ(api->calls.front(), "Cloud:" + GetParam().function);
  EXPECT_EQ(api->cloudArguments.front(), GetParam().argument);
  EXPECT_EQ(api->cloudRevisions.back(), 7);
}

// AddMoney(50) must arrive as the text {"Amount":50,"VirtualCurrency":"SC"}, whereas
// AddExperience(40) arrives as an object with value 40. A level booking without a factor sends 1,
// and the reward for an advert after dying sends a null scene even though a scene is selected.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationArguments,
    ::testing::Values(
        ArgumentCase{"AddMoney", [](auto& s) { s.AddMoney(50); }, "AddCurrency",
                     R"({"Amount":50,"VirtualCurrency":"SC"})"},
        ArgumentCase{"AddAntiDeathBooster", [](auto& s) { s.AddAntiDeathBooster(1); }, "AddCurrency",
                     R"({"Amount":1,"VirtualCurrency":"AD"})"},
        ArgumentCase{"SubtractAntiDeathBooster", [](auto& s) { s.SubtractAntiDeathBooster(2); }, "SubtractCurrency",
                     R"({"Amount":2,"VirtualCurrency":"AD"})"},
        ArgumentCase{"AddExperience", [](auto& s) { s.AddExperience(40); }, "addPlayerXP", {{"value", 40}}},
        ArgumentCase{"ClaimRewardForLevelUp",
                     [](auto& s) { s.ClaimRewardForLevelUp(3); },
                     "claimRewardForLevelUp",
                     {{"value", 3}}},
        ArgumentCase{"LevelComplete", [](auto& s) { s.LevelComplete(2); }, "LevelComplete",
                     R"({"Multiplier":2,"Scene":"LVL_CITY:Boss"})"},
        ArgumentCase{"LevelCompleteWithoutFactor", [](auto& s) { s.LevelComplete(); }, "LevelComplete",
                     R"({"Multiplier":1,"Scene":"LVL_CITY:Boss"})"},
        ArgumentCase{"DiedAds", [](auto& s) { s.DiedAds(); }, "AdsReward", R"({"Multiplier":1,"Scene":null})"},
        ArgumentCase{"UnfinishedLevelsReward", [](auto& s) { s.UnfinishedLevelsReward(); }, "UnfinishedLevelsReward",
                     nullptr},
        ArgumentCase{"ResetProgress", [](auto& s) { s.ResetProgress(); }, "resetPlayer", nullptr},
        ArgumentCase{"ClaimTaskReward",
                     [](auto& s) { engine::Task<bool> claim = s.ClaimTaskReward("buy_weapon", true); },
                     "ClaimTaskReward",
                     {{"TaskType", "buy_weapon"}, {"Advert", true}}},
        ArgumentCase{"ClaimTaskRewardAgain",
                     [](auto& s) { engine::Task<bool> claim = s.ClaimTaskRewardAgain("7f3a"); },
                     "ClaimTaskRewardAgain",
                     {{"RewardId", "7f3a"}}}),
    [](const auto& info) { return info.param.name; });

// A refusal ends in a completed task with the result false, not in a fault, and the log names the
// task. The total of two calls is one per claim, which rules out an automatic repeat that could
// pay twice.
TEST_F(OnlineStoreTest, ATaskClaimIsAskedOnceAndSaysWhetherTheBackendPaid) {
  StartStore();
  api->cloudResults["ClaimTaskReward"] = {{"Coins", 200}};
  engine::Task<bool> paid = store->ClaimTaskReward("buy_weapon", false);
  StepFrames(20, 0.1f);
  ASSERT_TRUE(paid.IsCompleted());
  EXPECT_TRUE(paid.Result());

  api->failures["Cloud"] = {1000};
  engine::Task<bool> refused = store->ClaimTaskReward("buy_weapon", false);
  StepFrames(20, 0.1f);
  ASSERT_TRUE(refused.IsCompleted());
  EXPECT_FALSE(refused.Result());
  EXPECT_EQ(api->Count("Cloud:ClaimTaskReward"), 2) << "a refused claim is not asked again";
  EXPECT_TRUE(HasLog(engine::LogType::Error, "The claim of task buy_weapon"));
}

TEST_F(OnlineStoreTest, ATaskClaimAnswersTheBackendsPaymentIdWhichASecondPaymentNames) {
  StartStore();
  api->cloudResults["ClaimTaskReward"] = {{"Coins", 200}, {"RewardId", "7f3a"}};
  engine::Task<std::optional<std::string>> paid = store->ClaimTaskRewardPayment("buy_weapon", false);
  StepFrames(20, 0.1f);
  ASSERT_TRUE(paid.IsCompleted());
  EXPECT_EQ(paid.Result(), std::optional<std::string>("7f3a"));

  api->cloudResults["ClaimTaskRewardAgain"] = {{"Coins", 200}};
  // Taken after the first claim, so that a higher count can only come from the second payment.
  // That shows the balance is read again from the backend.
  const int inventoryReads = api->Count("GetUserInventory");
  engine::Task<bool> again = store->ClaimTaskRewardAgain("7f3a");
  StepFrames(20, 0.1f);
  ASSERT_TRUE(again.IsCompleted());
  EXPECT_TRUE(again.Result());
  EXPECT_GT(api->Count("GetUserInventory"), inventoryReads) << "the balance follows the backend";

  // Without an id there is nothing the backend could pay again: nothing is asked.
  engine::Task<bool> nameless = store->ClaimTaskRewardAgain("");
  // No frame is stepped between the call and this check, so a claim with an empty id has to finish
  // at once. It is also missing from the final count of two, which covers the paid and the refused
  // claim.
  ASSERT_TRUE(nameless.IsCompleted());
  EXPECT_FALSE(nameless.Result());
  api->failures["Cloud"] = {1000};
  engine::Task<bool> refused = store->ClaimTaskRewardAgain("7f3a");
  StepFrames(20, 0.1f);
  ASSERT_TRUE(refused.IsCompleted());
  EXPECT_FALSE(refused.Result());
  EXPECT_EQ(api->Count("Cloud:ClaimTaskRewardAgain"), 2) << "asked once each, never repeated";
}

// The count is taken after the start-up, so the rise belongs to the claim.
TEST_F(OnlineStoreTest, AClaimedLevelRewardIsReadBackFromTheBackend) {
  StartStore();
  api->cloudResults["claimRewardForLevelUp"] = {{"level", 3}};
  const int inventoryReads = api->Count("GetUserInventory");
  store->ClaimRewardForLevelUp(3);
  StepFrames(20, 0.1f);
  EXPECT_GT(api->Count("GetUserInventory"), inventoryReads) << "the coins it paid are shown";
}

TEST_F(OnlineStoreTest, AClaimTakesTheFirstOccurrenceOfItsLevelAndIsSentWithoutAList) {
  StartStore();
  // Level 5 is pending twice. One claim removes one entry, the first, and leaves 7 and 5, already
  // visible before any frame runs. With no list at all the claim of 7 is still sent and no list is
  // created, while level 0 is not sent, which gives two calls in total.
  store->PendingRewardLevels.SetValue(std::vector<int>{5, 7, 5});
  store->ClaimRewardForLevelUp(5);
  EXPECT_EQ(store->PendingRewardLevels.Value(), (std::vector<int>{7, 5}));
  store->PendingRewardLevels.SetValue(std::nullopt);
  store->ClaimRewardForLevelUp(7);
  store->ClaimRewardForLevelUp(0);
  StepFrames(20, 0.1f);
  EXPECT_EQ(api->Count("Cloud:claimRewardForLevelUp"), 2);
  EXPECT_FALSE(store->PendingRewardLevels.Value().has_value());
}

// The balance rises as soon as coins are added: 100 becomes 110 and then 120. Neither a refused
// call nor an answer without a balance rolls that back; the second is logged as an error.
TEST_F(OnlineStoreTest, ARefusedOrShapelessCurrencyAnswerKeepsTheOptimisticBalance) {
  StartStore();
  api->failures["Cloud"] = {1000};
  store->AddMoney(10);
  StepFrames(20, 0.1f);
  EXPECT_EQ(store->StandardCoins.Value(), 110);
  api->cloudResults["AddCurrency"] = {{"Other", 1}};
  store->AddMoney(10);
  StepFrames(20, 0.1f);
  EXPECT_EQ(store->StandardCoins.Value(), 120);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no balance"));
}

TEST_F(OnlineStoreTest, ALevelBookingReportsItsFactorAndStatus) {
  StartStore();
  store->LevelComplete(3);
  StepFrames(20, 0.1f);
  const auto& events = first->events();
  auto booked =
      std::find_if(events.begin(), events.end(), [](const auto& e) { return e.name == "PlayerActions.LevelComplete"; });
  ASSERT_NE(booked, events.end());
  EXPECT_EQ(booked->parameters.at("multiplier"), engine::AnalyticsValue(3LL));
  // The key is spelled "satus" in the event that is sent. The lookup needs exactly that spelling,
  // since at() throws for a key that is not there.
  EXPECT_EQ(booked->parameters.at("satus"), engine::AnalyticsValue(std::string("NoStatus")));
  EXPECT_EQ(booked->parameters.at("playerID"), engine::AnalyticsValue(std::string("player-1")));
}

// Which read is refused and which lists are empty afterwards. The own place is read first, then
// the top list, then the bottom one.
struct LeaderboardFault {
  std::string name;
  std::string failing;  // the read that is refused
  bool topEmptied;
  bool bottomEmptied;
};

class LeaderboardFaults : public OnlineStoreTest, public ::testing::WithParamInterface<LeaderboardFault> {};

TEST_P(LeaderboardFaults, FaultTheReadAndEmptyOnlyTheListsAfterIt) {
  api->leaderboard = {{0, "p0", "First", 90}};
  StartStore();
  // This local task hides the fixture's member of the same name, so the analytics service cannot
  // be reached by that name in this test. The first update has to succeed, so that there are old
  // values to keep or lose.
  engine::Task<void> first = store->UpdateLeaderboard();
  StepFrames(10, 0.1f);
  ASSERT_TRUE(first.IsCompleted() && !first.IsFaulted());
  api->leaderboard = {{0, "p0", "First", 95}};
  // The own place is the first read of the around-player kind.
  api->failures[GetParam().failing == "Own" ? "GetLeaderboardAroundPlayer" : "GetLeaderboard"] = {1000};
  engine::Task<void> second = store->UpdateLeaderboard();
  StepFrames(10, 0.1f);
  ASSERT_TRUE(second.IsCompleted());
  EXPECT_TRUE(second.IsFaulted());
  EXPECT_EQ(store->LeaderboardTop.Value()->empty(), GetParam().topEmptied);
  EXPECT_EQ(store->LeaderboardBottom.Value()->empty(), GetParam().bottomEmptied);
  // The score changes from 90 to 95 between the two updates, which tells old values from new. If
  // the own read fails, 90 stays and both lists keep their entries. If the top read fails, 95 is
  // already stored and only the top list is empty.
  EXPECT_EQ(store->LeaderboardRating.Value(), GetParam().failing == "Own" ? 90 : 95);
}

INSTANTIATE_TEST_SUITE_P(Reads, LeaderboardFaults,
                         ::testing::Values(LeaderboardFault{"Own", "Own", false, false},
                                           LeaderboardFault{"Top", "Top", true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(OnlineStoreTest, AHugeGrantOrBookingShowsAtMostTheLargestBalance) {
  StartStore();
  // The balance is 100 already, so a plain addition would overflow int. The result is held at
  // INT_MAX, and the booster balance is treated in the same way.
  store->AddMoney(INT_MAX);
  EXPECT_EQ(store->StandardCoins.Value(), INT_MAX);
  store->AddAntiDeathBooster(INT_MAX);
  EXPECT_EQ(store->AntiDeathBooster.Value(), INT_MAX);
  store->StandardCoins.SetValue(100);
  store->PendingCoins.SetValue(INT_MAX);
  // The fake answers at once, so the booking's own value is seen by a listener.
  std::vector<int> shown;
  store->StandardCoins.AddListenerAndRun(store, [&shown](const int& coins) { shown.push_back(coins); });
  engine::Task<void> booking = store->LevelComplete(4);
  StepFrames(20, 0.1f);
  // Entry 0 is the 100 heard on attaching and entry 1 the booking's own change. Adding the pending
  // INT_MAX coins to 100 already exceeds int, so the value has to stop at the limit.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[1], INT_MAX);
}

TEST_F(OnlineStoreTest, TheRecordReadsSetOnlyTheirOwnValues) {
  api->info.UserReadOnlyData = {{"CompletedMaps", R"({"Map1":1})"}, {"PendingRewardLevels", "[2]"}};
  StartStore();
  // The answer holds the experience record alone. Unlike the full refresh, which empties the
  // completed maps when they are absent, this read leaves them untouched.
  api->readOnly = {{"ExperienceData", R"({"level":4,"xp":5,"xpMax":700})"}};
  EXPECT_EQ(AwaitValue(store->GetExperienceData()), (RPGController::ExperienceData{4, 5, 700}));
  EXPECT_EQ(store->CompletedMaps.Value(), (std::map<std::string, int>{{"Map1", 1}}));
  // Without the record: none, and the value stays.
  EXPECT_EQ(AwaitValue(store->GetPendingRewardLevels()), std::nullopt);
  EXPECT_EQ(store->PendingRewardLevels.Value(), std::vector<int>{2});
  // A record that is present but "null" differs from an absent one. Both answer with no list, but
  // only the null record clears the stored value.
  api->readOnly = {{"PendingRewardLevels", "null"}};
  EXPECT_EQ(AwaitValue(store->GetPendingRewardLevels()), std::nullopt);
  EXPECT_FALSE(store->PendingRewardLevels.Value().has_value());
  // A refused read changes nothing and is a warning with its code.
  api->failures["GetUserReadOnlyData"] = {1000};
  EXPECT_EQ(AwaitValue(store->GetExperienceData()), (RPGController::ExperienceData{4, 5, 700}));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "1000"));
}
}  // namespace
