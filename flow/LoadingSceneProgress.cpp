/*
 * Activates the content of the scene named by LoadScene::CurrentScene, then loads that scene while
 * a bar follows the work. Start launches Run, which starts the SceneLoad routine only when the
 * content is active or none is listed. For a non-simple load Run also makes the object survive the
 * scene switch and listens for the new active scene. OnActiveSceneChanged then starts LevelLoaded,
 * which destroys the screen once the unit pool is ready. SceneLoad and LevelLoaded run side by
 * side and share _WaitingLevelLoaded and _newLevelStartedTime.
 */
#include "flow/LoadingSceneProgress.h"

#include <algorithm>
#include <cmath>

#include "content/DLCManager.h"
#include "content/DLCManagerSingleton.h"
#include "content/MapsConfig.h"
#include "flow/LoadScene.h"
#include "flow/StartScene.h"
#include "foundations/Localization.h"
#include "match/LevelProgressManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "seams/AbstractUIManager.h"

namespace {

constexpr float kWaitCapSeconds = 30.f;

}  // namespace

// Run takes an empty result as nothing to activate and goes straight to the scene load. A mission
// that is found gives a list even if that list has no entries, so activation still runs for it.
std::optional<std::vector<std::string>> LoadingSceneProgress::GetDLCList() {
  MapsConfig* maps = MapsConfig::Instanse();
  if (maps == nullptr) return std::nullopt;
  for (const MapsConfig::Chapter& chapter : maps->Chapters) {
    for (const MapsConfig::Mission& mission : chapter.Missions) {
      if (mission.Scene == LoadScene::CurrentScene) return mission.AllNeedDLC();
    }
  }
  return std::nullopt;
}

// Before the level waits, an operation at 0.8 gives 8 / 20 = 0.4. With the operation at 1, half
// the units pooled and 15 s waited, the sum is 10 + 4.5 + 0.5, so the result is 0.75.
float LoadingSceneProgress::LoadProgress(float operationProgress, bool simple, float waitedSeconds) {
  if (simple) return operationProgress;
  float x = 10.f * operationProgress;
  if (waitedSeconds >= 0.f) {
    x += 9.f * LevelProgressManager::UnitPoolProgressLoading() + std::min(waitedSeconds / kWaitCapSeconds, 1.f);
  }
  return x / 20.f;
}

// With no next scene the screen is neither moved nor destroyed, and false only tells the caller
// not to wait for a level.
bool LoadingSceneProgress::FollowIntoScene(engine::GameObject& screen, engine::Scene* next) {
  if (next == nullptr) return false;
  engine::SceneManager::MoveGameObjectToScene(&screen, next);
  if (next->name() == LoadScene::CurrentScene) return true;
  engine::Destroy(&screen);
  return false;
}

engine::Task<void> LoadingSceneProgress::Welcome() {
  engine::Task<void> closed = AbstractUIManager::WelcomeWindow();
  co_await closed;
}

// Run gets a Ref instead of a plain pointer because the component may be destroyed during a wait;
// the Ref is tested before it is used again.
void LoadingSceneProgress::Start() { engine::Task<void> run = Run(this); }

engine::Task<void> LoadingSceneProgress::Run(engine::Ref<LoadingSceneProgress> self) {
  self->_startLoadingTime = engine::Time::time();
  if (std::optional<std::vector<std::string>> content = GetDLCList()) {
    DLCManager* manager = DLCManagerSingleton::Instanse();
    bool active = false;
    if (manager != nullptr) {
      // A scene whose content is all there may be reached before the manager has hashed its
      // files; it refuses every activation until then, so the scene waits for it (a failed
      // content list asks the player behind its own box meanwhile).
      while (!manager->Initialized()) {
        co_await engine::Yield();
        if (!self) co_return;
        // The manager is fetched afresh after each frame, since the one seen before the wait may
        // be gone.
        manager = DLCManagerSingleton::Instanse();
        if (manager == nullptr) break;
      }
    }
    if (manager != nullptr) {
      engine::Task<bool> activation = manager->TrySetActiveDLCTask(*content, [self](float progress) {
        // A reported 100 sets the fill to 0.5. SceneLoad reads the fill left here as its starting
        // point, so the bar goes on from there instead of jumping back.
        if (self) self->SetFill(progress * 0.005f);
      });
      active = co_await activation;
    } else {
      engine::Debug::LogError("LoadingScene: no content manager to activate the scene's content");
    }
    if (!self) co_return;
    // Covers both a refused activation and an absent manager. The player closes the message first,
    // then the first scene opens, and the target scene is not loaded.
    if (!active) {
      engine::Task<void> closed = AbstractUIManager::OneButtonDialog(DialogLocalization("DlcActivatingError"));
      co_await closed;
      engine::SceneManager::LoadScene(0);
      co_return;
    }
  }
  self->StartRoutine(self->SceneLoad());
  if (!LoadScene::Simple) {
    // The value is shared across levels, so one left by an earlier level would otherwise count as
    // units already pooled.
    LevelProgressManager::SetUnitPoolProgressLoading(0.f);
    engine::DontDestroyOnLoad(self->gameObject());
    // The listener holds a plain pointer, so it must be removed before the component goes;
    // OnDestroy does that if no scene change came first.
    LoadingSceneProgress* raw = self.get();
    self->_sceneChangedListener = engine::SceneManager::activeSceneChanged().Add(
        [raw](engine::Scene* previous, engine::Scene* next) { raw->OnActiveSceneChanged(previous, next); });
  }
}

void LoadingSceneProgress::SetFill(float fill) {
  if (ProgressBar) ProgressBar->SetFillAmount(fill);
}

engine::Routine LoadingSceneProgress::SceneLoad() {
  const float start = ProgressBar ? ProgressBar->fillAmount() : 0.f;
  _operator = engine::SceneManager::LoadSceneAsync(LoadScene::CurrentScene, engine::LoadSceneMode::Single);
  if (!_operator) co_return;  // logged by the scene manager
  // The loop does not stop when the operation is done, because the shares for pooled units and
  // waiting time grow only after the new scene is active.
  while (true) {
    co_await engine::NextFrame{};
    const float x = LoadProgress(_operator->progress(), LoadScene::Simple,
                                 _WaitingLevelLoaded ? engine::Time::time() - _newLevelStartedTime : -1.f);
    if (ProgressBar) {
      // Unclamped, as the bar's own interpolation: a long frame may overshoot for one frame.
      const float t = engine::Time::deltaTime() * 3.f;
      const float current = ProgressBar->fillAmount();
      // The load's progress is spread over the part of the bar that was still empty at the start.
      // With start 0.5 and x 0.4 the target is 0.7; from a fill of 0.6, a frame of 0.02 s gives t
      // = 0.06 and adds 0.006.
      ProgressBar->SetFillAmount(current + (start + x * (1.f - start) - current) * t);
    }
  }
}

void LoadingSceneProgress::OnActiveSceneChanged(engine::Scene* /*previous*/, engine::Scene* next) {
  // Only the first scene change matters. Removing the listener and zeroing its id also keeps
  // OnDestroy from removing it twice.
  engine::SceneManager::activeSceneChanged().Remove(_sceneChangedListener);
  _sceneChangedListener = 0;
  if (FollowIntoScene(*gameObject(), next)) StartRoutine(LevelLoaded());
}

engine::Routine LoadingSceneProgress::LevelLoaded() {
  // From here SceneLoad passes a waited time of zero or more instead of -1, which lets the pool
  // and time shares count. The clock starts before the level's manager exists, so waiting for that
  // manager counts too.
  _WaitingLevelLoaded = true;
  _newLevelStartedTime = engine::Time::time();
  while (LevelProgressManager::instance() == nullptr) co_await engine::NextFrame{};
  // The instance is read again each frame because it may vanish during the wait; the screen then
  // goes as well instead of waiting forever.
  while (LevelProgressManager::instance() != nullptr && !LevelProgressManager::instance()->unitPoolLoaded()) {
    co_await engine::NextFrame{};
  }
  engine::Destroy(gameObject());
}

void LoadingSceneProgress::OnDestroy() {
  if (_sceneChangedListener != 0) engine::SceneManager::activeSceneChanged().Remove(_sceneChangedListener);
  _sceneChangedListener = 0;
}

// The event carries one parameter, named after the scene and scenario, with the seconds since Run
// began as its value.
void LoadingSceneProgress::Report(const char* event) const {
  const std::string key = engine::Format("{0}.{1}", LoadScene::CurrentScene, LoadScene::CurrentScenario);
  const int seconds = StartScene::ReportedSeconds(engine::Time::time() - _startLoadingTime);
  Metrica::ReportEvent(event, {{key, static_cast<long long>(seconds)}});
}

void LoadingSceneProgress::OnApplicationPause(bool paused) {
  Report(paused ? "LoadScene.OnApplicationPause" : "LoadScene.OnApplicationResume");
}

void LoadingSceneProgress::OnApplicationFocus(bool focused) {
  Report(focused ? "LoadScene.OnApplicationFocus" : "LoadScene.OnApplicationLoseFocus");
}

void LoadingSceneProgress::OnApplicationQuit() { Report("LoadScene.OnApplicationQuit"); }
