// How soon the first configuration is there when one of three local mirrors is slow: the race
// against one plain request to the fastest mirror.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "config/HTTPConfigsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/io/HttpClient.h"
#include "tools/mirror/MirrorServer.h"

namespace {

namespace fs = std::filesystem;

// Serves one small JSON file from three local servers with different delays and times two ways of
// getting it. One benchmark gives the configuration loader all three addresses and steps a fresh
// engine until a first configuration is there; the other sends a plain GET to the undelayed
// server, as the figure to compare with. Both share one set of servers, whose directory is written
// before they start and removed after they stop.
struct Mirrors {
  Mirrors() {
    root = fs::temp_directory_path() / "tarnby-race-bench";
    fs::create_directories(root / "tarnby" / "1.0.0");
    std::ofstream(root / "tarnby" / "1.0.0" / "Android.json") << R"({"DLCVersion": "1"})";
    int delays[] = {250, 0, 40};  // slow, fast, in between
    for (int delay : delays) {
      servers.push_back(std::make_unique<tools::MirrorServer>(tools::MirrorOptions{.root = root, .delayMs = delay}));
      servers.back()->Start();
    }
  }
  ~Mirrors() {
    for (auto& s : servers) s->Stop();
    fs::remove_all(root);
  }
  fs::path root;
  std::vector<std::unique_ptr<tools::MirrorServer>> servers;
};

Mirrors& TheMirrors() {
  static Mirrors mirrors;
  return mirrors;
}

void BM_FirstConfigurationRace(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  Mirrors& mirrors = TheMirrors();
  for (auto _ : state) {
    engine::Engine eng(std::make_unique<engine::ManualClock>());
    auto* loader = engine::GameObject::Create("Configs")->AddComponent<HTTPConfigsController>();
    // The list is replaced before the first step, so that just the local mirrors are raced. The
    // 250 ms one stands first: asking them strictly in turn would cost at least that delay.
    loader->ConfigsUrls.clear();
    for (auto& s : mirrors.servers) loader->ConfigsUrls.push_back(s->baseUrl());
    auto start = std::chrono::steady_clock::now();
    HTTPConfigsController::Instanse();
    while (!loader->firstConfig()) eng.Step();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_FirstConfigurationRace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OneRequestToTheFastestMirror(benchmark::State& state) {
  Mirrors& mirrors = TheMirrors();
  engine::HttpClient client;
  // Index 1 is the server with delay 0, so this depends on the order of the delays in Mirrors.
  std::string url = mirrors.servers[1]->baseUrl() + "tarnby/1.0.0/Android.json";
  for (auto _ : state) benchmark::DoNotOptimize(client.SendGet(url));
}
BENCHMARK(BM_OneRequestToTheFastestMirror)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
