/*
 * Carries out a unit's death and leaves its look to three variants: an animation, an effect
 * followed by removal, or a ragdoll. A death is set off by the health controller's OnDead, by the
 * lifetime timer or by a direct RIP call; these paths meet in SendDeath followed by OnRIP, which
 * the variants override. Init has to run before a blow can reach the skill, since it makes the
 * OnDead subscription. Disabling the skill rewinds the timer, so the same object can serve another
 * life.
 */
#include <limits>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/LifeSkillsSupport.h"
#include "units/framework/SkinController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitHealthController.h"

namespace UniUnit {

namespace {

// The reference is tested after the wait because the skin controller may have been destroyed
// meanwhile.
engine::Routine SettleRagdoll(engine::Ref<SkinController> skins) {
  co_await engine::WaitForSeconds{Death_Ragdolled::kSettleSeconds};
  if (skins) skins->DisableRagdollColliders();
}

}  // namespace

// The health reference and its subscription are not copied: they belong to the source, and the
// copy subscribes in its own Init.
Death::Death(const Death& other)
    : Skill(other),
      _fxObj(other._fxObj),
      _lifeTime(other._lifeTime),
      _maxLifeTime(other._maxLifeTime),
      _lifeTimerFired(other._lifeTimerFired) {}

bool Death::isDead() {
  Unit* owner = unit();
  return owner == nullptr || !owner->Alive();
}

void Death::Init() {
  Skill::Init();
  Unit* owner = unit();
  // The zero test keeps a repeated Init from subscribing twice, which would run Die twice for one
  // blow.
  if (_deadSubscription == 0 && owner != nullptr && owner->healthController() != nullptr) {
    _health = owner->healthController();
    _deadSubscription = _health->OnDead.Add([self = engine::Ref<Death>(this)](const DamageImpact& impact) {
      if (self) self->Die(impact);
    });
  }
  SkillConfig config = Config();
  ReadKeys(config);
}

void Death::ReadKeys(SkillConfig& config) {
  if (!config.ok() || !config.section()->contains("life_time")) return;
  float lifeTime = -1.f;
  config.Read("life_time", lifeTime);
  if (config.ok()) SetLifeTime(lifeTime);
}

void Death::Die(const DamageImpact& impact) {
  // Stored before the activation, because Death_Ragdolled::OnRIP hands this blow to the ragdoll.
  _impact = impact;
  if (!isDead()) OnActivateSkill();
}

void Death::RIP() {
  SendDeath();
  OnRIP();
}

void Death::OnActivateSkill() {
  SendDeath();
  OnRIP();
}

void Death::UpdateSkill() {
  if (_maxLifeTime <= 0.f || _lifeTimerFired) {
    // Only SetLifeTime or parking arms the timer again.
    SleepUntilWoken();
    return;
  }
  // The test below is strict: a lifetime of 2 with steps of 0.5 reaches 0 on the fourth step and
  // fires on the fifth, at -0.5.
  _lifeTime -= engine::Time::deltaTime();
  if (_lifeTime < 0.f) {
    // Set before the activation: if that disables the skill, OnDisable clears the flag for the
    // next life, and a later write here would undo it.
    _lifeTimerFired = true;
    OnActivateSkill();
  }
}

void Death::OnDisable() {
  Skill::OnDisable();  // wakes the step
  _lifeTime = _maxLifeTime;
  _lifeTimerFired = false;
}

void Death::OnDestroy() {
  if (_health && _deadSubscription != 0) _health->OnDead.Remove(_deadSubscription);
  _deadSubscription = 0;
}

// Deals the largest float as damage instead of calling Die, so the death is left to the health
// controller, whose OnDead leads back to Die.
void Death::FinishHim() {
  Unit* owner = unit();
  UnitHealthController* health = owner != nullptr ? owner->healthController() : nullptr;
  if (health == nullptr) {
    engine::Debug::LogWarningFormat("Skill \"{0}\": no health to finish", ShownInLog(skillName));
    return;
  }
  DamageImpact hit;
  hit.DamageValue = std::numeric_limits<float>::max();
  hit.DamageArmorK = 1.f;
  health->SetDamage(hit);
}

void Death_Animated::OnRIP() {
  Unit* owner = unit();
  if (UnitAnimationController* animation = owner != nullptr ? owner->animationController() : nullptr) {
    animation->Death();
  }
}

Skill* Death_Animated::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<Death_Animated>();
}

void Death_FX::ReadKeys(SkillConfig& config) {
  Death::ReadKeys(config);
  std::string fxName;
  config.Read("fx_name", fxName);
  if (config.ok()) _fxObj = lifeskills::FindEffect(*this, fxName);
}

void Death_FX::OnRIP() {
  lifeskills::PlayEffect(_fxObj.get(), transform()->position() + engine::math::Up(), transform()->rotation());
  // Removing the unit is the match's business: once, by the server.
  if (!serverMode()) return;
  if (Unit* owner = unit()) owner->KillUnit();
}

Skill* Death_FX::AddNewOfClassTo(engine::GameObject& target) const { return target.AddComponent<Death_FX>(); }

void Death_Ragdolled::OnRIP() {
  Unit* owner = unit();
  SkinController* skins = owner != nullptr ? owner->skinController() : nullptr;
  if (skins == nullptr) return;
  skins->ActivateRagdoll(_impact);
  // The unit runs the wait, so that it goes on while the scripts root is off.
  if (_settleOwner) _settleOwner->StopRoutine(_settle);
  // Kept beside the handle because StopRoutine has to be called on the unit that runs the wait. A
  // second death restarts the wait; otherwise the first one would switch off the new ragdoll's
  // colliders too early.
  _settleOwner = owner;
  _settle = owner->StartRoutine(SettleRagdoll(engine::Ref<SkinController>(skins)));
}

void Death_Ragdolled::OnDisable() {
  Death::OnDisable();
  if (_settleOwner) _settleOwner->StopRoutine(_settle);
  _settleOwner = nullptr;
  _settle = {};
}

Skill* Death_Ragdolled::AddNewOfClassTo(engine::GameObject& target) const {
  return target.AddComponent<Death_Ragdolled>();
}

}  // namespace UniUnit
