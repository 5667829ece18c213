#pragma once
// The kinds of tutorial step triggers. Each watches one condition of the game and reports it
// through the base's SetTriggered(); none overrides the base. Scene content names them:
//
//   auto* trigger = tutorial::StepPartKinds<tutorial::AbstractTrigger>::Add(*object, "WaveActiveTrigger");
//
// Polled kinds check every `_maxUpdateTime` seconds, of real time for those that must go on
// checking while the tutorial pause holds game time at 0, of game time for the others.

#include <string>

#include "platform/core/Object.h"
#include "tutorial/TutorialStepParts.h"

namespace tutorial {

class TutorialManager;

// Counts the period down on its clock and checks once it runs out; the first check comes in the
// first frame in which the clock moves.
class PolledTrigger : public AbstractTrigger {
 public:
  void Update() override;

 protected:
  enum class Clock { Real, Game };
  PolledTrigger(Clock clock, float maxUpdateTime) : _maxUpdateTime(maxUpdateTime), _clock(clock) {}
  virtual void Check() = 0;

 public:
  float _maxUpdateTime;

 private:
  Clock _clock;
  float _updateTime = 0.f;
};

// Game time.
class CanvasObjectActiveTrigger : public PolledTrigger {
 public:
  std::string objectNameId;
  CanvasObjectActiveTrigger() : PolledTrigger(Clock::Game, 0.f) {}
  std::string MissingTarget() const override;

 protected:
  void Check() override;
};

class MeshObjectActiveTrigger : public PolledTrigger {
 public:
  std::string objectNameId;
  MeshObjectActiveTrigger() : PolledTrigger(Clock::Game, 0.f) {}
  std::string MissingTarget() const override;

 protected:
  void Check() override;
};

// The first marker of the name is near the middle of the screen and the camera's forward ray
// rests on its object within `seeDistance`.
class MobSeeTrigger : public PolledTrigger {
 public:
  std::string objectNameId;
  float seeDistance = 20.f;
  MobSeeTrigger() : PolledTrigger(Clock::Game, 0.5f) {}
  std::string MissingTarget() const override;
  bool Seen() const;

 protected:
  void Check() override;
};

// At most `targetCount` component units alive.
class ZombiesCountTrigger : public PolledTrigger {
 public:
  int targetCount = 0;
  ZombiesCountTrigger() : PolledTrigger(Clock::Game, 0.f) {}

 protected:
  void Check() override;
};

class UnitPoolLoadCompleteTrigger : public PolledTrigger {
 public:
  UnitPoolLoadCompleteTrigger() : PolledTrigger(Clock::Game, 0.5f) {}

 protected:
  void Check() override;
};

// Real time.
class CheckGameModeTrigger : public PolledTrigger {
 public:
  std::string targetGameMode;
  CheckGameModeTrigger() : PolledTrigger(Clock::Real, 0.5f) {}

 protected:
  void Check() override;
};

// The player still owns the tutorial container.
class FreeStatusNotActivatedTrigger : public PolledTrigger {
 public:
  std::string freeStatusContainerId;
  FreeStatusNotActivatedTrigger() : PolledTrigger(Clock::Real, 0.5f) {}

 protected:
  void Check() override;
};

class PlayerControlsEnabledTrigger : public PolledTrigger {
 public:
  bool triggerIfEnabled = true;
  PlayerControlsEnabledTrigger() : PolledTrigger(Clock::Real, 0.5f) {}

 protected:
  void Check() override;
};

class PlayerReachLevelTrigger : public PolledTrigger {
 public:
  int targetLevel = 1;
  PlayerReachLevelTrigger() : PolledTrigger(Clock::Real, 0.5f) {}

 protected:
  void Check() override;
};

// Fires while the main key is saved (or, with triggerIfIncomplete, while it is missing) and
// resets as soon as that changes.
class StepCheckTrigger : public PolledTrigger {
 public:
  std::string stepNameId;
  bool triggerIfIncomplete = false;
  StepCheckTrigger() : PolledTrigger(Clock::Real, 0.5f) {}

 protected:
  void Check() override;
};

// Fires while the runner's tutorial is not completed, resets once it is.
class TutorialActiveTrigger : public PolledTrigger {
 public:
  TutorialActiveTrigger() : PolledTrigger(Clock::Real, 0.5f) {}

 protected:
  void Check() override;
};

// Every frame.
class LobbyLoadedTrigger : public AbstractTrigger {
 public:
  void Update() override;
};

class MedkitCountTrigger : public AbstractTrigger {
 public:
  int targetCount = 1;
  void Update() override;
};

class WaveActiveTrigger : public AbstractTrigger {
 public:
  int targetWaveIndex = 0;
  void Update() override;
};

// The local player's health changed to a value in [1, minValue). Looks for the local player
// every frame until it can listen to his health.
class LowHPTrigger : public AbstractTrigger {
 public:
  int minValue = 30;
  bool _subscribed = false;
  void Update() override;
};

// Facade events, heard from the start on.
class EnterMapsShopTrigger : public AbstractTrigger {
 public:
  void Start() override;
};

class EnterSkinsShopTrigger : public AbstractTrigger {
 public:
  void Start() override;
};

class EnterWeaponsShopTrigger : public AbstractTrigger {
 public:
  void Start() override;
};

class PlayerDeathTrigger : public AbstractTrigger {
 public:
  void Start() override;
};

class ResultScreenShowTrigger : public AbstractTrigger {
 public:
  void Start() override;
};

// A mob's spent armour points reached `triggerValue`.
class MobArmorSpentTrigger : public AbstractTrigger {
 public:
  int triggerValue = 5;
  void Awake() override;
};

// The local player picked up an item in a match whose goal is delivering them.
class SupplyGotTrigger : public AbstractTrigger {
 public:
  void Start() override;
};

// The runner's wave director completed its last wave; waits for the runner and its director.
class LastWaveEndTrigger : public AbstractTrigger {
 public:
  void Start() override;
  void Update() override;

 private:
  engine::Ref<TutorialManager> _runner;
  bool _runnerSeen = false;
  bool _waiting = false;
};

// Heard while enabled.
class WaveStartedTrigger : public AbstractTrigger {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int _handler = 0;
};

// A wave started that is neither the level's first nor its last.
class WaveEndTrigger : public AbstractTrigger {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int _handler = 0;
};

// The wave composition panel refreshed with enemies to show.
class WaveCompositionStateChanged : public AbstractTrigger {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int _handler = 0;
};

}  // namespace tutorial
