// Rewarded video adverts over the scripted advertising service, on the manual clock: when the
// service is initialised and ready, what each result pays, and that one request is answered at
// most once and only while the screen that asked exists.

#include "economy/AdsManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/Image.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::ShowResult;

class AdsTest : public testsupport::EngineTest {
 protected:
  AdsTest() : service(std::make_shared<engine::ScriptedAdvertisingService>()) {
    engine::Debug::SetConsoleOutput(false);
    // The service is installed for the whole process and must be in place before a manager starts.
    // The destructor takes it out again so that later tests do not reach this one's script.
    engine::Advertisement::Install(service);
  }
  ~AdsTest() override {
    engine::Advertisement::Install(nullptr);
    engine::Debug::SetConsoleOutput(true);
  }

  // The placement is added after the component is created, so the manager can only see it from a
  // later frame; tests step at least once before they ask for a video. The two stores have
  // different identifiers, and the expected calls name game-1, so a mix-up of stores would show in
  // the call list.
  AdsManager* MakeManager(AdsPlacement::BuildType build = AdsPlacement::BuildType::Test) {
    auto* manager = engine::GameObject::Create("AdsManager")->AddComponent<AdsManager>();
    auto video = std::make_shared<AdsManager::AdsItem>();
    video->adsPlacement.buildType = build;
    video->adsPlacement.googlePlay = {"game-1", "rewardedVideo"};
    video->adsPlacement.iosAppStore = {"ios-game", "ios-video"};
    manager->ads.push_back(video);
    return manager;
  }
  // A screen that asks for a video and counts its answers.
  struct Screen {
    engine::Component* owner = nullptr;
    int paid = 0;
    int failed = 0;
  };
  // The owner's type does not matter. The Image is simply a component whose lifetime stands for
  // that of the screen.
  Screen MakeScreen() { return Screen{engine::GameObject::Create("Screen")->AddComponent<engine::Image>()}; }
  bool Ask(Screen& screen) {
    // rewardedVideo() is null without a manager, so MakeManager has to come first. Both callbacks
    // hold a reference to the Screen, which must therefore stay where it is until the request is
    // answered or dropped. There is no callback for a skipped video, so a skip leaves both
    // counters at 0.
    return AdsManager::rewardedVideo()->Show(
        screen.owner, [&screen] { ++screen.paid; }, [&screen] { ++screen.failed; });
  }

  std::shared_ptr<engine::ScriptedAdvertisingService> service;
};

// The call list is compared whole, so one call too many fails a case just as a missing one does.
// The flag for a shown video holds what Show returned, which is not the same as a video that
// played: a placement that is not ready still gives true and is then reported as failed.
struct RequestCase {
  const char* name;
  bool supported;
  double initialisationSeconds;
  bool placementReady;
  std::deque<ShowResult> results;
  AdsPlacement::BuildType build;
  bool shown;  // the request showed a video
  int paid;
  int failed;
  std::vector<std::string> calls;
};
// GoogleTest finds this by its name and prints the case's name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class AdRequests : public AdsTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(AdRequests, AreAnsweredAsTheServiceDecides) {
  const RequestCase& c = GetParam();
  service->supported = c.supported;
  service->initialisationSeconds = c.initialisationSeconds;
  service->readiness["rewardedVideo"] = c.placementReady;
  service->results = c.results;
  service->showSeconds = 5.0;
  MakeManager(c.build);
  // One second is enough for a service that initialises at once but not for the case that needs 3
  // seconds, whose request must then arrive too early.
  StepFrames(2, 0.5f);  // a second after the manager started
  Screen screen = MakeScreen();
  EXPECT_EQ(Ask(screen), c.shown);
  EXPECT_EQ(screen.paid + screen.failed, 0) << "no answer before the video ends";
  // Twelve steps of half a second make 6 seconds, which carries the clock past the end of the 5
  // second video.
  StepFrames(12, 0.5f);
  EXPECT_EQ(screen.paid, c.paid);
  EXPECT_EQ(screen.failed, c.failed);
  EXPECT_EQ(service->calls, c.calls);
  // Nothing listens any more: the request was answered or dropped.
  AdsManager::AdsItem* video = AdsManager::rewardedVideo();
  EXPECT_TRUE(video->onAdFinished.Empty() && video->onAdSkipped.Empty() && video->onAdFailed.Empty());
}

// One initialisation, made by the manager, and one show for the request. Cases that play out
// normally in test mode share this list.
const std::vector<std::string> kShown{"Initialize game-1 test", "Show rewardedVideo"};

// An empty result script counts as a finished video, so the cases without results still pay. A
// placement that is not ready fails even though its script says finished. The request made during
// initialisation leaves a second Initialize in the call list and no Show. The last argument names
// the tests, and GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdRequests,
    ::testing::Values(
        RequestCase{"AFinishedVideoPaysOnce",
                    true,
                    0.0,
                    true,
                    {ShowResult::Finished},
                    AdsPlacement::BuildType::Test,
                    true,
                    1,
                    0,
                    kShown},
        RequestCase{
            "AScriptBeyondItsResultsFinishes", true, 0.0, true, {}, AdsPlacement::BuildType::Test, true, 1, 0, kShown},
        RequestCase{"ASkippedVideoPaysNothing",
                    true,
                    0.0,
                    true,
                    {ShowResult::Skipped},
                    AdsPlacement::BuildType::Test,
                    true,
                    0,
                    0,
                    kShown},
        RequestCase{"AFailedVideoIsReportedToTheScreen",
                    true,
                    0.0,
                    true,
                    {ShowResult::Failed},
                    AdsPlacement::BuildType::Test,
                    true,
                    0,
                    1,
                    kShown},
        RequestCase{"APlacementNotReadyFails",
                    true,
                    0.0,
                    false,
                    {ShowResult::Finished},
                    AdsPlacement::BuildType::Test,
                    true,
                    0,
                    1,
                    kShown},
        RequestCase{"AReleaseBuildInitialisesOutOfTestMode",
                    true,
                    0.0,
                    true,
                    {},
                    AdsPlacement::BuildType::Release,
                    true,
                    1,
                    0,
                    {"Initialize game-1 release", "Show rewardedVideo"}},
        RequestCase{"WhileInitialisingNothingIsShownAndTheRequestIsDropped",
                    true,
                    3.0,
                    true,
                    {ShowResult::Finished},
                    AdsPlacement::BuildType::Test,
                    false,
                    0,
                    0,
                    {"Initialize game-1 test", "Initialize game-1 test"}},
        RequestCase{"AnUnsupportedPlatformNeverInitialises",
                    false,
                    0.0,
                    true,
                    {ShowResult::Finished},
                    AdsPlacement::BuildType::Test,
                    false,
                    0,
                    0,
                    {}}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(AdsTest, EachRequestIsAnsweredOnceAndALaterVideoPaysOnlyItsOwn) {
  service->initialisationSeconds = 2.0;
  service->results = {ShowResult::Finished, ShowResult::Finished};
  MakeManager();
  Step(1.f);
  // One second has passed of the two that initialisation takes, so this request must be refused.
  // Its callbacks must not stay behind, or the first finished video would pay this screen as well.
  Screen early = MakeScreen();
  EXPECT_FALSE(Ask(early)) << "the service is still initialising";
  StepFrames(4, 1.f);
  ASSERT_TRUE(service->isInitialized());

  Screen first = MakeScreen();
  ASSERT_TRUE(Ask(first));
  Step();
  // The first video has ended by now. Were its callback still attached, the second video would
  // raise first.paid to 2.
  Screen second = MakeScreen();
  ASSERT_TRUE(Ask(second));
  Step();
  EXPECT_EQ(early.paid, 0) << "a request that showed nothing is not paid by a later video";
  EXPECT_EQ(first.paid, 1);
  EXPECT_EQ(second.paid, 1);
}

TEST_F(AdsTest, AScreenDestroyedBeforeTheVideoEndsIsNotCalled) {
  service->showSeconds = 10.0;
  MakeManager();
  Step();
  Screen screen = MakeScreen();
  ASSERT_TRUE(Ask(screen));
  // The owner is destroyed at once, while the video still has its 10 seconds to run. The Screen
  // struct itself lives on, so its counters can be read afterwards.
  engine::DestroyImmediate(screen.owner->gameObject());
  // Twelve seconds take the clock past the end of the video, so the missing payment is due to the
  // lost owner and not to a video still playing.
  StepFrames(12, 1.f);
  EXPECT_EQ(screen.paid, 0);
  EXPECT_TRUE(AdsManager::rewardedVideo()->onAdFinished.Empty());
}

TEST_F(AdsTest, OneManagerPerProcessTheSecondDestroysItself) {
  AdsManager* first = MakeManager();
  // The second manager destroys itself, which would leave a plain pointer dangling. The Ref can
  // still be asked whether its object is alive.
  engine::Ref<AdsManager> second(MakeManager());
  Step();
  EXPECT_EQ(AdsManager::instance(), first);
  EXPECT_FALSE(engine::IsAlive(second));
  EXPECT_EQ(service->calls, std::vector<std::string>{"Initialize game-1 test"}) << "only the first starts";
}

TEST_F(AdsTest, TheButtonIsUsableAndItsEffectShownExactlyWhileTheVideoIsReady) {
  service->initialisationSeconds = 0.5;
  MakeManager();
  engine::GameObject* object = engine::GameObject::Create("AdsButton");
  auto* button = object->AddComponent<engine::Button>();
  engine::GameObject* fx = engine::GameObject::Create("Fx", object->transform());
  auto* ads = object->AddComponent<AdsButton>();
  // The effect is set before the first frame, so the button component has it from its first update
  // on.
  ads->fxLayer = fx;
  Step(0.5f);
  EXPECT_FALSE(button->interactable());
  EXPECT_FALSE(fx->activeSelf());
  Step(0.6f);  // initialised, now ready
  Step(0.1f);
  EXPECT_TRUE(button->interactable());
  EXPECT_TRUE(fx->activeSelf());
  // Readiness can be lost again after initialisation. Nobody tells the button, so it has to look
  // at the state as frames pass and switch both itself and the effect back.
  service->readiness["rewardedVideo"] = false;
  Step(0.1f);
  EXPECT_FALSE(button->interactable());
  EXPECT_FALSE(fx->activeSelf());
}

TEST_F(AdsTest, WithoutAManagerThereIsNoVideoAndTheButtonStaysAsItIs) {
  EXPECT_EQ(AdsManager::instance(), nullptr);
  EXPECT_EQ(AdsManager::rewardedVideo(), nullptr);
  auto* button = engine::GameObject::Create("AdsButton")->AddComponent<engine::Button>();
  button->gameObject()->AddComponent<AdsButton>();
  StepFrames(3);
  // With no video to ask about, the component leaves the button at its usable default and does not
  // disable it. The effect layer is unset here too, so the component has to cope with both being
  // absent.
  EXPECT_TRUE(button->interactable());
}

}  // namespace
