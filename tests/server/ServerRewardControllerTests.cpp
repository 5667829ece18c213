// The dedicated server's grant sender over the backend SDK's server interface, against a
// recording transport: the key file's load, the order and shape of the grants, lost answers
// sent again under the same grant id, refusals, and what it still holds when the server quits.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/services/Backend.h"
#include "platform/services/RecordingBackendTransport.h"
#include "seams/RewardController.h"
#include "server/ServerRewardController.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"

namespace {

namespace Op = engine::BackendOperation;
using nlohmann::json;

// The key test searches the log lines for this text, so it must stay distinctive enough not to
// turn up in a message for another reason.
constexpr const char* kKey = "the-developer-key-0123";

// The client configuration comes when the test says so.
class ScriptedSender : public ServerRewardController {
 public:
  // Empty until the sender has asked for its configuration, so a test can tell whether it did. A
  // text set as the result is the configuration; nullopt stands for having none.
  std::optional<engine::TaskCompletionSource<std::optional<std::string>>> config;

 protected:
  engine::Task<std::optional<std::string>> LoadClientConfig() override {
    config.emplace();
    return config->Task();
  }
};

// Points the process-wide backend and data path at a folder and a transport of the test's own.
// Both members exist before the constructor body uses them, and they go after the destructor body
// has let go of them.
class ServerRewardControllerTest : public testsupport::EngineTest {
 protected:
  ServerRewardControllerTest() {
    engine::Debug::SetConsoleOutput(false);
    // The key file is looked for beside the data folder, not in it, so the data path has to be one
    // level below the folder that receives Playfab.cfg.
    std::filesystem::create_directories(folder.path() / "data");
    engine::Application::SetDataPath(folder.path() / "data");
    engine::Backend::Install(transport);
    // Calls for which a test scripts no answer succeed with an empty object, so a test spells out
    // just its failures.
    transport->SetDefaultHandler(
        [](const engine::BackendCall&) { return engine::BackendResult<json>(json::object()); });
  }
  ~ServerRewardControllerTest() override {
    // These settings belong to the process and would otherwise reach the next test. The engine
    // itself goes later, in the base destructor.
    engine::Backend::Reset();
    engine::Application::SetDataPath({});
    engine::Debug::SetConsoleOutput(true);
  }

  void WriteKeyFile(const std::string& text) {
    std::filesystem::path path = folder.path() / "Playfab.cfg";
    testsupport::WriteFile(path, text);
    // Replaces whatever mode the umask gave with read and write for the owner alone, as suits a
    // file that holds a secret.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  void WriteGoodKeyFile() { WriteKeyFile(json{{"ConfigControllerKey", kKey}, {"TitleId", "T1"}}.dump()); }

  // A started sender whose client configuration names revision 3.
  ScriptedSender* StartedSender() {
    // The first step gives the sender the chance to ask for its configuration, the second to take
    // the answer in. A sender that has not asked leaves config empty, hence the check before
    // answering.
    ScriptedSender* sender = engine::GameObject::Create("[Server]")->AddComponent<ScriptedSender>();
    Step();
    if (sender->config) sender->config->TrySetResult(std::string(R"({"CloudScriptRevision": 3})"));
    Step();
    return sender;
  }

  // Each call as "operation player detail".
  std::vector<std::string> Sent() const {
    std::vector<std::string> lines;
    for (const engine::BackendCall& call : transport->calls()) {
      std::string line = call.operation + " " + call.body.value("playerId", std::string{});
      if (call.operation == Op::AddUserVirtualCurrency) {
        // Text goes through get and numbers through dump, since dump would put quotes around text:
        // 12 coins read "PC 12".
        line += " " + call.body["virtualCurrency"].get<std::string>() + " " + call.body["amount"].dump();
      } else if (call.operation == Op::UpdatePlayerStatistics) {
        for (const json& statistic : call.body["statistics"]) {
          line += " " + statistic["statisticName"].get<std::string>() + "=" + statistic["value"].dump();
        }
      } else {
        // Every operation other than the two above is read as a cloud function here. A const json
        // object must hold the key given to operator[], so a new kind of grant needs its own
        // branch.
        line += " " + call.body["functionName"].get<std::string>() + " " + call.body["functionParameter"].dump() + " " +
                call.body["revisionSelection"].get<std::string>() + " " + call.body["specificRevision"].dump();
      }
      lines.push_back(line);
    }
    return lines;
  }

  testsupport::TempFolder folder{"grants"};
  std::shared_ptr<engine::RecordingBackendTransport> transport = std::make_shared<engine::RecordingBackendTransport>();
};

TEST_F(ServerRewardControllerTest, TheKeyFileIsReadOnceIntoTheSdkAndTheKeyIsNeverLogged) {
  WriteGoodKeyFile();
  EXPECT_EQ(ServerRewardController::KeyFilePath(), (folder.path() / "Playfab.cfg").lexically_normal());
  ASSERT_TRUE(ServerRewardController::InitEditorKeys());
  EXPECT_EQ(engine::Backend::Settings().developerSecretKey, kKey);
  EXPECT_EQ(engine::Backend::Settings().titleId, "T1");
  EXPECT_TRUE(HasLog(engine::LogType::Log, "T1"));

  // Once loaded, the file is not read again.
  std::filesystem::remove(folder.path() / "Playfab.cfg");
  // With the file gone a second read would fail like the Missing case below, so true can come just
  // from the settings already loaded.
  EXPECT_TRUE(ServerRewardController::InitEditorKeys());
  for (const std::string& line : logs().messages()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

// The name becomes part of the test's name, so it may hold letters and digits but no spaces. The
// logged text need be just a part of the error line.
struct BadKeyFileCase {
  std::string name;
  std::optional<std::string> text;  // none: no file
  std::string logged;
};

// WithParamInterface adds the parameter alone. The fixture already derives from testing::Test, and
// TestWithParam would bring in a second copy of that base.
class ServerKeyFileRefusalTest : public ServerRewardControllerTest,
                                 public ::testing::WithParamInterface<BadKeyFileCase> {};

TEST_P(ServerKeyFileRefusalTest, FailsWithThePathAndGrantsNothing) {
  if (GetParam().text) WriteKeyFile(*GetParam().text);
  std::string error;
  EXPECT_FALSE(ServerRewardController::InitEditorKeys(&error));
  EXPECT_NE(error.find(ServerRewardController::KeyFilePath().string()), std::string::npos) << error;
  EXPECT_TRUE(HasLog(engine::LogType::Error, GetParam().logged));
  // A file is taken whole or not at all: in the NoTitle case the key "k" is itself good text, yet
  // it must not reach the settings.
  EXPECT_TRUE(engine::Backend::Settings().developerSecretKey.empty());

  auto* sender = engine::GameObject::Create("[Server]")->AddComponent<ScriptedSender>();
  // Without keys the award's task has to fault rather than stay pending, even though the client
  // configuration is never answered here. A rating returns no task, so its being dropped shows
  // just in the empty call list.
  engine::Task<void> coins = sender->PendingWaveAward("P1", 10);
  sender->AddRating("P1", 4);
  StepFrames(10);
  EXPECT_TRUE(coins.IsFaulted());
  EXPECT_TRUE(transport->calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    KeyFiles, ServerKeyFileRefusalTest,
    ::testing::Values(BadKeyFileCase{"Missing", std::nullopt, "NotFileExists"},
                      BadKeyFileCase{"NotJson", "ConfigControllerKey=abc", "can't be used"},
                      BadKeyFileCase{"NotAnObject", "[1, 2]", "can't be used"},
                      BadKeyFileCase{"NoTitle", R"({"ConfigControllerKey": "k"})", "can't be used"},
                      BadKeyFileCase{"KeyNotText", R"({"ConfigControllerKey": 5, "TitleId": "T"})", "can't be used"}),
    [](const ::testing::TestParamInfo<BadKeyFileCase>& info) { return info.param.name; });

TEST_F(ServerRewardControllerTest, GrantsGoOutOneAtATimeInTheOrderAskedWithTheirShapes) {
  WriteGoodKeyFile();
  ScriptedSender* sender = StartedSender();
  ASSERT_EQ(RewardController::Instanse(), sender);
  // Requests now wait for ReleaseNext, so a second one sent before the first was answered would
  // show as a held count of 2.
  transport->holding = true;
  engine::Task<void> coins = sender->PendingWaveAward("P1", 12);
  sender->AddRating("P2", 5);
  sender->AddPlayerExperience("P1", 40);
  sender->AddPlayerExperience("P1", 0);  // nothing to grant
  sender->AddPlayerExperience("", 40);   // nobody to grant it to
  // Unlike 0 experience, an award of 0 coins is still sent, as the last two lines of the expected
  // list show.
  engine::Task<void> none = sender->PendingWaveAward("P2", 0);
  // Six requests are expected, so six rounds. The limit of 20 ends the loop should the sender keep
  // sending, and the two frames after each release let the next request go out before the
  // condition is tested again.
  for (int i = 0; i < 20 && transport->heldCount() > 0; ++i) {
    EXPECT_EQ(transport->heldCount(), 1u) << "one request at a time";
    transport->ReleaseNext();
    StepFrames(2);
  }
  EXPECT_TRUE(coins.IsCompleted() && !coins.IsFaulted());
  EXPECT_TRUE(none.IsCompleted());
  // One award makes two requests, the coins and then a statistic of the same amount, and they stay
  // together: P2's rating, asked for second, comes third. Revision 3 comes from StartedSender.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "server/add-currency P1 PC 12",
                        "server/update-statistics P1 ServerRewards=12",
                        "server/update-statistics P2 Rating=5",
                        "server/cloud-function P1 addPlayerXP {\"value\":40} Specific 3",
                        "server/add-currency P2 PC 0",
                        "server/update-statistics P2 ServerRewards=0",
                    }));
  // Every request names a grant of its own, and carries the developer key.
  std::set<std::string> ids;
  for (const engine::BackendCall& call : transport->calls()) {
    EXPECT_EQ(call.developerKey, kKey);
    ids.insert(call.body.value("grantId", std::string{}));
  }
  // As many distinct ids as calls means that even the two requests of one award differ. A request
  // without an id would add the empty text, which the next check rules out.
  EXPECT_EQ(ids.size(), transport->calls().size());
  EXPECT_FALSE(ids.contains(""));
  EXPECT_EQ(sender->HeldCount(), 0u);
}

TEST_F(ServerRewardControllerTest, ExperienceAskedBeforeTheClientConfigurationWaitsForItsRevision) {
  WriteGoodKeyFile();
  auto* sender = engine::GameObject::Create("[Server]")->AddComponent<ScriptedSender>();
  Step();
  sender->AddPlayerExperience("P1", 9);
  sender->AddRating("P1", 2);  // queued behind it
  // Three seconds pass with no configuration. The rating needs no revision, yet it must not
  // overtake the experience asked for before it.
  StepFrames(30, 0.1f);
  EXPECT_TRUE(transport->calls().empty());
  ASSERT_TRUE(sender->config);
  sender->config->SetResult(std::string(R"({"CloudScriptRevision": 7})"));
  StepFrames(10, 0.1f);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"server/cloud-function P1 addPlayerXP {\"value\":9} Specific 7",
                                              "server/update-statistics P1 Rating=2"}));
}

TEST_F(ServerRewardControllerTest, WithoutAClientConfigurationExperienceGoesToTheLiveRevision) {
  WriteGoodKeyFile();
  auto* sender = engine::GameObject::Create("[Server]")->AddComponent<ScriptedSender>();
  Step();
  sender->AddPlayerExperience("P1", 9);
  // The load ends with nothing to read a revision from. The experience is then sent with the
  // selection Live and 0 as its specific revision, and the log names the missing setting.
  sender->config->SetResult(std::nullopt);
  StepFrames(10, 0.1f);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"server/cloud-function P1 addPlayerXP {\"value\":9} Live 0"}));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "CloudScriptRevision"));
}

TEST_F(ServerRewardControllerTest, ALostAnswerIsSentAgainUnderTheSameGrantId) {
  WriteGoodKeyFile();
  ScriptedSender* sender = StartedSender();
  // Each queued error answers one attempt, so the first two fail and the third gets the default
  // success.
  transport->EnqueueError(Op::AddUserVirtualCurrency, engine::BackendErrorCode::ConnectionError);
  transport->EnqueueError(Op::AddUserVirtualCurrency, engine::BackendErrorCode::ConnectionError);
  engine::Task<void> coins = sender->PendingWaveAward("P1", 30);
  sender->AddRating("P1", 6);
  // 0.6 s, then 0.72 s.
  StepFrames(5, 0.1f);
  // Half a second has passed, short of the first 0.6 s wait. The 20 frames below bring it to 2.5
  // s, beyond the second wait's end at about 0.6 + 0.72 = 1.32 s.
  EXPECT_EQ(transport->Count(Op::AddUserVirtualCurrency), 1u);
  StepFrames(20, 0.1f);
  ASSERT_EQ(transport->Count(Op::AddUserVirtualCurrency), 3u);
  std::set<std::string> ids;
  for (const engine::BackendCall& call : transport->calls()) {
    if (call.operation == Op::AddUserVirtualCurrency) ids.insert(call.body["grantId"].get<std::string>());
  }
  // Three attempts under one id let the receiver recognise a repeat of a grant it may already have
  // booked.
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_TRUE(coins.IsCompleted() && !coins.IsFaulted());
  EXPECT_EQ(Sent().back(), "server/update-statistics P1 Rating=6");
}

TEST_F(ServerRewardControllerTest, ARefusedGrantIsNotSentAgainAndItsCoinsAreHandedBack) {
  WriteGoodKeyFile();
  ScriptedSender* sender = StartedSender();
  transport->EnqueueError(Op::AddUserVirtualCurrency, engine::BackendErrorCode::AccountNotFound);
  engine::Task<void> refused = sender->PendingWaveAward("P1", 30);
  // Three seconds would be ample for the 0.6 s wait of a lost answer, so a single currency call
  // shows that a refusal brings no further attempt.
  StepFrames(30, 0.1f);
  ASSERT_TRUE(refused.IsCompleted());
  EXPECT_TRUE(refused.IsFaulted()) << "the match record keeps the coins for its next grant";
  (void)refused.Exception();
  // The statistic still goes out after the coins are refused; the refusal shows in the task's
  // fault.
  EXPECT_EQ(Sent(),
            (std::vector<std::string>{"server/add-currency P1 PC 30", "server/update-statistics P1 ServerRewards=30"}));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "AccountNotFound"));

  // The coins asked for again are a new grant, booked under an id of its own.
  engine::Task<void> again = sender->PendingWaveAward("P1", 30);
  StepFrames(5, 0.1f);
  EXPECT_TRUE(again.IsCompleted() && !again.IsFaulted());
  ASSERT_EQ(transport->Count(Op::AddUserVirtualCurrency), 2u);
  // Call 0 is the refused award, call 1 its statistic and call 2 the new award.
  EXPECT_NE(transport->calls()[0].body["grantId"], transport->calls()[2].body["grantId"]);
}

TEST_F(ServerRewardControllerTest, WhatIsHeldAtTheEndIsSentWithinItsBound) {
  WriteGoodKeyFile();
  ScriptedSender* sender = StartedSender();
  transport->holding = true;
  sender->AddRating("P1", 1);
  sender->AddRating("P2", 2);
  // A grant counts as held until it has been answered, whether or not its request has gone out.
  EXPECT_EQ(sender->HeldCount(), 2u);
  engine::Task<bool> sent = ServerRewardController::SendAllHeld(5.0);
  StepFrames(10, 0.1f);
  // Two rounds are needed: the second rating is sent after the first is answered, so the first
  // ReleaseAll cannot reach it.
  transport->ReleaseAll();
  StepFrames(3, 0.1f);
  transport->ReleaseAll();
  StepFrames(3, 0.1f);
  ASSERT_TRUE(sent.IsCompleted());
  EXPECT_TRUE(sent.Result());
  EXPECT_EQ(transport->calls().size(), 2u);

  // A backend that never answers holds the quit no longer than the bound.
  sender->AddRating("P3", 3);
  // The transport is still holding and nothing releases this rating.
  engine::Task<bool> stuck = sender->SendHeld(2.0);
  // 19 frames make 1.9 s, just short of the bound, and 3 more make 2.2 s. The margin also absorbs
  // the rounding in adding up 0.1f. Running out of time gives false, not a fault.
  StepFrames(19, 0.1f);
  EXPECT_FALSE(stuck.IsCompleted());
  StepFrames(3, 0.1f);
  ASSERT_TRUE(stuck.IsCompleted());
  EXPECT_FALSE(stuck.Result());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "not answered within 2 s"));
}

}  // namespace
