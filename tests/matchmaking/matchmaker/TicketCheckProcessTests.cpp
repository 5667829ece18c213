// The matchmaker program with a backend: it admits a client id only with that player's own
// session ticket, as a real backend process confirms it, and starts nothing for anyone else.

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "matchmaking/MatchmakingRecords.h"
#include "platform/io/HttpClient.h"
#include "platform/services/Backend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"
#include "tests/support/TestCertificates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kTitleId = "TARNBY-TEST";
constexpr const char* kDeveloperKey = "matchmaker-test-developer-key-42";

// The address of a running program, from its "<name>: serving at <url>" line.
std::string ServingAt(testsupport::ChildProcess& process, const std::string& name,
                      const testsupport::Deadline& deadline) {
  // The marker is both what is waited for and where the line is cut, so what follows it is the
  // bare address.
  const std::string marker = name + ": serving at ";
  // Running into the deadline gives an empty string, which the callers assert on together with the
  // process's output.
  if (!process.WaitForLine(marker, deadline)) return {};
  for (const std::string& line : process.lines()) {
    if (auto at = line.find(marker); at != std::string::npos) return line.substr(at + marker.size());
  }
  return {};
}

// The error_code overload turns a folder that does not exist yet into an empty range, so the count
// is 0 instead of an exception before the first server has run.
std::size_t ServerLogs(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code none;
  for (const auto& entry : fs::directory_iterator(folder, none)) count += entry.path().extension() == ".log";
  return count;
}

class MatchmakerTicketTest : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    // One key file serves both programs: the backend always gets it, the matchmaker only when a
    // test passes --server-key.
    key = folder.path() / "Playfab.cfg";
    testsupport::WriteFile(key, json{{"ConfigControllerKey", kDeveloperKey}, {"TitleId", kTitleId}}.dump());
    // The file holds the developer key, so access is cut down to its owner.
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    const auto& certificates = testsupport::TestCertificates::Get();
    backend = std::make_unique<testsupport::ChildProcess>(
        BACKEND_BINARY, std::vector<std::string>{"--data", (folder.path() / "data").string(), "--title",
                                                 std::string(TARNBY_ASSETS) + "/backend/title.json", "--cert",
                                                 certificates.serverCertFile.string(), "--key",
                                                 certificates.serverKeyFile.string(), "--server-key", key.string()});
    // Blocks until the backend has printed its address; no request can be made before that.
    backendUrl = ServingAt(*backend, "backend", deadline());
    ASSERT_FALSE(backendUrl.empty()) << backend->Said();
    transport = engine::MakeHttpsBackendTransport({.baseUrl = backendUrl, .caFile = certificates.caFile.string()});
    // Set before any login, since the clients made in Player share this settings object.
    settings->titleId = kTitleId;
  }

  // A player logged in with a device of its own: its id and session ticket.
  std::pair<std::string, std::string> Player(const std::string& device) {
    engine::BackendClient client(transport, settings);
    engine::Task<engine::BackendResult<engine::LoginResult>> login =
        client.LoginWithCustomId({.customId = device, .createAccount = true});
    // The login ends on a worker, so frames are stepped until the task is complete; its result is
    // read only after that.
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return login.IsCompleted(); }));
    const auto& result = login.Result();
    EXPECT_TRUE(result.ok());
    // A failed login gives two empty strings and has already been recorded as a failure.
    return result.ok() ? std::pair{result->playerId, result->sessionTicket} : std::pair<std::string, std::string>{};
  }

  // Adds the player id to the given flags, so {"banned": true} is posted as that flag plus
  // "playerId". The assertion inside only leaves this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void SetAccountState(const std::string& playerId, const json& state) {
    json body = state;
    body["playerId"] = playerId;
    engine::HttpResponse response = engine::HttpClient(30).SendPostJson(
        backendUrl + "/admin/account-state", body.dump(), {{engine::kBackendDeveloperKeyHeader, kDeveloperKey}});
    ASSERT_EQ(response.status, 200) << response.body;
  }

  void StartMatchmaker(std::vector<std::string> extra) {
    fs::path script = folder.path() / "game.sh";
    std::ofstream(script) << "#!/bin/sh\nexec '" STANDIN_GAME_PATH "' serve \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
    // Apart from the match ports of the other matchmaker tests.
    std::string firstPort = std::to_string(30000 + (getpid() % 1000) * 20 + 17);
    // Port 0 lets the system choose, and the real port is read from the printed address. The first
    // match port follows from the process id: 4321 gives 30000 + 321 * 20 + 17 = 36437, and the
    // highest possible is 49997.
    std::vector<std::string> args = {"--port",        "0",         "--first-match-port", firstPort,      "--game",
                                     script.string(), "--log-dir", logs.string(),        "--stop-grace", "5"};
    // An empty list leaves out --backend, which is how a test gets a matchmaker that checks
    // nothing.
    args.insert(args.end(), extra.begin(), extra.end());
    matchmaker = std::make_unique<testsupport::ChildProcess>(MATCHMAKER_PATH, args);
    matchmakerUrl = ServingAt(*matchmaker, "matchmaker", deadline());
    ASSERT_FALSE(matchmakerUrl.empty()) << matchmaker->Said();
  }

  // A match start for `clientId`, with `ticket` in the session header when there is one.
  engine::HttpResponse StartGame(const std::string& clientId, const std::optional<std::string>& ticket) {
    engine::HttpHeaders headers;
    // No value sends no header at all, while an empty string sends the header with an empty value;
    // the test tells the two apart.
    if (ticket) headers.emplace_back(kMatchmakingSessionHeader, *ticket);
    // The id is appended straight to the printed address and is percent-encoded so that it stays
    // one path segment.
    return engine::HttpClient(60).SendGet(matchmakerUrl + engine::PercentEncode(clientId) + "/startgame?s=LVL_CITY",
                                          headers);
  }

  // Runs even when SetUp failed, hence the null check. Exit code 0 shows that SIGTERM led to an
  // orderly stop.
  void TearDown() override {
    if (matchmaker) {
      matchmaker->Signal(SIGTERM);
      EXPECT_EQ(matchmaker->Wait(deadline()), 0) << matchmaker->Said();
    }
  }

  // Declared first because logs is built from it, and so destroyed last, after both child
  // processes are gone.
  testsupport::TempFolder folder{"matchmaker-tickets"};
  fs::path key;
  fs::path logs = folder.path() / "logs";
  std::unique_ptr<testsupport::ChildProcess> backend;
  std::unique_ptr<testsupport::ChildProcess> matchmaker;
  std::string backendUrl;
  std::string matchmakerUrl;
  std::shared_ptr<engine::BackendSettings> settings = std::make_shared<engine::BackendSettings>();
  std::shared_ptr<engine::BackendTransport> transport;
};

TEST_F(MatchmakerTicketTest, OnlyThePlayersOwnTicketAdmitsItsIdAndStartsAServer) {
  // All four log in while their accounts are in order, so the later refusals come from the account
  // state and not from a ticket that was never issued.
  auto [ann, annTicket] = Player("device-ann");
  auto [bob, bobTicket] = Player("device-bob");
  auto [banned, bannedTicket] = Player("device-banned");
  auto [deleted, deletedTicket] = Player("device-deleted");
  ASSERT_FALSE(ann.empty());
  ASSERT_NO_FATAL_FAILURE(SetAccountState(banned, {{"banned", true}}));
  ASSERT_NO_FATAL_FAILURE(SetAccountState(deleted, {{"deleted", true}}));
  ASSERT_NO_FATAL_FAILURE(
      StartMatchmaker({"--backend", backendUrl, "--backend-ca", testsupport::TestCertificates::Get().caFile.string(),
                       "--server-key", key.string()}));
  EXPECT_TRUE(matchmaker->WaitForLine("matchmaker: client ids are checked with the backend", deadline()));

  struct Case {
    const char* name;
    std::string clientId;
    std::optional<std::string> ticket;
    int status;
    const char* reason;
  };
  // 401 means the ticket identifies nobody usable; 403 means it is valid but names a different
  // player than the id in the path.
  const Case refused[] = {
      {"no ticket", ann, std::nullopt, 401, "carries no session ticket"},
      {"an empty ticket", ann, "", 401, "carries no session ticket"},
      {"another player's ticket", ann, bobTicket, 403, "belongs to another player"},
      {"an unknown ticket", ann, "no-such-ticket", 401, "is not valid"},
      {"a banned account's own ticket", banned, bannedTicket, 401, "is not valid"},
      {"a deleted account's own ticket", deleted, deletedTicket, 401, "is not valid"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    engine::HttpResponse response = StartGame(c.clientId, c.ticket);
    EXPECT_EQ(response.status, c.status) << response.body;
    // A refusal still carries the normal reply type, so a game client can read the reason from it.
    auto reply = engine::JsonUtility::FromJson<MatchConnectionInfo>(response.body);
    ASSERT_TRUE(reply) << response.body;
    EXPECT_FALSE(reply->IsSuccess());
    EXPECT_TRUE(reply->ClientInfo.AccessKey.empty());
    EXPECT_NE(reply->TextMessage.find(c.reason), std::string::npos) << reply->TextMessage;
    EXPECT_TRUE(matchmaker->WaitForLine(std::string("refused (HTTP ") + std::to_string(c.status), deadline()));
  }
  // None of the six refusals may have launched a server.
  EXPECT_EQ(ServerLogs(logs), 0u);

  engine::HttpResponse right = StartGame(ann, annTicket);
  ASSERT_EQ(right.status, 200) << right.body;
  auto reply = engine::JsonUtility::FromJson<MatchConnectionInfo>(right.body);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->IsSuccess()) << right.body;
  EXPECT_EQ(reply->ClientInfo.ClientID, ann);
  EXPECT_EQ(ServerLogs(logs), 1u);

  // A day later the same ticket has expired.
  engine::HttpResponse advanced =
      engine::HttpClient(30).SendPostJson(backendUrl + "/admin/advance-clock", json{{"hours", 25}}.dump(),
                                          {{engine::kBackendDeveloperKeyHeader, kDeveloperKey}});
  ASSERT_EQ(advanced.status, 200) << advanced.body;
  engine::HttpResponse expired = StartGame(ann, annTicket);
  // An expired ticket gets the same answer as an unknown one.
  EXPECT_EQ(expired.status, 401) << expired.body;
  EXPECT_NE(expired.body.find("is not valid"), std::string::npos) << expired.body;
  // Still the one server from the accepted start.
  EXPECT_EQ(ServerLogs(logs), 1u);

  // Neither the tickets nor the developer key reach the log.
  std::string said = matchmaker->Said();
  // An empty ticket would be found at position 0, so a failed login cannot make this check pass.
  for (const std::string& secret : {annTicket, bobTicket, bannedTicket, deletedTicket, std::string(kDeveloperKey)}) {
    EXPECT_EQ(said.find(secret), std::string::npos);
  }
}

TEST_F(MatchmakerTicketTest, WithoutABackendIdsAreNotCheckedAndItSaysSo) {
  // The backend is running here as well, but the matchmaker is not told about it.
  ASSERT_NO_FATAL_FAILURE(StartMatchmaker({}));
  EXPECT_TRUE(matchmaker->WaitForLine("matchmaker: no --backend, so client ids are not checked", deadline()));
  engine::HttpResponse response = StartGame("anyone", std::nullopt);
  EXPECT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(ServerLogs(logs), 1u);
}

}  // namespace
