#pragma once
// The one place where a component unit touches its animator. At assembly it installs the unit's
// controller (generic or humanoid rig) with the placeholder clips replaced by the clips of the
// packs the unit's "anim" section names, and notes which gaits have a pack and at what speed
// they play. Afterwards movement, weapons, defence and death set the animator's parameters
// through it, and the clips' events come back through it as engine events. It runs on every
// peer: a dedicated server drives the animator too, as skills wait for its events and states.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/anim/AnimationEvents.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;
class UnitCommonData;
class UnitAnimationsPackList;
class AbstractSMB;

class UnitAnimationController : public engine::Component, public engine::AnimationEventReceiver {
 public:
  // Whether a pack for a gait exists, and its speed multiplier.
  struct StateParam {
    bool available = false;
    float speedMultiplier = 0.f;
  };
  struct FromToInt {
    int from = 1;
    int to = 1;
  };
  // Eases one layer's weight toward a target, a little each call.
  class AnimatorWeightSmooth {
   public:
    AnimatorWeightSmooth(engine::Animator* animator, std::string_view layerName);
    void SetWeight(float weight) { _target = weight; }
    void Update();

   private:
    engine::Ref<engine::Animator> _animator;
    int _layer = -1;
    float _weight = 0.f;
    float _target = 0.f;
  };

  // The pack keys of the "anim" section's "packs", in the order they are applied.
  static constexpr std::array<const char*, 11> kSupportedAnimationPacks{
      "idle",         "walk",           "run",          "ram",     "strafe", "jump",
      "attack_throw", "attack_special", "attack_melee", "defence", "death"};
  // The attack bools, cleared before each attack.
  static constexpr std::array<const char*, 4> kAttackStates{"MeleeAttack", "ThrowAttack", "SpecialAttack", "RamAttack"};

  // Read every frame (by the gaits, the networked state and the skills' movement check), so
  // first, ahead of the events.
  engine::Ref<engine::Animator> mainAnimator;
  float _moveType = 0.f;  // fed to "MoveType"; written by the networked state

 private:
  // The parameters set every frame, found by name once per animator and controller layout.
  enum FrameParameter : int {
    kRam,
    kMoveType,
    kStrafe,
    kWalk,
    kWalkSpeed,
    kRun,
    kRunSpeed,
    kRamSpeed,
    kStrafeSpeed,
    kVertical,
    kHorizontal,
    kJump,
    kJumpType,
    kFrameParameterCount
  };
  // Its index in `main`, looked up on first use after the layout moved (so a controller that
  // lacks one logs it as the name would, when it is first set).
  int Index(engine::Animator& main, FrameParameter parameter);
  struct FrameIndices {
    const engine::Animator* animator = nullptr;
    std::uint64_t layout = 0;
    std::array<std::int16_t, kFrameParameterCount> at{};
  };
  FrameIndices _frame;
  StateParam _walk;
  StateParam _run;
  StateParam _ram;
  StateParam _strafe;
  // The behaviours of what mainAnimator ran when they were collected, and its layout then: the
  // animator makes its behaviours anew with each controller installed, whoever installs it, and
  // no two animators or installs share a layout.
  mutable std::vector<AbstractSMB*> _smbArray;
  mutable std::uint64_t _smbLayout = 0;
  mutable const engine::Animator* _smbAnimator = nullptr;

 public:
  engine::Event<> onFootStep;  // the clips' "FootL" and "FootR"
  engine::Event<> onHit;
  engine::Event<> onGet;
  engine::Event<> onEnd;
  engine::Event<> onLand;
  engine::Event<> onAnimatorLoaded;  // set-up finished

  UnitAnimationController() = default;
  // A clone shares no installed controller: it is set up on its own.
  UnitAnimationController(const UnitAnimationController& other);

  // The assembly's animator step: reads the unit's "anim" section and raises onAnimatorLoaded.
  // A unit without its document or its "anim" keys logs an error and stops there; one without a
  // main animator or a controller in its data says so and goes on unanimated.
  void SetupAnimator(Unit* unit);
  // The same for a unit of that name with those data lists.
  void SetupAnimator(std::string_view unitName, const UnitCommonData* commonData);

  bool mayFall() const { return _mayFall; }
  // No state that must not be interrupted plays.
  bool canMove() const;
  // The main animator runs a controller, so the attack states' moments (hit, get, end) come.
  bool playsMoments() const;
  const StateParam& walk() const { return _walk; }
  const StateParam& run() const { return _run; }
  const StateParam& ram() const { return _ram; }
  const StateParam& strafe() const { return _strafe; }
  // The controller installed by the set-up; null before it.
  const engine::AnimatorOverrideController* overrideController() const { return _override.get(); }

  // Gaits, each frame from the active movement skill. `speed` is the agent's speed / 10.
  void Follow(float speed, float maxSpeed);
  void Ram(float speed, float maxSpeed);
  void Strafe(float vertical, float horizontal);

  void Attack(std::string_view animationState);
  void SetPlacement(std::string_view placement);
  void Defence(bool active);
  void Death();
  void Jump(bool jump);
  void SetJumpType(int jumpType);
  void Damage();
  void SetMoveType(float moveType) { _moveType = moveType; }
  void Idle() {}
  void EnableAnimator();
  void DisableAnimator();

  // The clips' events.
  void FootL() { onFootStep.Invoke(); }
  void FootR() { onFootStep.Invoke(); }
  void Hit() { onHit.Invoke(); }
  void Get() { onGet.Invoke(); }
  void End() { onEnd.Invoke(); }
  void Land() { onLand.Invoke(); }
  const engine::AnimationEventTable& animationEvents() const override;

  void OnEnable() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  bool _mayFall = false;

 private:
  void SetClips(std::string_view unitName, engine::RuntimeAnimatorController& controller, const nlohmann::json& packs,
                const UnitAnimationsPackList& list, bool generic);
  void CollectBehaviours() const;
  // An animator to write to, or null.
  engine::Animator* animator() const { return mainAnimator.get(); }

  Unit* _unit = nullptr;
  // Owned here: the animator only holds a handle to what it runs.
  std::shared_ptr<engine::AnimatorOverrideController> _override;
};

}  // namespace UniUnit
