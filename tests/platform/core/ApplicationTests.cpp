/*
 * Tests the process-wide settings in engine::Application: its paths, the build defaults, the frame
 * rate and the quit state. These are static, so whatever a test changes would carry over into the
 * next. ScopedEnv therefore puts environment variables back when its scope ends, and
 * ApplicationTest clears path overrides and run state after each test. The path tests start from
 * the environment and then check that an explicitly set path wins.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/Application.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : _name(std::move(name)) {
    // The old value is copied into a string before Apply runs, because a later setenv may
    // invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(_name.c_str())) _old = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(_old); }

 private:
  // An empty string and nullopt differ: the first leaves the variable set but empty, the second
  // removes it. The destructor relies on this to restore a variable that was not set before.
  void Apply(const std::optional<std::string>& value) {
    if (value)
      ::setenv(_name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(_name.c_str());
  }
  std::string _name;
  std::optional<std::string> _old;
};

class ApplicationTest : public ::testing::Test {
 protected:
  // An empty path removes an override. Version and platform are not reset here, so a test that
  // changes them has to put them back itself.
  void TearDown() override {
    Application::SetPersistentDataPath({});
    Application::SetDataPath({});
    Application::ResetRunState();
  }
};

TEST_F(ApplicationTest, PersistentDataPathFollowsTheEnvironmentUntilSet) {
  struct Case {
    std::optional<std::string> xdg, home;
    fs::path expected;
  };
  // XDG_DATA_HOME counts only when it is an absolute path; unset, empty and relative values all
  // fall back to .local/share under HOME. With neither variable, the current folder is used.
  const std::vector<Case> cases = {
      {"/xdg/data", "/home/ann", "/xdg/data/tarnby"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/tarnby"},
      {"", "/home/ann", "/home/ann/.local/share/tarnby"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/tarnby"},
      {std::nullopt, std::nullopt, fs::current_path() / "tarnby"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " | " + c.home.value_or("(unset)"));
    // Both variables are set anew on each pass, so the checks also show that the path follows the
    // environment and is not fixed at its first use.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    EXPECT_EQ(Application::persistentDataPath(), c.expected);

    Application::SetPersistentDataPath("/chosen/by/settings");
    EXPECT_EQ(Application::persistentDataPath(), "/chosen/by/settings");
    // Clearing the override must bring back the path from the environment, not an empty one.
    Application::SetPersistentDataPath({});
    EXPECT_EQ(Application::persistentDataPath(), c.expected);
  }
}

TEST_F(ApplicationTest, DataPathAndStreamingAssetsPath) {
  {
    // Unset in a block of its own, so that an outside value cannot hide the default and the
    // variable is restored before it is set again below.
    ScopedEnv assets("TARNBY_ASSETS_DIR", std::nullopt);
    EXPECT_EQ(Application::dataPath(), fs::current_path() / "assets");
  }
  ScopedEnv assets("TARNBY_ASSETS_DIR", "/opt/tarnby/assets");
  EXPECT_EQ(Application::dataPath(), "/opt/tarnby/assets");
  EXPECT_EQ(Application::streamingAssetsPath(), "/opt/tarnby/assets/StreamingAssets");

  // TARNBY_ASSETS_DIR is still set at this point, so this shows that an explicit path outranks it
  // and that the streaming folder follows.
  Application::SetDataPath("/game/data");
  EXPECT_EQ(Application::dataPath(), "/game/data");
  EXPECT_EQ(Application::streamingAssetsPath(), "/game/data/StreamingAssets");
}

TEST_F(ApplicationTest, BuildDefaultsCanBeOverridden) {
  // The build stamps the project version in.
  const std::string built = Application::version();
  // regex_match has to cover the whole string, so 1.2.3 passes while 1.2 or 1.2.3-beta fails.
  EXPECT_TRUE(std::regex_match(built, std::regex(R"(\d+\.\d+\.\d+)"))) << built;
  EXPECT_EQ(Application::platform(), "Android");
  EXPECT_FALSE(Application::isBatchMode());
  EXPECT_EQ(Application::targetFrameRate(), -1);

  Application::SetVersion("2.3.4");
  Application::SetPlatform("IPhonePlayer");
  EXPECT_EQ(Application::version(), "2.3.4");
  EXPECT_EQ(Application::platform(), "IPhonePlayer");
  // Puts the defaults back by hand, since TearDown leaves these two alone.
  Application::SetVersion(built);
  Application::SetPlatform("Android");

  // Each pair is the rate asked for and the rate kept: zero and negative rates all become -1, the
  // default checked above.
  for (auto [asked, kept] : std::vector<std::pair<int, int>>{{30, 30}, {0, -1}, {-5, -1}, {-1, -1}}) {
    Application::SetTargetFrameRate(asked);
    EXPECT_EQ(Application::targetFrameRate(), kept) << asked;
  }
}

TEST_F(ApplicationTest, QuitKeepsTheFirstCodeUntilTheRunIsReset) {
  EXPECT_FALSE(Application::isQuitting());
  EXPECT_EQ(Application::exitCode(), 0);

  Application::Quit(3);
  // The second call carries the default code, which must not replace the 3.
  Application::Quit();
  EXPECT_TRUE(Application::isQuitting());
  EXPECT_EQ(Application::exitCode(), 3);

  int calls = 0;
  // The handlers hold a reference to the local counter, so they must be gone before the test ends.
  // ResetRunState has to drop all three, and raising the events afterwards proves it, because
  // calls stays at 0.
  Application::quitting += [&calls] { ++calls; };
  Application::paused += [&calls](bool) { ++calls; };
  Application::focusChanged += [&calls](bool) { ++calls; };
  Application::SetTargetFrameRate(30);

  Application::ResetRunState();
  EXPECT_FALSE(Application::isQuitting());
  EXPECT_EQ(Application::exitCode(), 0);
  EXPECT_EQ(Application::targetFrameRate(), -1);
  Application::quitting();
  Application::paused(true);
  Application::focusChanged(false);
  EXPECT_EQ(calls, 0);

  // After the reset the first code counts anew, so 1 is kept and the earlier 3 is forgotten.
  Application::Quit(1);
  EXPECT_EQ(Application::exitCode(), 1);
}

}  // namespace
}  // namespace engine
