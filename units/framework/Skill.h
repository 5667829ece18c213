#pragma once
// The base of every skill of a component unit: a component on the unit's scripts root, linked by
// its name to its section of the unit's document and to the remote calls. The unit's skills
// controller adds it and steps it every frame; the AI (or the unit itself) activates it. A skill
// runs on every peer; what must happen once per match is guarded by serverMode.
//
// The common clocks: while an action runs, the duration clock counts up and the action ends once
// it passes durationTime; otherwise the cool-down clock counts up from the end of the last action
// and the skill is ready once it passes cullDownTime. Both comparisons are strict.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "units/framework/SkillConfig.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

class Unit;
class SkillsController;

class Skill : public engine::Component {
 public:
  using OnActionComplete = engine::Event<Skill*>;

  Skill() = default;
  // A copy has the same values but no listeners and looks its unit up again.
  Skill(const Skill& other);
  Skill& operator=(const Skill&) = delete;
  // Tells the controller that steps it, so that it no longer keeps its address.
  ~Skill() override;

  OnActionComplete onActionComplete;  // raised with the skill when an action ends
  std::string skillName;              // set by the controller when it adds the skill
  int priority = 0;                   // among attacks and defences, the higher wins
  float cullDownTime = 0.f;           // seconds from the end of an action to readiness
  float durationTime = 0.f;           // seconds an action lasts when it ends through the common step
  bool activeNow = false;             // an action is running
  bool isReady = false;               // the AI may choose the skill

  // True on the peer that runs the unit as server; the controller sets it from the unit when it
  // adds the skill and again whenever the unit's role has changed, before the next step.
  bool serverMode() const { return _serverMode; }
  void SetServerMode(bool serverMode) { _serverMode = serverMode; }
  // The owning unit: found on first use on the skill's object or its parents, then kept.
  Unit* unit();
  bool isInitialized() const { return _isInitialized; }

  // Called by the start step. The common set-up: not active, ready, and the cool-down clock at
  // cullDownTime so that the next step keeps the skill ready. Concrete skills read their section
  // here too.
  virtual void Init();
  // The common per-frame step (see above), with the frame's game time.
  virtual void UpdateSkill();
  // What the skill does when an action starts; nothing unless the skill says.
  virtual void OnActivateSkill() {}
  // The common end of an action: not active, the cool-down clock restarted, onActionComplete.
  virtual void OnDeactivateSkill();

  // Starts an action, even on a running or cooling skill: a running one restarts.
  void ActivateSkill();
  void DeactivateSkill() { OnDeactivateSkill(); }

  // Adds to `target` a new skill of this skill's own class, at that class's initial values, and
  // returns it. The engine can't make a component from a run-time class, so every class that is
  // used as a template overrides this, each with its own class:
  //   Skill* AddNewOfClassTo(engine::GameObject& target) const override {
  //     return target.AddComponent<Melee>(); }
  // The base writes an error line and adds nothing.
  virtual Skill* AddNewOfClassTo(engine::GameObject& target) const;

  void Start() override { Init(); }
  // Parking the unit runs the common end (onActionComplete is raised even when no action ran)
  // and leaves the skill ready.
  void OnDisable() override;

  // The controller passes over a skill that is asleep: its step asked for it (SleepUntilWoken)
  // and nothing has changed its state since.
  bool asleep() const { return _asleep; }

 protected:
  // Called from a step that found nothing to do and will find nothing until the skill's own state
  // changes: the controller stops stepping it until Wake. Only a step that does all of the class's
  // per-frame work may ask, so a class that adds work to an inherited step overrides the step;
  // one that replaces the step without asking is stepped every frame.
  void SleepUntilWoken() { _sleepAsked = true; }
  // Steps the skill again from the controller's next turn on (this frame's, if still to come).
  // Every change of the state a sleeping step looks at calls it.
  void Wake();

  // This skill's section of its unit's document; fails (logged) without a unit.
  SkillConfig Config();
  // The shared keys, each into its field.
  SkillConfig& ReadPriority(SkillConfig& config) { return config.Read(SkillKeys::kPriority, priority); }
  SkillConfig& ReadCullDown(SkillConfig& config) { return config.Read(SkillKeys::kCullDown, cullDownTime); }
  SkillConfig& ReadDuration(SkillConfig& config) { return config.Read(SkillKeys::kDuration, durationTime); }

  float _cdTime = 0.f;   // seconds since the last action ended
  float _durTime = 0.f;  // seconds since the running action started
  bool _isInitialized = false;

 private:
  friend class SkillsController;

  bool _serverMode = true;
  bool _sleepAsked = false;  // set by the step, taken by the controller right after it
  // The controller's own flag, mirrored here so that waking an awake skill costs nothing.
  bool _asleep = false;
  engine::Ref<Unit> _unit;
  // The controller that keeps this skill's address (set and cleared by it); never copied.
  SkillsController* _controller = nullptr;
};

}  // namespace UniUnit
