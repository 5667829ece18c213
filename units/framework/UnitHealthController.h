#pragma once
// A component unit's health: points with maxima, headshot rule and side from the unit's document,
// published as whole percentages through the hit points' events. Damage lowers the points only on
// the peer that runs the unit's server side; clients get the percentages through the networked
// state. The same document section styles the unit's health bar, which a dedicated server leaves
// switched off.

#include <string_view>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "units/AbstractHitPoints.h"
#include "units/framework/UnitViewRole.h"

class Damageable;

namespace UniUnit {

class Unit;
class UnitHPBarViewController;
class UnitIconList;

class UnitHealthController : public AbstractHitPoints {
 public:
  struct Events {
    engine::Event<> onHealthLoaded;  // the unit's assembly waits for it
    engine::Event<> onGotDamage;     // a hit that did not kill
    engine::Event<> onDeath;         // after OnDead
  };

  UnitHealthController() = default;
  // A clone keeps the points and rules, not the unit, its parts or the listeners: it is set up anew.
  UnitHealthController(const UnitHealthController& other);

  Events events;

  float MaxHealth = 120.f;
  float CurrentHealth = 120.f;  // may fall below 0
  float MaxArmor = 50.f;        // 0: the unit has no armour
  float CurrentArmor = 50.f;    // never below 0 after a hit

  // The unit's health step: reads the unit's "hp" and "diplomacy" sections, sets up the bar and
  // the damage receiver, and raises onHealthLoaded. A missing unit, section or key is an error
  // line and no event, so the assembly stops there.
  void Init(Unit* unit);
  // Init's work for the unit of that name, with its icon list and this peer's role for it.
  // Returns whether onHealthLoaded was raised.
  bool Setup(std::string_view unitName, const UnitIconList* icons, UnitViewRole role);

  // One hit: headshot rule, armour first by the hit's armour factor, the rest off health; death
  // at 0 %. Ignored on a dead body, on a peer that is only a client, and for a hit with a value
  // that is not finite or is below 0.
  void SetDamage(const DamageImpact& impact) override;
  // Back to full health and armour (the unit parks through this).
  void ResetHealth();
  // Full health and armour, then OnRespawn.
  void Respawn() override;
  // Percentages from the points (0 % for a maximum of 0); OnHPChanged only when either changed.
  void RefreshHP();

  UnitHPBarViewController* hpBarView() const { return _hpBarView.get(); }
  engine::Vector3 lastHitPos() const { return _lastHitPos; }
  bool useHeadshot() const { return _useHeadshot; }
  float headshotDamageMult() const { return _headshotDamageMult; }

  void Start() override;

 private:
  engine::Ref<Unit> _unit;
  engine::Ref<Damageable> _damageable;
  engine::Ref<UnitHPBarViewController> _hpBarView;
  UnitViewRole _role;
  bool _useHeadshot = false;
  float _headshotDamageMult = 1.f;
  bool _loggedRefusedHit = false;  // refused hits are named once, so a peer cannot flood the log
  engine::Vector3 _lastHitPos{0.f};
};

}  // namespace UniUnit
