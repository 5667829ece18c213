// The pause, settings, display-name and rating windows as a player uses them: opened through the
// window manager, their buttons pressed as touches, the backend's answers to a new name, the
// rating's good and low roads, and the auto-shoot switch's stored preference.

#include "ui/PlayerWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "backend/OnlinePlayfabController.h"
#include "config/MParseJsonConfig.h"
#include "content/PlayerConfig.h"
#include "flow/LoadScene.h"
#include "foundations/Localization.h"
#include "foundations/MatchSelection.h"
#include "foundations/OwnedListener.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/services/BackendError.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "seams/TutorialAPI.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/backend/FakeBackend.h"
#include "tests/ui/PlatformScope.h"
#include "ui/ClientWindows.h"
#include "ui/UIManager.h"
#include "ui/WindowDump.h"

namespace {

// A store that logs in when the test says so and keeps the rating counters.
class LoginStore : public EmptyPlayerDataConroller {
 public:
  // Asked afresh on each Authenticated() call, so a test can change it while a window is open and
  // see that window react. It starts as true, so only a test about the time before the login has
  // to touch it.
  bool loggedIn = true;
  bool Authenticated() const override { return loggedIn; }
};

// Common ground of the tests in this file: the constructor sets up what a window needs to open and
// take touches, Open() brings one up, and Reported() and Count() read back the analytics events it
// caused. The player's store is left to each test, because some need a plain one and others the
// real controller.
class PlayerWindowsTest : public testsupport::AnalyticsTest {
 protected:
  // The event system is made here because the clicks travel as touches. The game mode is static
  // and would otherwise carry over from an earlier test, where it could switch the auto-shoot
  // control off.
  PlayerWindowsTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    UIManager::RegisterTemplates();
    ClientWindows::RegisterTemplates();
    MatchSelection::CurrentGamemode.clear();
  }
  // The game mode, the bundle name and the resources are static and outlive the fixture, so they
  // are emptied here. Clearing the resources also drops any template that a test has changed.
  ~PlayerWindowsTest() override {
    MatchSelection::CurrentGamemode.clear();
    MBuildParams::bundle.clear();
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // The scene object holds the component; the returned pointer is only borrowed and is good as
  // long as that object lives.
  LoginStore* MakeLoginStore() { return engine::GameObject::Create("[Player]")->AddComponent<LoginStore>(); }

  // Opens a window through its opener and hands back the window, once shown.
  template <class Window>
  Window* Open(engine::Task<void> (*opener)(), engine::Task<void>& closed) {
    // The task goes into the caller's variable because the test needs it later: it completes when
    // the window closes. Reusing the same variable for a second window replaces the first task.
    closed = opener();
    // The opener only starts the work, so frames must pass before the window can be found. The
    // caller checks the result for null before using it.
    StepFrames(3);
    return ClientWindows::Find<Window>();
  }
  // Looks for the whole event name among those recorded up to this moment, so where the call
  // stands in a test matters.
  bool Reported(const std::string& name) const {
    std::vector<std::string> names = first->names();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // Counts from the start of the test. To judge a single click, take the number before it and
  // compare afterwards.
  long Count(const std::string& name) const {
    std::vector<std::string> names = first->names();
    return std::count(names.begin(), names.end(), name);
  }
};

// ---------------------------------------------------------------- pause

TEST_F(PlayerWindowsTest, PauseBackAndContinueCloseTheWindow) {
  MakeLoginStore();
  // Both buttons must lead to the same end. The first pass closes its window, so the second one
  // opens a new window and has its own task to check.
  for (const char* button : {"Back", "Continue"}) {
    SCOPED_TRACE(button);
    engine::Task<void> closed;
    PauseWindow* pause = Open<PauseWindow>(&UIManager::Pause, closed);
    ASSERT_NE(pause, nullptr) << WindowDump::Screen();
    engine::Button* pressed = ClientWindows::FindButton(*pause->gameObject(), button);
    ASSERT_NE(pressed, nullptr);
    EXPECT_TRUE(ClientWindows::Click(*pressed)) << WindowDump::Screen();
    // The press only sets the closing going; the task and the search for the window are checked
    // after it has had frames to run.
    StepFrames(2);
    EXPECT_TRUE(closed.IsCompleted());
    EXPECT_EQ(ClientWindows::Find<PauseWindow>(), nullptr);
  }
}

// The listener notes, at the moment it is called, whether the progress event is already recorded.
// One list therefore proves the whole order: report first, then the tutorial, then the loading
// scene.
TEST_F(PlayerWindowsTest, LeavingReportsTheLeaveThenLoadsTheBaseThenTellsTheTutorial) {
  MakeLoginStore();
  std::vector<std::string> order;
  engine::SceneManager::RegisterScene("LoadingScene", [&order](engine::Scene&) { order.push_back("loading scene"); });
  // The canvas group does nothing here but own the subscription, which needs a component as its
  // owner.
  auto* listener = engine::GameObject::Create("Listener")->AddComponent<engine::CanvasGroup>();
  AddOwnedListener(TutorialAPI::Instance()->Events.LeaveTutorialBattle, listener, [&] {
    order.push_back(std::string("tutorial told, leave reported: ") + (Reported("Missions.Progress") ? "yes" : "no"));
  });
  engine::Task<void> closed;
  PauseWindow* pause = Open<PauseWindow>(&UIManager::Pause, closed);
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(ClientWindows::Click(*pause->MainMenuButton));
  // Checked before any frame is stepped, so this event has to be sent within the click itself.
  EXPECT_TRUE(Reported("Missions.State"));
  // The tutorial call and the scene change are given frames to happen before the recorded order is
  // compared.
  StepFrames(5);
  EXPECT_EQ(order, (std::vector<std::string>{"tutorial told, leave reported: yes", "loading scene"}));
  EXPECT_EQ(LoadScene::CurrentScene, "LVL_BASE") << "the base is where the loading scene goes";
}

// ---------------------------------------------------------------- settings and the switch

TEST_F(PlayerWindowsTest, SettingsBackWorksOnlyOnceLoggedInAndEscapeAlways) {
  LoginStore* store = MakeLoginStore();
  store->loggedIn = false;
  engine::Task<void> closed;
  SettingsWindow* settings = Open<SettingsWindow>(&UIManager::Settings, closed);
  ASSERT_NE(settings, nullptr) << WindowDump::Screen();
  // The click still counts as taken, since the button is there and can be touched. What is missing
  // before the login is its effect, which is why the task is checked and not the click.
  EXPECT_TRUE(ClientWindows::Click(*settings->BackButton));
  StepFrames(2);
  EXPECT_FALSE(closed.IsCompleted()) << "not wired before the login";

  store->loggedIn = true;
  // The same window stays open through the login; these frames let it notice the change and wire
  // its button.
  StepFrames(2);
  EXPECT_TRUE(ClientWindows::Click(*settings->BackButton));
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());

  store->loggedIn = false;
  settings = Open<SettingsWindow>(&UIManager::Settings, closed);
  ASSERT_NE(settings, nullptr);
  // Called straight on the window, past the button, so it closes even though the store is logged
  // out again.
  settings->Back();  // what Escape does
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());
}

TEST_F(PlayerWindowsTest, TheAutoShootSwitchFollowsThePreferenceAndSavesEachClick) {
  MakeLoginStore();
  engine::PlayerPrefs::SetInt("autoshoot", 1);  // off
  engine::Task<void> closed;
  // The returned window is not needed: the test works on the switch inside it, which is looked up
  // by its own type.
  Open<SettingsWindow>(&UIManager::Settings, closed);
  auto* view = ClientWindows::Find<AutoShootViewController>();
  ASSERT_NE(view, nullptr) << WindowDump::Screen();
  engine::RectTransform* knob = view->triggerHandle.handle.get();
  EXPECT_FLOAT_EQ(knob->anchoredPosition().x, view->triggerHandle.disabledPosX) << "placed at once";
  EXPECT_FLOAT_EQ(view->triggerHandle.handleCG->alpha(), view->triggerHandle.disabledAlpha);

  // Each click reads the preference: turned on elsewhere, the next click turns it off.
  struct Click {
    // Empty means the preference stays as the row before left it, so the rows depend on their
    // order.
    std::optional<int> storedBefore;  // set behind the switch's back
    int stored;                       // "autoshoot" after the click: 0 on, 1 off
    float knobX;
    const char* event;
  };
  // The stored value starts at 1. The first click makes it 0, the second makes it 1 again, and the
  // third row writes 0 from outside before its click, which must then give 1. A switch that
  // trusted its own memory would turn on in the third row and store 0.
  for (const Click& c : {Click{std::nullopt, 0, view->triggerHandle.enabledPosX, "GUI.SettingsWindow.Autoshoot.On"},
                         Click{std::nullopt, 1, view->triggerHandle.disabledPosX, "GUI.SettingsWindow.Autoshoot.Off"},
                         Click{0, 1, view->triggerHandle.disabledPosX, "GUI.SettingsWindow.Autoshoot.Off"}}) {
    SCOPED_TRACE(c.event);
    if (c.storedBefore) engine::PlayerPrefs::SetInt("autoshoot", *c.storedBefore);
    // The "Off" event is expected in two rows, so the third row starts from a count of 1 and must
    // reach 2. Comparing with a fixed number would not fit both.
    const long before = Count(c.event);
    EXPECT_TRUE(ClientWindows::Click(*view->autoshootButton)) << WindowDump::Screen();
    // The fallback of -1 is neither of the two valid values, so a key that was not written fails
    // the check.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("autoshoot", -1), c.stored);
    EXPECT_EQ(Count(c.event), before + 1);
    // Forty frames of 0.02 s make 0.8 s, which leaves room after the end of the move, so the knob
    // is compared at rest.
    StepFrames(40, 0.02f);  // the move takes 0.5 s
    EXPECT_NEAR(knob->anchoredPosition().x, c.knobX, 0.01f);
  }

  // Saved: a fresh window shows it off and stores what it shows.
  view->GetComponentInParent<SettingsWindow>()->Back();
  StepFrames(2);
  // The last click left 1. It has to be saved before the reload, so that the new window below
  // starts from the stored value and not from what was held in memory.
  ASSERT_TRUE(engine::PlayerPrefs::Save());
  engine::PlayerPrefs::ReloadForTests();
  Open<SettingsWindow>(&UIManager::Settings, closed);
  view = ClientWindows::Find<AutoShootViewController>();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(PlayerConfig::IsAutoshootEnabled());
  EXPECT_FLOAT_EQ(view->triggerHandle.handle->anchoredPosition().x, view->triggerHandle.disabledPosX);
}

TEST_F(PlayerWindowsTest, InAGameModeWithoutAutoShootTheSwitchIsDimmedInertAndStoresNothing) {
  MakeLoginStore();
  // The preference says on, so the off position checked at the end can come only from the game
  // mode.
  engine::PlayerPrefs::SetInt("autoshoot", 0);  // on
  auto* settingsTemplate = engine::Resources::Load<engine::GameObject>(SettingsWindow::kTemplatePath);
  ASSERT_NE(settingsTemplate, nullptr);
  // The restriction is put on the template, before the window is made from it. Setting it on an
  // open window would come after the switch has read its modes.
  settingsTemplate->GetComponentInChildren<AutoShootViewController>(true)->disabledInGameModes = {"Boss"};
  MatchSelection::CurrentGamemode = "Boss";
  engine::Task<void> closed;
  Open<SettingsWindow>(&UIManager::Settings, closed);
  auto* view = ClientWindows::Find<AutoShootViewController>();
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->cg->alpha(), 0.5f);
  EXPECT_FALSE(ClientWindows::Click(*view->autoshootButton)) << "takes no touch";
  view->autoshootButton->Press();  // not even from code: the button is not wired
  // The knob shows off while the stored value stays 0: the player's choice is kept for the modes
  // that allow auto-shoot.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("autoshoot", -1), 0);
  EXPECT_FLOAT_EQ(view->triggerHandle.handle->anchoredPosition().x, view->triggerHandle.disabledPosX);
}

// ---------------------------------------------------------------- rating

struct RatingCase {
  const char* name;
  int star;  // the star pressed (1 to 5); 0: none, all stay lit
  // Also decides which way the test goes: true ends it once the window has closed, false goes on
  // to the thanks panel.
  bool storePage;
  // A good rating is reported once and a low one twice.
  int reports;  // "Statistics.RateGame" events
};
// GoogleTest finds this through the argument's type and prints the case by its name instead of as
// raw bytes.
void PrintTo(const RatingCase& c, std::ostream* os) { *os << c.name; }

class Rating : public PlayerWindowsTest, public ::testing::WithParamInterface<RatingCase> {};

TEST_P(Rating, AGoodRatingOpensTheStorePageALowOneThanksAndClosesLater) {
  const RatingCase& c = GetParam();
  LoginStore* store = MakeLoginStore();
  // Ends up in the store address that is looked for in the log below; the fixture's destructor
  // empties it again.
  MBuildParams::bundle = "com.example.game";
  engine::Task<void> closed;
  RateGameWindow* window = Open<RateGameWindow>(&UIManager::RateGameWindow, closed);
  ASSERT_NE(window, nullptr) << WindowDump::Screen();
  EXPECT_EQ(window->_rating, 5) << "all stars lit at start";
  EXPECT_TRUE(window->_goodRatePanel->activeSelf());
  EXPECT_FALSE(window->_badRatePanel->activeSelf());
  if (c.star > 0) {
    // Stars are counted from 1 in the cases and from 0 in the array, so star 3 is _stars[2].
    EXPECT_TRUE(ClientWindows::Click(*window->_stars[c.star - 1]));
  }
  const int rating = c.star > 0 ? c.star : 5;
  EXPECT_EQ(window->_rating, rating);
  // The lit stars run from the first up to the rating: for 3, indexes 0 to 2 carry the active
  // sprite and 3 and 4 the inactive one.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(window->_stars[i]->GetComponent<engine::Image>()->sprite(),
              i < rating ? window->_activeStars.get() : window->_inactiveStars.get())
        << "star " << i + 1;
  }

  EXPECT_TRUE(ClientWindows::Click(*window->_yesButton));
  // Read right after the click, with no frame between, so the rating must be stored as part of the
  // confirmation.
  EXPECT_EQ(store->GameRate(), rating);
  EXPECT_EQ(HasLog(engine::LogType::Log, "OpenURL: market://details?id=com.example.game"), c.storePage);
  EXPECT_EQ(Count("Statistics.RateGame"), c.reports);
  StepFrames(2);
  // The good road is over here. The window has closed, so the checks on its panels and stars below
  // must not run.
  if (c.storePage) {
    EXPECT_TRUE(closed.IsCompleted());
    return;
  }
  EXPECT_TRUE(window->_badRatePanel->activeSelf());
  EXPECT_FALSE(window->_goodRatePanel->activeSelf());
  // The star still takes the touch after the confirmation, but pressing the fifth must leave a
  // rating of 1 or 2 as it was.
  EXPECT_TRUE(ClientWindows::Click(*window->_stars[4]));
  EXPECT_EQ(window->_rating, rating) << "the rating is fixed once confirmed";
  // The two steps enclose the closing time: still open after 14 frames of 0.2 s, closed after
  // three more, 3.4 s in all. This leaves some play for frame timing.
  StepFrames(14, 0.2f);  // 2.8 s more
  EXPECT_FALSE(closed.IsCompleted());
  StepFrames(3, 0.2f);
  EXPECT_TRUE(closed.IsCompleted());
}

// The cases sit on both sides of the border: 3 is the lowest good rating and 2 the highest low
// one. Confirming without touching a star counts as 5.
INSTANTIATE_TEST_SUITE_P(Cases, Rating,
                         ::testing::Values(RatingCase{"YesAtOnceRatesFive", 0, true, 1},
                                           RatingCase{"TheThirdStarIsGood", 3, true, 1},
                                           RatingCase{"TheSecondStarIsLow", 2, false, 2},
                                           RatingCase{"TheFirstStarIsLow", 1, false, 2}),
                         [](const ::testing::TestParamInfo<RatingCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerWindowsTest, DecliningToRateCountsEachRefusal) {
  LoginStore* store = MakeLoginStore();
  // Starting from 2 shows that the refusal adds one to the stored count; a window that simply
  // wrote 1 would fail the check for 3.
  store->SetCancellGameRateCount(2);
  engine::Task<void> closed;
  RateGameWindow* window = Open<RateGameWindow>(&UIManager::RateGameWindow, closed);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ClientWindows::Click(*window->_noButton));
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());
  EXPECT_EQ(store->CancellGameRateCount(), 3);
  EXPECT_EQ(Count("Statistics.CancellGameRate"), 1);
  EXPECT_EQ(store->GameRate(), 0);
}

// ---------------------------------------------------------------- display name, over the backend

class RenameTest : public PlayerWindowsTest {
 protected:
  // The controller's static state is reset first, then the device, the configuration and the
  // backend are replaced. All of this has to stand before StartStore(), because the login uses it.
  RenameTest() : api(std::make_shared<FakeBackend>()) {
    OnlinePlayfabController::ResetForTests();
    OnlinePlayfabController::DeviceIdOverride = "device-1";
    // Hands back a finished task, so the login has no loading to wait for. The configuration lists
    // the same platform that is set a few lines below.
    OnlinePlayfabController::ClientConfigLoader = [] {
      return engine::FromResult(std::optional<backend::ClientConfig>(backend::ClientConfig{7, 3, {"Linux"}}));
    };
    backend::BackendApi::Install(api);
    engine::Application::SetPlatform("Linux");
    // Every text the boxes show, so that they don't hang on the built-in table being found.
    Localization::Instanse()->Rewrite(
        "DialogWindows.ProfaneDisplayNameError.Header|Not allowed\n"
        "DialogWindows.ProfaneDisplayNameError.Message|Choose another\n"
        "DialogWindows.ProfaneDisplayNameError.Button|OK\n"
        "DialogWindows.NameNotAvailableError.Header|Taken\n"
        "DialogWindows.NameNotAvailableError.Message|Choose another\n"
        "DialogWindows.NameNotAvailableError.Button|OK\n");
    // The name the account has at login. The refused cases must end with it unchanged.
    api->info.DisplayName = "Kept";
    api->info.UserData["UserState"] = R"({"SelectedWeapons":["AK"]})";
  }
  // Takes the fake out of the static backend slot and clears the controller's static state, so
  // that the next test starts without either.
  ~RenameTest() override {
    backend::BackendApi::Install(nullptr);
    OnlinePlayfabController::ResetForTests();
  }

  // Runs frames until the login is done or the limit is reached, and returns the store in both
  // cases. The caller must therefore check Authenticated() itself.
  OnlinePlayfabController* StartStore() {
    auto* store = engine::GameObject::Create("[PlayfabController]")->AddComponent<OnlinePlayfabController>();
    StepUntil([store] { return store->Authenticated(); }, 400, 0.1f);
    return store;
  }
  static std::string Upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
  }

  std::shared_ptr<FakeBackend> api;
  // As a member it is built before the constructor's body sets the platform and destroyed after
  // the destructor's body has run.
  uitest::PlatformScope _platform;
};

struct RenameCase {
  const char* name;
  // An empty list lets the rename through.
  std::vector<int> failures;  // the backend's answer
  const char* typed;
  const char* header;  // of the message the player gets, "" for none
  const char* kept;    // the name afterwards
};
void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class Rename : public RenameTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Rename, TheBackendDecidesAndARefusedNameLeavesTheConfirmedOne) {
  const RenameCase& c = GetParam();
  OnlinePlayfabController* store = StartStore();
  ASSERT_TRUE(store->Authenticated());
  // Set only after the login, and under the name of this one call, so the scripted refusal meets
  // the rename and nothing before it.
  api->failures["UpdateUserTitleDisplayName"] = {c.failures.begin(), c.failures.end()};

  engine::Task<void> closed;
  PlayerOptionsDialog* options = Open<PlayerOptionsDialog>(&UIManager::PlayerOptions, closed);
  ASSERT_NE(options, nullptr) << WindowDump::Screen();
  EXPECT_EQ(options->PlayerName->text(), "Kept");
  options->PlayerName->SetText(c.typed);
  EXPECT_TRUE(ClientWindows::Click(*options->OkButton)) << WindowDump::Screen();
  StepFrames(5);
  EXPECT_TRUE(closed.IsCompleted());
  // Exactly one request: a refusal must not be followed by a second try with the same name.
  EXPECT_EQ(api->Count(std::string("UpdateUserTitleDisplayName:") + c.typed), 1) << "sent as typed";

  std::vector<OneButtonDialog*> boxes = engine::FindObjectsOfType<OneButtonDialog>();
  if (*c.header == '\0') {
    EXPECT_TRUE(boxes.empty()) << WindowDump::Screen();
  } else {
    ASSERT_EQ(boxes.size(), 1u) << WindowDump::Screen();
    // Both sides are put in capitals, so the check holds whatever case the box shows its header
    // in.
    EXPECT_EQ(Upper(boxes[0]->Header()), Upper(c.header));
    // The box is answered and given frames to go, so it does not stand over the window that is
    // opened again below.
    EXPECT_FALSE(ClientWindows::Answer(*boxes[0]->gameObject()).empty()) << WindowDump::Screen();
    StepFrames(2);
  }
  EXPECT_EQ(store->DisplayName(), c.kept);

  // The window shows the confirmed name when it opens again.
  options = Open<PlayerOptionsDialog>(&UIManager::PlayerOptions, closed);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->PlayerName->text(), c.kept);
}

// The taken and the free case type the same name, so only the backend's answer can make the
// difference between "Kept" and "Ann".
INSTANTIATE_TEST_SUITE_P(
    Cases, Rename,
    ::testing::Values(RenameCase{"AProfaneName", {backend::kProfaneDisplayName}, "rude", "Not allowed", "Kept"},
                      RenameCase{"ANameTaken", {engine::BackendErrorCode::NameNotAvailable}, "Ann", "Taken", "Kept"},
                      RenameCase{"AFreeName", {}, "Ann", "", "Ann"}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerWindowsTest, BeforeTheLoginTheNameCannotBeEditedButCancelCloses) {
  LoginStore* store = MakeLoginStore();
  store->loggedIn = false;
  engine::Task<void> closed;
  PlayerOptionsDialog* options = Open<PlayerOptionsDialog>(&UIManager::PlayerOptions, closed);
  ASSERT_NE(options, nullptr);
  // Only the parts that would change the name are hidden; cancel stays usable, so the player is
  // not held in the window.
  EXPECT_FALSE(options->OkButton->gameObject()->activeSelf());
  EXPECT_FALSE(options->PlayerName->gameObject()->activeSelf());
  EXPECT_TRUE(ClientWindows::Click(*options->CancelButton));
  StepFrames(2);
  EXPECT_TRUE(closed.IsCompleted());
}

}  // namespace
