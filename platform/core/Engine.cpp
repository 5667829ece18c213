#include "platform/core/Engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"

namespace engine {

namespace {
Engine* g_engine = nullptr;
std::atomic<bool> g_signalQuit{false};
static_assert(std::atomic<bool>::is_always_lock_free, "quit requests arrive from signal handlers");

// Every live, enabled component, collected first so callbacks may change the scene.
std::vector<Ref<Component>> LiveComponents() {
  std::vector<Ref<Component>> result;
  detail::ForEachLiveObject([&](GameObject& go) {
    if (!go.activeInHierarchy()) return true;
    for (auto& c : go.components()) {
      if (c->isActiveAndEnabled()) result.emplace_back(c.get());
    }
    return true;
  });
  return result;
}
}  // namespace

RealClock::RealClock() : _origin(0.0) { _origin = Now(); }

double RealClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count() - _origin;
}

void RealClock::SleepUntil(double time) {
  double wait = time - Now();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

Engine::Engine(std::unique_ptr<Clock> clock) : _clock(std::move(clock)) {
  if (g_engine != nullptr) throw std::logic_error("only one engine::Engine may run at a time");
  _manualClock = dynamic_cast<ManualClock*>(_clock.get());
  _startTime = _clock->Now();
  _lastFrameTime = _startTime;
  g_engine = this;
  g_signalQuit = false;
  Application::ResetRunState();
  _tasks = std::make_unique<TaskScheduler>([this] { return Time::realtimeSinceStartup(); });
  _routines = std::make_unique<detail::RoutineScheduler>();
  _world = std::make_unique<detail::World>();
}

Engine::~Engine() {
  // The workers are joined before the objects go, so a request waiting for its object's
  // OnDestroy would hold the join for ever. Requests give up once the application quits: the
  // engine's end is a quit, also when no Run ended in one.
  Application::Quit();
  // Suspended tasks unwind first, while the objects their guards refer to still exist.
  _tasks->Shutdown();
  _world->DestroyEverything();
  _routines->Clear();
  _tasks->Shutdown();
  _world.reset();
  _routines.reset();
  _tasks.reset();
  Application::ResetRunState();
  g_engine = nullptr;
}

Engine& Engine::Current() {
  if (g_engine == nullptr) throw std::logic_error("no engine is running");
  return *g_engine;
}

Engine* Engine::TryCurrent() { return g_engine; }

void Engine::AdvanceTime() {
  double now = _clock->Now();
  double unscaled = std::clamp(now - _lastFrameTime, 0.0, static_cast<double>(_maximumDeltaTime));
  _lastFrameTime = now;
  ++_frameCount;
  _unscaledDeltaTime = static_cast<float>(unscaled);
  _deltaTime = static_cast<float>(unscaled * _timeScale);
  _unscaledTime += unscaled;
  _time += unscaled * _timeScale;
}

void Engine::RunFixedSteps() {
  if (_fixedDeltaTime <= 0.f) return;
  // The small tolerance keeps float steps such as 0.02 from drifting a step behind.
  while (_fixedTime + _fixedDeltaTime <= _time + 1e-7) {
    _fixedTime += _fixedDeltaTime;
    _inFixedStep = true;
    _world->RunPhase(detail::kFixedUpdate);
    _routines->RunFixedStep();
    _inFixedStep = false;
  }
}

void Engine::Step() {
  AdvanceTime();
  _world->ProcessSceneLoads();
  _world->RunStarts();
  RunFixedSteps();
  _world->RunPhase(detail::kUpdate);
  _routines->RunFrame();
  _tasks->Tick();
  _world->RunPhase(detail::kLateUpdate);
  // Due times were taken from Time::time(), so compare in the same precision.
  _world->RunDestroys(Time::time());
}

int Engine::Run() {
  while (!Application::isQuitting()) {
    if (g_signalQuit.exchange(false)) {
      Debug::Log("Quit requested by signal");
      Application::Quit(0);
      break;
    }
    double frameStart = _clock->Now();
    Step();
    int fps = Application::targetFrameRate();
    if (fps > 0) _clock->SleepUntil(frameStart + 1.0 / fps);
  }
  for (auto& ref : LiveComponents()) {
    if (Component* c = ref.get()) c->OnApplicationQuit();
  }
  Application::quitting.Invoke();
  // What the run set and never saved would die with the process; quit handlers set some too.
  PlayerPrefs::Save();
  return Application::exitCode();
}

void Engine::QuitFromSignal() { g_signalQuit = true; }

// --- Time -----------------------------------------------------------------------------------

float Time::time() {
  Engine& e = Engine::Current();
  return static_cast<float>(e._inFixedStep ? e._fixedTime : e._time);
}
float Time::deltaTime() {
  Engine& e = Engine::Current();
  return e._inFixedStep ? e._fixedDeltaTime : e._deltaTime;
}
float Time::unscaledTime() { return static_cast<float>(Engine::Current()._unscaledTime); }
float Time::unscaledDeltaTime() { return Engine::Current()._unscaledDeltaTime; }
float Time::fixedTime() { return static_cast<float>(Engine::Current()._fixedTime); }
float Time::fixedDeltaTime() { return Engine::Current()._fixedDeltaTime; }
void Time::SetFixedDeltaTime(float seconds) { Engine::Current()._fixedDeltaTime = std::max(0.0001f, seconds); }
float Time::maximumDeltaTime() { return Engine::Current()._maximumDeltaTime; }
void Time::SetMaximumDeltaTime(float seconds) { Engine::Current()._maximumDeltaTime = std::max(0.0001f, seconds); }
float Time::timeScale() { return Engine::Current()._timeScale; }
void Time::SetTimeScale(float scale) {
  if (!(scale >= 0.f)) {
    Debug::LogError(Format("Time scale must be 0 or more, not {0}", scale));
    return;
  }
  Engine::Current()._timeScale = scale;
}
int Time::frameCount() { return Engine::Current()._frameCount; }
double Time::realtimeSinceStartup() {
  Engine& e = Engine::Current();
  return e._clock->Now() - e._startTime;
}
bool Time::inFixedTimeStep() { return Engine::Current()._inFixedStep; }

// --- Application notices --------------------------------------------------------------------

void Application::RaisePause(bool isPaused) {
  for (auto& ref : LiveComponents()) {
    if (Component* c = ref.get()) c->OnApplicationPause(isPaused);
  }
  paused.Invoke(isPaused);
}

void Application::RaiseFocus(bool focused) {
  for (auto& ref : LiveComponents()) {
    if (Component* c = ref.get()) c->OnApplicationFocus(focused);
  }
  focusChanged.Invoke(focused);
}

}  // namespace engine
