/*
 * Spreads the damage of a blast over everything in reach. Bullet gets there through a collision or
 * a proximity check, Explosion when its owner tells it to; both then set a one-shot flag, ask
 * their DamageAuthority whether this peer deals the damage, gather receivers with ReceiversAround
 * and pass them to Hurt. The unit should be bound before the blast, because the authority copies
 * its role then and falls back on that copy once the unit is gone.
 */
#include "units/framework/Projectiles.h"

#include <algorithm>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "units/framework/Unit.h"

namespace UniUnit {

namespace {

// One hit of a blast; the receivers are held by handle, as a hit may remove the next one.
void Hurt(const std::vector<engine::Ref<Damageable>>& receivers, engine::Vector3 center, float damage, float force,
          bool explosion, float armorK) {
  for (const engine::Ref<Damageable>& receiver : receivers) {
    Damageable* target = receiver.get();
    if (target == nullptr) continue;
    // The offset is not normalized, so the push grows with distance: at offset (2, 0, 0) and force
    // 5 it is (10, 0, 0), and a receiver exactly at the centre gets none.
    engine::Vector3 push = (target->transform()->position() - center) * force;
    target->ApplyDamage(damage, push, explosion, armorK, false, std::string());
  }
}

void ShowEffect(engine::GameObject* fxTemplate, engine::Vector3 at, const engine::Vector3* scale, float seconds) {
  if (fxTemplate == nullptr) return;
  engine::GameObject* fx = engine::Instantiate(fxTemplate, at, engine::math::Identity());
  if (fx == nullptr) return;
  if (scale != nullptr) fx->transform()->SetLocalScale(*scale);
  engine::Destroy(fx, seconds);
}

}  // namespace

void Bullet::Init(float explodeRadius, float damage, float force, Unit* unit) {
  _explodeRadius = explodeRadius;
  _damage = damage;
  _force = force;
  _unit = unit;
  _authority.Bind(unit);
}

void Explosion::SetUnit(Unit* unit) {
  _unit = unit;
  _authority.Bind(unit);
}

std::vector<engine::Ref<Damageable>> ReceiversAround(engine::Vector3 center, float radius,
                                                     const std::function<bool(const Damageable&)>& take, int layers) {
  std::vector<engine::Ref<Damageable>> found;
  for (engine::Collider* collider : engine::Physics::OverlapSphere(center, radius, layers)) {
    Damageable* receiver = collider->GetComponentInParent<Damageable>();
    if (receiver == nullptr) continue;
    auto same = [receiver](const engine::Ref<Damageable>& taken) { return taken.get() == receiver; };
    // A body with three colliders in the sphere resolves to one receiver three times; only the
    // first is kept. A receiver that `take` refuses is not recorded, so `take` may be asked about
    // it again and should have no side effects.
    if (std::find_if(found.begin(), found.end(), same) != found.end()) continue;
    if (take(*receiver)) found.emplace_back(receiver);
  }
  return found;
}

bool DealsDamageHere(const Unit* unit) { return unit == nullptr || unit->unitServer; }

void DamageAuthority::Bind(const Unit* unit) {
  _bound = unit != nullptr;
  _server = unit != nullptr && unit->unitServer;
}

// The live unit's current role wins over the copy. With the unit gone, a client's blast gives
// _bound true and _server false, so no damage; a blast that never had a unit gives true.
bool DamageAuthority::Here(const Unit* liveUnit) const {
  if (liveUnit != nullptr) return liveUnit->unitServer;
  return !_bound || _server;
}

void Bullet::Start() {
  engine::Destroy(gameObject(), kLifeSeconds);
  MakeFX(bornParticleTemplate.get());
}

void Bullet::MakeFX(engine::GameObject* fxTemplate) {
  ShowEffect(fxTemplate, transform()->position(), nullptr, kEffectSeconds);
}

void Bullet::OnCollisionEnter(const engine::Collision& collision) {
  if (!_ready || _exploded) return;
  // The struck body's receiver: the thrower's own body never sets its projectile off.
  Damageable* struck = collision.collider != nullptr ? collision.collider->GetComponentInParent<Damageable>() : nullptr;
  // The null test matters when no owner is set: a wall without a receiver would otherwise equal
  // the null owner and be ignored.
  if (struck != nullptr && struck == _ownerDamageable.get()) return;
  GoOff();
}

void Bullet::CheckEnemies() {
  if (_exploded) return;
  if (!engine::Physics::OverlapSphere(transform()->position(), 0.5f).empty()) GoOff();
}

void Bullet::GoOff() {
  if (_exploded) return;
  if (auto* collider = GetComponentInChildren<engine::Collider>()) collider->SetEnabled(false);
  MakeFX(destroyParticleTemplate.get());
  // MakeDamage sets _exploded itself; setting it here beforehand would make that call return
  // without a blast.
  MakeDamage();
}

void Bullet::MakeDamage() {
  if (_exploded) return;
  _exploded = true;
  // Where the damage does not apply, nobody in reach needs finding.
  if (_authority.Here(_unit.get())) {
    const engine::Vector3 center = transform()->position();
    // No side test: the thrower and its allies within the radius are hurt too.
    auto hurt = ReceiversAround(center, _explodeRadius, [](const Damageable&) { return true; });
    Hurt(hurt, center, _damage, _force, false, 1.f);
  }
  // Outside the authority check, so peers that deal no damage remove their projectile too.
  engine::Destroy(gameObject());
}

void Bullet::OnDestroy() {
  // Raised on removal by the life timer as well as after a blast.
  if (!onDestroy.Empty()) onDestroy.Invoke();
}

void Bullet::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(bornParticleTemplate);
  map.Remap(destroyParticleTemplate);
}

void Explosion::MakeFX(engine::GameObject* fxTemplate) {
  // The multiplier is left out: with radius 4 and multiplier 1.5 the effect is scaled to 4 while
  // the damage reaches 6.
  const engine::Vector3 scale = engine::Vector3(1.f) * _explodeRadius;
  ShowEffect(fxTemplate, transform()->position(), &scale, kEffectSeconds);
}

void Explosion::MakeDamage() {
  if (_blasted) return;
  _blasted = true;
  if (_authority.Here(_unit.get())) {
    const engine::Vector3 center = transform()->position();
    auto hurt = ReceiversAround(center, _explodeRadius * explosionRadiusMultiplier,
                                [side = _side](const Damageable& receiver) { return receiver.Side != side; });
    Hurt(hurt, center, _damage, _force, true, 2.f);
  }
  // Raised directly, while the object still exists, and only by a blast; Bullet raises its event
  // from OnDestroy instead.
  OnExplosionDestroy();
  engine::Destroy(gameObject());
}

void Explosion::OnExplosionDestroy() {
  if (!onDestroy.Empty()) onDestroy.Invoke();
}

void Explosion::RemapReferences(const engine::ObjectRemap& map) { map.Remap(explosionParticleTemplate); }

}  // namespace UniUnit
