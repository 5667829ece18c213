// The window manager on the manual clock: templates load on a later frame with the input
// events off, windows lock the player's control under their own keys, awaited windows and boxes
// complete however they close, and Escape and Return act only while no tutorial runs.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "player/PlayerInputController.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/OneButtonDialog.h"
#include "seams/Performance.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/ui/PlatformScope.h"
#include "ui/MessageWindows.h"
#include "ui/PerformanceOptionsDialog.h"
#include "ui/ResultWindow.h"
#include "ui/UIManager.h"

namespace {

// Adds nothing to the base window, but as a type of its own it can be attached to a template and
// searched for without finding the windows that the manager builds itself.
class TestWindow : public AbstractDialog {};

// A player with a fixed ID, which the analytics test expects in the event. ResetProgress only
// counts its calls and returns a finished task, so a caller that awaits it goes on at once.
class SilverPlayer : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return "player-3"; }
  engine::Task<void> ResetProgress() override {
    ++resets;
    return engine::CompletedTask();
  }
  int resets = 0;
};

// The tag equals the template's name, so tests can tell open windows apart through WindowTagged
// and OpenTags.
engine::GameObject* WindowTemplate(const char* name) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  root->AddComponent<TestWindow>()->windowTag = name;
  return root;
}

class UIManagerTest : public testsupport::AnalyticsTest {
 protected:
  // Settings and Pause are registered after the manager's own templates, so those two paths lead
  // to plain test windows. The welcome flag is static and outlives a test, hence the reset. The
  // expiration one hour ahead is what makes the player's status Silver in the reported event.
  UIManagerTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::Input::Reset();
    UIManager::ResetWelcomeWindow();
    events = engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    input = engine::GameObject::Create("[Input]")->AddComponent<PlayerInputController>();
    player = engine::GameObject::Create("[Player]")->AddComponent<SilverPlayer>();
    player->SilverStatusExpiration = std::chrono::system_clock::now() + std::chrono::hours(1);
    UIManager::RegisterTemplates();
    engine::Resources::RegisterObject("UI/Settings", WindowTemplate("Settings"));
    engine::Resources::RegisterObject("UI/Pause", WindowTemplate("Pause"));
  }
  // Input, resources and console output are shared by the whole process, so they are put back here
  // for the next test.
  ~UIManagerTest() override {
    engine::Input::Reset();
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // Gives the first open window with the tag, or null when there is none or it is of another type;
  // callers assert on the result before they use it.
  static TestWindow* WindowTagged(const std::string& tag) {
    for (AbstractDialog* window : AbstractDialog::all()) {
      if (window->windowTag == tag) return dynamic_cast<TestWindow*>(window);
    }
    return nullptr;
  }
  // Keeps the order of the list, in which a window opened later comes later, so tests can compare
  // both the set of windows and their order.
  static std::vector<std::string> OpenTags() {
    std::vector<std::string> tags;
    for (AbstractDialog* window : AbstractDialog::all()) tags.push_back(window->windowTag);
    return tags;
  }
  // Takes two frames: one in which the key is down and one after its release. Without the release,
  // a second call with the same key would not count as a new press.
  void PressKey(engine::KeyCode key) {
    engine::Input::Scripted().PressKey(key);
    Step();
    engine::Input::Scripted().ReleaseKey(key);
    Step();
  }

  engine::EventSystem* events = nullptr;
  PlayerInputController* input = nullptr;
  SilverPlayer* player = nullptr;
  // Built before the fixture's constructor body runs and destroyed after the destructor body, so
  // it spans the whole test, including the one that changes the platform.
  uitest::PlatformScope _platform;
};

TEST_F(UIManagerTest, TwoWindowsLockControlEachUnderItsOwnKeyAndCloseInEitherOrder) {
  // Both orders run in the same fixture, so the second pass also proves that the first left no
  // window and no lock behind.
  for (bool topFirst : {false, true}) {
    SCOPED_TRACE(topFirst ? "the top window closes first" : "the first window closes first");
    // Both windows are requested before any frame passes, and a single step then opens both, in
    // the order of the calls.
    engine::Task<void> settings = UIManager::Settings();
    engine::Task<void> pause = UIManager::Pause();
    Step();
    ASSERT_EQ(OpenTags(), (std::vector<std::string>{"Settings", "Pause"}));
    EXPECT_EQ(AbstractDialog::Top()->windowTag, "Pause");
    EXPECT_FALSE(input->CanControl());

    const char* firstClosed = topFirst ? "Pause" : "Settings";
    const char* left = topFirst ? "Settings" : "Pause";
    WindowTagged(firstClosed)->Back();
    StepFrames(2);
    EXPECT_EQ(OpenTags(), (std::vector<std::string>{left}));
    EXPECT_TRUE((topFirst ? pause : settings).IsCompleted());
    EXPECT_FALSE((topFirst ? settings : pause).IsCompleted());
    // A single shared flag would be cleared by the first window to close. Control comes back only
    // when the last key is gone, whichever window held it.
    EXPECT_FALSE(input->CanControl()) << "the other window still holds its lock";

    WindowTagged(left)->Back();
    StepFrames(2);
    EXPECT_TRUE(OpenTags().empty());
    EXPECT_TRUE(settings.IsCompleted() && pause.IsCompleted());
    EXPECT_TRUE(input->CanControl());
  }
}

TEST_F(UIManagerTest, EscapeClosesOnlyTheTopWindow) {
  engine::Task<void> settings = UIManager::Settings();
  engine::Task<void> pause = UIManager::Pause();
  Step();
  // Both windows are open and could react to the same press. Only Pause may close, and Settings
  // must wait for a press of its own.
  PressKey(engine::KeyCode::Escape);
  StepFrames(2);
  EXPECT_EQ(OpenTags(), (std::vector<std::string>{"Settings"}));
  EXPECT_TRUE(pause.IsCompleted());
  PressKey(engine::KeyCode::Escape);
  StepFrames(2);
  EXPECT_TRUE(OpenTags().empty());
  EXPECT_TRUE(settings.IsCompleted());
}

TEST_F(UIManagerTest, InputEventsAreOffWhileTheTemplateLoadsAndTheEventIsReportedBeforeIt) {
  engine::Task<void> closed = UIManager::Settings();
  // Read before any step: the call itself reports the event and switches the input events off, and
  // only then waits for the template.
  EXPECT_FALSE(events->enabled()) << "nothing reacts while the window loads";
  EXPECT_TRUE(OpenTags().empty()) << "the template loads on a later frame";
  ASSERT_FALSE(first->events().empty()) << "reported before the load";
  const auto& opened = first->events().back();
  EXPECT_EQ(opened.name, "GUI.OpenWindow.Settings");
  // The parameter names are part of the check, spelled exactly as the event carries them. The
  // status follows from the fixture's expiration time and the ID from SilverPlayer.
  EXPECT_EQ(opened.parameters.at("satus"), engine::AnalyticsValue(std::string("Silver")));
  EXPECT_EQ(opened.parameters.at("playerID"), engine::AnalyticsValue(std::string("player-3")));

  Step();
  EXPECT_TRUE(events->enabled());
  ASSERT_NE(WindowTagged("Settings"), nullptr);
  EXPECT_EQ(WindowTagged("Settings")->transform()->parent()->GetComponent<UIManager>(), UIManager::Instanse())
      << "the window is the manager's child";
}

// A won game with one online player, the least that gives the result window a slot to show.
ResultStatistics Victory() {
  ResultStatistics result;
  result.Victory = true;
  result.Players.resize(1);
  result.Players.front().Name = "alice";
  result.Players.front().Online = true;
  return result;
}

TEST_F(UIManagerTest, TheResultWindowLoadsOnALaterFrameWithTheEventsOffAndLocksNothing) {
  ResultWindow::RegisterTemplate();
  engine::Task<engine::Ref<ResultWindow>> shown = ResultWindow::StartResult(Victory());
  // Unlike the tasks of Settings and Pause, which complete when the window closes, this one
  // completes as soon as the window is shown and hands it over.
  EXPECT_FALSE(shown.IsCompleted()) << "the template loads on a later frame";
  EXPECT_FALSE(events->enabled()) << "nothing reacts while the window loads";
  StepFrames(2);
  ASSERT_TRUE(shown.IsCompleted());
  ASSERT_FALSE(shown.IsFaulted());
  engine::Ref<ResultWindow> window = shown.Result();
  ASSERT_TRUE(window);
  EXPECT_TRUE(events->enabled());
  EXPECT_TRUE(input->CanControl()) << "a plain window locks no control";
  EXPECT_EQ(window->transform()->parent(), UIManager::Instanse()->transform());
  EXPECT_TRUE(window->Data.Victory) << "the result is set before the window starts";
  // One slot for the one player in the result.
  ASSERT_EQ(window->slots().size(), 1u);
}

TEST_F(UIManagerTest, AResultWindowWithoutItsTemplateCompletesWithNoneAndTheEventsBackOn) {
  // A missing template is handled more softly here than for Pause or a message box: the task
  // completes without a fault and holds an empty reference, so a caller has to test the reference
  // before using it.
  engine::Resources::Unregister(ResultWindow::kTemplatePath);
  engine::Task<engine::Ref<ResultWindow>> shown = ResultWindow::StartResult(Victory());
  StepFrames(2);
  ASSERT_TRUE(shown.IsCompleted());
  EXPECT_FALSE(shown.IsFaulted()) << "the end of a level goes on without the window";
  EXPECT_FALSE(shown.Result());
  EXPECT_TRUE(events->enabled());
  EXPECT_TRUE(input->CanControl());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "No window UI/ResultWindow"));
}

// One way to spoil the Pause template. It runs in the test body, after the fixture has registered
// the good template and before the window is requested.
struct FailedCase {
  const char* name;
  std::function<void()> breakTemplate;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it, a
// struct holding a std::function would be shown as raw bytes.
void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

class FailedTemplate : public UIManagerTest, public ::testing::WithParamInterface<FailedCase> {};

TEST_P(FailedTemplate, SwitchesTheEventsBackOnAndFailsTheTaskWithNothingLocked) {
  GetParam().breakTemplate();
  // The events go off before the load, so the failure path has to switch them on again, or the
  // whole UI would stay dead. The lock must not be left behind either, since there is no window
  // whose closing could release it.
  engine::Task<void> closed = UIManager::Pause();
  StepFrames(2);
  ASSERT_TRUE(closed.IsCompleted());
  EXPECT_TRUE(closed.IsFaulted());
  EXPECT_TRUE(events->enabled());
  EXPECT_TRUE(input->CanControl());
  EXPECT_TRUE(OpenTags().empty());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "The window UI/Pause was not opened"));
}

INSTANTIATE_TEST_SUITE_P(Templates, FailedTemplate,
                         ::testing::Values(FailedCase{"Missing", [] { engine::Resources::Unregister("UI/Pause"); }},
                                           FailedCase{"NoWindowOnIt",
                                                      [] {
                                                        // Replaces the good template with one that loads but
                                                        // carries no window component, so the failure comes
                                                        // after the load rather than in it.
                                                        engine::Resources::RegisterObject(
                                                            "UI/Pause", engine::GameObject::CreateTemplate("Plain"));
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

// One way to close an open window. The action takes the base fixture, because the derived one is
// declared below and uses this struct as its parameter.
struct CloseCase {
  const char* name;
  std::function<void(UIManagerTest&, TestWindow&)> close;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// PressKey is protected in the base, and the close actions are lambdas outside the class. The
// using declaration makes it public here, so they cast the fixture down to this type to reach it.
class AwaitedWindowClosed : public UIManagerTest, public ::testing::WithParamInterface<CloseCase> {
 public:
  using UIManagerTest::PressKey;
};

// A caller awaiting the window must be released whichever way it goes. The Destroyed case matters
// most: the back action is never called, yet the task completes without a fault and the lock is
// released.
TEST_P(AwaitedWindowClosed, CompletesReturnsControlAndLeavesNoWindow) {
  engine::Task<void> closed = UIManager::Settings();
  Step();
  TestWindow* window = WindowTagged("Settings");
  ASSERT_NE(window, nullptr);
  GetParam().close(*this, *window);
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());
  EXPECT_FALSE(closed.IsFaulted());
  EXPECT_TRUE(input->CanControl());
  // The registered templates carry a TestWindow too; the search passes over them and finds only
  // windows in the scene.
  EXPECT_TRUE(engine::FindObjectsOfType<TestWindow>().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AwaitedWindowClosed,
    ::testing::Values(CloseCase{"BackAction", [](UIManagerTest&, TestWindow& w) { w.Back(); }},
                      CloseCase{"Escape",
                                [](UIManagerTest& t, TestWindow&) {
                                  // The cast holds because these cases are run only by
                                  // AwaitedWindowClosed tests.
                                  static_cast<AwaitedWindowClosed&>(t).PressKey(engine::KeyCode::Escape);
                                }},
                      CloseCase{"Destroyed", [](UIManagerTest&, TestWindow& w) { engine::Destroy(w.gameObject()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The Escape and Return gate: a window's back action and a one-button box's close button act
// only while no tutorial runs; a progress box closes regardless.
enum class TutorialState { None, Running, Completed };
// The last two fields are the expected outcome. They differ for Return without a tutorial, which
// closes a box but not a window.
struct GateCase {
  const char* name;
  TutorialState tutorial;
  engine::KeyCode key;
  bool windowCloses;
  bool boxCloses;
};
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class EscapeGate : public UIManagerTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(EscapeGate, ClosesTheTopWindowOnlyWhileNoTutorialRuns) {
  const GateCase& c = GetParam();
  if (c.tutorial != TutorialState::None) {
    if (c.tutorial == TutorialState::Completed) {
      // The flag has to be on the player before the manager is created, because the manager reads
      // it in the step below.
      player->TutorialMainState.MutableValue().Add("TutorialCompleted");
    }
    engine::GameObject::Create("[Tutorial]")->AddComponent<Tutorial::TutorialManager>();
    Step();  // its completed flag is read
  }
  // Also shows that an early press is not kept: the window opened next must still be there when
  // the second press comes.
  PressKey(c.key);  // with no window open, nothing happens
  engine::Task<void> closed = UIManager::Settings();
  int boxClosed = 0;
  // With a callback the call gives a task that completes once the box is shown and yields the box.
  // Without one, as in AwaitedBoxClosed, the task completes only when the box has closed.
  engine::Task<OneButtonDialogRef> box = AbstractUIManager::OneButtonDialog("H", "M", "OK", [] {});
  Step();
  ASSERT_TRUE(box.IsCompleted());
  box.Result()->CloseButtonCallback = [&] { ++boxClosed; };
  engine::Task<engine::Ref<ProgressDialog>> progress = UIManager::ProgressDialog("P", "M", nullptr);
  Step();
  ASSERT_TRUE(progress.IsCompleted() && progress.Result());

  // One press reaches the window, the message box and the progress box together, so each case
  // checks all three reactions at once.
  PressKey(c.key);
  StepFrames(2);
  EXPECT_EQ(closed.IsCompleted(), c.windowCloses);
  EXPECT_EQ(boxClosed, c.boxCloses ? 1 : 0);
  // The reference turns false once its box is destroyed, so it must still hold exactly when the
  // box was meant to stay.
  EXPECT_EQ(static_cast<bool>(box.Result()), !c.boxCloses);
  EXPECT_FALSE(progress.Result()) << "a progress box has no tutorial gate";
}

// A completed tutorial behaves like none at all; only a running one holds back the window and the
// message box.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeGate,
    ::testing::Values(
        GateCase{"EscapeWithoutTutorial", TutorialState::None, engine::KeyCode::Escape, true, true},
        GateCase{"EscapeWhileTutorialRuns", TutorialState::Running, engine::KeyCode::Escape, false, false},
        GateCase{"EscapeAfterTutorial", TutorialState::Completed, engine::KeyCode::Escape, true, true},
        GateCase{"ReturnWithoutTutorial", TutorialState::None, engine::KeyCode::Return, false, true},
        GateCase{"ReturnWhileTutorialRuns", TutorialState::Running, engine::KeyCode::Return, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One way to close a message box. As in CloseCase, the action takes the base fixture and casts it
// down when it needs PressKey.
struct BoxCloseCase {
  const char* name;
  std::function<void(UIManagerTest&, OneButtonDialog&)> close;
  bool actionRuns;
};
void PrintTo(const BoxCloseCase& c, std::ostream* os) { *os << c.name; }

class AwaitedBoxClosed : public UIManagerTest, public ::testing::WithParamInterface<BoxCloseCase> {
 public:
  using UIManagerTest::PressKey;
};

TEST_P(AwaitedBoxClosed, CompletesHoweverTheBoxCloses) {
  // No callback is given, so the result is a task without a value and the box has to be found by
  // type. The action button is shown all the same, with nothing to run but the close.
  engine::Task<void> closed = AbstractUIManager::OneButtonDialog("Kicked", "You were kicked", "OK");
  Step();
  std::vector<OneButtonDialog*> boxes = engine::FindObjectsOfType<OneButtonDialog>();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0]->ShowButton());
  EXPECT_FALSE(closed.IsCompleted());
  GetParam().close(*this, *boxes[0]);
  StepFrames(3);
  EXPECT_TRUE(closed.IsCompleted());
  EXPECT_FALSE(closed.IsFaulted());
  EXPECT_TRUE(engine::FindObjectsOfType<OneButtonDialog>().empty());
}

// The two buttons, the two keys and outright destruction must all release the awaiting caller; in
// the last case no button handler runs at all.
INSTANTIATE_TEST_SUITE_P(
    Ways, AwaitedBoxClosed,
    ::testing::Values(
        BoxCloseCase{"ActionButton", [](UIManagerTest&, OneButtonDialog& b) { b.Button->Press(); }, true},
        BoxCloseCase{"CloseButton", [](UIManagerTest&, OneButtonDialog& b) { b.CloseButton->Press(); }, false},
        BoxCloseCase{"Escape",
                     [](UIManagerTest& t, OneButtonDialog&) {
                       static_cast<AwaitedBoxClosed&>(t).PressKey(engine::KeyCode::Escape);
                     },
                     false},
        BoxCloseCase{"Return",
                     [](UIManagerTest& t, OneButtonDialog&) {
                       static_cast<AwaitedBoxClosed&>(t).PressKey(engine::KeyCode::Return);
                     },
                     false},
        BoxCloseCase{"Destroyed", [](UIManagerTest&, OneButtonDialog& b) { engine::Destroy(b.gameObject()); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIManagerTest, AnAwaitedBoxWhoseTemplateIsMissingFailsItsTask) {
  // The fixture registered this template through RegisterTemplates. The caller must learn of the
  // failure through the faulted task, as it would otherwise wait for a box that never appears.
  engine::Resources::Unregister("UI/OneButtonDialog");
  engine::Task<void> closed = AbstractUIManager::OneButtonDialog("H", "M", "OK");
  StepFrames(2);
  ASSERT_TRUE(closed.IsCompleted());
  EXPECT_TRUE(closed.IsFaulted());
  EXPECT_TRUE(events->enabled());
}

TEST_F(UIManagerTest, TheOneButtonBoxRunsTheCallbackThenDestroysItselfAndNeverLocks) {
  std::vector<std::string> order;
  engine::Task<OneButtonDialogRef> shown =
      AbstractUIManager::OneButtonDialog("Update", "A new version", "UPDATE", [&] { order.push_back("action"); });
  Step();
  OneButtonDialogRef box = shown.Result();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Header(), "Update");
  EXPECT_EQ(box->ButtonCaption(), "UPDATE");
  EXPECT_TRUE(input->CanControl()) << "a message box takes no control";
  EXPECT_TRUE(AbstractDialog::all().empty()) << "a message box is no listed window";
  box->Button->Press();
  // The box is destroyed no earlier than the next step, so its button can still be pressed here.
  // The callback must run once all the same, which leaves a single entry in the order list.
  box->Button->Press();  // one press per box
  Step();
  EXPECT_EQ(order, (std::vector<std::string>{"action"}));
  EXPECT_FALSE(box);

  engine::Task<OneButtonDialogRef> message = AbstractUIManager::MessageDialog("Lost", "Connection lost");
  Step();
  ASSERT_TRUE(message.Result());
  EXPECT_FALSE(message.Result()->ShowButton()) << "a message has no action button";
  EXPECT_TRUE(message.Result()->ShowCloseButton());
}

TEST_F(UIManagerTest, TheProgressBoxShowsItsProgressAndDestroysItselfOnItsCloseButton) {
  int closes = 0;
  // The close callback decides whether the box has a close button: this box has one, and the box
  // made with nullptr below does not.
  engine::Task<engine::Ref<ProgressDialog>> shown = UIManager::ProgressDialog("Download", "Level", [&] { ++closes; });
  Step();
  engine::Ref<ProgressDialog> box = shown.Result();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Progress(), 0.f);
  box->SetProgress(0.4f);
  EXPECT_FLOAT_EQ(box->Progress(), 0.4f);
  EXPECT_TRUE(box->ShowCloseButton());
  // A press both calls the callback and removes the box, so the count is 1 and the reference turns
  // false after one frame.
  box->CloseButton->Press();
  Step();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(box);

  engine::Task<engine::Ref<ProgressDialog>> bare = UIManager::ProgressDialog("Download", "Level", nullptr);
  Step();
  EXPECT_FALSE(bare.Result()->ShowCloseButton()) << "without a callback the close button is hidden";
}

TEST_F(UIManagerTest, TheWelcomeWindowIsShownOnceARunAndNeverOnAnIPhone) {
  engine::Task<void> first = AbstractUIManager::WelcomeWindow();
  // Called before any frame has passed, so the window counts as shown from the first call on, not
  // from the moment its template has loaded. Otherwise two quick calls would open two windows.
  engine::Task<void> second = AbstractUIManager::WelcomeWindow();
  EXPECT_TRUE(second.IsCompleted()) << "already shown in this run";
  StepFrames(2);  // it starts
  std::vector<WelcomeWindow*> windows = engine::FindObjectsOfType<WelcomeWindow>();
  ASSERT_EQ(windows.size(), 1u);
  windows[0]->_backButton->Press();
  StepFrames(2);
  EXPECT_TRUE(first.IsCompleted());

  // The flag is cleared first, so the next call can complete at once only because of the platform.
  // On that path the flag stays false, as no window was shown.
  UIManager::ResetWelcomeWindow();
  engine::Application::SetPlatform("IPhonePlayer");
  EXPECT_TRUE(AbstractUIManager::WelcomeWindow().IsCompleted());
  EXPECT_FALSE(UIManager::welcomeWindowShowed());
}

TEST_F(UIManagerTest, ComingSoonTellsTheTutorialAndClosesOnItsBackButton) {
  int heard = 0;
  // Added before the window is requested, since the event is raised while the window opens. The
  // count must be exactly 1.
  TutorialAPI::Instance()->Events.SkinsStoreScreenActivated.Add([&] { ++heard; });
  engine::Task<void> closed = UIManager::ComingSoon();
  StepFrames(2);
  EXPECT_EQ(heard, 1);
  std::vector<ComingSoon*> windows = engine::FindObjectsOfType<ComingSoon>();
  ASSERT_EQ(windows.size(), 1u);
  windows[0]->_backButton->Press();
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());
}

TEST_F(UIManagerTest, TheMissingEventSystemIsLoggedAndTheManagerGoesOn) {
  // Removes the object within the call, so the manager's lookup in the very next statement finds
  // none. The pointer is cleared because it would dangle.
  engine::DestroyImmediate(events->gameObject());
  events = nullptr;
  engine::Task<void> closed = UIManager::Settings();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Not found EventSystem"));
  Step();
  ASSERT_NE(WindowTagged("Settings"), nullptr);
  // Opening and closing must run their full course with no event system to switch off and on.
  WindowTagged("Settings")->Back();
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());
}

TEST_F(UIManagerTest, TheOptionsWindowShowsAndWritesTheSwitchesAndResetsOnEachPress) {
  // The switches are static, so they get known values first; the window reads them when it starts.
  // One is off and one on, so a toggle stuck at either value would show.
  Performance::OneMobOnly = false;
  Performance::ShowFPS = true;
  engine::Task<void> closed = UIManager::PerformanceOptions();
  StepFrames(2);
  std::vector<PerformanceGUI*> guis = engine::FindObjectsOfType<PerformanceGUI>();
  ASSERT_EQ(guis.size(), 1u);
  PerformanceGUI& gui = *guis[0];
  EXPECT_TRUE(gui.ShowFPS->isOn());
  EXPECT_FALSE(gui.OneMobOnly->isOn());

  gui.OneMobOnly->SetIsOn(true);
  // The window writes its toggles into the switches every frame, so the outside change lasts only
  // until the next step and ShowFPS is true again.
  Performance::ShowFPS = false;  // overwritten while the window is open
  Step();
  EXPECT_TRUE(Performance::OneMobOnly);
  EXPECT_TRUE(Performance::ShowFPS);

  auto* window = engine::FindObjectOfType<PerformanceOptionsDialog>();
  window->ResetProgressButton->Press();
  // Every press counts, unlike a message box's action button, which works once.
  window->ResetProgressButton->Press();
  Step();
  EXPECT_EQ(player->resets, 2);
  EXPECT_FALSE(closed.IsCompleted()) << "the window stays open";

  window->CloseButton->Press();
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());
  EXPECT_TRUE(Performance::OneMobOnly) << "the last state stays in force";
  // The window left this static switch on, and it would carry over into later tests.
  Performance::OneMobOnly = false;
}

}  // namespace
