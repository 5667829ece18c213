#pragma once
// A unit kind for tests: units that record how the pool drives them, and a type whose parked
// units finish assembling when the test says so (or at once).

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Task.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/Unit.h"
#include "units/UnitType.h"

namespace unittest {

// Hit points that lose health, then armour, by the plain value.
class PlainHitPoints : public AbstractHitPoints {
 public:
  void SetDamage(const DamageImpact& impact) override {
    int damage = static_cast<int>(impact.DamageValue);
    HP.Health = std::max(0, HP.Health - damage);
    OnHPChanged.Invoke(HP);
    if (HP.Health == 0) OnDead.Invoke(impact);
  }
};

// The server's health of a unit, synchronised to every client (as a kind's networked state does).
class TestUnitState : public engine::NetworkBehaviour {
 public:
  int health() const { return _sync.health; }

  void Update() override {
    if (!isServer()) return;
    if (auto* hitPoints = GetComponent<AbstractHitPoints>()) SetSyncVar(_sync.health, hitPoints->HP.Health);
  }

 protected:
  struct SyncState {
    int health = 100;
  };
  static constexpr auto kSyncTable = engine::MakeSyncTable<SyncState>(engine::Sync<&SyncState::health>());
  void DescribeSyncVars(engine::SyncVars& vars) override { vars.Add(_sync, kSyncTable); }

 private:
  SyncState _sync;
};

class TestUnit : public Unit {
 public:
  bool Initialized() const override { return true; }
  bool Alive() const override { return active; }
  void Awaken() override { awake = true; }
  void Activate(engine::Vector3 position, engine::Quaternion, bool awakenedByDefault) override {
    active = true;
    awake = awakenedByDefault;
    transform()->SetPosition(position);
  }
  void Deactivate() override {
    active = false;
    awake = false;
  }
  bool active = false;
  bool awake = false;
};

class TestUnitType : public UnitType {
 public:
  using UnitType::UnitType;

  bool CanSpawnDisabledUnit() const override { return canPark; }
  Unit* SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) override {
    if (failSpawn) throw std::runtime_error("spawn failed");
    TestUnit* unit = MakeUnit();
    unit->Activate(position, rotation, !passive);
    spawnTimes.push_back(engine::Time::unscaledTime());
    return unit;
  }
  engine::Task<Unit*> SpawnDisabledUnit() override {
    ++disabledRequested;
    if (!holdAssembly) return engine::FromResult<Unit*>(MakeUnit());
    pending.emplace_back();
    return pending.back().Task();
  }
  // Finishes the oldest assembly the test held back.
  void FinishAssembly() {
    engine::TaskCompletionSource<Unit*> next = pending.front();
    pending.pop_front();
    next.SetResult(MakeUnit());
  }
  void SaveCurrentConfig() override {}
  void LoadCurrentConfig() override {
    ++configLoads;
    if (failConfig) throw std::runtime_error("config of " + name() + " failed");
    Initialized = true;
  }
  void SetMetaTypeName(std::string text) { _metaType = std::move(text); }

  TestUnit* MakeUnit() {
    auto* go = engine::GameObject::Create(name() + "#" + std::to_string(++made));
    go->AddComponent<PlainHitPoints>();
    auto* unit = go->AddComponent<TestUnit>();
    go->AddComponent<Damageable>();
    unit->SetUnitType(this);
    return unit;
  }

  bool canPark = true;
  bool holdAssembly = false;
  bool failSpawn = false;
  bool failConfig = false;
  int made = 0;
  int disabledRequested = 0;
  int configLoads = 0;
  std::vector<float> spawnTimes;
  std::deque<engine::TaskCompletionSource<Unit*>> pending;
};

// A hittable body of that side, with plain hit points and (unless it stands for a player) a
// unit; every damage request it raises is appended to `requests`.
inline Damageable* MakeBody(Damageable::UnitSide side, bool withUnit, std::vector<DamageImpact>& requests) {
  auto* go = engine::GameObject::Create("body");
  go->SetActive(false);
  go->AddComponent<PlainHitPoints>();
  if (withUnit) go->AddComponent<TestUnit>();
  auto* body = go->AddComponent<Damageable>();
  body->Side = side;
  go->SetActive(true);
  body->OnDamageRequest.Add([&requests](const DamageImpact& impact) { requests.push_back(impact); });
  return body;
}

inline void RegisterTestKind() {
  UnitType::RegisterKind("TestUnit", [](const nlohmann::json&, std::string name) {
    return std::make_shared<TestUnitType>(std::move(name));
  });
  UnitType::RegisterFileLoader();
}

}  // namespace unittest
