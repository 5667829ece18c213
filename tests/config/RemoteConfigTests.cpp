/*
 * Runs the remote configuration loader against two local mirrors and checks which one wins, how
 * failed passes are retried and what the update check lets through. A test sets the mirrors'
 * modes, delays or first configs, then gets a loader from Loader(), whose first step runs while
 * the test pumps frames. Outcomes are read from the log, the recorded analytics events and the
 * mirrors' request counts. Waits with a frame time of 0.f let network work finish without moving
 * the engine's clock, which keeps retry pauses apart from answer times.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "config/ConfigKeys.h"
#include "config/HTTPConfigsController.h"
#include "foundations/LanguageListController.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/services/RecordingAnalyticsService.h"
#include "seams/OneButtonDialog.h"
#include "tests/support/EngineFixture.h"
#include "tools/mirror/MirrorServer.h"

using engine::LogType;
using tools::MirrorMode;
using tools::MirrorServer;
namespace fs = std::filesystem;

namespace {

// The value holds the name of the mirror that served the document, so a typed load also shows who
// answered.
struct Doc {
  std::string value;
  TARNBY_JSON_FIELDS(Doc, value)
};

// Two mirrors on 127.0.0.1 with trees of their own, so a record tells which one answered.
class RemoteConfigTest : public testsupport::EngineTest {
 protected:
  // The process id in the directory name keeps test processes that run at the same time out of
  // each other's trees.
  RemoteConfigTest() : _root(fs::temp_directory_path() / ("tarnby-config-" + std::to_string(getpid()))) {
    WriteTree(_root / "a", "A", R"({"NeedUpdate": false, "DLCVersion": "A"})");
    WriteTree(_root / "b", "B", R"({"NeedUpdate": false, "DLCVersion": "B"})");
    mirrors.push_back(std::make_unique<MirrorServer>(tools::MirrorOptions{.root = _root / "a"}));
    mirrors.push_back(std::make_unique<MirrorServer>(tools::MirrorOptions{.root = _root / "b"}));
    for (auto& m : mirrors) EXPECT_TRUE(m->Start());
    analytics = std::make_shared<engine::RecordingAnalyticsService>();
    engine::AnalyticsServices::Install(analytics, analytics);
  }
  // The mirrors stop before their trees are deleted, so no request is served from a directory that
  // is being removed.
  ~RemoteConfigTest() override {
    engine::AnalyticsServices::Install(nullptr, nullptr);
    for (auto& m : mirrors) m->Stop();
    fs::remove_all(_root);
  }

  // Opening the stream truncates an existing file, which SetFirstConfig relies on to replace a
  // config. The temporary stream closes at the end of its statement, so the text is on disk when
  // this returns.
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // Each mirror serves both content versions, marked with its own name.
  void WriteTree(const fs::path& root, const std::string& name, const std::string& firstConfig) {
    // The first config sits above the version directories because it names the version: with
    // DLCVersion "B", later documents come from tarnby/1.0.0/B/. Either mirror may be asked for
    // them, whichever one won, hence both versions in each tree.
    Write(root / "tarnby" / "1.0.0" / "Android.json", firstConfig);
    for (const char* dlc : {"A", "B"}) {
      Write(root / "tarnby" / "1.0.0" / dlc / "Languages" / "English.txt", "Greeting|Hello from " + name + "\n");
      Write(root / "tarnby" / "1.0.0" / dlc / "Doc.json", R"({"value": ")" + name + R"("})");
      Write(root / "tarnby" / "1.0.0" / dlc / "Languages" / "Languages.json",
            R"([{"system": "English", "native": "English", "flag": "flag_en", "active": true}])");
    }
  }
  // Takes the tree's directory name, "a" or "b", not a URL. Call it before the loader starts, or
  // the first step may already have read the old config.
  void SetFirstConfig(const std::string& mirror, const std::string& json) {
    Write(_root / mirror / "tarnby" / "1.0.0" / "Android.json", json);
  }

  // The loader on a scene object, pointed at the test mirrors, its first step started.
  HTTPConfigsController* Loader() {
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    // The loader's own addresses must be gone before Instanse() is called, since the first step
    // then asks whatever the list holds. The list starts in the order of mirrors: tree a, then
    // tree b.
    loader->ConfigsUrls.clear();
    for (auto& m : mirrors) loader->ConfigsUrls.push_back(m->baseUrl());
    return HTTPConfigsController::Instanse();
  }

  // Uses the fixture's default frame time, so the engine's clock may move here, unlike in the
  // waits that pass 0.f.
  bool WaitReady(HTTPConfigsController* loader) {
    return StepUntilWorkersFinish([&] { return loader->IsReady(); });
  }

  std::vector<std::string> EventNames() const { return analytics->names(); }
  int CountEvents(const std::string& name) const {
    auto names = analytics->names();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }
  // Gives the first event of that name, or null if none was recorded, so check the result before
  // reading its parameters.
  const engine::RecordingAnalyticsService::Event* FindEvent(const std::string& name) const {
    for (const auto& e : analytics->events()) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }

  // The order is fixed for the whole test: index 0 serves tree a and index 1 tree b. The loader
  // reorders its own URL list, so a position there says nothing about an index here.
  std::vector<std::unique_ptr<MirrorServer>> mirrors;
  std::shared_ptr<engine::RecordingAnalyticsService> analytics;

 private:
  fs::path _root;
};

TEST_F(RemoteConfigTest, FirstMirrorFailingSecondAnswersAndComesFirst) {
  mirrors[0]->SetMode(MirrorMode::Fail);
  std::string second = mirrors[1]->baseUrl();
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(WaitReady(loader));
  EXPECT_EQ(loader->firstConfig()->DLCVersion, "B");
  // The winner moves to the front and the other mirror stays as a fallback: {a, b} becomes {b, a}.
  EXPECT_EQ(loader->ConfigsUrls, (std::vector<std::string>{second, mirrors[0]->baseUrl()}));
  const auto* quick = FindEvent("QuickConfigServer");
  ASSERT_NE(quick, nullptr);
  // The winner's URL is the parameter's key, not its value.
  EXPECT_EQ(quick->parameters.begin()->first, second);
  EXPECT_TRUE(HasLog(LogType::Log, "QuickConfigServer: " + second));
  EXPECT_TRUE(loader->IsReadyTask().IsCompleted());
  // The language step merged the winner's English texts.
  EXPECT_EQ(Localization::Instanse()->Item("Greeting"), "Hello from B");
}

TEST_F(RemoteConfigTest, TheFastestMirrorWinsWithoutWaitingForTheSlowOne) {
  // Slow by far more than a loaded machine adds to the quick one's answer.
  mirrors[0]->SetDelayMs(5000);
  // The wait ends at the first config rather than at IsReady(), so the measured time covers the
  // race alone. A loader that waited for both answers would need at least 5000 ms and miss the
  // 4000 ms limit.
  HTTPConfigsController* loader = Loader();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return loader->firstConfig().has_value(); }, 0.f));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_EQ(loader->firstConfig()->DLCVersion, "B");
  mirrors[0]->SetDelayMs(0);
}

// An answer that arrives but cannot be used counts as a failure. With both mirrors useless the
// pass has no winner, which must give one Error event, a dialog and a closed gate.
TEST_F(RemoteConfigTest, MalformedAndNullAnswersLoseAndTheStepRetriesBehindAMessage) {
  mirrors[0]->SetMode(MirrorMode::Malformed);
  mirrors[1]->SetMode(MirrorMode::Null);
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return HasLog(LogType::Error, "Download first config error"); }, 0.f));
  // Waited for separately, because the dialog need not exist yet in the frame that logs the error.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return engine::FindObjectOfType<OneButtonDialog>() != nullptr; }, 0.f));
  EXPECT_EQ(CountEvents("Error"), 1);
  EXPECT_FALSE(loader->IsReady());

  // The retry waits a second of real time: nothing is asked before it.
  int asked = mirrors[0]->requestCount();
  // Frames of zero length let pending work run while the clock stands still, so a retry that
  // ignored its pause would show up as a new request.
  StepFrames(5, 0.f);
  EXPECT_EQ(mirrors[0]->requestCount(), asked);
  // Only the second mirror recovers. The first still answers with malformed text, so the version
  // must be B.
  mirrors[1]->SetMode(MirrorMode::Serve);
  Step(1.0f);
  ASSERT_TRUE(WaitReady(loader));
  EXPECT_EQ(loader->firstConfig()->DLCVersion, "B");
  // One more frame, since the dialog may still be in the scene in the frame where the loader
  // becomes ready.
  Step(0.f);
  EXPECT_EQ(engine::FindObjectOfType<OneButtonDialog>(), nullptr);  // the message went away
}

TEST_F(RemoteConfigTest, AContentVersionThatIsNoPlainNameLosesTheRace) {
  // The version becomes a directory in later URLs, so "A/B" would lead to 1.0.0/A/B/Doc.json. Such
  // an answer must lose although its JSON is well formed, and with the other mirror failing the
  // whole pass fails.
  for (const char* version : {"../../../etc?x=", "A/B", "..", ""}) {
    SetFirstConfig("a", std::string(R"({"NeedUpdate": false, "DLCVersion": ")") + version + R"("})");
    for (auto& m : mirrors) m->SetMode(MirrorMode::Serve);
    mirrors[1]->SetMode(MirrorMode::Fail);
    // Each round waits for the same error text; a line left from the round before would end the
    // wait at once.
    logs().Clear();
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    loader->ConfigsUrls = {mirrors[0]->baseUrl(), mirrors[1]->baseUrl()};
    loader->StartFirstConfigInit();
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return HasLog(LogType::Error, "Download first config error"); }, 0.f))
        << version;
    EXPECT_TRUE(HasLog(LogType::Warning, "is not a plain name")) << version;
    mirrors[1]->SetMode(MirrorMode::Serve);  // the next pass takes the other mirror's version
    Step(1.0f);
    ASSERT_TRUE(WaitReady(loader)) << version;
    EXPECT_EQ(loader->firstConfig()->DLCVersion, "B") << version;
    // Removed immediately rather than at the end of a frame, so the next round's loader does not
    // share the scene with this one.
    engine::DestroyImmediate(loader->gameObject());
  }
}

// A text load without a default keeps trying until a mirror answers. Its pause starts at 1000 ms
// and grows by a tenth after each failed pass: 1100, 1210, 1331.
TEST_F(RemoteConfigTest, RetriedTextLoadWaitsLongerAfterEachFailedPass) {
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(WaitReady(loader));
  // The start-up's requests to the slower mirror may still be on their way: they are not this
  // load's.
  ASSERT_TRUE(StepUntilWorkersIdle());
  for (auto& m : mirrors) m->SetMode(MirrorMode::Fail);
  // The baseline leaves the start-up's requests out, so asked() counts this load alone.
  int base = mirrors[0]->requestCount() + mirrors[1]->requestCount();
  auto asked = [&] { return mirrors[0]->requestCount() + mirrors[1]->requestCount() - base; };
  auto load = HTTPConfigsController::LoadConfig("Doc.json");

  int passes = 0;
  for (int interval : {1000, 1100, 1210, 1331}) {
    ++passes;
    // Each failed pass records one Error event, which marks its end. The comparison with passes
    // works without a baseline only because the start-up succeeded and recorded none.
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return CountEvents("Error") == passes; }, 0.f)) << interval;
    EXPECT_EQ(asked(), 2 * passes);
    // Brackets the moment of the retry. For 1000 ms the clock moves 0.998 s and nothing may be
    // asked; the later 0.004 s takes it to 1.002 s, past the pause, and the next pass begins.
    Step(static_cast<float>(interval - 2) / 1000.f);
    StepFrames(3, 0.f);
    EXPECT_EQ(asked(), 2 * passes) << "asked again before " << interval << " ms";
    Step(0.004f);
  }
  // The fifth pass may already be on its way to the failing mirrors, so let the
  // clock run on: either it or the one after it reaches the serving mirrors.
  for (auto& m : mirrors) m->SetMode(MirrorMode::Serve);
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return load.IsCompleted(); }, 0.05f));
  EXPECT_TRUE(load.Result().has_value());
  EXPECT_TRUE(HasLog(LogType::Error, "Error download string from tarnby/1.0.0/"));
}

// A typed load, or a text load given a default, must finish after a single failed pass instead of
// retrying. The event tells the outcomes apart: Error when nothing can be returned, Warning when
// the default is used.
TEST_F(RemoteConfigTest, OnePassLoadsGiveTheDefaultOrNothingAfterOnePass) {
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(WaitReady(loader));
  mirrors[0]->SetMode(MirrorMode::Fail);
  mirrors[1]->SetMode(MirrorMode::Malformed);

  int errors = CountEvents("Error");
  auto typed = HTTPConfigsController::LoadConfig<Doc>("Doc.json");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return typed.IsCompleted(); }, 0.f));
  EXPECT_FALSE(typed.Result().has_value());
  EXPECT_EQ(CountEvents("Error"), errors + 1);
  EXPECT_TRUE(HasLog(LogType::Warning, "not a JSON object"));

  mirrors[1]->SetMode(MirrorMode::Fail);
  int warnings = CountEvents("Warning");
  auto text = HTTPConfigsController::LoadConfig("Doc.json", [] { return std::optional<std::string>("fallback"); });
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return text.IsCompleted(); }, 0.f));
  EXPECT_EQ(text.Result(), "fallback");
  EXPECT_EQ(CountEvents("Warning"), warnings + 1);
  EXPECT_EQ(CountEvents("Error"), errors + 1);

  // A mirror whose document reads well is asked first from then on.
  mirrors[1]->SetMode(MirrorMode::Serve);
  // The first mirror is still failing, so only the second can supply the document and move to the
  // front.
  std::string second = mirrors[1]->baseUrl();
  auto good = HTTPConfigsController::LoadConfig<Doc>("Doc.json");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return good.IsCompleted(); }, 0.f));
  ASSERT_TRUE(good.Result().has_value());
  EXPECT_EQ(good.Result()->value, "B");
  EXPECT_EQ(loader->ConfigsUrls.front(), second);
}

TEST_F(RemoteConfigTest, TheLanguageChooserGetsItsListThroughTheRemoteConfiguration) {
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(WaitReady(loader));
  auto* chooser = engine::GameObject::Create("Languages")->AddComponent<LanguageListController>();
  // The list arrives some frames after the component is added. Both trees hold the same
  // Languages.json, so it does not matter which mirror answers.
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return !chooser->languageList.empty(); }, 0.f));
  EXPECT_EQ(chooser->languageList.front().system, "English");
}

// A typed load asks the mirrors in turn, unlike the race for the first config. A slow first mirror
// costs its one second, then the next is asked.
TEST_F(RemoteConfigTest, TypedLoadGivesEachMirrorOneSecond) {
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(WaitReady(loader));
  // The first mirror in the list is whichever answered; slow that one down.
  std::string first = loader->ConfigsUrls.front();
  // The start-up race may have reordered the URLs, so the server to slow down is found by address,
  // not by index.
  auto& slow = mirrors[0]->baseUrl() == first ? mirrors[0] : mirrors[1];
  // Slow by far more than its second and than a loaded machine adds to the other's answer.
  slow->SetDelayMs(5000);
  auto start = std::chrono::steady_clock::now();
  auto typed = HTTPConfigsController::LoadConfig<Doc>("Doc.json");
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return typed.IsCompleted(); }, 0.f));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(typed.Result().has_value());
  // The expected time is about 1000 ms plus a quick answer. Less than 900 would mean the slow
  // mirror was not given its second, and 4000 or more that its 5000 ms answer was waited for.
  // Frames of 0.f leave the engine's clock still, so this second passes in real time.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the slow mirror had a second, not its whole answer";
  EXPECT_TRUE(HasLog(LogType::Warning, "Error download json from " + first));
  slow->SetDelayMs(0);
}

TEST_F(RemoteConfigTest, RefusedKeysNeverReachAMirror) {
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(WaitReady(loader));
  int before = mirrors[0]->requestCount() + mirrors[1]->requestCount();
  // The keys climb to a parent directory, contain a space or percent signs, or start with a slash.
  // Each load must complete with no value; retrying would be pointless, because a bad key stays
  // bad.
  for (const char* key : {"../secrets.json", "scenarios/a b.json", "units/%2e%2e/x", "/abs.json", ""}) {
    auto load = HTTPConfigsController::LoadConfig(key);
    ASSERT_TRUE(StepUntilWorkersFinish([&] { return load.IsCompleted(); }, 0.f)) << key;
    EXPECT_FALSE(load.Result().has_value()) << key;
  }
  EXPECT_EQ(mirrors[0]->requestCount() + mirrors[1]->requestCount(), before);
  // Brackets are allowed in a key but have to be escaped in the URL: [ becomes %5B and ] becomes
  // %5D, while the slash stays a separator.
  EXPECT_TRUE(ConfigKeys::IsSafeKey("levels/Arena[Waves].json"));
  EXPECT_EQ(ConfigKeys::EncodeForUrl("levels/Arena[Waves].json"), "levels/Arena%5BWaves%5D.json");
}

struct UpdateCase {
  const char* name;
  const char* firstConfig;
};

// Uses the same mirrors and helpers under a suite name of its own. The gate in the test names is
// IsReady(), which the update dialog can hold shut after the first config has arrived.
class UpdateCheckTest : public RemoteConfigTest {};

TEST_F(UpdateCheckTest, NoUpdateOpensTheGateWhateverForceUpdateSays) {
  // Both mirrors get the same flags, here and in the tests below, because either may win the race.
  SetFirstConfig("a", R"({"NeedUpdate": false, "ForceUpdate": true, "DLCVersion": "A"})");
  SetFirstConfig("b", R"({"NeedUpdate": false, "ForceUpdate": true, "DLCVersion": "B"})");
  HTTPConfigsController* loader = Loader();
  ASSERT_TRUE(WaitReady(loader));
  EXPECT_EQ(engine::FindObjectOfType<OneButtonDialog>(), nullptr);
}

TEST_F(UpdateCheckTest, SoftUpdateOpensTheGateWhenTheDialogIsClosed) {
  for (const char* m : {"a", "b"})
    SetFirstConfig(m, R"({"NeedUpdate": true, "ForceUpdate": false, "DLCVersion": "A"})");
  HTTPConfigsController* loader = Loader();
  OneButtonDialog* box = nullptr;
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return (box = engine::FindObjectOfType<OneButtonDialog>()) != nullptr; }));
  EXPECT_TRUE(box->ShowCloseButton());
  // Frames pass with the dialog still open, to show that the gate waits for the click and not for
  // time.
  StepFrames(3);
  EXPECT_FALSE(loader->IsReady());
  box->ClickCloseButton();
  StepFrames(2);
  EXPECT_TRUE(loader->IsReady());
  EXPECT_FALSE(engine::Application::isQuitting());
}

TEST_F(UpdateCheckTest, SoftUpdateActionOpensTheStoreAndQuits) {
  // ForceUpdate is left out of the JSON, so the loader has to cope with a missing field.
  for (const char* m : {"a", "b"}) SetFirstConfig(m, R"({"NeedUpdate": true, "DLCVersion": "A"})");
  HTTPConfigsController* loader = Loader();
  OneButtonDialog* box = nullptr;
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return (box = engine::FindObjectOfType<OneButtonDialog>()) != nullptr; }));
  box->ClickButton();
  ASSERT_TRUE(StepUntil([&] { return HasLog(LogType::Log, "OpenURL: "); }, 10));
  EXPECT_TRUE(engine::Application::isQuitting());
  EXPECT_FALSE(loader->IsReady());
}

TEST_F(UpdateCheckTest, MandatoryUpdateQuitsFiveSecondsAfterTheButtonAndNeverOpensTheGate) {
  for (const char* m : {"a", "b"}) SetFirstConfig(m, R"({"NeedUpdate": true, "ForceUpdate": true, "DLCVersion": "A"})");
  HTTPConfigsController* loader = Loader();
  OneButtonDialog* box = nullptr;
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return (box = engine::FindObjectOfType<OneButtonDialog>()) != nullptr; }));
  box->ClickButton();
  // The frame time is 0.f so that waiting for the store does not use up part of the five seconds
  // measured below.
  ASSERT_TRUE(StepUntil([&] { return HasLog(LogType::Log, "OpenURL: "); }, 10, 0.f));
  engine::Application::ResetRunState();  // the store action asked to quit; now see the second ask
  // The clock goes to 4.9 s, just short of the second quit, and then to 5.1 s, just past it.
  Step(4.9f);
  EXPECT_FALSE(engine::Application::isQuitting());
  Step(0.2f);
  EXPECT_TRUE(engine::Application::isQuitting());
  EXPECT_FALSE(loader->IsReady());
}

TEST_F(UpdateCheckTest, TheDedicatedServerSkipsTheUpdateCheck) {
  for (const char* m : {"a", "b"}) SetFirstConfig(m, R"({"NeedUpdate": true, "ForceUpdate": true, "DLCVersion": "A"})");
  engine::Application::SetBatchMode(true);
  HTTPConfigsController* loader = Loader();
  // The result is kept and checked only after batch mode is off again. A failing ASSERT_TRUE
  // returns from the test and would leave this static setting on for the tests that follow.
  bool ready = WaitReady(loader);
  engine::Application::SetBatchMode(false);
  ASSERT_TRUE(ready);
  EXPECT_FALSE(engine::Application::isQuitting());
  EXPECT_FALSE(HasLog(LogType::Log, "OpenURL: "));
}

TEST_F(RemoteConfigTest, ASecondAccessOrInitDuringTheStepLoadsNothingMore) {
  // The delay keeps the first step running while the second access and the explicit
  // FirstConfigInit() arrive. Both must join that step, so each of its events is recorded once.
  mirrors[0]->SetDelayMs(300);
  mirrors[1]->SetDelayMs(300);
  HTTPConfigsController* loader = Loader();
  EXPECT_EQ(HTTPConfigsController::Instanse(), loader);
  auto again = loader->FirstConfigInit();
  ASSERT_TRUE(WaitReady(loader));
  ASSERT_TRUE(StepUntilWorkersFinish([&] { return again.IsCompleted(); }));
  EXPECT_EQ(CountEvents("QuickConfigServer"), 1);
  EXPECT_EQ(CountEvents("FirstConfigDownloadTime"), 1);
  for (auto& m : mirrors) m->SetDelayMs(0);
}

}  // namespace
