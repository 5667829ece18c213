/*
 * Tests how events reach two recording analytics services through Metrica, and when the
 * AmplitudeMetrica wrapper starts the second one. Reports from worker threads are queued until the
 * main thread reports. The first service receives events even while login is pending, whereas the
 * second gets them only once the wrapper has started. The tests steer this through a store with a
 * manual login, an overridden API key and the services' failing flags, then read the recorded
 * starts, events and logs.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/AmplitudeMetrica.h"
#include "analytics/Metrica.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using Names = std::vector<std::string>;

// A store whose login the test completes by hand.
class PendingLoginStore : public EmptyPlayerDataConroller {
 public:
  // Stays pending until a test calls login.SetResult(), which holds back the wrapper's start for
  // as long as the test needs.
  engine::Task<void> AuthenticatedTask() override { return login.Task(); }
  std::string ID() const override { return "player-7"; }
  engine::TaskCompletionSource<void> login;
};

class MetricaTest : public testsupport::AnalyticsTest {
 protected:
  // Place the store before the first report: without it the wrapper starts at once.
  PendingLoginStore* PlaceStore() { return engine::GameObject::Create("store")->AddComponent<PendingLoginStore>(); }
};

TEST_F(MetricaTest, EventsFromWorkerThreadsWaitForTheNextMainThreadReportAndKeepTheirOrder) {
  std::thread worker([] {
    Metrica::ReportEventOtherThread("Worker.First", {{"n", 1}});
    Metrica::ReportEventOtherThread("Worker.Second", {{"n", 2}});
    // Called on a worker by mistake: queued too, never sent from this thread.
    Metrica::ReportEvent("Worker.Third");
  });
  // Joining first means all three reports have been made, so the empty list below proves they were
  // queued and not merely late.
  worker.join();
  EXPECT_TRUE(first->events().empty());

  // The queue is flushed before this event is sent, which puts it fourth.
  Metrica::ReportEvent("Main.Event");

  EXPECT_EQ(first->names(), (Names{"Worker.First", "Worker.Second", "Worker.Third", "Main.Event"}));
  EXPECT_EQ(second->names(), (Names{"Worker.First", "Worker.Second", "Worker.Third", "Main.Event"}));
  // Index 1 is Worker.Second, so its n must be 2: parameters stay with their own event through the
  // queue.
  EXPECT_EQ(std::get<long long>(first->events()[1].parameters.at("n")), 2);
}

TEST_F(MetricaTest, SecondServiceStartsOnlyAfterLoginAndDropsWhatCameBefore) {
  PendingLoginStore* store = PlaceStore();
  Metrica::ReportEvent("Before.Login", {{"satus", "NoStatus"}});
  // Gives the wrapper several frames in which it could start wrongly while login is pending.
  StepFrames(3);
  EXPECT_EQ(first->names(), (Names{"Before.Login"}));
  EXPECT_TRUE(second->starts().empty());
  EXPECT_TRUE(second->events().empty());

  store->login.SetResult();
  StepUntil([&] { return AmplitudeMetrica::Instance()->IsInitialized(); });

  ASSERT_EQ(second->starts().size(), 1u);
  const engine::AnalyticsStartOptions& start = second->starts()[0];
  EXPECT_EQ(start.apiKey, testsupport::kTestApiKey);
  EXPECT_EQ(start.userId, "player-7");
  EXPECT_TRUE(start.logging);
  EXPECT_TRUE(start.trackSessionEvents);
  Metrica::ReportEvent("After.Login");
  // Before.Login is missing here because events from before the start are dropped, not replayed.
  EXPECT_EQ(second->names(), (Names{"After.Login"}));
  EXPECT_EQ(first->names(), (Names{"Before.Login", "After.Login"}));
}

TEST_F(MetricaTest, StartedWrapperSurvivesASceneLoad) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  Metrica::ReportEvent("Start");
  AmplitudeMetrica* wrapper = AmplitudeMetrica::Instance();
  ASSERT_TRUE(wrapper->IsInitialized());
  engine::SceneManager::LoadScene("Next");
  Step();
  // The same pointer and a single start show that the wrapper was kept, not rebuilt.
  EXPECT_EQ(AmplitudeMetrica::Instance(), wrapper);
  EXPECT_EQ(second->starts().size(), 1u);
}

TEST_F(MetricaTest, FailingServiceCostsTheEventButNeverTheCallerAndLogsNothing) {
  Metrica::ReportEvent("Warm.Up");  // the wrapper starts at once with the offline store
  first->Clear();
  second->Clear();
  logs().Clear();

  first->failing = true;
  Metrica::ReportEvent("Lost", {{"k", "v"}});
  EXPECT_TRUE(second->events().empty()) << "the second service is skipped after the first failed";

  first->failing = false;
  second->failing = true;
  // The second service now fails on both events, yet the first must still get the queued one and
  // then the direct one.
  Metrica::ReportEventOtherThread("Queued", {});
  Metrica::ReportEvent("Kept.By.First");
  EXPECT_EQ(first->names(), (Names{"Queued", "Kept.By.First"}));
  EXPECT_TRUE(logs().entries().empty());
}

TEST_F(MetricaTest, WrapperStaysOffWithoutAValidKeyAndNeverLogsTheKey) {
  // 32 characters, of which only the final Z is not a hexadecimal digit.
  const std::string bad = "0123456789abcdef0123456789abcdeZ";
  engine::AnalyticsServices::OverrideSecondServiceApiKeyForTests(bad);
  Metrica::ReportEvent("Any");
  EXPECT_FALSE(AmplitudeMetrica::Instance()->IsInitialized());
  EXPECT_TRUE(second->starts().empty());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no valid API key"));
  for (const std::string& line : logs().messages()) EXPECT_EQ(line.find(bad), std::string::npos) << line;
}

TEST_F(MetricaTest, AWrapperThatStaysOffSaysSoOnceHoweverOftenScenesRemakeIt) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  struct Case {
    const char* key;
    engine::LogType type;
    const char* line;
  };
  // A build without a key is a usual build; a key that is no key is a fault.
  const Case cases[] = {{"", engine::LogType::Log, "has no API key"},
                        {"not a key, said once", engine::LogType::Warning, "no valid API key"}};
  for (const Case& c : cases) {
    engine::AnalyticsServices::OverrideSecondServiceApiKeyForTests(c.key);
    // Cleared once per case, not per load, so the count of 1 below covers all three scene loads.
    logs().Clear();
    for (int load = 0; load < 3; ++load) {
      Metrica::ReportEvent("Any");
      EXPECT_FALSE(AmplitudeMetrica::Instance()->IsInitialized());
      engine::SceneManager::LoadScene("Next");
      Step();
    }
    EXPECT_EQ(logs().Count(c.type, c.line), 1) << '"' << c.key << '"';
    // The Log case must give 0 warnings about the key, the Warning case exactly 1.
    EXPECT_EQ(logs().Count(engine::LogType::Warning, "API key"), c.type == engine::LogType::Warning ? 1 : 0);
  }
}

TEST_F(MetricaTest, AStartThatFailsIsLoggedAndLeavesTheWrapperOff) {
  second->failing = true;
  Metrica::ReportEvent("Any");
  EXPECT_FALSE(AmplitudeMetrica::Instance()->IsInitialized());
  EXPECT_EQ(logs().Count(engine::LogType::Exception, "failed to start"), 1);
  for (const std::string& line : logs().messages()) {
    EXPECT_EQ(line.find(testsupport::kTestApiKey), std::string::npos) << line;
  }
}

TEST_F(MetricaTest, ASecondWrapperRemovesItselfDuringItsStartUp) {
  AmplitudeMetrica* wrapper = AmplitudeMetrica::Instance();
  auto* extra = engine::GameObject::Create("extra")->AddComponent<AmplitudeMetrica>();
  // The Ref is taken while the object lives and tests false once it is destroyed, which a raw
  // pointer could not show.
  engine::Ref<engine::GameObject> extraObject(extra->gameObject());
  Step();
  EXPECT_FALSE(extraObject);
  EXPECT_EQ(AmplitudeMetrica::Instance(), wrapper);
  EXPECT_EQ(second->starts().size(), 1u);
}

TEST_F(MetricaTest, ApplicationPauseAndResumeReachTheTutorialEvents) {
  // Makes sure the wrapper exists before the pause is raised.
  AmplitudeMetrica::Instance();
  std::vector<std::string> heard;
  TutorialAPI::TutorialEvents& events = TutorialAPI::Instance()->Events;
  events.OnApplicationPause.Add([&] { heard.push_back("pause"); });
  events.OnApplicationResume.Add([&] { heard.push_back("resume"); });
  engine::Application::RaisePause(true);
  engine::Application::RaisePause(false);
  EXPECT_EQ(heard, (std::vector<std::string>{"pause", "resume"}));
}

}  // namespace
