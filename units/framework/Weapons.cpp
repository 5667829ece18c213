/*
 * Turns a weapon's use into a hit for seven kinds of weapon. Each Init runs the base set-up first,
 * then reads its keys into weaponConfig, which the later uses consult. Uses that wait on the
 * animation hook one-shot handlers to the animation controller before starting the attack; when
 * the controller plays no moments, the same steps run directly. Guns, blows and touches hurt
 * through Strike or MeleePass, while shock waves and throws instantiate a template and hand it the
 * damage, radius and force. Those two report their end through RaiseLater, also when they have no
 * template to use.
 */
#include "units/framework/Weapons.h"

#include <memory>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "units/Damageable.h"
#include "units/framework/Projectiles.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"

namespace UniUnit {

namespace {

// Hooks `handler` to one raise of `event`: it unhooks itself when it returns true. The weapon is
// held by handle, so a moment that comes after the weapon is gone does nothing.
template <class W, class Handler>
void Once(engine::Event<>& event, W* weapon, Handler handler) {
  // The id is known only after Add returns, yet the handler needs it to unhook itself, so both
  // share one heap cell that is filled afterwards.
  auto id = std::make_shared<int>(0);
  engine::Ref<W> self(weapon);
  *id = event.Add([&event, self, id, handler]() mutable {
    W* live = self.get();
    if (live == nullptr) {
      event.Remove(*id);
      return;
    }
    // A handler that returns false stays hooked and is tried again at the next raise; the throw's
    // release relies on this.
    if (handler(*live)) event.Remove(*id);
  });
}

}  // namespace

// ---- muzzle flash

void MuzzleFX::OnEnable() {
  // Particles start hidden, so nothing flashes before the first Show.
  if (engine::GameObject* particles = particleChild.get()) particles->SetActive(false);
}

void MuzzleFX::Show() {
  if (!particleChild || !gameObject()->activeInHierarchy()) return;
  StartRoutine(IEShow());
}

// Switching an object that is already on would restart nothing, so it goes off for one frame
// first. The handle is read again after the wait because the particles may be gone by then.
engine::Routine MuzzleFX::IEShow() {
  if (engine::GameObject* particles = particleChild.get()) particles->SetActive(false);
  co_await engine::NextFrame{};
  if (engine::GameObject* particles = particleChild.get()) particles->SetActive(true);
}

void MuzzleFX::RemapReferences(const engine::ObjectRemap& map) { map.Remap(particleChild); }

// ---- gun

void Gun::Init(Unit* unit, const nlohmann::json* config) {
  Weapon::Init(unit, config);
  WeaponConfig& c = weaponConfig;
  // The result is not checked: after a bad key the remaining fields keep their values and the
  // flash is still set up.
  ReadKeys(config, {{"min_attack_dist", &c.minDistance},
                    {"max_attack_dist", &c.maxDistance},
                    {"damage", &c.damage},
                    {"fire_rate", &c.fireRate},
                    {"fire_queue", &c.fireQueue},
                    {"spread", &c.spread},
                    {"force", &c.force}});
  if (!muzzleFXTemplate) {
    engine::Debug::Log(Describe() + ": the muzzle flash template is missing; it shoots without a flash", this);
    return;
  }
  // The flash starts as a child of the weapon at the weapon's position, and stays there if
  // SetMuzzlePlace finds no placement marker.
  engine::GameObject* flash =
      engine::Instantiate(muzzleFXTemplate.get(), transform()->position(), engine::math::Identity(), transform());
  if (flash == nullptr) return;
  _muzzleFX = flash->GetComponent<MuzzleFX>();
  SetMuzzlePlace();
}

// Moves the flash under the placement marker with zero local offset and rotation, so it follows
// the marker's position and axes. Without a flash or a marker it changes nothing, and
// _isMuzzlePlaced stays as it was.
void Gun::SetMuzzlePlace() {
  MuzzleFX* flash = _muzzleFX.get();
  MuzzlePlacement* place = GetComponentInChildren<MuzzlePlacement>();
  if (flash == nullptr || place == nullptr) return;
  flash->transform()->SetParent(place->transform(), false);
  flash->transform()->SetLocalPosition(engine::Vector3(0.f));
  flash->transform()->SetLocalRotation(engine::math::Identity());
  _isMuzzlePlaced = true;
}

void Gun::ShowMuzzle() {
  if (MuzzleFX* flash = _muzzleFX.get()) flash->Show();
}

// The events and the flash come before the ray, so a shot that misses still shows and recoils.
// With max_attack_dist at 10 the ray reaches 15 m.
void Gun::Use() {
  onUse.Invoke();
  ShowMuzzle();
  Recoil();
  engine::Transform* from = emitter();
  auto hit = engine::Physics::Raycast(from->position(), from->right(), weaponConfig.maxDistance + 5.f);
  if (!hit || hit->collider == nullptr) return;
  // The first body struck takes the shot, of any side; the unit's own body only stops it.
  Damageable* receiver = hit->collider->GetComponentInParent<Damageable>();
  // The receiver is searched upwards from the collider, so a limb's collider counts for the body
  // that owns it. Scenery without a receiver ends the shot.
  if (receiver == nullptr || receiver == ownReceiver()) return;
  Strike(*receiver, from->right() * weaponConfig.force);
}

void Gun::RemapReferences(const engine::ObjectRemap& map) {
  Weapon::RemapReferences(map);
  map.Remap(_muzzleFX);
}

// ---- melee

void Hand::Init(Unit* unit, const nlohmann::json* config) {
  Weapon::Init(unit, config);
  ReadMeleeKeys(config);
}

// onUse is raised just before the blow on both paths, so listeners hear it at the moment of impact
// rather than at the start of the swing.
void Hand::Use() {
  UnitAnimationController* animator = animation();
  if (animator == nullptr || !animator->playsMoments()) {
    // No animation to wait for: the blow is struck now.
    onUse.Invoke();
    MeleePass();
    return;
  }
  // Hooked before Attack starts the animation, so a hit moment raised early is not missed.
  Once(animator->onHit, this, [](Hand& hand) {
    hand.onUse.Invoke();
    hand.MeleePass();
    return true;
  });
  animator->Attack("MeleeAttack");
}

void Thing::Init(Unit* unit, const nlohmann::json* config) {
  Weapon::Init(unit, config);
  ReadMeleeKeys(config);
}

// Unlike the hand, onUse marks the start of the swing here when the animation plays moments, and
// onHit follows only if MeleePass hurt at least one receiver.
void Thing::Use() {
  UnitAnimationController* animator = animation();
  if (animator == nullptr || !animator->playsMoments()) {
    // No animation to wait for: the blow is struck now.
    onUse.Invoke();
    if (MeleePass() > 0) onHit.Invoke();
    return;
  }
  Once(animator->onHit, this, [](Thing& thing) {
    if (thing.MeleePass() > 0) thing.onHit.Invoke();
    return true;
  });
  animator->Attack("MeleeAttack");
  onUse.Invoke();
}

void Empty::Init(Unit* unit, const nlohmann::json* config) {
  Weapon::Init(unit, config);
  ReadMeleeKeys(config);
}

// Waits for no animation moment: the animation, if there is a controller, is only for show, and
// the blow lands within this call. Listeners get onUse twice per use, once before and once after
// the blow.
void Empty::Use() {
  onUse.Invoke();
  if (UnitAnimationController* animator = animation()) animator->Attack("MeleeAttack");
  MeleePass();
  onUse.Invoke();
}

// ---- touch

void Touch::Init(Unit* unit, const nlohmann::json* config) {
  Weapon::Init(unit, config);
  ReadKeys(config, {{"damage", &weaponConfig.damage}, {"force", &weaponConfig.force}});
  _col = GetComponentInChildren<engine::Collider>(true);
}

// The flag is set before the collider is enabled, so an entry reported as the collider comes on
// already counts.
void Touch::Use() {
  onUse.Invoke();
  _active = true;
  if (engine::Collider* collider = _col.get()) collider->SetEnabled(true);
}

// Clearing the flag first makes OnTriggerEnter ignore entries from here on, even for a weapon
// whose collider was not found.
void Touch::UnUse() {
  onStopUse.Invoke();
  _active = false;
  if (engine::Collider* collider = _col.get()) collider->SetEnabled(false);
}

// Entries outside a use are ignored. A unit without its own receiver has no side to compare, so
// then any receiver that enters is struck.
void Touch::OnTriggerEnter(engine::Collider& other) {
  if (!_active) return;
  if (!_emitter) _emitter = animationRoot();
  Damageable* receiver = other.GetComponentInParent<Damageable>();
  if (receiver == nullptr) return;
  Damageable* own = ownReceiver();
  if (own != nullptr && receiver->Side == own->Side) return;
  // A body already down is only nudged.
  const float push = weaponConfig.force * (receiver->IsAlive() ? 5.f : 1.f);
  // With force 2, a living body is pushed with 10 and a downed one with 2, along the emitter's
  // forward axis.
  Strike(*receiver, _emitter->forward() * push);
  onHit.Invoke();
}

void Touch::RemapReferences(const engine::ObjectRemap& map) {
  Weapon::RemapReferences(map);
  map.Remap(_col);
}

// ---- shock wave

void ShockWave::Init(Unit* unit, const nlohmann::json* config) {
  Weapon::Init(unit, config);
  WeaponConfig& c = weaponConfig;
  std::string explosionName;
  bool read = ReadKeys(config, {{"min_attack_dist", &c.minDistance},
                                {"max_attack_dist", &c.maxDistance},
                                {"damage", &c.damage},
                                {"fire_queue", &c.fireQueue},
                                {"force", &c.force},
                                {"damage_radius", &c.damageRadius},
                                {"explosion_name", &explosionName},
                                {"both_hands_hit", &_bothHandsHit}});
  // A failed read skips the template lookup; while bulletTemplate is null, Use only raises
  // onComplete after the delay.
  if (!read) return;
  c.bulletTemplate = LookUpTemplate(explosionName, false);
}

// Both hooks go in before Attack. They are independent: the end hook completes the use whether or
// not the hit moment set off an explosion.
void ShockWave::Use() {
  UnitAnimationController* animator = animation();
  if (!weaponConfig.bulletTemplate || animator == nullptr) {
    // Nothing to set off: the skill still hears that the attack is over.
    RaiseLater(onComplete);
    return;
  }
  if (!animator->playsMoments()) {
    // No animation would ever reach the hit or the end, and the skill waits for the end.
    OnAnimationHit();
    RaiseLater(onComplete);
    return;
  }
  Once(animator->onHit, this, [](ShockWave& wave) {
    wave.OnAnimationHit();
    return true;
  });
  Once(animator->onEnd, this, [](ShockWave& wave) {
    wave.RaiseLater(wave.onComplete);
    return true;
  });
  animator->Attack("SpecialAttack");
}

// With both_hands_hit the emitter is first moved between the hands, because the blast's place is
// taken from it. An emitter at (2, 1.5, 3) over a model root at height 0 puts the blast at (2, 0,
// 3).
void ShockWave::OnAnimationHit() {
  if (_bothHandsHit) EmitterBetweenHands();
  engine::GameObject* blueprint = weaponConfig.bulletTemplate.get();
  if (blueprint == nullptr) return;
  engine::Transform* from = emitter();
  engine::Transform* feet = animationRoot();
  // Below the emitter, at the height of the unit's model root.
  const engine::Vector3 at{from->position().x, feet->position().y, from->position().z};
  engine::GameObject* made = engine::Instantiate(blueprint, at, feet->rotation(), from);
  _explosionObj = made;
  _explosion = made != nullptr ? made->GetComponent<Explosion>() : nullptr;
  Explosion* explosion = _explosion.get();
  if (explosion == nullptr) return;
  Damageable* own = ownReceiver();
  explosion->SetUnit(_unit.get());
  // A damage_radius of 2 with multiplier 3 gives a blast radius of 6. The side passed on is the
  // unit's own, or Zombies when the unit has no receiver.
  explosion->Explode(weaponConfig.damageRadius * static_cast<float>(_radiusQ), weaponConfig.damage, weaponConfig.force,
                     own != nullptr ? own->Side : Damageable::UnitSide::Zombies);
}

void ShockWave::RemapReferences(const engine::ObjectRemap& map) {
  Weapon::RemapReferences(map);
  map.Remap(_explosionObj);
  map.Remap(_explosion);
}

// ---- throwing object

void ThrowingObject::Init(Unit* unit, const nlohmann::json* config) {
  Weapon::Init(unit, config);
  WeaponConfig& c = weaponConfig;
  std::string bulletName;
  bool read = ReadKeys(config, {{"min_attack_dist", &c.minDistance},
                                {"max_attack_dist", &c.maxDistance},
                                {"damage", &c.damage},
                                {"force", &c.force},
                                {"damage_radius", &c.damageRadius},
                                {"bullet_name", &bulletName},
                                {"bullet_speed", &c.bulletSpeed},
                                {"both_hands_hold", &_bothHandsHold}});
  if (!read) return;
  c.bulletTemplate = LookUpTemplate(bulletName, true);
}

// The get moment must come before the hit moment, since the release launches what the get created.
// SetTargetPos has to be called before the release, which reads the target only then.
void ThrowingObject::Use() {
  UnitAnimationController* animator = animation();
  if (!weaponConfig.bulletTemplate || animator == nullptr) {
    RaiseLater(onComplete);
    return;
  }
  if (!animator->playsMoments()) {
    // No animation would ever reach the get or the release, and the skill waits for the throw.
    OnAnimationGet();
    OnAnimationRelease();
    return;
  }
  if (_bothHandsHold) animator->SetPlacement("leftright");
  Once(animator->onGet, this, [](ThrowingObject& thrower) {
    thrower.OnAnimationGet();
    return true;
  });
  Once(animator->onHit, this, [](ThrowingObject& thrower) { return thrower.OnAnimationRelease(); });
  animator->Attack("ThrowAttack");
}

void ThrowingObject::OnAnimationGet() {
  if (_bothHandsHold) EmitterBetweenHands();
  engine::GameObject* blueprint = weaponConfig.bulletTemplate.get();
  if (blueprint == nullptr) return;
  engine::Transform* from = emitter();
  engine::GameObject* made = engine::Instantiate(blueprint, from->position(), from->rotation(), from);
  _bulletObj = made;
  // Cleared first, so a new projectile without a Bullet component cannot leave the previous one's
  // handle behind.
  _bullet = nullptr;
  _holding = made != nullptr;
  if (made != nullptr) {
    // Kinematic while held, so physics does not pull it away from the emitter it is parented to.
    if (auto* body = made->GetComponent<engine::Rigidbody>()) body->SetIsKinematic(true);
    _bullet = made->GetComponent<Bullet>();
    if (Bullet* bullet = _bullet.get()) {
      bullet->Init(weaponConfig.damageRadius, weaponConfig.damage, weaponConfig.force, _unit.get());
    }
  }
  onGet.Invoke();
}

bool ThrowingObject::OnAnimationRelease() {
  onUse.Invoke();
  engine::GameObject* thrown = _bulletObj.get();
  // onUse has already been raised by now, but with nothing in the hands the false result keeps the
  // handler hooked for a later hit moment.
  if (thrown == nullptr || !_holding) return false;
  _holding = false;
  engine::Transform* from = emitter();
  // Aimed 1 m above the target point, and flying straight.
  const engine::Vector3 direction =
      engine::math::Normalized(_targetPos + engine::Vector3(0.f, 1.f, 0.f) - from->position());
  // Detached with its world placement kept, so the hand's further movement no longer carries it.
  // For a target at (0, 0, 10) and an emitter at (0, 1, 0) the direction is (0, 0, 1); a
  // bullet_speed of 20 gives velocity (0, 0, 20).
  thrown->transform()->SetParent(nullptr, true);
  if (auto* body = thrown->GetComponent<engine::Rigidbody>()) {
    body->SetIsKinematic(false);
    body->SetUseGravity(false);
    body->SetVelocity(direction * weaponConfig.bulletSpeed);
  }
  if (Bullet* bullet = _bullet.get()) {
    // The owner is given before SetReady, so the bullet knows whose it is once it is armed.
    bullet->SetOwnerDamageable(ownReceiver());
    bullet->SetReady();
  }
  onHit.Invoke();
  onUse.Invoke();
  RaiseLater(onComplete);
  return true;
}

void ThrowingObject::RemapReferences(const engine::ObjectRemap& map) {
  Weapon::RemapReferences(map);
  map.Remap(_bulletObj);
  map.Remap(_bullet);
}

}  // namespace UniUnit
