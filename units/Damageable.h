#pragma once
// The damage receiver of every hittable body: the only road by which damage enters it. It
// scales a hit by the co-op coefficients and raises the damage request; whoever owns the
// body's hit points decides where the hit goes (applied here, or sent to the server).
//
// The live receivers (enabled ones) are registered in the order they were enabled (All), and
// also by side and, for players, apart: the enemies' searches ask for the few bodies of the other
// sides without walking every enemy of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "units/AbstractHitPoints.h"
#include "units/DamageImpact.h"

class Damageable : public engine::Component {
 public:
  // Every hit and blow looks for the receiver above the collider it met.
  static constexpr bool kIndexedLookup = true;

  enum class UnitSide { Zombies = 0, Peoples = 1, Marauders = 2 };
  static constexpr int kSideCount = 3;
  using DamageEvent = engine::Event<DamageImpact>;

  // The receiver's side, read and written as a UnitSide. A write moves a live receiver to its new
  // side's list at once, so the lists by side always agree with the sides.
  class SideValue {
   public:
    SideValue(Damageable& owner, UnitSide side) : _owner(owner), _side(side) {}
    SideValue(const SideValue&) = delete;
    SideValue& operator=(const SideValue& other) { return *this = other._side; }
    SideValue& operator=(UnitSide side);
    operator UnitSide() const { return _side; }

   private:
    Damageable& _owner;
    UnitSide _side;
  };

  Damageable() = default;
  Damageable(const Damageable& other);
  Damageable& operator=(const Damageable&) = delete;

  // One hit: scales the impact's value (ModifierDamage) and raises the damage request with it.
  void ApplyDamage(DamageImpact impact);
  // The same hit given field by field; what the impact leaves out is zero, no explosion and an
  // armour factor of 1.
  void ApplyDamage(float damageValue, bool headshot, const std::string& attackerID);
  void ApplyDamage(float damageValue, engine::Vector3 damageForce, bool damageExplosion, float damageArmorK,
                   bool headshot, const std::string& attackerID);
  void ApplyDamage(float damageValue, engine::Vector3 damageForce, engine::Vector3 hitPointPosition,
                   bool damageExplosion, float damageArmorK, bool headshot, const std::string& attackerID);

  // Players take the ceiling of value x the co-op coefficient to players, others value x the
  // coefficient to mobs (DamageScaling; 1 without a match's scaling).
  void ModifierDamage(float& damageValue) const;

  // A side's name as documents spell it ("Zombies", "Peoples", "Marauders"), and back; none for
  // a name that is no side.
  static const char* SideName(UnitSide side);
  static std::optional<UnitSide> ParseSide(std::string_view name);

  bool IsEnemy(const Damageable& other) const { return Side != other.Side; }
  // A body without hit points counts as alive.
  bool IsAlive() const;
  bool IsPlayer() const { return _isPlayer; }
  // The aim point: SpecTransform when set.
  engine::Transform* transform() const;

  static const std::vector<Damageable*>& All();
  // The live receivers of that side, in the order of All.
  static const std::vector<Damageable*>& OfSide(UnitSide side);
  // Calls `visit` with every live receiver of a side other than `side`, in the order of All.
  template <class Visit>
  static void ForEachEnemyOf(UnitSide side, Visit&& visit);
  // The live receivers that are players, in the order of All.
  static const std::vector<Damageable*>& Players();
  // The layers of every object in the hierarchies of the live receivers of the sides other than
  // `side`, as a mask: a collider whose receiver (the nearest one above it) is one of them sits on
  // one of these, so an overlap for victims need look nowhere else.
  static int EnemyLayers(UnitSide side);

  DamageEvent OnDamageRequest;
  engine::Ref<AbstractHitPoints> HitPoints;
  SideValue Side{*this, UnitSide::Zombies};
  float headshotMultiplier = 1.f;
  engine::Ref<engine::Transform> SpecTransform;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<Damageable*>& SideList(UnitSide side);
  // Into its side's list (and the players'), or out of them, keeping the order of All.
  void JoinLists();
  void LeaveLists();

  bool _isPlayer = false;  // recomputed at every enable
  bool _joined = false;
  std::uint64_t _joinOrder = 0;  // grows with every enable: the order of All
};

template <class Visit>
void Damageable::ForEachEnemyOf(UnitSide side, Visit&& visit) {
  // The other sides' lists, merged by their order of joining.
  const std::vector<Damageable*>* lists[kSideCount - 1];
  std::size_t at[kSideCount - 1] = {};
  int count = 0;
  for (int s = 0; s < kSideCount; ++s) {
    if (static_cast<UnitSide>(s) != side) lists[count++] = &OfSide(static_cast<UnitSide>(s));
  }
  while (true) {
    int next = -1;
    for (int l = 0; l < count; ++l) {
      if (at[l] == lists[l]->size()) continue;
      if (next < 0 || (*lists[l])[at[l]]->_joinOrder < (*lists[next])[at[next]]->_joinOrder) next = l;
    }
    if (next < 0) return;
    visit((*lists[next])[at[next]++]);
  }
}
