// The local stack with the backend stand-in: the bots log in to it by custom id, the matchmaker
// checks their sessions and starts the match's server with "-server", and the server grants
// what the players earned through the backend's server interface. After the match the backend
// holds, for each player, exactly what the server booked; the server exits 0.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/io/HttpClient.h"
#include "platform/services/BackendTransport.h"
#include "tests/apps/BackendStack.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCertificates.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using localstack::Booked;
using localstack::BookedIn;
using nlohmann::json;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LocalMatchWithBackend : public localstack::BackendStack {
 protected:
  LocalMatchWithBackend() : BackendStack("backend-stack", 40000) {}

  // The player's coins, experience (the whole of it, the levels passed included) and rating as
  // the backend holds them, read as that player.
  struct Account {
    std::string id;
    long long coins = 0;
    long long experience = 0;
    std::optional<long long> rating;
  };
  static long long WholeExperience(const json& record) {
    std::ifstream in(std::string(ASSETS_DIR) + "/backend/title.json");
    json table = json::parse(in, nullptr, false).value("experienceTable", json::array());
    long long whole = record.value("xp", 0LL);
    for (int level = 1; level < record.value("level", 1) && level <= static_cast<int>(table.size()); ++level) {
      whole += table[level - 1].get<long long>();
    }
    return whole;
  }
  Account AccountOf(const std::string& customId) {
    json login =
        Call(engine::BackendOperation::LoginWithCustomId, {{"customId", customId}, {"createAccount", false}}, {});
    std::string ticket = login.value("sessionTicket", std::string{});
    engine::HttpHeaders session = {{engine::kBackendSessionHeader, ticket}};
    json inventory = Call(engine::BackendOperation::GetUserInventory, json::object(), session);
    json statistics =
        Call(engine::BackendOperation::GetPlayerStatistics, {{"statisticNames", json::array({"Rating"})}}, session);
    json records =
        Call(engine::BackendOperation::GetUserReadOnlyData, {{"keys", json::array({"ExperienceData"})}}, session);
    json experience = json::parse(records["data"]["ExperienceData"].value("value", std::string("{}")), nullptr, false);
    Account account{login.value("playerId", std::string{}),
                    inventory["virtualCurrency"].value("PC", 0LL),
                    experience.is_object() ? WholeExperience(experience) : -1,
                    {}};
    for (const json& statistic : statistics.value("statistics", json::array())) {
      if (statistic.value("statisticName", std::string{}) == "Rating") account.rating = statistic.value("value", 0LL);
    }
    return account;
  }
};

// The one per-match log in `folder` once it says the server exited; empty once `deadline` has
// passed.
std::string LogOfEndedServer(const fs::path& folder, const testsupport::Deadline& deadline) {
  while (!deadline.passed()) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().extension() != ".log") continue;
      std::string text = ReadAll(entry.path());
      if (text.find("exited with code") != std::string::npos) return text;
    }
    std::this_thread::sleep_for(100ms);  // another process's progress: there is no clock to drive
  }
  return {};
}

TEST_F(LocalMatchWithBackend, TheBackendHoldsWhatTheServerGrantedEachPlayerAndTheServerExitsZero) {
  ASSERT_TRUE(StartBackend());
  ASSERT_TRUE(Start());
  const std::vector<std::string> play = {"--play", "--stay", std::to_string(kBotSeconds)};
  auto alice = Bot("alice", play);
  ASSERT_TRUE(alice->SaysInOrder({"botclient: logged in as ", "botclient: match"}, deadline));
  auto bob = Bot("bob", play);
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    ASSERT_TRUE(
        client->SaysInOrder({"botclient: logged in as ", "botclient: connected", "botclient: match plays"}, deadline));
  }
  // From here on the backend's requests are the server's grants: the answer to the next one is
  // lost after it was booked, and the grant sent again must not be booked twice.
  Admin("clear-requests");
  Admin("faults", {{"loseAnswerNext", 1}});
  for (testsupport::ChildProcess* client : {alice.get(), bob.get()}) {
    EXPECT_TRUE(client->SaysInOrder({"botclient: result victory", "botclient: leaving"}, deadline));
    EXPECT_EQ(client->Wait(deadline), 0) << client->Said();
  }

  std::string log = LogOfEndedServer(folder / "logs", deadline);
  ASSERT_FALSE(log.empty()) << "the match's server did not end";
  EXPECT_NE(log.find("/game -server -port "), std::string::npos) << log;
  EXPECT_NE(log.find("exited with code 0"), std::string::npos) << log;
  std::string output;
  for (const auto& entry : fs::directory_iterator(folder / "logs")) {
    if (entry.path().extension() == ".out") output += ReadAll(entry.path());
  }
  EXPECT_EQ(output.find(kDeveloperKey), std::string::npos) << "the key never reaches a log";
  std::map<std::string, Booked> booked = BookedIn(output);

  // One grant's answer was lost and that grant was sent again.
  json requests = Admin("requests")["requests"];
  auto lost = std::find_if(requests.begin(), requests.end(), [](const json& r) { return r["status"] == 503; });
  ASSERT_NE(lost, requests.end()) << requests.dump();
  std::string lostOperation = (*lost)["operation"];
  EXPECT_TRUE(lostOperation.starts_with("server/")) << lostOperation;
  EXPECT_TRUE(std::any_of(std::next(lost), requests.end(), [&](const json& r) {
    return r["operation"] == lostOperation && r["status"] == 200;
  })) << requests.dump();

  for (const char* player : {"alice", "bob"}) {
    SCOPED_TRACE(player);
    Account account = AccountOf(player);
    ASSERT_FALSE(account.id.empty());
    ASSERT_TRUE(booked.contains(account.id)) << "nothing was booked for " << account.id << ":\n" << output;
    const Booked& grants = booked.at(account.id);
    EXPECT_GT(grants.coins, 0);
    EXPECT_EQ(account.coins, grants.coins);
    EXPECT_GT(grants.experience, 0);
    EXPECT_EQ(account.experience, grants.experience);
    ASSERT_TRUE(grants.rating.has_value());
    EXPECT_EQ(account.rating, grants.rating);
  }
}

}  // namespace
