/*
 * Runs a scene's tutorial branches from login to teardown. Start launches a coroutine that loads
 * the steps, hooks up wave saving where the scene asks for it, waits for the login, and only then
 * reads the saved keys to choose the starting step. Init hands each branch its starting id and
 * Begin sets them going, so Init must come first; a respawn repeats both. Update then drives the
 * branches each frame, while a second coroutine searches for the wave director.
 */
#include "tutorial/TutorialManager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesManager.h"
#include "match/Location.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "seams/AbstractDialog.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialAPI.h"

using engine::Debug;
using engine::Format;

namespace tutorial {

namespace {

constexpr int kLocationPollMilliseconds = 500;

}  // namespace

TutorialManager* TutorialManager::Instance() {
  // Gives null as well when the scene's runner is of another kind, so callers must check.
  return dynamic_cast<TutorialManager*>(Tutorial::TutorialManager::Instance());
}

TutorialBranch* TutorialManager::MainBranch() const { return dynamic_cast<TutorialBranch*>(mainTutorialBranch.get()); }

std::vector<TutorialBranch*> TutorialManager::Branches() const {
  std::vector<TutorialBranch*> branches;
  if (TutorialBranch* main = MainBranch()) branches.push_back(main);
  for (const auto& branch : otherTutorialBranches) {
    if (branch) branches.push_back(branch.get());
  }
  return branches;
}

// The given step is left out of the search, so a step can ask whether another one is running
// without finding itself.
bool TutorialManager::IsAnyStepProcessingNow(const engine::Component* nonCheckableStep) const {
  for (TutorialBranch* branch : Branches()) {
    for (const auto& step : branch->steps()) {
      if (step && step.get() != nonCheckableStep && step->IsInProcess()) return true;
    }
  }
  return false;
}

bool TutorialManager::IsTargetWindowNow(const std::string& targetWindowTag) {
  const auto& windows = AbstractDialog::all();
  if (targetWindowTag.empty()) return windows.empty();
  // The last window in the list counts as the top one.
  return !windows.empty() && windows.back()->windowTag == targetWindowTag;
}

bool TutorialManager::IsStepNow(const std::string& stepNameId) const {
  TutorialBranch* main = MainBranch();
  // Without a main branch the current name is taken as empty, so only an empty id matches.
  return stepNameId == (main != nullptr ? main->GetCurrentStepName() : std::string());
}

bool TutorialManager::IsStepCompleted(const std::string& stepNameId) const {
  return PlayerDataController::Instanse()->TutorialMainState.Value().Contains(stepNameId);
}

// The last matching key in the set's order decides, not the largest number: "Step7" followed by
// "Step4" gives 5. All digits of a key are joined, so "Step2Part3" reads as 23 and gives 24. Keys
// without "Step" or without digits are skipped, and with no usable key the branch starts at 1.
int TutorialManager::StartingStepIdFrom(const OrderedKeySet& mainKeys) {
  int last = 0;
  bool found = false;
  for (const std::string& key : mainKeys) {
    if (key.find("Step") == std::string::npos) continue;
    std::string digits;
    for (char c : key) {
      if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    }
    if (digits.empty()) continue;
    // A run too long for an int throws: the start routine logs it and starts nothing.
    last = std::stoi(digits);
    found = true;
  }
  return found ? last + 1 : 1;
}

int TutorialManager::GetStartingStepId() const {
  return StartingStepIdFrom(PlayerDataController::Instanse()->TutorialMainState.Value());
}

bool TutorialManager::IsMainTutorialComplete() const {
  const int starting = GetStartingStepId();
  TutorialBranch* main = MainBranch();
  // A scene without a main branch counts as complete.
  if (main == nullptr) return true;
  return std::none_of(main->steps().begin(), main->steps().end(),
                      [starting](const engine::Ref<TutorialStep>& step) { return step && step->stepId == starting; });
}

// The main branch resumes from the saved keys, which are read anew on each call, while the other
// branches start from step 1 again.
void TutorialManager::Init() {
  if (TutorialBranch* main = MainBranch()) main->Init(this, tutorialWindowController.get(), GetStartingStepId());
  for (const auto& branch : otherTutorialBranches) {
    if (branch) branch->Init(this, tutorialWindowController.get(), 1);
  }
}

void TutorialManager::Begin() {
  for (TutorialBranch* branch : Branches()) branch->DoStep();
}

void TutorialManager::OnRespawn() {
  // Progress saved since the last start is picked up here, and the branches begin at once, without
  // the start delay.
  Init();
  Begin();
}

void TutorialManager::SaveWave() {
  // The clamp keeps the key within the known waves: with a count of 3, a current wave of 5 is
  // saved as "Wave3Completed". The count must not be negative, because std::clamp needs a lower
  // bound no greater than the upper one.
  const int wave = std::clamp(PlayerIndicatorsController::Instance()->CurrentWave.Value(), 0, _maxWavesCount);
  PlayerDataController* store = PlayerDataController::Instanse();
  store->TutorialMainState.MutableValue().Add(Format("Wave{0}Completed", wave));
  store->SaveTutorialState();
  Debug::Log(Format("save wave {0}", wave), this);
}

void TutorialManager::Awake() {
  Tutorial::TutorialManager::Awake();
  for (TutorialBranch* branch : Branches()) branch->LoadSteps();
}

void TutorialManager::OnEnable() { Tutorial::TutorialManager::OnEnable(); }

void TutorialManager::OnDisable() {
  Tutorial::TutorialManager::OnDisable();
  // A runner that goes mid-step leaves no frozen game behind.
  TutorialAPI::Instance()->SetPause(false);
}

// The coroutine is given a reference to the runner instead of relying on `this`, so it can tell
// after a wait whether the runner still exists.
void TutorialManager::Start() { engine::Task<void> run = StartSequence(engine::Ref<TutorialManager>(this)); }

engine::Task<void> TutorialManager::StartSequence(engine::Ref<TutorialManager> self) {
  try {
    // The scene may have set the branches after the runner woke.
    for (TutorialBranch* branch : self->Branches()) branch->LoadSteps();
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    const std::string sceneName = scene != nullptr ? scene->name() : std::string();
    const auto& followed = self->useWaveManagerSceneList;
    // Waves are saved only in the listed scenes. The largest wave id among the main steps must be
    // known before the first save, since SaveWave clamps to it.
    if (std::find(followed.begin(), followed.end(), sceneName) != followed.end()) {
      if (TutorialBranch* main = self->MainBranch()) {
        for (const auto& step : main->steps()) {
          if (step) self->_maxWavesCount = std::max(self->_maxWavesCount, step->waveId);
        }
      }
      TutorialManager* raw = self.get();
      // The number of passed waves serves only as a signal; SaveWave reads the current wave
      // itself.
      PlayerIndicatorsController::Instance()->LocalPlayerStatistics.PassedWavesCount.AddListener(
          raw, [raw](int /*passed*/) { raw->SaveWave(); });
    }

    engine::Task<void> authenticated = PlayerDataController::Instanse()->AuthenticatedTask();
    co_await authenticated;
    // The runner may have been destroyed during the login, so nothing of it may be touched before
    // this check.
    if (!self) co_return;

    // Decided only after the login, as it depends on the player's saved keys. When complete, no
    // branch is initialised or begun here, the other branches included, but the search for the
    // director below still runs.
    if (self->IsMainTutorialComplete()) {
      Debug::Log("ALL TUTORIAL STEPS COMPLETE FOR THIS SCENE", self.get());
    } else {
      if (!self->_listensForRespawn) {
        TutorialManager* raw = self.get();
        AddOwnedListener(TutorialAPI::Instance()->Events.DeathScreenClosed, raw, [raw] { raw->OnRespawn(); });
        self->_listensForRespawn = true;
      }
      self->Init();
      // Init has already run when the delay begins, so the branches are ready by the time Begin
      // calls them. An inactive runner does not start the routine.
      if (self->gameObject()->activeInHierarchy()) self->StartRoutine(self->BeginAfterDelay());
    }
  } catch (const std::exception& error) {
    // The branches not started yet stay idle.
    Debug::LogException(error, self.get());
    // After a failure the search for the director is skipped too.
    co_return;
  }
  engine::Task<void> lookup = FindLocation(self);
  co_await lookup;
}

engine::Task<void> TutorialManager::FindLocation(engine::Ref<TutorialManager> self) {
  // Ends when a location with a director turns up or when the runner is gone. A location whose
  // director is not set yet is passed over and looked at again on the next round.
  while (self) {
    for (Location* location : engine::FindObjectsOfType<Location>()) {
      if (location->WavesManager) {
        self->attackWavesManager = location->WavesManager;
        co_return;
      }
    }
    // Waits once per full pass over the locations, so the scene is searched about twice a second
    // instead of every frame.
    engine::Task<void> wait = engine::Delay(kLocationPollMilliseconds);
    co_await wait;
  }
}

engine::Routine TutorialManager::BeginAfterDelay() {
  // Real time: the tutorial pause does not hold the start.
  co_await engine::WaitForSecondsRealtime{_startDelay};
  Begin();
}

void TutorialManager::Update() {
  // The branches advance before the base class does its own update.
  for (TutorialBranch* branch : Branches()) branch->UpdateStep();
  Tutorial::TutorialManager::Update();
}

}  // namespace tutorial
