// A scripted bot on the real first-person rig: it turns the player with the look axis only, and
// auto-shoot does the firing, until three enemy bodies are dead. Nobody presses a key.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/input/Input.h"
#include "player/FirstPersonRig.h"
#include "tests/support/player/WeaponTestRig.h"

namespace weapontest {
namespace {

class FirstPersonWeaponBotTest : public WeaponTest {
 protected:
  ~FirstPersonWeaponBotTest() override {
    if (_rigTemplate != nullptr) engine::DestroyImmediate(_rigTemplate);
  }

  // A unit of the test kind standing at `feet`: a 3 m tall torso tagged "Enemy" on the enemies'
  // layer. As a host does, its damage requests go straight into its hit points; at death the
  // body stops taking hits.
  unittest::TestUnit* Unit(unittest::TestUnitType& type, const Vector3& feet) {
    unittest::TestUnit* unit = type.MakeUnit();
    unit->Activate(feet, engine::math::Identity(), true);
    GameObject* torso = GameObject::Create("Torso", unit->transform());
    torso->SetTag("Enemy");
    torso->SetLayer(engine::Layers::kZombies);
    torso->transform()->SetLocalPosition(Vector3(0.f, 1.5f, 0.f));
    torso->AddComponent<engine::BoxCollider>()->SetSize(Vector3(1.f, 3.f, 1.f));
    auto* hitPoints = unit->GetComponent<AbstractHitPoints>();
    auto* body = unit->GetComponent<Damageable>();
    body->OnDamageRequest.Add([this, hitPoints](const DamageImpact& impact) {
      requests.push_back(impact);
      hitPoints->SetDamage(impact);
    });
    hitPoints->OnDead.Add([unit, torso](const DamageImpact&) {
      unit->Deactivate();
      torso->SetActive(false);
    });
    return unit;
  }

  GameObject* Rig() {
    _rigTemplate = FirstPersonRig::CreateTemplate();
    return engine::Instantiate(_rigTemplate, Vector3(0.f, FirstPersonRig::kHeight * 0.5f + 0.08f, 0.f),
                               engine::math::Identity());
  }

 private:
  GameObject* _rigTemplate = nullptr;
};

TEST_F(FirstPersonWeaponBotTest, ABotTurningThePlayerShootsThreeEnemiesDeadThroughTheirDamageReceivers) {
  GameObject* floor = GameObject::Create("Floor");
  floor->transform()->SetPosition(Vector3(0.f, -0.5f, 0.f));
  floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(60.f, 1.f, 60.f));
  GameObject* rig = Rig();
  ASSERT_NE(rig, nullptr);
  engine::Transform* holder = FirstPersonRig::WeaponHolder(*rig);
  ASSERT_NE(holder, nullptr);

  auto settings = Definition("rifle");
  settings->ShootSettings.automaticFire = true;
  settings->ShootSettings.fireRate = 600.f;
  settings->ShopSettings.Damage = 25;
  settings->ShopSettings.MaxAmmoInMag = 6;
  settings->ShopSettings.maxUnit = 5;
  Equip(settings, false, holder);
  ASSERT_EQ(playerBody, rig->GetComponent<Damageable>());
  ASSERT_TRUE(weapon->AutoShootEnabled());

  unittest::TestUnitType type("Walker");
  std::vector<unittest::TestUnit*> units = {Unit(type, Vector3(0.f, 0.f, 12.f)), Unit(type, Vector3(10.f, 0.f, -4.f)),
                                            Unit(type, Vector3(-9.f, 0.f, 6.f))};
  // A team-mate in the line of fire of the first target is never shot at.
  Enemy ally = MakeEnemy(Vector3(3.f, 1.f, 20.f), Side::Peoples);

  auto alive = [&] {
    int count = 0;
    for (auto* unit : units) count += unit->Alive() ? 1 : 0;
    return count;
  };
  engine::ScriptedInput& keys = engine::Input::Scripted();
  int frames = 0;
  for (; frames < 16 * 30 && alive() > 0; ++frames) {
    // The bot: turn towards the nearest living enemy, gently, through the look axis alone.
    unittest::TestUnit* target = nullptr;
    float best = 0.f;
    for (auto* unit : units) {
      if (!unit->Alive()) continue;
      float distance = glm::length(unit->transform()->position() - rig->transform()->position());
      if (target == nullptr || distance < best) {
        target = unit;
        best = distance;
      }
    }
    Vector3 toTarget = target->transform()->position() - rig->transform()->position();
    float error = YawTo(rig->transform()->forward(), toTarget);
    keys.SetAxis(engine::InputAxis::MouseX, std::clamp(error / 60.f, -1.f, 1.f));
    Frame();
  }
  keys.SetAxis(engine::InputAxis::MouseX, 0.f);

  EXPECT_EQ(alive(), 0) << "after " << frames << " frames";
  for (auto* unit : units) EXPECT_EQ(unit->GetComponent<AbstractHitPoints>()->HP.Health, 0);
  // Four hits of 25 each, all by the weapon, none on the team-mate.
  ASSERT_EQ(requests.size(), 12u);
  for (const DamageImpact& impact : requests) EXPECT_FLOAT_EQ(impact.DamageValue, 25.f);
  EXPECT_EQ(ally.body->GetComponent<AbstractHitPoints>()->HP.Health, 100);
  EXPECT_FALSE(keys.IsKeyHeld(engine::KeyCode::Mouse0));
  EXPECT_GT(weapon->ReloadIndex(), 0);  // twelve shots from magazines of six
}

}  // namespace
}  // namespace weapontest
