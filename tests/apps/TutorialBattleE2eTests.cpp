// The first multiplayer tutorial battle as processes: the matchmaker starts a dedicated server
// with the battle's scene and scenario, two bots play its three waves through to the victory,
// and the server records both players' grants, stops the match and exits 0.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/apps/LocalStack.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

class TutorialBattleStack : public localstack::LocalStack {
 protected:
  TutorialBattleStack() : LocalStack("tutorial", 40000) {
    env.push_back("TARNBY_DATA_DIR=" + (folder / "data").string());
  }

  std::unique_ptr<testsupport::ChildProcess> Bot(const std::string& player) {
    std::vector<std::string> args = {"--matchmaker",
                                     url,
                                     "--player",
                                     player,
                                     "--play",
                                     "--scene",
                                     "LVL_TUTORIAL_1",
                                     "--scenario",
                                     "Tutorial1",
                                     "--stay",
                                     std::to_string(kBotSeconds)};
    return std::make_unique<testsupport::ChildProcess>(BOTCLIENT_BINARY, args, env);
  }
};

TEST_F(TutorialBattleStack, TwoBotsPlayTheFirstTutorialBattlesThreeWavesToItsEnd) {
  ASSERT_TRUE(Start());
  auto alice = Bot("alice");
  ASSERT_TRUE(alice->SaysInOrder({"botclient: match"}, deadline));
  auto bob = Bot("bob");
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    EXPECT_TRUE(
        client->SaysInOrder({"botclient: connected", "botclient: match plays", "botclient: wave 1 at location 1",
                             "botclient: wave 3 at location 1", "botclient: result victory", "botclient: leaving"},
                            deadline))
        << client->Said();
    EXPECT_EQ(client->Wait(deadline), 0) << client->Said();
    for (const std::string& line : client->lines()) {
      EXPECT_EQ(line.find("there is no scene object"), std::string::npos) << "the battle's objects differ: " << line;
    }
  }

  // The launcher's log of the match, then the server's own output beside it.
  std::string logs = localstack::LogOfEndedServer(folder / "logs", deadline);
  ASSERT_FALSE(logs.empty()) << "the battle's server did not end";
  for (const auto& entry : fs::directory_iterator(folder / "logs")) {
    if (entry.path().extension() == ".out") logs += localstack::ReadAll(entry.path());
  }
  for (const char* line : {"-scene LVL_TUTORIAL_1 -scenario Tutorial1", "GetClient alice: admitted",
                           "GetClient bob: admitted", "match closed: stopped by its server", "exited with code 0",
                           "Reward sender: granted player \"alice\" ", "Reward sender: granted player \"bob\" "}) {
    EXPECT_NE(logs.find(line), std::string::npos) << "the server's logs lack \"" << line << "\":\n" << logs;
  }
}

}  // namespace
