/*
 * Turns a unit's "anim" configuration and its movement, combat and damage calls into parameters of
 * one main animator. SetupAnimator picks the controller, and SetClips swaps the packs' clips into
 * it and records which gaits may be used and how fast they play. Follow, Ram and Strafe then read
 * those gaits, so they change little until a set-up has succeeded. The parameters they write go
 * through a cache of indices, while one-off moments such as an attack address theirs by name. In
 * the other direction, canMove asks the controller's state behaviours whether the current
 * animation holds the unit in place.
 */
#include "units/framework/UnitAnimationController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "units/framework/AbstractSMB.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/UnitAnimationsPack.h"
#include "units/framework/UnitCommonData.h"

namespace UniUnit {
namespace {

using Json = nlohmann::json;

// A value from a movement skill that is no number would stay in a damped parameter for good.
float Finite(float value, float fallback = 0.f) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// A copy takes over only the animator reference and the move type. The gaits, override controller
// and caches start from their defaults, so the copy needs its own SetupAnimator before it has a
// gait.
UnitAnimationController::UnitAnimationController(const UnitAnimationController& other)
    : engine::Component(other),
      engine::AnimationEventReceiver(other),
      mainAnimator(other.mainAnimator),
      _moveType(other._moveType) {}

// The animator remembered for the behaviours needs no remapping: canMove compares it with the
// current one and collects again when they differ.
void UnitAnimationController::RemapReferences(const engine::ObjectRemap& map) { map.Remap(mainAnimator); }

// The table is built on the first call and shared by all instances, so it must hold nothing that
// depends on one unit.
const engine::AnimationEventTable& UnitAnimationController::animationEvents() const {
  static const auto table = engine::AnimationEventTable()
                                .Add("FootL", &UnitAnimationController::FootL)
                                .Add("FootR", &UnitAnimationController::FootR)
                                .Add("Hit", &UnitAnimationController::Hit)
                                .Add("Get", &UnitAnimationController::Get)
                                .Add("End", &UnitAnimationController::End)
                                .Add("Land", &UnitAnimationController::Land);
  return table;
}

// The whole section is checked before anything is changed: a missing or mistyped entry returns
// with the earlier gaits and controller intact, and onAnimatorLoaded is not raised.
void UnitAnimationController::SetupAnimator(std::string_view unitName, const UnitCommonData* commonData) {
  const Json* config = ConfigLoader::GetAnimationConfig(unitName);
  if (config == nullptr) {
    engine::Debug::LogErrorFormat("Unit animator of \"{0}\": no \"anim\" section of a loaded document", unitName);
    return;
  }
  auto type = config->find("type");
  auto mayFall = config->find("may_fall");
  auto packs = config->find("packs");
  if (type == config->end() || !type->is_string() || mayFall == config->end() || !mayFall->is_boolean() ||
      packs == config->end() || !packs->is_object()) {
    engine::Debug::LogErrorFormat(
        "Unit animator of \"{0}\": \"anim\" needs \"type\" (a text), \"may_fall\" (true or false) and \"packs\" (an "
        "object)",
        unitName);
    return;
  }
  // The comparison is exact, so any other text, "generic" in lower case included, selects the
  // humanoid controller and packs.
  const bool generic = type->get_ref<const std::string&>() == "GENERIC";
  _mayFall = mayFall->get<bool>();
  // A gait is available only through a pack of this set-up.
  _walk = _run = _ram = _strafe = StateParam{};

  // Without an animator or a controller the unit still plays its part, unanimated: the gaits stay
  // unavailable and no clip raises an event.
  engine::Animator* main = animator();
  const UnitAnimationsPackList* list = commonData != nullptr ? commonData->unitAnimationsPackList.get() : nullptr;
  engine::RuntimeAnimatorController* controller = nullptr;
  if (list != nullptr) {
    controller = generic ? list->genericAnimatorController.get() : list->humanoidAnimatorController.get();
  }
  if (main == nullptr) {
    engine::Debug::LogWarningFormat("Unit animator of \"{0}\": the template gives no main animator; it runs unanimated",
                                    unitName);
  } else {
    main->SetApplyRootMotion(false);
    // Units of one kind must not move in lockstep.
    main->SetSpeed(1.f + engine::Random::Range(-0.05f, 0.05f));
    if (main->gameObject() != gameObject()) {
      engine::Debug::LogWarningFormat(
          "Unit animator of \"{0}\": the main animator is on another object; its clips' events will not reach the "
          "controller",
          unitName);
    }
    // A skin brings its own animator: the main one drives the unit, so the other goes.
    for (engine::Animator* other : main->GetComponentsInChildren<engine::Animator>()) {
      // The search can return the main animator as well, and destroying that would leave the unit
      // without one.
      if (other == main) continue;
      engine::Destroy(other);
      break;
    }
    if (controller == nullptr) {
      engine::Debug::LogWarningFormat(
          "Unit animator of \"{0}\": the unit data give no {1} animator controller; it runs unanimated", unitName,
          generic ? "generic" : "humanoid");
    } else {
      // A controller can only have come from the list, so the list is not null here.
      SetClips(unitName, *controller, *packs, *list, generic);
    }
  }
  UniUnitLogger::Log("Unit animator was loaded SUCCESSFULLY");
  // Listeners are told even when the unit runs unanimated; only the early returns above skip this.
  onAnimatorLoaded.Invoke();
}

// Needs a main animator, which the caller has checked. Keys are taken in the order of
// kSupportedAnimationPacks, and a key in the configuration outside that list is passed over
// without a warning. A pack that cannot be used costs only its own clips and gait; the remaining
// packs are still applied.
void UnitAnimationController::SetClips(std::string_view unitName, engine::RuntimeAnimatorController& controller,
                                       const nlohmann::json& packs, const UnitAnimationsPackList& list, bool generic) {
  engine::Animator* main = animator();
  main->SetRuntimeAnimatorController(&controller);

  // The member holds ownership, because the animator is handed only a plain pointer to the
  // override controller.
  _override = std::make_shared<engine::AnimatorOverrideController>(&controller, controller.name());
  std::vector<std::pair<std::string, std::shared_ptr<const engine::AnimationClip>>> overrides;
  for (const char* key : kSupportedAnimationPacks) {
    auto entry = packs.find(key);
    if (entry == packs.end()) continue;
    if (!entry->is_string()) {
      engine::Debug::LogWarningFormat("Unit animator of \"{0}\": the \"{1}\" pack name is not a text; skipped",
                                      unitName, key);
      continue;
    }
    const std::string& name = entry->get_ref<const std::string&>();
    const UnitAnimationsPack* pack = generic ? list.GetAnimationsPack(name) : list.GetAnimationsPackHumanoid(name);
    if (pack == nullptr) {
      engine::Debug::LogWarningFormat("Unit animator of \"{0}\": no {1} pack \"{2}\" for \"{3}\"; its clips stay",
                                      unitName, generic ? "generic" : "humanoid", entry->get_ref<const std::string&>(),
                                      key);
      continue;
    }
    // Clips are paired by name: an item replaces the controller's clip of the same name, and a
    // clip without a match gets no override entry.
    for (const auto& clip : controller.animationClips()) {
      if (clip == nullptr) continue;
      for (const UnitAnimationsPack::AnimationItem& item : pack->animations) {
        if (item.name == clip->name() && item.clip != nullptr) overrides.emplace_back(clip->name(), item.clip);
      }
    }
    // Finding the pack is enough to make its gait available, even if none of its clips matched. A
    // multiplier that is no finite number becomes 0, and a key other than these four contributes
    // clips only.
    const std::string_view gait = key;
    StateParam param{true, Finite(pack->speedMultiplier)};
    if (gait == "walk") _walk = param;
    if (gait == "run") _run = param;
    if (gait == "ram") _ram = param;
    if (gait == "strafe") _strafe = param;
  }
  _override->ApplyOverrides(overrides);
  main->SetRuntimeAnimatorController(_override.get());
  // The behaviours gathered so far may belong to the previous controller, so they are gathered
  // again once the override is in place.
  CollectBehaviours();
}

void UnitAnimationController::OnEnable() { CollectBehaviours(); }

// Records the animator and its parameter layout beside the list, so that canMove can tell when the
// list is out of date. Without an animator the list is left empty.
void UnitAnimationController::CollectBehaviours() const {
  _smbArray.clear();
  _smbLayout = 0;
  _smbAnimator = animator();
  if (_smbAnimator != nullptr) {
    _smbArray = _smbAnimator->GetBehaviours<AbstractSMB>();
    _smbLayout = _smbAnimator->parameterLayout();
  }
}

// A unit without an animator may always move. Otherwise one behaviour that is both active and
// holding is enough to stop it.
bool UnitAnimationController::canMove() const {
  const engine::Animator* main = animator();
  if (main == nullptr) return true;
  // Comparing two stamps is cheap enough for frequent calls and keeps the loop from reading
  // behaviours of a replaced animator or controller.
  if (main != _smbAnimator || main->parameterLayout() != _smbLayout) CollectBehaviours();
  for (const AbstractSMB* smb : _smbArray) {
    if (smb->active() && smb->Holds(*main)) return false;
  }
  return true;
}

// Walking and running can be set together. With a maxSpeed of 4, a speed of 0.1 gives 1 against a
// threshold of 2 and only walks, while 0.3 gives 3 and also runs if that gait is available.
void UnitAnimationController::Follow(float speed, float maxSpeed) {
  engine::Animator* main = animator();
  if (main == nullptr) return;
  speed = Finite(speed);
  maxSpeed = Finite(maxSpeed);
  main->SetBoolAt(Index(*main, kRam), false);
  // Clamped to 1 to 3, with 1 standing in for a value that is not finite, and damped so that a
  // change of move type blends over several frames.
  main->SetFloatAt(Index(*main, kMoveType), std::clamp(Finite(_moveType, 1.f), 1.f, 3.f), 1.f,
                   engine::Time::deltaTime());
  main->SetBoolAt(Index(*main, kStrafe), false);
  // Without a walk pack the running parameters are not touched either, so a run pack alone has no
  // effect here.
  if (!_walk.available) return;
  main->SetBoolAt(Index(*main, kWalk), speed > 0.01f);
  // The floor keeps the playback speed above zero: a standing unit gets 0.01.
  main->SetFloatAt(Index(*main, kWalkSpeed), std::max(_walk.speedMultiplier * speed, 0.01f));
  // The agent's real speed (10 × speed) above half the configured one.
  main->SetBoolAt(Index(*main, kRun), 10.f * speed > 0.5f * maxSpeed && _run.available);
  main->SetFloatAt(Index(*main, kRunSpeed), _run.speedMultiplier * speed);
}

// The other gaits are cleared even when no ram pack exists, which leaves such a unit with no gait
// flag set.
void UnitAnimationController::Ram(float speed, float /*maxSpeed*/) {
  engine::Animator* main = animator();
  if (main == nullptr) return;
  main->SetBoolAt(Index(*main, kStrafe), false);
  main->SetBoolAt(Index(*main, kWalk), false);
  main->SetBoolAt(Index(*main, kRun), false);
  if (!_ram.available) return;
  main->SetBoolAt(Index(*main, kRam), true);
  // Playback never drops below the multiplier itself: with 1.5, a speed of 0.4 still gives 1.5,
  // and a speed of 2 gives 3.
  main->SetFloatAt(Index(*main, kRamSpeed), std::max(_ram.speedMultiplier * Finite(speed), _ram.speedMultiplier));
}

// Unlike Ram, this returns before changing anything when the gait is unavailable, so the previous
// gait's flags stay as they were.
void UnitAnimationController::Strafe(float vertical, float horizontal) {
  engine::Animator* main = animator();
  if (main == nullptr || !_strafe.available) return;
  main->SetBoolAt(Index(*main, kRam), false);
  main->SetFloatAt(Index(*main, kStrafeSpeed), _strafe.speedMultiplier);
  main->SetBoolAt(Index(*main, kStrafe), true);
  main->SetFloatAt(Index(*main, kVertical), Finite(vertical), 0.5f, engine::Time::deltaTime());
  main->SetFloatAt(Index(*main, kHorizontal), Finite(horizontal), 0.5f, engine::Time::deltaTime());
}

bool UnitAnimationController::playsMoments() const {
  engine::Animator* main = animator();
  return main != nullptr && main->runtimeAnimatorController() != nullptr;
}

// Looks a parameter up by name once and afterwards answers from the cache. The rows of kNames must
// stay in the order of FrameParameter, since the enumerator is used as the row number.
int UnitAnimationController::Index(engine::Animator& main, FrameParameter parameter) {
  using Type = engine::AnimatorControllerParameterType;
  struct Named {
    const char* name;
    Type type;
  };
  static constexpr std::array<Named, kFrameParameterCount> kNames{{{"Ram", Type::Bool},
                                                                   {"MoveType", Type::Float},
                                                                   {"Strafe", Type::Bool},
                                                                   {"Walk", Type::Bool},
                                                                   {"WalkSpeed", Type::Float},
                                                                   {"Run", Type::Bool},
                                                                   {"RunSpeed", Type::Float},
                                                                   {"RamSpeed", Type::Float},
                                                                   {"StrafeSpeed", Type::Float},
                                                                   {"Vertical", Type::Float},
                                                                   {"Horizontal", Type::Float},
                                                                   {"Jump", Type::Bool},
                                                                   {"JumpType", Type::Int}}};
  constexpr std::int16_t kUnknown = -2;
  // Indices hold only for one animator and one layout, so a change of either marks every entry as
  // not yet looked up.
  if (_frame.animator != &main || _frame.layout != main.parameterLayout()) {
    _frame.animator = &main;
    _frame.layout = main.parameterLayout();
    _frame.at.fill(kUnknown);
  }
  std::int16_t& at = _frame.at[parameter];
  if (at == kUnknown)
    at = static_cast<std::int16_t>(main.ParameterIndex(kNames[parameter].name, kNames[parameter].type));
  return at;
}

// The trigger comes last, so the type and the chosen state are already set when it fires. A state
// missing from kAttackStates would not be cleared by the next attack.
void UnitAnimationController::Attack(std::string_view animationState) {
  engine::Animator* main = animator();
  if (main == nullptr) return;
  main->SetInteger("AttackType", engine::Random::Range(1, 4));
  for (const char* state : kAttackStates) main->SetBool(state, false);
  main->SetBool(animationState, true);
  main->SetTrigger("Attack");
}

// Matches parts of the text regardless of case: "RightHand" sets only the right flag, and a text
// naming neither side clears both.
void UnitAnimationController::SetPlacement(std::string_view placement) {
  engine::Animator* main = animator();
  if (main == nullptr) return;
  std::string lower(placement);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  main->SetBool("RightPlacement", lower.find("right") != std::string::npos);
  main->SetBool("LeftPlacement", lower.find("left") != std::string::npos);
}

// A lasting flag rather than a trigger, so the caller has to pass false to end the defence.
void UnitAnimationController::Defence(bool active) {
  if (engine::Animator* main = animator()) main->SetBool("Defence", active);
}

void UnitAnimationController::Death() {
  if (engine::Animator* main = animator()) main->SetBool("Death", true);
}

void UnitAnimationController::Jump(bool jump) {
  if (engine::Animator* main = animator()) main->SetBoolAt(Index(*main, kJump), jump);
}

void UnitAnimationController::SetJumpType(int jumpType) {
  if (engine::Animator* main = animator()) main->SetIntegerAt(Index(*main, kJumpType), jumpType);
}

// The type is written before the trigger so that it is in place when the trigger fires.
void UnitAnimationController::Damage() {
  engine::Animator* main = animator();
  if (main == nullptr) return;
  main->SetInteger("DamageType", 1);
  main->SetTrigger("Damage");
}

void UnitAnimationController::EnableAnimator() {
  if (engine::Animator* main = animator()) main->SetEnabled(true);
}

void UnitAnimationController::DisableAnimator() {
  if (engine::Animator* main = animator()) main->SetEnabled(false);
}

// Weight and target both start at the layer's current weight, so nothing shifts until a different
// target is given. An unknown layer leaves the index negative, which makes Update do nothing.
UnitAnimationController::AnimatorWeightSmooth::AnimatorWeightSmooth(engine::Animator* animator,
                                                                    std::string_view layerName)
    : _animator(animator) {
  if (animator == nullptr) return;
  _layer = animator->GetLayerIndex(layerName);
  if (_layer >= 0) _weight = _target = animator->GetLayerWeight(_layer);
}

void UnitAnimationController::AnimatorWeightSmooth::Update() {
  engine::Animator* animator = _animator.get();
  if (animator == nullptr || _layer < 0) return;
  // Each frame covers a share of the remaining gap: at 0.02 seconds that is 0.06, so from 0
  // towards 1 the weight goes to 0.06 and then 0.1164. The clamp makes a frame longer than a third
  // of a second land on the target instead of overshooting.
  _weight += (_target - _weight) * std::clamp(3.f * engine::Time::deltaTime(), 0.f, 1.f);
  animator->SetLayerWeight(_layer, _weight);
}

}  // namespace UniUnit
