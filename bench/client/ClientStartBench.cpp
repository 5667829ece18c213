// The client's start to the home base with the local stand-ins, in milliseconds of wall time:
// a fresh engine each run, set up as the program sets up a client (asset kinds, match services,
// the program's scenes, the remote configuration) against the configuration mirror served from
// assets/mirror on this machine, stepping frames at the client's 60 a second from the first
// scene through the loading scene until the home base's start sequence is done. The player is
// a returning one (the tutorial done), logged in at once, so the route is the one to the base.
//
// BM_ClientStartToHomeBase: the time per run is the start; the counter "frames" is how many
// frames it took. The goal is under a second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/HTTPConfigsController.h"
#include "flow/BaseLevel.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "program/GameMatchServices.h"
#include "program/GameProgram.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tools/mirror/MirrorServer.h"

namespace {

constexpr int kClientFrameRate = 60;
constexpr double kGiveUpSeconds = 20.0;

class ReturningPlayer final : public EmptyPlayerDataConroller {
 public:
  ReturningPlayer() {
    for (const char* key : {"TutorialArenaCompleted", "TutorialMPLevel1", "TutorialMPLevel2"}) {
      TutorialMainState.MutableValue().Add(key);
    }
  }
};

// Quits the run once the base is up, or after the give-up time.
class AtBase final : public engine::Component {
 public:
  bool reached = false;
  void Update() override {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    reached = active != nullptr && active->name() == MatchSelection::BaseScene && BaseLevel::instance &&
              BaseLevel::instance->started().IsCompleted();
    if (reached || engine::Time::realtimeSinceStartup() > kGiveUpSeconds) engine::Application::Quit(reached ? 0 : 1);
  }
};

void BM_ClientStartToHomeBase(benchmark::State& state) {
  tools::MirrorServer mirror({.root = std::string(TARNBY_BENCH_ASSETS) + "/mirror"});
  if (!mirror.Start()) {
    state.SkipWithError("the configuration mirror did not start");
    return;
  }
  setenv("TARNBY_CONFIG_MIRRORS", mirror.baseUrl().c_str(), 1);
  setenv("TARNBY_ASSETS_DIR", TARNBY_BENCH_ASSETS, 1);
  engine::Debug::SetConsoleOutput(false);  // the runs' lines are not the figure
  long long frames = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int exitCode = 0;
    {
      engine::Engine engine;
      engine::Application::SetTargetFrameRate(kClientFrameRate);
      GameProgram::RegisterAssetKinds();
      engine::GameObject* kept = engine::GameObject::Create("[Bench]");
      engine::DontDestroyOnLoad(kept);
      kept->AddComponent<ReturningPlayer>();
      kept->AddComponent<AtBase>();
      GameMatchServices::Register();
      GameProgram::RegisterScenes(false);
      engine::SceneManager::LoadScene("StartScene");
      HTTPConfigsController::Instanse();
      exitCode = engine.Run();
      frames += engine::Time::frameCount();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (exitCode != 0) {
      state.SkipWithError("the client did not reach the home base");
      break;
    }
  }
  engine::Debug::SetConsoleOutput(true);
  mirror.Stop();
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClientStartToHomeBase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
