/*
 * Handles a unit's birth, its block and its choice of enemies. RegisterLifeSkills hands the unit
 * three callbacks that recognise a birth skill, start it on the skin and report whether it still
 * runs. BornScale then works from its update: the first ready update with a body starts the
 * growth, and later ones count time until the birth ends. Defence keeps the blocking weapon
 * between activation and deactivation. The two searches share one list of live enemies and differ
 * only in the sort key.
 */
#include "units/framework/LifeSkills.h"

#include <limits>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "units/Damageable.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/LifeSkillsSupport.h"
#include "units/framework/SkinController.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/Weapon.h"

namespace UniUnit {

void RegisterLifeSkills() {
  Unit::BirthSkillHooks hooks;
  // The cast matches every kind derived from Born, so a new birth skill needs no change here.
  hooks.is = [](const Skill& skill) { return dynamic_cast<const Born*>(&skill) != nullptr; };
  hooks.start = [](Skill& skill, Unit& unit) {
    auto* born = dynamic_cast<Born*>(&skill);
    if (born == nullptr) return;
    SkinController* skins = unit.skinController();
    UnitSkin* skin = skins != nullptr ? skins->skin() : nullptr;
    // The body goes in before activation. Without a skin this passes null, which BornScale
    // ignores, so nothing grows.
    born->SetTargetTransform(skin != nullptr ? skin->transform() : nullptr);
    born->ActivateSkill();
  };
  hooks.isPlaying = [](const Skill& skill) {
    const auto* born = dynamic_cast<const Born*>(&skill);
    return born != nullptr && born->inBornNow();
  };
  Unit::SetBirthSkillHooks(std::move(hooks));
}

namespace lifeskills {

// A missing owner, common data, list or entry all end in the same warning and a null result, which
// PlayEffect accepts.
engine::GameObject* FindEffect(Skill& skill, std::string_view fxName) {
  Unit* owner = skill.unit();
  const UnitFXList* effects =
      owner != nullptr && owner->unitCommonData ? owner->unitCommonData->unitFXList.get() : nullptr;
  engine::GameObject* effect = effects != nullptr ? effects->GetFXTemplate(fxName) : nullptr;
  if (effect == nullptr) {
    engine::Debug::LogWarningFormat(
        "Skill \"{0}\" of unit \"{1}\": effect \"{2}\" is not in the unit's effect list; "
        "it plays none",
        ShownInLog(skill.skillName), ShownInLog(owner != nullptr ? owner->unitName() : ""), ShownInLog(fxName));
  }
  return effect;
}

void PlayEffect(const engine::GameObject* effect, engine::Vector3 position, engine::Quaternion rotation) {
  if (effect == nullptr) return;
  if (engine::GameObject* shown = engine::Instantiate(effect, position, rotation)) {
    engine::Destroy(shown, kEffectSeconds);
  }
}

}  // namespace lifeskills

// Birth ---------------------------------------------------------------------------------------

void Born::OnDeactivateSkill() {
  UniUnitLogger::Log("Born end");
  _inBornNow = false;
}

void BornScale::Init() {
  SkillConfig config = Config();
  ReadDuration(config);
  config.Read("start_scale", startScale);
  config.Read("end_scale", endScale);
  std::string easingName;
  config.Read("easing_type", easingName);
  bool ok = config.ok();
  // Each stage runs only if the one before it succeeded, so an unknown easing name is rejected
  // before the effect name is read.
  if (ok) {
    if (std::optional<engine::EaseType> easing = engine::TryParseEaseType(easingName)) {
      easingType = *easing;
    } else {
      config.Reject("easing_type", engine::Format("is \"{0}\", not an easing name", ShownInLog(easingName)));
      ok = false;
    }
  }
  std::string fxName;
  if (ok) {
    config.Read("fx_name", fxName);
    ok = config.ok();
  }
  if (!ok) {
    // Nothing to grow with: the unit is not held in a birth that never ends.
    _canBorn = false;
    _inBornNow = false;
    return;
  }
  _fxObj = lifeskills::FindEffect(*this, fxName);
  Born::Init();
}

// With a duration of 1 and the start delay of 0.5, the birth ends on the first update where more
// than 1.5 seconds have passed since DoBorn reset the timer. If no body was given, _canBorn is
// false from the start and the same timer ends the birth without growth.
void BornScale::UpdateSkill() {
  if (!isReady) {
    // Only the common set-up or parking makes the skill ready again.
    SleepUntilWoken();
    return;
  }
  _durTime += engine::Time::deltaTime();
  // A first step longer than the whole birth must not end it before the growth starts: the
  // growth would then hold the unit in a birth that nothing ends.
  if (_durTime > durationTime + _startDelay && !_canBorn) {
    OnDeactivateSkill();
    // The next update then takes the branch above and puts the skill to sleep.
    isReady = false;
  }
  if (_canBorn) DoBorn();
}

void BornScale::DoBorn() {
  // Cleared before the body check, so a body destroyed in the meantime is not tried again and the
  // timer can still end the birth.
  _canBorn = false;
  engine::Transform* body = _targetTransform.get();
  if (body == nullptr) return;
  // Set at once because the tween waits out its delay first; otherwise the skin would stand at its
  // old size until then.
  body->SetLocalScale(engine::Vector3(startScale));
  engine::Tweens::Scale(body->gameObject(), engine::Vector3(endScale), durationTime)
      .SetEase(easingType)
      .SetDelay(_startDelay);
  _inBornNow = true;
  // Restarted together with the tween, so that delay plus duration is measured from the same
  // moment.
  _durTime = 0.f;
  lifeskills::PlayEffect(_fxObj.get(), transform()->position(), transform()->rotation());
}

// Null leaves an earlier body and its pending growth as they were.
void BornScale::SetTargetTransform(engine::Transform* target) {
  if (target == nullptr) return;
  _targetTransform = target;
  _canBorn = true;
}

Skill* BornScale::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<BornScale>(); }

// Defence -------------------------------------------------------------------------------------

void Defence::Init() {
  SkillConfig config = Config();
  ReadPriority(config);
  ReadCullDown(config);
  ReadDuration(config);
  ReadEquipment(config);
  // A bad key stops here, before the action's own set-up.
  if (!config.ok()) return;
  Action::Init();
}

// The skin effect is switched on even when no weapon was found to block with.
void Defence::OnActivateSkill() {
  DoDefence();
  Unit* owner = unit();
  if (SkinController* skins = owner != nullptr ? owner->skinController() : nullptr) {
    skins->ShowSkinEffect("DEFENCE", true);
  }
}

void Defence::DoDefence() {
  // Activating again during a block neither picks another weapon nor restarts the timer.
  if (_inBlockNow) return;
  Equipment* equipment = _equipmentController ? _equipmentController->SelectEquipment(equipmentName) : nullptr;
  // Null both for missing equipment and for equipment of another kind; the warning tells the two
  // apart.
  _weapon = dynamic_cast<Weapon*>(equipment);
  if (_weapon) {
    _weapon->Block();
  } else if (!_warnedNoWeapon) {
    // One warning per skill, however often it is activated.
    _warnedNoWeapon = true;
    Unit* owner = unit();
    engine::Debug::LogWarningFormat(
        "Defence \"{0}\" of unit \"{1}\": equipment \"{2}\" is {3}; the defence blocks nothing", ShownInLog(skillName),
        ShownInLog(owner != nullptr ? owner->unitName() : ""), ShownInLog(equipmentName),
        equipment != nullptr ? "not a weapon" : "missing");
  }
  // Set with or without a weapon, so the defence runs its time either way.
  _inBlockNow = true;
  _durTime = 0.f;
}

void Defence::OnDeactivateSkill() {
  UniUnitLogger::Log("Defence end");
  if (_weapon) {
    _weapon->Unblock();
    // Forgotten after Unblock, so a second deactivation does not unblock the weapon again.
    _weapon = nullptr;
  }
  _inBlockNow = false;
  Action::OnDeactivateSkill();
  Unit* owner = unit();
  if (SkinController* skins = owner != nullptr ? owner->skinController() : nullptr) {
    skins->ShowSkinEffect("DEFENCE", false);
  }
}

Skill* Defence::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Defence>(); }

// Target search -------------------------------------------------------------------------------

void SearchEnemy::Awake() { _damageable = GetComponentInParent<Damageable>(true); }

void SearchEnemy::Init() {
  Skill::Init();
  // A second try for when Awake found no receiver; until one is found, FindEnemies returns an
  // empty list.
  if (!_damageable) _damageable = GetComponentInParent<Damageable>(true);
}

// The result holds plain pointers and is built anew on each call, so it reflects who is alive at
// that moment only.
std::vector<Damageable*> SearchEnemy::FindEnemies() const {
  std::vector<Damageable*> enemies;
  const Damageable* own = _damageable.get();
  if (own == nullptr) return enemies;
  // The other sides' receivers alone, in the registry's order: the unit's own side may be hundreds.
  Damageable::ForEachEnemyOf(own->Side, [&](Damageable* receiver) {
    if (receiver->IsAlive()) enemies.push_back(receiver);
  });
  return enemies;
}

std::vector<Damageable*> SearchEnemy_MinHP::GetEnemySortedList() {
  std::vector<Damageable*> enemies = FindEnemies();
  // A body without hit points can't be worn down: it comes last.
  ExchangeSort(enemies, [](const Damageable* enemy) {
    // Health and armour count alike: 100 health with 50 armour gives 150 and sorts behind 120
    // health with none. The sum is made in long long, which also leaves room for the maximum as
    // the last place.
    const AbstractHitPoints* points = enemy->HitPoints.get();
    return points != nullptr ? static_cast<long long>(points->HP.Health) + points->HP.Armor
                             : std::numeric_limits<long long>::max();
  });
  return enemies;
}

Skill* SearchEnemy_MinHP::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<SearchEnemy_MinHP>();
}

std::vector<Damageable*> SearchEnemy_Nearest::GetEnemySortedList() {
  std::vector<Damageable*> enemies = FindEnemies();
  // Nothing to sort: the unit's own position is not read.
  if (enemies.size() < 2) return enemies;
  Unit* owner = unit();
  // Measured from the owning unit, or from the skill's own transform when there is no owner.
  const engine::Vector3 from = owner != nullptr ? owner->transform()->position() : transform()->position();
  // Distances 7, 3, 5 become 3, 7, 5 after the first pass and 3, 5, 7 after the second. Each
  // distance is computed once, before any swap.
  ExchangeSort(enemies,
               [from](const Damageable* enemy) { return glm::distance(from, enemy->transform()->position()); });
  return enemies;
}

Skill* SearchEnemy_Nearest::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<SearchEnemy_Nearest>();
}

}  // namespace UniUnit
