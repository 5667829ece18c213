/*
 * Drives the dialog boxes of AbstractUIManager without a screen, pressing their buttons from code
 * and reading the log and the box objects. The calls come in two kinds: those that complete as
 * soon as the box is shown and hand back a reference to it, and the waited-for form, which
 * completes once the box has been closed. The fixture turns the waited-for form into an entry in
 * calls(), so a test can tell whether the caller has gone on. Batch mode and registered resources
 * are shared by the process and are put back after each test.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/TextAsset.h"
#include "seams/AbstractUIManager.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::LogType;

class AbstractUIManagerTest : public testsupport::EngineTest {
 protected:
  ~AbstractUIManagerTest() override {
    // Both settings outlive a test. Left in batch mode, a later test would have its boxes pressed
    // for it, and a leftover template or text would be picked up in place of the defaults. The
    // destructor also runs when an ASSERT leaves the test body early.
    engine::Application::SetBatchMode(false);
    engine::Resources::Clear();
  }

  static OneButtonDialog* OnlyBox() {
    std::vector<OneButtonDialog*> boxes = engine::FindObjectsOfType<OneButtonDialog>();
    EXPECT_EQ(boxes.size(), 1u);
    // Fails the test but still returns when there is no box; callers use the result unchecked, so
    // they call this only where a box must be open.
    return boxes.empty() ? nullptr : boxes[0];
  }
  bool NoBoxLeft() { return engine::FindObjectsOfType<OneButtonDialog>().empty(); }

  // Runs a waited-for box as a caller would, recording when its code goes on.
  engine::Task<void> WaitFor(std::string header) {
    // The header is taken by value because the coroutine uses it again after the wait, when a
    // reference to the caller's string could already be dangling. The box is opened before the
    // first suspension, so a test can fetch it right after calling WaitFor, without a frame in
    // between.
    engine::Task<void> closed = AbstractUIManager::OneButtonDialog(header, "message", "ok");
    co_await closed;
    calls().push_back("after " + header + (NoBoxLeft() ? ", box gone" : ", box still there"));
  }
};

TEST_F(AbstractUIManagerTest, MessageDialogIsShownWithoutAnActionAndCompletesAtOnce) {
  auto opened = AbstractUIManager::MessageDialog("Lost", "The connection was lost");
  ASSERT_TRUE(opened.IsCompleted());
  OneButtonDialogRef box = opened.Result();
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->ShowButton());
  EXPECT_EQ(box->Message(), "The connection was lost");
  EXPECT_TRUE(HasLog(LogType::Log, "OneButtonDialog \"Lost\": The connection was lost [no action]"));
  EXPECT_TRUE(HasLog(LogType::Log, "HeadlessUIManager stands in"));

  box->SetMessage("Reconnecting");
  EXPECT_EQ(box->Message(), "Reconnecting");
  engine::Destroy(box.get()->gameObject());  // the caller closes it
  Step();
  // The reference turns false once the object is destroyed, so a holder can test it instead of
  // keeping a raw pointer that would dangle.
  EXPECT_FALSE(box);
}

TEST_F(AbstractUIManagerTest, WaitedForBoxGoesOnOnlyAfterThePressAndWhenTheBoxIsGone) {
  WaitFor("Kick");
  // A few frames pass first, so that a box which closed by itself would be noticed here.
  StepFrames(3);
  EXPECT_TRUE(calls().empty()) << "nobody pressed the button";

  OnlyBox()->ClickButton();
  ASSERT_TRUE(StepUntil([&] { return !calls().empty(); }, 5));
  EXPECT_EQ(calls(), (std::vector<std::string>{"after Kick, box gone"}));
}

TEST_F(AbstractUIManagerTest, WaitedForBoxClosedWithItsCloseButtonLetsTheCallerGoOnToo) {
  WaitFor("Notice");
  OneButtonDialog* box = OnlyBox();
  int closeCallbacks = 0;
  box->CloseButtonCallback = [&] { ++closeCallbacks; };
  box->ClickCloseButton();
  // Two presses but closeCallbacks ends at 1: the box still exists in this frame, so it has to
  // remember that it was already closed.
  box->ClickCloseButton();  // one press per box
  ASSERT_TRUE(StepUntil([&] { return !calls().empty(); }, 5));
  EXPECT_EQ(closeCallbacks, 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"after Notice, box gone"}));
}

TEST_F(AbstractUIManagerTest, BoxWithACallbackCompletesWhenShownAndRunsTheCallbackOnThePress) {
  std::vector<std::string> pressed;
  auto opened =
      AbstractUIManager::OneButtonDialog("Update", "A new version", "Update", [&] { pressed.push_back("action"); });
  // Completion here means shown, not pressed; pressed is still empty below, and only the click
  // fills it.
  ASSERT_TRUE(opened.IsCompleted());
  OneButtonDialogRef box = opened.Result();
  box->SetShowCloseButton(false);
  EXPECT_FALSE(box->ShowCloseButton());
  EXPECT_TRUE(pressed.empty());

  box->ClickButton();
  EXPECT_EQ(pressed, (std::vector<std::string>{"action"}));
  Step();
  EXPECT_FALSE(box) << "the box destroys itself after the action";
}

TEST_F(AbstractUIManagerTest, LocalizedFormsPassTheirTextsOn) {
  // Each line of the text is a key, a bar and the value. The short name "Lost" is expanded to
  // DialogWindows.Lost.Header, .Message and .Button. Header and button are shown in capitals,
  // "lost" as "LOST" and "retry" as "RETRY", while the message keeps its case.
  engine::Resources::Register("default_localization",
                              std::make_shared<engine::TextAsset>("DialogWindows.Lost.Header|lost\n"
                                                                  "DialogWindows.Lost.Message|try again\n"
                                                                  "DialogWindows.Lost.Button|retry\n"));
  auto message = AbstractUIManager::MessageDialog(MessageLocalization("Lost"));
  EXPECT_EQ(message.Result()->Header(), "LOST");
  EXPECT_EQ(message.Result()->Message(), "try again");

  bool pressed = false;
  auto action = AbstractUIManager::OneButtonDialog(DialogLocalization("Lost"), [&] { pressed = true; });
  EXPECT_EQ(action.Result()->ButtonCaption(), "RETRY");
  action.Result()->ClickButton();
  EXPECT_TRUE(pressed);

  // Without a callback this is the waited-for form, so it stays incomplete as long as nobody
  // presses the button.
  auto waited = AbstractUIManager::OneButtonDialog(DialogLocalization("Lost"));
  EXPECT_TRUE(HasLog(LogType::Log, "OneButtonDialog \"LOST\": try again [RETRY]"));
  EXPECT_FALSE(waited.IsCompleted());
}

TEST_F(AbstractUIManagerTest, InBatchModeABoxWithAnActionIsPressedAtOnceAfterItWasLogged) {
  engine::Application::SetBatchMode(true);
  bool pressed = false;
  AbstractUIManager::OneButtonDialog("Config", "Retrying", "Retry", [&] { pressed = true; });
  EXPECT_TRUE(pressed);
  WaitFor("Server notice");
  ASSERT_TRUE(StepUntil([&] { return !calls().empty(); }, 5)) << "a start-up step must not hang on a box";

  std::vector<std::string> lines = logs().messages();
  // Iterators into a vector compare by position, so the smaller one is the earlier log line: the
  // text of a box must be in the log before the press closes it.
  auto shown = std::find(lines.begin(), lines.end(), "OneButtonDialog \"Config\": Retrying [Retry]");
  auto pressedLine = std::find(lines.begin(), lines.end(), "OneButtonDialog pressed at once in batch mode");
  ASSERT_NE(shown, lines.end());
  EXPECT_LT(shown, pressedLine);

  auto message = AbstractUIManager::MessageDialog("Info", "no button");
  EXPECT_TRUE(message.Result()) << "a box without an action stays until its caller closes it";
}

// A window manager of the game's own template.
class TemplateManager : public AbstractUIManager {
 public:
  int inits = 0;
  int opened = 0;

 protected:
  // Counts per object, so 1 on the second scene's manager means its own first initialisation and
  // not a total.
  void Init() override { ++inits; }
  engine::Task<OneButtonDialogRef> InstanseOneButtonDialog(std::string, std::string, std::string,
                                                           std::function<void()>) override {
    ++opened;
    // The empty reference stands for a box that could not be shown. The waited-for form must cope
    // with it, as there is nothing whose closing it could wait for.
    co_return OneButtonDialogRef();
  }
  using AbstractUIManager::InstanseOneButtonDialog;
};

TEST_F(AbstractUIManagerTest, ManagerComesFromItsTemplateAndIsInitialisedOncePerObject) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  engine::GameObject* tmpl = engine::GameObject::CreateTemplate("UIManager");
  tmpl->AddComponent<TemplateManager>();
  engine::Resources::RegisterObject("Managers/UIManager", tmpl);

  AbstractUIManager::MessageDialog("a", "b");
  AbstractUIManager::OneButtonDialog("a", "b", "c");  // a box that never shows completes at once
  auto* manager = engine::FindObjectOfType<TemplateManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->inits, 1);
  // One MessageDialog and one OneButtonDialog went through the same instance, which was still
  // initialised a single time.
  EXPECT_EQ(manager->opened, 2);

  engine::SceneManager::LoadScene("Next");
  Step();
  AbstractUIManager::MessageDialog("a", "b");
  auto* next = engine::FindObjectOfType<TemplateManager>();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->inits, 1) << "the manager of the new scene is initialised in its turn";
  // The template outlives the scene load, since the second manager was made from it, so the test
  // destroys it by hand.
  engine::DestroyImmediate(tmpl);
}

}  // namespace
