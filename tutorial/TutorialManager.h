#pragma once
// The tutorial runner of a scene: waits for the login, resumes the main branch after the last
// saved step key, starts every branch after its start delay, drives them every frame, restarts
// them when the death screen closes, and saves the passed waves in the scenes it names.
//
//   auto* runner = object->AddComponent<tutorial::TutorialManager>();
//   runner->mainTutorialBranch = mainBranch;
//   runner->otherTutorialBranches.push_back(contextBranch);

#include <string>
#include <vector>

#include "foundations/OrderedKeySet.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "seams/TutorialManager.h"
#include "tutorial/TutorialBranch.h"
#include "tutorial/UITutorialWindowController.h"

class AtackWavesManager;

namespace tutorial {

class TutorialManager : public Tutorial::TutorialManager {
 public:
  // Scene settings.
  std::vector<std::string> useWaveManagerSceneList;
  engine::Ref<UITutorialWindowController> tutorialWindowController;
  std::vector<engine::Ref<TutorialBranch>> otherTutorialBranches;
  // mainTutorialBranch (the base's) holds the main branch.

  // Seconds of real time between the initialisation and the start of the branches.
  void SetStartDelay(float seconds) { _startDelay = seconds; }
  // The start value of the wave count; the main branch's largest wave id wins when larger.
  void SetMaxWavesCount(int count) { _maxWavesCount = count; }
  int maxWavesCount() const { return _maxWavesCount; }

  // The wave director of the scene's location, once found.
  engine::Ref<AtackWavesManager> attackWavesManager;

  // The runner of the current scene when it is this kind; null otherwise.
  static TutorialManager* Instance();

  TutorialBranch* MainBranch() const;

  bool IsAnyStepProcessingNow(const engine::Component* nonCheckableStep) const override;
  // Empty tag: no window is open. A tag: the top window carries it.
  static bool IsTargetWindowNow(const std::string& targetWindowTag);
  bool IsStepNow(const std::string& stepNameId) const;
  bool IsStepCompleted(const std::string& stepNameId) const;

  // Where the main branch resumes: one past the number in the last saved key holding "Step".
  static int StartingStepIdFrom(const OrderedKeySet& mainKeys);
  int GetStartingStepId() const;
  // No step of the main branch has the starting id.
  bool IsMainTutorialComplete() const;

  void Init();
  void Begin();
  void OnRespawn();
  // Saves the current wave, clamped to the wave count, as passed.
  void SaveWave();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;

 private:
  static engine::Task<void> StartSequence(engine::Ref<TutorialManager> self);
  static engine::Task<void> FindLocation(engine::Ref<TutorialManager> self);
  engine::Routine BeginAfterDelay();
  std::vector<TutorialBranch*> Branches() const;  // main first, then the others in list order

  float _startDelay = 0.f;
  int _maxWavesCount = 0;
  bool _listensForRespawn = false;
};

}  // namespace tutorial
