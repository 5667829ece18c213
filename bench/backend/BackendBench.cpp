// The backend stand-in under 200 simulated players, 16 at a time, each on a kept-alive HTTPS
// connection of its own (so the figures are the backend's, not a client's certificate loading):
// a login, the combined read, then ten operations (inventory, store, document write, purchase,
// read-only records, leaderboard, statistics, a cloud function, title data, a container).
// Reports requests per second and the median and 99th percentile latency.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <httplib.h>

#include "platform/services/BackendTransport.h"
#include "tests/support/TestCertificates.h"
#include "tools/backend/BackendService.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace Op = engine::BackendOperation;

// Each player makes 12 requests when the login succeeds, so a round measures 200 x 12 = 2,400 of
// them.
constexpr int kPlayers = 200;
// Also the number of players active at once, as a thread plays one player to the end before taking
// the next.
constexpr int kClientThreads = 16;

struct Player {
  std::string device;
  std::string ticket;
};

// Shared by the client threads of one round: it collects the latency of each call and counts
// failures, while the connection belongs to the player being played.
class Load {
 public:
  Load(int port, std::string caFile) : _port(port), _caFile(std::move(caFile)) {}

  // One call; false when it was not answered with success.
  bool Call(httplib::SSLClient& client, const char* operation, const json& body, const std::string& ticket,
            json* answer = nullptr) {
    // The title must equal the titleId the service is started with. The session header is left out
    // for the login, when there is no ticket yet.
    httplib::Headers headers{{engine::kBackendTitleHeader, "BENCH"}};
    if (!ticket.empty()) headers.emplace(engine::kBackendSessionHeader, ticket);
    Clock::time_point start = Clock::now();
    httplib::Result response = client.Post(std::string("/") + operation, headers, body.dump(), "application/json");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    {
      // Locked only after the clock was read, so waiting for other threads does not count as
      // latency. Failed calls are recorded too.
      std::lock_guard lock(_mutex);
      _latencies.push_back(ms);
    }
    if (!response || response->status != 200) {
      ++_failures;
      return false;
    }
    // Parsing with exceptions off: a body that is not JSON gives a discarded value instead of
    // throwing here.
    if (answer != nullptr) *answer = json::parse(response->body, nullptr, false);
    return true;
  }

  // Plays one player from login to the last operation. The login must come first because its
  // ticket goes with the later calls. If it fails the player stops after one request; a later
  // failure is only counted and the sequence goes on.
  void Play(Player& player) {
    // The connection is opened by the first request, so the login's latency includes the TLS
    // handshake and the other eleven do not.
    httplib::SSLClient client("127.0.0.1", _port);
    client.set_ca_cert_path(_caFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    // Hides the member function of the same name to save passing the client each time; the
    // explicit this-> is what reaches the member from inside.
    auto Call = [&](const char* operation, const json& body, const std::string& ticket, json* answer = nullptr) {
      return this->Call(client, operation, body, ticket, answer);
    };
    json login;
    if (!Call(Op::LoginWithCustomId, {{"customId", player.device}, {"createAccount", true}}, {}, &login)) return;
    player.ticket = login.value("sessionTicket", std::string{});
    const std::string& t = player.ticket;
    Call(Op::GetCombinedInfo,
         {{"getAccountInfo", true},
          {"userDataKeys", {"UserState", "UserStatistics", "UserTasks", "UserTutorial"}},
          {"readOnlyDataKeys", {"Maps", "TesterState", "CompletedMaps", "ExperienceData", "PendingRewardLevels"}},
          {"getTitleData", true},
          {"getInventory", true},
          {"getVirtualCurrency", true}},
         t);
    Call(Op::GetUserInventory, json::object(), t);
    Call(Op::GetStoreItems, {{"storeId", "WeaponsShop"}}, t);
    // The document travels as text within the JSON body, hence the raw string instead of a nested
    // object.
    Call(Op::UpdateUserData, {{"data", {{"UserStatistics", R"({"Sesions":1,"Sessions10Sec":1})"}}}}, t);
    Call(Op::PurchaseItem, {{"itemId", "Medkit"}, {"storeId", "WeaponsShop"}, {"price", 50}, {"virtualCurrency", "SC"}},
         t);
    Call(Op::GetUserReadOnlyData, {{"keys", {"ExperienceData", "CompletedMaps"}}}, t);
    Call(Op::GetLeaderboardAroundPlayer, {{"statisticName", "Rating"}, {"maxResultsCount", 10}}, t);
    Call(Op::GetPlayerStatistics, {{"statisticNames", {"Rating"}}}, t);
    Call(Op::ClientExecuteCloudScript,
         {{"functionName", "CheckingStatus"}, {"revisionSelection", "Specific"}, {"specificRevision", 3}}, t);
    // The empty list is spelt out because empty braces would not produce a JSON array.
    Call(Op::ClientGetTitleData, {{"keys", json::array()}}, t);
    Call(Op::UnlockContainerItem, {{"containerItemId", "tutorial_money_to_buy_map"}}, t);
  }

  // Reads without the lock, so it may be called only after the client threads have been joined.
  std::vector<double> latencies() const { return _latencies; }
  int failures() const { return _failures.load(); }

 private:
  int _port;
  std::string _caFile;
  // Guards _latencies; _failures is atomic and needs no lock.
  std::mutex _mutex;
  std::vector<double> _latencies;
  std::atomic<int> _failures{0};
};

// Takes a copy, so sorting leaves the caller's order alone. The index is rounded down without
// interpolation: for 2,400 values, 0.50 picks index 1199 and 0.99 picks index 2375. No values give
// 0.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[index];
}

void BM_BackendUnder200Players(benchmark::State& state) {
  const auto& certificates = testsupport::TestCertificates::Get();
  // The process id keeps benches running at the same time apart. Ids are reused, so a folder left
  // by an earlier run is removed before the service starts.
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("tarnby-backend-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(data);
  tools::BackendOptions options{.dataFolder = data,
                                .titleFile = std::string(TARNBY_BENCH_ASSETS) + "/backend/title.json",
                                .certificate = certificates.serverCertFile,
                                .privateKey = certificates.serverKeyFile,
                                .titleId = "BENCH",
                                .developerKey = "bench-developer-key"};
  tools::BackendService service(options);
  if (!service.Start()) {
    state.SkipWithError("the backend did not start");
    return;
  }
  int round = 0;
  std::vector<double> latencies;
  int failures = 0;
  double seconds = 0;
  for (auto _ : state) {
    Load load(service.port(), certificates.caFile.string());
    std::vector<Player> players(kPlayers);
    // The round is part of the name, so each round logs in with new devices and creates new
    // accounts instead of finding the previous round's.
    for (int i = 0; i < kPlayers; ++i) players[i].device = "bench-" + std::to_string(round) + "-" + std::to_string(i);
    std::atomic<int> next{0};
    Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; ++t) {
      threads.emplace_back([&] {
        // The atomic increment gives each player to exactly one thread. A thread ends when it
        // draws 200 or more, so the counter finishes above kPlayers.
        for (int i; (i = next++) < kPlayers;) load.Play(players[static_cast<std::size_t>(i)]);
      });
    }
    // Must come before the latencies are read and before load and players go out of scope, as the
    // threads use all of them by reference.
    for (std::thread& thread : threads) thread.join();
    // Wall time of the whole round, including starting the threads; summed over rounds it is the
    // divisor for requests per second.
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> round_latencies = load.latencies();
    latencies.insert(latencies.end(), round_latencies.begin(), round_latencies.end());
    failures += load.failures();
    ++round;
  }
  // Stopped before its data folder is deleted, so the service is not running on files that
  // disappear.
  service.Stop();
  std::filesystem::remove_all(data);
  state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
  state.counters["p50_ms"] = Percentile(latencies, 0.50);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
  state.counters["failures"] = failures;
}

// One iteration is a whole round of players. Real time is used because this thread mostly waits in
// join, and its own CPU time would say little about the load.
BENCHMARK(BM_BackendUnder200Players)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
