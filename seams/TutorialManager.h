#pragma once
// The tutorial runner of a scene; scenes without one have no tutorial, and callers treat a
// missing runner as a completed tutorial. Its completed flag is a cache of the player's main
// tutorial keys, refreshed once a second of real time.
//
//   bool gateOpen = !Tutorial::TutorialManager::Instance() ||
//   Tutorial::TutorialManager::Instance()->IsTutorialCompleted();

#include "platform/core/Engine.h"
#include "seams/PlayerDataController.h"

namespace Tutorial {

// A chain of tutorial steps; the tutorial framework provides them.
class TutorialBranch : public engine::Component {
 public:
  // The id of the current step, -1 when no step is current.
  virtual int GetCurrentStepId() const = 0;
};

class TutorialManager : public engine::Component {
 public:
  // The runner of the current scene; null outside tutorial scenes.
  static TutorialManager* Instance() { return Current().get(); }

  // True while a runner is enabled.
  static inline bool active = false;

  bool IsTutorialCompleted() const { return _isTutorialCompleted; }

  // Whether a tutorial step other than `nonCheckableStep` (null: any) is in process now; the
  // tutorial's runner answers, this stand-in never has one.
  virtual bool IsAnyStepProcessingNow(const engine::Component* /*nonCheckableStep*/) const { return false; }

  engine::Ref<TutorialBranch> mainTutorialBranch;

  void Awake() override { Current() = engine::Ref<TutorialManager>(this); }
  void OnEnable() override { active = true; }
  void OnDisable() override { active = false; }

  void Update() override {
    // Unscaled, so that the tutorial pause (time scale 0) does not hold the refresh.
    _time -= engine::Time::unscaledDeltaTime();
    if (_time >= 0.f) return;
    _time = 1.f;
    _isTutorialCompleted = PlayerDataController::Instanse()->TutorialMainState.Value().Contains("TutorialCompleted");
  }

 private:
  static engine::Ref<TutorialManager>& Current() {
    static engine::Ref<TutorialManager> runner;
    return runner;
  }

  bool _isTutorialCompleted = false;
  float _time = 0.f;
};

}  // namespace Tutorial
