#pragma once
// What the weapon and projectile tests share: a unit standing at the origin facing +z, with its
// own damage receiver and body capsule, a scripts root with the animation controller and the two
// hands, and bodies around it that record every hit their receivers are asked to take.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "tests/support/EngineFixture.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/framework/Projectiles.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitState.h"
#include "units/framework/Weapon.h"

namespace weapontest {

using Json = nlohmann::json;
using engine::GameObject;
using engine::Vector3;
using Side = Damageable::UnitSide;

// Hit points that only say whether the body is alive.
class StubHitPoints : public AbstractHitPoints {
 public:
  void SetDamage(const DamageImpact& /*impact*/) override {}
};

// Public, so that the lambdas of the tests' case tables may call it.
// A throwing object's entry.
inline Json ThrowEntry(const std::string& bullet = "Rock", bool bothHands = false, float speed = 20.f,
                       float radius = 1.f) {
  return Json{{"name", "Throw"},
              {"min_attack_dist", 3},
              {"max_attack_dist", 20},
              {"damage", 4},
              {"force", 1},
              {"damage_radius", radius},
              {"bullet_name", bullet},
              {"bullet_speed", speed},
              {"both_hands_hold", bothHands}};
}

class WeaponTest : public testsupport::EngineTest {
 public:
  WeaponTest() {
    commonData.unitBulletList = &bulletList;
    commonData.unitExplosionList = &explosionList;
  }
  ~WeaponTest() override {
    for (GameObject* made : templates) engine::DestroyImmediate(made);
    engine::Physics::SetGravity({0.f, -9.81f, 0.f});
  }

  // A unit of `side` at `at`: its receiver on the root with a body capsule 2 m high, and a
  // scripts root holding the animation controller and the hands (LEFT_HAND only when asked).
  UniUnit::Unit* MakeUnit(const std::string& name, Side side = Side::Zombies, Vector3 at = Vector3(0.f),
                          bool leftHand = true) {
    GameObject* root = GameObject::Create(name);
    root->transform()->SetPosition(at);
    root->AddComponent<engine::NetworkIdentity>();
    root->AddComponent<UniUnit::UnitState>();  // the unit looks for it as it wakes
    auto* unit = root->AddComponent<UniUnit::Unit>();
    auto* receiver = root->AddComponent<Damageable>();
    receiver->Side = side;
    Record(name, *receiver);
    auto* body = root->AddComponent<engine::CapsuleCollider>();
    body->SetCenter({0.f, 1.f, 0.f});
    GameObject* scripts = GameObject::Create("Scripts", root->transform());
    // An animator running a controller: the attack moments come when a test raises them.
    auto* animation = scripts->AddComponent<UniUnit::UnitAnimationController>();
    animation->mainAnimator = scripts->AddComponent<engine::Animator>();
    animation->mainAnimator->SetRuntimeAnimatorController(Controller());
    for (const char* hand : {"LEFT_HAND", "RIGHT_HAND"}) {
      if (!leftHand && hand[0] == 'L') continue;
      GameObject* placement = GameObject::Create(hand, scripts->transform());
      placement->transform()->SetLocalPosition({hand[0] == 'L' ? -0.4f : 0.4f, 1.2f, 0.f});
      placement->AddComponent<UniUnit::UnitItemPlacement>()->placement = hand;
    }
    unit->scriptRoot = scripts;
    unit->unitCommonData = &commonData;
    unit->unitServer = true;
    return unit;
  }

  // A weapon of kind W in the unit's right hand (a visible part as its first child), set up from
  // `entry` as the equipment controller does.
  // `before` sets the editor's fields first.
  template <class W>
  W* Arm(UniUnit::Unit* unit, const Json& entry, const std::string& placement = "RIGHT_HAND",
         const std::function<void(W&)>& before = {}) {
    UniUnit::UnitItemPlacement* hand = unit->GetPlacement(placement);
    GameObject* go = GameObject::Create("Weapon", hand != nullptr ? hand->transform() : unit->transform());
    GameObject::Create("Model", go->transform());
    W* weapon = go->AddComponent<W>();
    if (before) before(*weapon);
    weapon->nameId = entry.is_object() ? entry.value("name", std::string("Weapon")) : std::string("Weapon");
    weapon->SetPlacementName(placement);
    weapon->Init(unit, &entry);
    return weapon;
  }
  // A body of `side` at `at` with its receiver on the root and a box of `size` metres.
  GameObject* Body(const std::string& name, Vector3 at, Side side = Side::Peoples, float size = 0.6f,
                   bool alive = true) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* hitPoints = go->AddComponent<StubHitPoints>();
    hitPoints->HP.Health = alive ? 100 : 0;
    auto* receiver = go->AddComponent<Damageable>();
    receiver->Side = side;
    receiver->HitPoints = hitPoints;
    Record(name, *receiver);
    go->AddComponent<engine::BoxCollider>()->SetSize(Vector3(size));
    return go;
  }
  // A second collider on a child of `body`, `offset` from it.
  static void ExtraCollider(GameObject* body, Vector3 offset) {
    GameObject* part = GameObject::Create("Part", body->transform());
    part->transform()->SetLocalPosition(offset);
    part->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  }
  // A wall without a receiver.
  static GameObject* Wall(Vector3 at, Vector3 size = {0.2f, 3.f, 3.f}) {
    GameObject* go = GameObject::Create("Wall");
    go->transform()->SetPosition(at);
    go->AddComponent<engine::BoxCollider>()->SetSize(size);
    return go;
  }

  void Record(const std::string& name, Damageable& receiver) {
    hits[name];
    receiver.OnDamageRequest += [this, name](DamageImpact impact) { hits[name].push_back(impact); };
  }
  int HitCount(const std::string& name) { return static_cast<int>(hits[name].size()); }
  int TotalHits() const {
    int total = 0;
    for (const auto& [name, list] : hits) total += static_cast<int>(list.size());
    return total;
  }

  // Counts of a weapon's events, from the moment it is watched. Kept by the weapon's instance id:
  // a weapon made after another is destroyed may take over its address.
  struct Events {
    int get = 0;
    int use = 0;
    int stopUse = 0;
    int hit = 0;
    int recoil = 0;
  };
  Events& Watch(UniUnit::Weapon& weapon) {
    Events& events = watched[weapon.GetInstanceID()];
    weapon.onGet += [&events] { ++events.get; };
    weapon.onUse += [&events] { ++events.use; };
    weapon.onStopUse += [&events] { ++events.stopUse; };
    weapon.onHit += [&events] { ++events.hit; };
    weapon.onRecoil += [&events] { ++events.recoil; };
    return events;
  }

  // The projectile "Rock" in the unit's bullet list: a ball of `radius` on a rigid body.
  GameObject* AddRock(float radius = 0.15f) {
    GameObject* rock = Template("Rock");
    rock->AddComponent<engine::Rigidbody>();
    rock->AddComponent<engine::SphereCollider>()->SetRadius(radius);
    rock->AddComponent<UniUnit::Bullet>()->bulletName = "Rock";
    bulletList.bullets.emplace_back(rock);
    return rock;
  }

  // A template kept until the test ends.
  GameObject* Template(const std::string& name) {
    GameObject* made = GameObject::CreateTemplate(name);
    templates.push_back(made);
    return made;
  }

  static UniUnit::UnitAnimationController& Animation(UniUnit::Unit& unit) { return *unit.animationController(); }
  // One idle state and the parameters the attacks write.
  static engine::RuntimeAnimatorController* Controller() {
    static std::shared_ptr<engine::AnimatorController> controller = engine::AnimatorController::FromJson(
        R"({"parameters": [{"name": "AttackType", "type": "int"}, {"name": "MeleeAttack", "type": "bool"},
            {"name": "ThrowAttack", "type": "bool"}, {"name": "SpecialAttack", "type": "bool"},
            {"name": "RamAttack", "type": "bool"}, {"name": "Attack", "type": "trigger"},
            {"name": "RightPlacement", "type": "bool"}, {"name": "LeftPlacement", "type": "bool"},
            {"name": "Defence", "type": "bool"}],
          "clips": [{"name": "idle", "length": 1, "loop": true}],
          "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "idle"}]}]})",
        "weapon_test_unit");
    return controller.get();
  }
  using EngineTest::logs;
  using EngineTest::Step;
  using EngineTest::StepFrames;

  std::map<std::string, std::vector<DamageImpact>> hits;
  std::map<int, Events> watched;
  UniUnit::UnitBulletList bulletList;
  UniUnit::UnitExplosionList explosionList;
  UniUnit::UnitCommonData commonData;
  std::vector<GameObject*> templates;
};

inline void ExpectVectorNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace weapontest
