#pragma once
// A component unit. Its template holds only a skeleton: its networked state, a navigation agent,
// a scripts root (animation controller, health bar view, item placements) and the unit data
// lists. Every other part is assembled at run time on each peer from the unit's document, in a
// chain of seven steps started when the networked state knows the unit's name; each step hooks
// the next to the loaded event of the part it sets up, and every part raises that event at the
// end of its own start, so the whole chain runs in one go. A part that throws or returns without
// its event stops the chain there with one error line, and WhenLoaded fails. The roles, taken
// once at assembly, decide what each peer gets (a dedicated server no sound part); the parts
// decide the rest inside. After the chain, the pool drives the unit only through the
// synchronised `active` flag: every peer shows the unit at its activation pose or parks it, and
// a parked unit's frame only compares that flag.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/nav/NavMeshAgent.h"
#include "units/DamageImpact.h"
#include "units/Unit.h"

class Damageable;

namespace UniUnit {

class UnitState;
class UnitAI;
class SkinController;
class EquipmentController;
class UnitHealthController;
class SkillsController;
class UnitAnimationController;
class UnitSoundController;
class IKHandler;
class UnitCommonData;
class UnitItemPlacement;
class Skill;

// Where a parked unit waits.
inline constexpr engine::Vector3 kParkedPosition{0.f, -999.f, 0.f};

class Unit : public ::Unit {
 private:
  // What the frame reads (the unit's own pass and its state's), kept in one or two cache lines
  // with the agent below.
  bool _initialized = false;
  bool _prevActive = false;
  bool _peerIsServer = false;
  bool _peerIsClient = false;
  engine::Ref<UnitState> _unitState;
  engine::Ref<UnitAI> _unitAI;
  engine::Ref<UnitAnimationController> _animationController;

 public:
  struct KillRewards {
    int xp = 0;  // experience for the killer
  };

  // The birth skill comes with the unit's behaviour; it fills these in, and until then a unit
  // has none. `is` tells whether a skill of the scripts root is the birth skill, `start` aims it
  // at the skin and starts it at once, `isPlaying` tells whether it still plays.
  struct BirthSkillHooks {
    std::function<bool(const Skill& skill)> is;
    std::function<void(Skill& skill, Unit& unit)> start;
    std::function<bool(const Skill& skill)> isPlaying;
  };
  static void SetBirthSkillHooks(BirthSkillHooks hooks);

  // Credits a kill's experience on the server (attacker id, experience); the experience
  // service fills it in. While it is empty no experience is credited.
  using ExperienceCredit = std::function<void(const std::string& attackerId, int xp)>;
  static void SetExperienceCredit(ExperienceCredit credit);

  Unit();
  Unit(const Unit& other);
  ~Unit() override;

  // Every component unit from its creation to its destruction.
  static const std::vector<Unit*>& all();
  // This peer's roles, refreshed by every unit every frame.
  static inline bool isServerMode = false;
  static inline bool isClientMode = false;

  engine::Ref<engine::NavMeshAgent> agent;
  engine::Ref<engine::GameObject> scriptRoot;  // the behaviour parts; off while parked
  engine::Event<> onUnitLoaded;                // once, when the assembly is complete
  engine::Event<> onCanUsedAgain;              // when the unit was killed
  engine::Ref<UnitCommonData> unitCommonData;
  bool unitServer = false;  // this peer runs the unit's server side
  KillRewards killRewards;

  // Completes when the assembly has finished (at once when it has); fails, with the reason,
  // when a step stopped it or the unit was destroyed before it loaded.
  engine::Task<void> WhenLoaded();
  bool assemblyFailed() const { return _step == Step::Failed; }
  // The roles this peer had when the unit assembled: the parts made were chosen by them. A peer
  // that is neither server nor client counts as a client.
  bool serverRole() const { return _serverRole; }
  bool clientRole() const { return _clientRole; }

  const std::string& unitName() const { return _unitName; }
  UnitHealthController* healthController() const { return _healthController.get(); }
  Damageable* damageable() const { return _damageable.get(); }
  UnitState* unitState();
  SkillsController* skillsController() const { return _skillsController.get(); }
  SkinController* skinController() const { return _skinController.get(); }
  EquipmentController* equipmentController() const { return _equipmentController.get(); }
  UnitAI* unitAI() const { return _unitAI.get(); }
  UnitAnimationController* animationController();
  UnitSoundController* unitSoundController() const { return _unitSoundController.get(); }
  IKHandler* ikHandler() const { return _ikHandler.get(); }

  // The item placements among the unit's active children, found again while the list is empty.
  const std::vector<engine::Ref<UnitItemPlacement>>& placementList();
  // The first placement of that name, or null.
  UnitItemPlacement* GetPlacement(std::string_view placementName);

  // The birth skill exists and is playing.
  bool inBornNow() const;
  // Server: destroys the unit (or a generated child) over the network.
  void KillUnit();
  void KillChildUnit(engine::GameObject* child);
  // The AI's death handling: completes an off-mesh link being crossed, raises onCanUsedAgain.
  void OnUnitKilled(const DamageImpact& impact);

  bool Initialized() const override { return _initialized; }
  bool Alive() const override;
  void Awaken() override;
  void Activate(engine::Vector3 position, engine::Quaternion rotation, bool awakenedByDefault) override;
  void Activate();
  void Deactivate() override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnStartServer() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  // The assembly chain, in order.
  virtual void Init();
  virtual void SetupSkin();
  virtual void SetupEquipment();
  virtual void SetupHealth();
  virtual void SetupSkills();
  virtual void SetupAnimator();
  virtual void SendUnitLoaded();

  virtual void OnActivate(engine::Vector3 position, engine::Quaternion rotation);
  virtual void OnDeactivate();
  // Each tells whether it credited or counted the kill.
  bool OnDeadServer(const DamageImpact& impact);
  bool OnDeadClient(const DamageImpact& impact);

 private:
  void ContinueInit();

  enum class Step { Waiting, Skin, Equipment, Health, Skills, Animator, Loaded, Failed };
  static const char* StepName(Step step);

  // Hooks `next` (through its virtual slot) to the loaded event of `part`; StopWaiting unhooks it.
  template <class Part, class GetEvent>
  void WaitFor(Part* part, GetEvent event, void (Unit::*next)());
  void StopWaiting();
  // Starts a part; when it throws or returns without its loaded event, the assembly stops.
  template <class Launch>
  void StartPart(Step waiting, Launch start);
  void Fail(const std::string& reason);
  void SettleWaiters();

  std::string _unitName;
  engine::Ref<UnitSoundController> _unitSoundController;
  engine::Ref<EquipmentController> _equipmentController;
  engine::Ref<UnitHealthController> _healthController;
  engine::Ref<Damageable> _damageable;
  engine::Ref<SkillsController> _skillsController;
  engine::Ref<SkinController> _skinController;
  engine::Ref<IKHandler> _ikHandler;
  std::vector<engine::Ref<UnitItemPlacement>> _placementList;
  engine::Ref<Skill> _bornSkill;
  Step _step = Step::Waiting;
  int _documentWait = 0;  // the listener on the document store while the unit's document is missing
  bool _healthLoaded = false;
  std::string _failure;
  bool _serverRole = false;
  bool _clientRole = false;
  bool _inAll = false;
  std::function<void()> _stopWaiting;  // unhooks the pending chain step from the part it waits for
  std::vector<engine::TaskCompletionSource<void>> _loadWaiters;
  int _deadClientSubscription = 0;
  int _deadServerSubscription = 0;
};

}  // namespace UniUnit
