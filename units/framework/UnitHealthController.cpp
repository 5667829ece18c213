/*
 * Keeps a unit's health and armour in points and publishes them as whole percentages. Init gathers
 * the unit's data for Setup, which checks the "hp" section, configures the bar and the damage
 * receiver, fills both values and subscribes the bar. SetDamage lets armour absorb a hit first and
 * takes the rest off health. RefreshHP then rounds both values into HP, and that rounded health
 * decides between the damage and the death event. Code that changes the points must call RefreshHP
 * afterwards, or listeners keep the old percentages.
 */
#include "units/framework/UnitHealthController.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "seams/TutorialAPI.h"
#include "units/Damageable.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHPBarViewController.h"

namespace UniUnit {
namespace {

using Json = nlohmann::json;

// A number as an int, held inside the int range (NaN gives 0).
int ClampToInt(double value) {
  // Casting a double outside the int range is undefined in C++, so NaN and both limits are dealt
  // with before the cast.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Whole percent of a maximum, nearest with halves to even, never below 0; 0 without a maximum.
// Worked in double: points x 100 overflows a float for maxima the store accepts.
int Percent(float points, float max) {
  // Written as a negation so that a NaN maximum gives 0 too.
  if (!(max > 0.f)) return 0;
  // 2.5 percent becomes 2 and 3.5 becomes 4. Half a percent or less becomes 0, so 4 points of 1000
  // count as nothing left.
  return std::max(0, ClampToInt(std::nearbyint(static_cast<double>(points) * 100.0 / static_cast<double>(max))));
}

// Null covers a missing object, a missing key and an outer value that is not an object.
const Json* At(const Json& section, const char* object, const char* key) {
  auto outer = section.find(object);
  if (outer == section.end() || !outer->is_object()) return nullptr;
  auto inner = outer->find(key);
  return inner == outer->end() ? nullptr : &*inner;
}

// What of the "hp" section the health needs and cannot use; the maxima are the store's to check.
std::optional<std::string> FindFault(const Json& section) {
  const Json* enabled = At(section, "headshot", "enabled");
  if (enabled == nullptr || !enabled->is_boolean()) {
    return std::string("field \"headshot.enabled\" is missing or not true/false");
  }
  const Json* mult = At(section, "headshot", "damage_mult");
  if (mult == nullptr || !engine::JsonUtility::NumberInRange<float>(*mult)) {
    return std::string("field \"headshot.damage_mult\" is missing or not a usable number");
  }
  // The bar's fields are checked here too, so a fault in them stops Setup before it changes
  // anything, even on a dedicated server that shows no bar.
  return UnitHPBarViewController::FindFault(section);
}

// Only the exact, case-sensitive texts "PEOPLES" and "MARAUDERS" select those sides; a missing
// section, a missing side or any other value gives Zombies.
Damageable::UnitSide SideOf(const Json* diplomacy) {
  const Json* side = nullptr;
  if (diplomacy != nullptr && diplomacy->is_object()) {
    auto it = diplomacy->find("side");
    if (it != diplomacy->end()) side = &*it;
  }
  if (side == nullptr || !side->is_string()) return Damageable::UnitSide::Zombies;
  const std::string& name = side->get_ref<const std::string&>();
  if (name == "PEOPLES") return Damageable::UnitSide::Peoples;
  if (name == "MARAUDERS") return Damageable::UnitSide::Marauders;
  return Damageable::UnitSide::Zombies;
}

}  // namespace

// The unit, damage receiver, bar and role are not copied: they tie the template to its own
// objects, and Init and Setup find those of the clone.
UnitHealthController::UnitHealthController(const UnitHealthController& other)
    : AbstractHitPoints(other),
      MaxHealth(other.MaxHealth),
      CurrentHealth(other.CurrentHealth),
      MaxArmor(other.MaxArmor),
      CurrentArmor(other.CurrentArmor),
      _useHeadshot(other._useHeadshot),
      _headshotDamageMult(other._headshotDamageMult) {}

// Keeps the unit so that SetDamage can wake it. Missing common data only costs the bar its icon,
// as Setup accepts a null list.
void UnitHealthController::Init(Unit* unit) {
  if (unit == nullptr) {
    engine::Debug::LogError("UnitHealthController: Init without a unit; the health is not set up", this);
    return;
  }
  _unit = unit;
  const UnitIconList* icons = nullptr;
  if (UnitCommonData* data = unit->unitCommonData.get()) icons = data->unitIconList.get();
  Setup(unit->unitName(), icons, UnitViewRole::Of(unit->netIdentity()));
}

// Returns false, with nothing changed, when the document or a needed field is missing or unusable.
// A missing bar or damage receiver is only logged and still gives true. Each successful call
// refills health and armour to the maxima.
bool UnitHealthController::Setup(std::string_view unitName, const UnitIconList* icons, UnitViewRole role) {
  const Json* section = ConfigLoader::GetHPBarConfig(unitName);
  if (section == nullptr) {
    engine::Debug::LogError(engine::Format("Unit \"{0}\" health: the unit has no document", unitName), this);
    return false;
  }
  if (std::optional<std::string> fault = FindFault(*section)) {
    engine::Debug::LogError(engine::Format("Unit \"{0}\" health: section \"hp\", {1}", unitName, *fault), this);
    return false;
  }
  _role = role;

  // The bar is presentation: a dedicated server switches it off here, once, and never feeds it.
  _hpBarView = GetComponentInChildren<UnitHPBarViewController>(true);
  if (UnitHPBarViewController* bar = _hpBarView.get()) {
    if (role.dedicatedServer()) {
      bar->gameObject()->SetActive(false);
    } else {
      bar->Setup(*section, icons);
    }
  } else if (!role.dedicatedServer()) {
    engine::Debug::LogWarning(engine::Format("Unit \"{0}\" health: no health bar view among its children", unitName),
                              this);
  }

  // FindFault has passed both headshot fields, so neither At gives null here and value() has a
  // number to return.
  _useHeadshot = At(*section, "headshot", "enabled")->get<bool>();
  const float mult = engine::JsonUtility::NumberInRange<float>(*At(*section, "headshot", "damage_mult")).value();
  if (mult < 0.f) {
    // A negative multiplier would turn headshots into healing.
    engine::Debug::LogError(
        engine::Format("Unit \"{0}\" health: \"headshot.damage_mult\" is {1}, must not be below 0; 1 is used", unitName,
                       mult),
        this);
    _headshotDamageMult = 1.f;
  } else {
    _headshotDamageMult = mult;
  }
  // The store refuses documents whose maxima are missing or unusable.
  if (const Json* value = At(*section, "health", "value")) {
    // A value that cannot be read leaves the former maximum in place.
    MaxHealth = engine::JsonUtility::NumberInRange<float>(*value).value_or(MaxHealth);
  }
  if (const Json* value = At(*section, "armor", "value")) {
    MaxArmor = engine::JsonUtility::NumberInRange<float>(*value).value_or(MaxArmor);
  }

  _damageable = GetComponent<Damageable>();
  if (Damageable* damageable = _damageable.get()) {
    damageable->HitPoints = this;
    damageable->headshotMultiplier = _headshotDamageMult;
    damageable->Side = SideOf(ConfigLoader::GetDiplomacyConfig(unitName));
  } else {
    engine::Debug::LogError(
        engine::Format("Unit \"{0}\" health: no damage receiver on the unit; no hit can reach it", unitName), this);
  }

  CurrentArmor = MaxArmor;
  CurrentHealth = MaxHealth;
  // On a first Setup the bar is not subscribed yet, so this change does not reach it and both bars
  // stay hidden, as suits full values.
  RefreshHP();

  if (UnitHPBarViewController* bar = _hpBarView.get(); bar != nullptr && !role.dedicatedServer()) {
    bar->AddListener(this);
  }
  UniUnitLogger::Log("Unit health was loaded SUCCESSFULLY");
  // Raised last, so that handlers find the points filled and the bar subscribed.
  events.onHealthLoaded.Invoke();
  return true;
}

// AddListener replaces the subscription made in Setup, so the bar still hears of each change once.
void UnitHealthController::Start() {
  if (UnitHPBarViewController* bar = _hpBarView.get(); bar != nullptr && !_role.dedicatedServer()) {
    bar->AddListener(this);
  }
}

// Hits on the dead return before the refusal checks, so they neither warn nor raise events. For an
// accepted hit, the points and HP are brought up to date before the damage or death events, so
// their handlers see the new values. A killing hit still reports spent armour and awakens the
// unit.
void UnitHealthController::SetDamage(const DamageImpact& impact) {
  if (!IsAlive()) return;
  if (Damageable* damageable = _damageable.get(); damageable != nullptr && !damageable->IsAlive()) return;

  const char* refused = nullptr;
  if (_role.clientOnly()) {
    refused = "a client does not apply hits; the server sends the health";
  } else if (!std::isfinite(impact.DamageValue) || !std::isfinite(impact.DamageArmorK)) {
    refused = "its damage or armour factor is not a finite number";
  } else if (impact.DamageValue < 0.f || impact.DamageArmorK < 0.f) {
    refused = "a damage or armour factor below 0 would heal";
  }
  if (refused != nullptr) {
    // Only the first refused hit is logged, whatever its reason, so that a stream of them does not
    // flood the log.
    if (!_loggedRefusedHit) {
      engine::Debug::LogWarning(engine::Format("UnitHealthController: hit refused: {0}", refused), this);
      _loggedRefusedHit = true;
    }
    return;
  }

  // Whole points of armour spent since full, taken before the hit for comparison afterwards. Going
  // from 2.4 to 2.9 reports nothing; going from 2.9 to 3.1 reports 3, the total and not this hit's
  // share.
  const int spentBefore = ClampToInt(std::trunc(MaxArmor - CurrentArmor));

  float damage = impact.DamageValue;
  if (impact.Headshot && _useHeadshot) damage *= _headshotDamageMult;

  // With 10 armour, a damage of 30 and a factor of 0.5, armour drops to -5 and health loses 5 /
  // 0.5 = 10. With no armour it drops to -15 and health loses the full 30.
  CurrentArmor -= impact.DamageArmorK * damage;
  if (CurrentArmor < 0.f) {
    // What armour could not take, turned back into damage points, comes off health. Armour goes
    // below 0 only with a factor above 0, so the division is safe.
    CurrentHealth += CurrentArmor / impact.DamageArmorK;
    CurrentArmor = 0.f;
  }

  RefreshHP();

  // Tests the rounded percentage and not the points, so death comes exactly when the published
  // health reads 0, even if a fraction of a percent is left.
  if (HP.Health != 0) {
    events.onGotDamage.Invoke();
  } else {
    _lastHitPos = impact.HitPointPosition;
    OnDead.Invoke(impact);
    events.onDeath.Invoke();
  }

  const int spentAfter = ClampToInt(std::trunc(MaxArmor - CurrentArmor));
  if (spentAfter != spentBefore) TutorialAPI::Instance()->Events.SpentArmorPointsMob.Invoke(spentAfter);

  // Any hit wakes a passive unit.
  if (Unit* unit = _unit.get()) unit->Awaken();
}

void UnitHealthController::ResetHealth() {
  CurrentHealth = MaxHealth;
  CurrentArmor = MaxArmor;
  RefreshHP();
}

// The points are refilled first, so whatever the base class does next meets a unit with full
// health.
void UnitHealthController::Respawn() {
  ResetHealth();
  AbstractHitPoints::Respawn();
}

// Listeners hear only of changes in whole percent: 3 points off 1000 leave 99.7, which still
// rounds to 100 and raises nothing. HP is updated before the event, so a handler that reads it
// gets the values it was sent.
void UnitHealthController::RefreshHP() {
  const int health = Percent(CurrentHealth, MaxHealth);
  const int armor = Percent(CurrentArmor, MaxArmor);
  if (health == HP.Health && armor == HP.Armor) return;
  HP.Health = health;
  HP.Armor = armor;
  OnHPChanged.Invoke(HP);
}

}  // namespace UniUnit
