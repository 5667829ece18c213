// The game mode window: the window manager opens it from its template, each of its buttons
// gives its answer and closes it, and the opening is reported with the player's status.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "match/GameMode.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using Value = GameMode::GameModeValue;

// Gives the player a fixed id that the analytics test can look for.
class GoldPlayer : public EmptyPlayerDataConroller {
 public:
  std::string ID() const override { return "player-7"; }
};

class GameModeWindowTest : public testsupport::AnalyticsTest {
 protected:
  GameModeWindowTest() {
    engine::Debug::SetConsoleOutput(false);
    player = engine::GameObject::Create("Player")->AddComponent<GoldPlayer>();
    // An expiry one hour ahead keeps the gold status valid for the whole test.
    player->GoldStatusExpiration = std::chrono::system_clock::now() + std::chrono::hours(1);
  }
  // Registered templates outlive a test. Without this, the test of a missing template could find
  // one left by an earlier test.
  ~GameModeWindowTest() override { engine::Resources::Clear(); }

  // The result is empty when no window could be opened, so callers check it before use.
  engine::Ref<GameMode> Open() {
    engine::Ref<GameMode> window = AwaitValue(GameMode::Open());
    Step();  // it starts
    return window;
  }

  GoldPlayer* player = nullptr;
};

struct ButtonCase {
  const char* name;
  // A pointer to member lets one test body press a different button in each case.
  engine::Ref<engine::Button> GameMode::*button;
  Value result;
};

// GoogleTest calls this to show a case in its messages; otherwise it would print the raw bytes of
// the struct.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class GameModeButtons : public GameModeWindowTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(GameModeButtons, EachButtonGivesItsAnswerAndClosesTheWindow) {
  const ButtonCase& c = GetParam();
  GameMode::RegisterTemplate();
  engine::Ref<GameMode> window = Open();
  ASSERT_TRUE(window);
  // Cancel is not the expected answer of any case, so a button that sets nothing cannot pass.
  EXPECT_EQ(window->Result(), Value::Cancel) << "no answer before a press";
  // The opener hears the answer as the window goes.
  Value heard = Value::Cancel;
  // The window's own back action is wrapped, not replaced: the answer must be read first, since
  // the original action destroys the window.
  auto close = window->OnBackClick;
  window->OnBackClick = [&heard, window, close] {
    if (window) heard = window->Result();
    close();
  };
  ASSERT_TRUE(((*window).*c.button)->Press());
  // No frame passes between the press and this check, so the button must set its answer and run
  // the back action within Press.
  EXPECT_EQ(heard, c.result);
  Step();
  EXPECT_FALSE(window) << "the back action destroyed it";
}

// The case names become part of the test names, so they must be unique and free of spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Answers, GameModeButtons,
    ::testing::Values(ButtonCase{"WithBots", &GameMode::_singleplayerBotsButton, Value::SingleplayerWithBots},
                      ButtonCase{"Alone", &GameMode::_singleplayerButton, Value::Singleplayer},
                      ButtonCase{"Multiplayer", &GameMode::_multiplayerButton, Value::Multiplayer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameModeWindowTest, OpeningIsReportedWithThePlayersStatusAndId) {
  GameMode::RegisterTemplate();
  ASSERT_TRUE(Open());
  // back() on an empty list is undefined, so this check has to stop the test first.
  ASSERT_FALSE(first->events().empty());
  const auto& opened = first->events().back();
  EXPECT_EQ(opened.name, "GUI.OpenWindow.GameMode");
  // The key must match the reported one letter for letter, as at() throws when it is absent.
  EXPECT_EQ(opened.parameters.at("satus"), engine::AnalyticsValue(std::string("Gold")));
  EXPECT_EQ(opened.parameters.at("playerID"), engine::AnalyticsValue(std::string("player-7")));
}

TEST_F(GameModeWindowTest, WithoutItsTemplateThereIsNoWindowAndALine) {
  // RegisterTemplate is deliberately not called in this test.
  EXPECT_FALSE(Open());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "No window: the template UI/GameMode is missing"));
}

TEST_F(GameModeWindowTest, ATemplateHoldingAnotherWindowOpensNothing) {
  engine::GameObject* other = engine::GameObject::CreateTemplate("Other");
  // The base dialog is a window but not a GameMode, so the template is found and only its type is
  // wrong.
  other->AddComponent<AbstractDialog>();
  engine::Resources::RegisterObject(GameMode::kPrefabPath, other);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "The game mode window's template holds another window"));
  // Returning nothing is not enough: the window already made from the wrong template must be
  // removed as well.
  EXPECT_TRUE(engine::FindObjectsOfType<AbstractDialog>().empty()) << "nothing left on the screen";
}

}  // namespace
