#pragma once
// The local stack with the backend stand-in beside it (tools/backend on loopback, over HTTPS
// with the test authority's certificate, and the servers' key file with a developer key of the
// test's own). Once StartBackend() has run, `env` names the backend to every process started
// with it, and the matchmaker starts its servers with "-server" against it.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/io/HttpClient.h"
#include "platform/services/BackendTransport.h"
#include "tests/apps/LocalStack.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCertificates.h"

namespace localstack {

// What the server's grant sender booked, per player id: the coins and experience summed, the
// last rating, from the server log's lines "Reward sender: booked player "<id>" <amount> <what>".
struct Booked {
  long long coins = 0;
  long long experience = 0;
  std::optional<long long> rating;
};

inline std::map<std::string, Booked> BookedIn(const std::string& output) {
  std::map<std::string, Booked> booked;
  const std::string marker = "Reward sender: booked player \"";
  for (std::size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
    std::size_t idStart = at + marker.size();
    std::size_t idEnd = output.find('"', idStart);
    std::size_t lineEnd = output.find('\n', idEnd);
    std::string id = output.substr(idStart, idEnd - idStart);
    std::string rest = output.substr(idEnd + 2, lineEnd - idEnd - 2);
    long long amount = std::stoll(rest);
    std::string what = rest.substr(rest.find(' ') + 1);
    if (what.starts_with("coins")) booked[id].coins += amount;
    if (what.starts_with("experience")) booked[id].experience += amount;
    if (what.starts_with("rating")) booked[id].rating = amount;
  }
  return booked;
}

class BackendStack : public LocalStack {
 protected:
  static constexpr const char* kTitleId = "TARNBY-LOCAL";
  static constexpr const char* kDeveloperKey = "local-match-developer-key-0123";

  BackendStack(const std::string& prefix, int firstPortBase) : LocalStack(prefix, firstPortBase) {
    using nlohmann::json;
    // The servers' key file lies beside their data folder: a link to the assets in the test's folder.
    fs::create_directories(folder / "stack");
    fs::create_directory_symlink(ASSETS_DIR, folder / "stack" / "assets");
    keyFile = folder / "stack" / "Playfab.cfg";
    std::ofstream(keyFile) << json{{"ConfigControllerKey", kDeveloperKey}, {"TitleId", kTitleId}}.dump();
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
    env = {"TARNBY_ASSETS_DIR=" + (folder / "stack" / "assets").string(),
           "TARNBY_DATA_DIR=" + (folder / "data").string()};
  }

  ~BackendStack() override {
    if (backend) {
      backend->Signal(SIGTERM);
      backend->Wait(testsupport::Deadline(30s));
    }
  }

  bool StartBackend() {
    const auto& certificates = testsupport::TestCertificates::Get();
    backend = std::make_unique<testsupport::ChildProcess>(
        BACKEND_BINARY,
        std::vector<std::string>{"--data", (folder / "backend").string(), "--title",
                                 std::string(ASSETS_DIR) + "/backend/title.json", "--cert",
                                 certificates.serverCertFile.string(), "--key", certificates.serverKeyFile.string(),
                                 "--server-key", keyFile.string()});
    const std::string marker = "backend: serving at ";
    if (!backend->WaitForLine(marker, deadline)) return false;
    for (const std::string& line : backend->lines()) {
      if (auto at = line.find(marker); at != std::string::npos) backendUrl = line.substr(at + marker.size());
    }
    // The test's own reads trust the test authority, as the processes below do.
    engine::HttpClient::SetExtraTrustedCaFile(certificates.caFile);
    for (const std::string& variable :
         {"TARNBY_BACKEND_URL=" + backendUrl, "TARNBY_BACKEND_CA=" + certificates.caFile.string(),
          std::string("TARNBY_BACKEND_TITLE=") + kTitleId}) {
      env.push_back(variable);
    }
    matchmakerOptions = {"--backend",      backendUrl,     "--server-key",
                         keyFile.string(), "--backend-ca", certificates.caFile.string()};
    return true;
  }

  // What a player's client on the road is started with: the stack's settings, its phone's own
  // data folder under the test's folder, and the matchmaking service the game finds by itself.
  std::vector<std::string> PhoneEnv(const std::string& player) const {
    std::vector<std::string> phone;
    for (const std::string& variable : env) {
      if (!variable.starts_with("TARNBY_DATA_DIR=")) phone.push_back(variable);
    }
    phone.push_back("TARNBY_DATA_DIR=" + (folder / player).string());
    phone.push_back("TARNBY_MATCHMAKING_HOST=" + url);
    return phone;
  }

  // A test control of the backend (with the developer key).
  nlohmann::json Admin(const std::string& name, const nlohmann::json& body = nlohmann::json::object()) {
    engine::HttpResponse response = engine::HttpClient(30).SendPostJson(
        backendUrl + "/admin/" + name, body.dump(), {{engine::kBackendDeveloperKeyHeader, kDeveloperKey}});
    EXPECT_EQ(response.status, 200) << response.body;
    return nlohmann::json::parse(response.body, nullptr, false);
  }

  // A client or server call as the processes make it.
  nlohmann::json Call(const std::string& operation, const nlohmann::json& body, const engine::HttpHeaders& headers) {
    engine::HttpHeaders all = headers;
    all.push_back({engine::kBackendTitleHeader, kTitleId});
    engine::HttpResponse response = engine::HttpClient(30).SendPostJson(backendUrl + "/" + operation, body.dump(), all);
    EXPECT_EQ(response.status, 200) << operation << ": " << response.body;
    return nlohmann::json::parse(response.body, nullptr, false);
  }

  fs::path keyFile;
  std::string backendUrl;
  std::unique_ptr<testsupport::ChildProcess> backend;
};

}  // namespace localstack
