// Buttons pressed as touches through the UI event system: only the button on top at its place
// takes the press, so a window covers the ones below it, and a group that takes no input keeps
// its buttons from it; the screen's text picture says what is shown.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/WindowParts.h"
#include "player/PlayerInputController.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/EngineFixture.h"
#include "ui/ClientWindows.h"
#include "ui/UIManager.h"
#include "ui/WindowDump.h"

namespace {

// The smallest window the tests need: a dialog with one button that can be reached from outside.
class ButtonWindow : public AbstractDialog {
 public:
  engine::Ref<engine::Button> button;
  // A window is made by copying its template. Without the remap the copy's button would still
  // refer to the template's, and a press or listener would go to the wrong object.
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(button); }
};

// The name serves as the window's tag, by which Window finds it, and as its button's caption; the
// button object itself is called Go in both windows.
engine::GameObject* ButtonWindowTemplate(const char* name, engine::Vector2 anchor) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<ButtonWindow>();
  window->windowTag = name;
  window->button = windowparts::LabelledButton(*root, "Go", name, anchor, engine::Vector2(0.f));
  return root;
}

class WindowTouchTest : public testsupport::EngineTest {
 protected:
  WindowTouchTest() {
    engine::Debug::SetConsoleOutput(false);
    engine::GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    engine::GameObject::Create("[Player]")->AddComponent<EmptyPlayerDataConroller>();
    UIManager::RegisterTemplates();
    // Registered after UIManager's own templates, so that Settings and Pause open these windows.
    // The two buttons sit at 0.3 and 0.7, apart from each other, so it is the pause window as a
    // whole that covers the settings button, not its button.
    engine::Resources::RegisterObject("UI/Settings", ButtonWindowTemplate("SETTINGS", engine::Vector2(0.3f)));
    engine::Resources::RegisterObject("UI/Pause", ButtonWindowTemplate("PAUSE", engine::Vector2(0.7f)));
  }
  ~WindowTouchTest() override {
    // The registered templates and the console switch are shared state, so both are put back for
    // the next test.
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // Null when no open window has the tag, or when the one that has it is not a ButtonWindow.
  ButtonWindow* Window(const std::string& tag) {
    for (AbstractDialog* window : AbstractDialog::all()) {
      if (window->windowTag == tag) return dynamic_cast<ButtonWindow*>(window);
    }
    return nullptr;
  }
  // Opens a window and counts the presses its button takes.
  ButtonWindow* Open(engine::Task<void> (*opener)(), const std::string& tag, int& presses) {
    engine::Task<void> closed = opener();
    StepFrames(2);
    ButtonWindow* window = Window(tag);
    if (window != nullptr) window->button->onClick.AddListener([&presses] { ++presses; });
    return window;
  }
};

TEST_F(WindowTouchTest, OnlyTheTopWindowsButtonTakesATouch) {
  int settingsPresses = 0;
  int pausePresses = 0;
  ButtonWindow* settings = Open(&UIManager::Settings, "SETTINGS", settingsPresses);
  ASSERT_NE(settings, nullptr) << WindowDump::Screen();
  // Click reports whether this very button took the press, and the counter confirms that its
  // listener ran.
  EXPECT_TRUE(ClientWindows::Click(*settings->button)) << WindowDump::Screen();
  EXPECT_EQ(settingsPresses, 1);

  ButtonWindow* pause = Open(&UIManager::Pause, "PAUSE", pausePresses);
  ASSERT_NE(pause, nullptr) << WindowDump::Screen();
  EXPECT_FALSE(ClientWindows::Click(*settings->button)) << "covered by the pause window\n" << WindowDump::Screen();
  EXPECT_EQ(settingsPresses, 1);
  EXPECT_TRUE(ClientWindows::Click(*pause->button)) << WindowDump::Screen();
  EXPECT_EQ(pausePresses, 1);

  pause->Back();
  // The closing needs frames; until the pause window is gone it still covers the button.
  StepFrames(2);
  EXPECT_TRUE(ClientWindows::Click(*settings->button)) << "uncovered again\n" << WindowDump::Screen();
  EXPECT_EQ(settingsPresses, 2);
}

TEST_F(WindowTouchTest, AGroupThatTakesNoInputOrTheEventsBeingOffKeepTheTouchFromTheButton) {
  int presses = 0;
  ButtonWindow* settings = Open(&UIManager::Settings, "SETTINGS", presses);
  ASSERT_NE(settings, nullptr);
  auto* group = settings->gameObject()->AddComponent<engine::CanvasGroup>();
  group->SetInteractable(false);
  EXPECT_FALSE(ClientWindows::Click(*settings->button));
  // Input is allowed again first, so that the next refused click can only come from the events
  // being off.
  group->SetInteractable(true);

  engine::Task<void> loading = UIManager::Pause();  // its template loads: the events are off
  EXPECT_FALSE(ClientWindows::Click(*settings->button));
  EXPECT_EQ(presses, 0);
  // Lets the pause window finish opening before the fixture clears the templates.
  StepFrames(2);
}

TEST_F(WindowTouchTest, AMessageBoxIsAnsweredByATouchOnItsButton) {
  bool pressed = false;
  engine::Task<OneButtonDialogRef> shown =
      AbstractUIManager::OneButtonDialog("Update", "New", "UPDATE", [&] { pressed = true; });
  StepFrames(2);
  // The box arrives through the task, so its result may be used only once the task is completed
  // and holds a live box.
  ASSERT_TRUE(shown.IsCompleted() && shown.Result());
  engine::GameObject* box = shown.Result()->gameObject();
  // Returns the caption of the button it pressed, and the callback has run by then without another
  // frame.
  EXPECT_EQ(ClientWindows::Answer(*box), "UPDATE") << WindowDump::Screen();
  EXPECT_TRUE(pressed);
}

TEST_F(WindowTouchTest, TheScreenPictureListsTheWindowsControlsWithTheirState) {
  int presses = 0;
  ButtonWindow* settings = Open(&UIManager::Settings, "SETTINGS", presses);
  ASSERT_NE(settings, nullptr);
  settings->button->SetInteractable(false);
  windowparts::Label(*settings->gameObject(), "Note", "read me")->gameObject()->SetActive(false);
  // Taken without stepping a frame after the changes, so the picture must come from the present
  // state of the controls.
  const std::string screen = WindowDump::Screen();
  EXPECT_NE(screen.find("UIManager"), std::string::npos) << screen;
  EXPECT_NE(screen.find("button Go \"SETTINGS\" active not interactable"), std::string::npos) << screen;
  EXPECT_NE(screen.find("text Note \"read me\" inactive"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("text Label"), std::string::npos) << "a button's caption is on its own line\n" << screen;
}

}  // namespace
