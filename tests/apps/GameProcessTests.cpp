// The program as an operator starts it: headless, ended by a signal.

#include <csignal>
#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

struct SignalCase {
  const char* name;
  int signal;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class GameProcessTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(GameProcessTest, BatchModeRunsUntilASignalAndQuitsCleanly) {
  auto data = std::filesystem::temp_directory_path() / ("tarnby-game-" + std::to_string(getpid()));
  testsupport::ChildProcess game(GAME_BINARY, {"-batchmode", "-port", "10000"},
                                 {"TARNBY_DATA_DIR=" + data.string(), "TARNBY_ASSETS_DIR=" ASSETS_DIR});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForLine("Starting as dedicated server", 20s));
  game.Signal(GetParam().signal);
  auto code = game.Wait(20s);
  ASSERT_TRUE(code.has_value()) << "the game did not quit after the signal";
  EXPECT_EQ(*code, 0);
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
}

INSTANTIATE_TEST_SUITE_P(Signals, GameProcessTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
