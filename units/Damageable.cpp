/*
 * Keeps the live receivers in static lists by side, plus one of players, and turns each hit into
 * one scaled damage request. Enabling decides the player flag, takes a fresh join number and
 * enters the lists; disabling leaves them. The lists stay sorted by join number, which is what
 * lets the enemy search merge them in joining order. The ApplyDamage overloads all end in the one
 * taking a DamageImpact, which scales the value before listeners see it.
 */
#include "units/Damageable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/physics/PhysicsLayers.h"
#include "units/DamageScaling.h"
#include "units/Unit.h"

namespace {

std::vector<Damageable*>& PlayerList() {
  static std::vector<Damageable*> players;
  return players;
}

}  // namespace

// The clone starts outside the lists, with no damage listeners. Side is rebuilt around *this
// because its owner reference must name the clone, not the original.
Damageable::Damageable(const Damageable& other)
    : engine::Component(other),
      HitPoints(other.HitPoints),
      Side(*this, other.Side),
      headshotMultiplier(other.headshotMultiplier),
      SpecTransform(other.SpecTransform) {}

Damageable::SideValue& Damageable::SideValue::operator=(UnitSide side) {
  if (side == _side) return *this;
  // Remembered here because LeaveLists clears _joined.
  const bool joined = _owner._joined;
  // Must come before _side changes: LeaveLists finds the list by the current side, and in the
  // other order the old list would keep the pointer.
  if (joined) _owner.LeaveLists();
  _side = side;
  if (joined) _owner.JoinLists();
  return *this;
}

void Damageable::Awake() {
  if (!HitPoints) HitPoints = GetComponent<AbstractHitPoints>();
}

void Damageable::OnEnable() {
  // A player is a Peoples receiver without a Unit on it. Set before JoinLists, which reads the
  // flag; a later write to Side leaves it as it is until the next enable.
  _isPlayer = Side == UnitSide::Peoples && GetComponent<Unit>() == nullptr;
  engine::LiveRegistry<Damageable>::Join(this);
  if (_joined) return;
  static std::uint64_t joins = 0;
  // A receiver enabled again gets a new number, so it moves behind those already live.
  _joinOrder = ++joins;
  JoinLists();
}

void Damageable::OnDisable() {
  engine::LiveRegistry<Damageable>::Leave(this);
  if (_joined) LeaveLists();
}

const std::vector<Damageable*>& Damageable::All() { return engine::LiveRegistry<Damageable>::All(); }

std::vector<Damageable*>& Damageable::SideList(UnitSide side) {
  static std::vector<Damageable*> lists[kSideCount];
  // A negative side wraps to a huge index here, so the single upper bound below catches it as
  // well.
  const auto index = static_cast<std::size_t>(side);
  // A side out of the enumeration (never written by the game) shares the last list.
  return lists[index < kSideCount ? index : kSideCount - 1];
}

const std::vector<Damageable*>& Damageable::OfSide(UnitSide side) { return SideList(side); }

const std::vector<Damageable*>& Damageable::Players() { return PlayerList(); }

namespace {

// Walks the whole subtree, since a child may sit on another layer than its root.
int HierarchyLayers(const engine::GameObject& root) {
  int mask = engine::LayerMasks::Of(root.layer());
  for (const engine::Transform* child : root.transform()->children()) mask |= HierarchyLayers(*child->gameObject());
  return mask;
}

}  // namespace

int Damageable::EnemyLayers(UnitSide side) {
  int mask = 0;
  ForEachEnemyOf(side, [&mask](Damageable* receiver) { mask |= HierarchyLayers(*receiver->gameObject()); });
  return mask;
}

void Damageable::JoinLists() {
  // Where it stands in All: among those who joined before it.
  auto insert = [this](std::vector<Damageable*>& list) {
    // A fresh join lands at the end; a side change keeps its old number and may land in the
    // middle: number 5 entering a list of 2, 4, 9 goes before 9.
    auto at = std::lower_bound(list.begin(), list.end(), _joinOrder,
                               [](const Damageable* d, std::uint64_t order) { return d->_joinOrder < order; });
    list.insert(at, this);
  };
  insert(SideList(Side));
  if (_isPlayer) insert(PlayerList());
  _joined = true;
}

void Damageable::LeaveLists() {
  std::erase(SideList(Side), this);
  // Needs no player check: erasing a pointer that is not in the list does nothing.
  std::erase(PlayerList(), this);
  _joined = false;
}

void Damageable::ApplyDamage(float damageValue, bool headshot, const std::string& attackerID) {
  ApplyDamage(damageValue, engine::Vector3(0.f), engine::Vector3(0.f), false, 1.f, headshot, attackerID);
}

void Damageable::ApplyDamage(float damageValue, engine::Vector3 damageForce, bool damageExplosion, float damageArmorK,
                             bool headshot, const std::string& attackerID) {
  ApplyDamage(damageValue, damageForce, engine::Vector3(0.f), damageExplosion, damageArmorK, headshot, attackerID);
}

void Damageable::ApplyDamage(float damageValue, engine::Vector3 damageForce, engine::Vector3 hitPointPosition,
                             bool damageExplosion, float damageArmorK, bool headshot, const std::string& attackerID) {
  DamageImpact impact;
  impact.DamageValue = damageValue;
  impact.DamageForce = damageForce;
  impact.HitPointPosition = hitPointPosition;
  impact.DamageExplosion = damageExplosion;
  impact.DamageArmorK = damageArmorK;
  impact.Headshot = headshot;
  impact.AttackerID = attackerID;
  ApplyDamage(std::move(impact));
}

void Damageable::ApplyDamage(DamageImpact impact) {
  // The impact was taken by value, so scaling changes this copy and the caller can reuse its own
  // for another receiver.
  ModifierDamage(impact.DamageValue);
  OnDamageRequest.Invoke(impact);
}

void Damageable::ModifierDamage(float& damageValue) const {
  DamageScaling* scaling = DamageScaling::Current();
  DamageScaling::Coefficients coefficients =
      scaling != nullptr ? scaling->CurrentCoefficients() : DamageScaling::Coefficients{};
  if (_isPlayer) {
    // With a coefficient of 1.25, 10 damage becomes 12.5 and a player takes 13; another body takes
    // 12.5.
    damageValue = std::ceil(damageValue * coefficients.ToPlayerDamage);
  } else {
    damageValue *= coefficients.ToMobDamage;
  }
}

bool Damageable::IsAlive() const {
  AbstractHitPoints* hitPoints = HitPoints.get();
  return hitPoints == nullptr || hitPoints->IsAlive();
}

engine::Transform* Damageable::transform() const {
  if (engine::Transform* spec = SpecTransform.get()) return spec;
  return engine::Component::transform();
}

const char* Damageable::SideName(UnitSide side) {
  switch (side) {
    case UnitSide::Peoples:
      return "Peoples";
    case UnitSide::Marauders:
      return "Marauders";
    // Shares the final return with values outside the enumeration, so the result is never null.
    case UnitSide::Zombies:
      break;
  }
  return "Zombies";
}

std::optional<Damageable::UnitSide> Damageable::ParseSide(std::string_view name) {
  // Compares against SideName itself, so both directions keep one spelling; the match is exact,
  // including case.
  for (UnitSide side : {UnitSide::Zombies, UnitSide::Peoples, UnitSide::Marauders}) {
    if (name == SideName(side)) return side;
  }
  return std::nullopt;
}
