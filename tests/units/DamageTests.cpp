/*
 * Checks how a Damageable turns a hit into a DamageImpact request, how the lists of receivers
 * follow the scene, and in what order hit points announce a death. Bodies are made to put their
 * requests into the fixture's vector, so a test applies damage and reads there what would be asked
 * for. The lists are static, so the expected counts hold only when no body is left from an earlier
 * test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/DamageScaling.h"
#include "units/Damageable.h"

namespace {

class DamageTest : public testsupport::EngineTest {
 protected:
  // A body without a unit counts as a player; one with a unit does not, whatever its side.
  Damageable* Body(Damageable::UnitSide side, bool withUnit) { return unittest::MakeBody(side, withUnit, requests); }
  std::vector<DamageImpact> requests;
};

TEST_F(DamageTest, HitsScaleByTheEnabledProviderOnly) {
  // A stand-in for the match's co-op scaling.
  class FixedScaling : public engine::Component, public DamageScaling {
   public:
    Coefficients CurrentCoefficients() override { return {.ToPlayerDamage = 1.25f, .ToMobDamage = 0.5f}; }
    // Tying the provider to enable and disable lets a case switch the scaling with SetActive.
    void OnEnable() override { Provide(); }
    void OnDisable() override { Withdraw(); }
  };
  struct Case {
    bool provider;
    bool player;
    float value;
    float expected;
  };
  // Without a provider a player's 7.2 goes up to 8, the next whole number and not the nearest,
  // while a mob keeps 7.2. With one, 7.2 * 1.25 gives 9 for a player and 7.2 * 0.5 gives 3.6 for a
  // mob.
  const Case cases[] = {
      {false, true, 7.2f, 8.f},
      {false, false, 7.2f, 7.2f},  // no match: unscaled, players' hits whole
      {true, true, 7.2f, 9.f},
      {true, false, 7.2f, 3.6f},
  };
  auto* scaling = engine::GameObject::Create("scaling")->AddComponent<FixedScaling>();
  for (const auto& c : cases) {
    scaling->gameObject()->SetActive(c.provider);
    // Both kinds are on the same side, so the unit alone decides which coefficient applies.
    Damageable* body = Body(Damageable::UnitSide::Peoples, !c.player);
    requests.clear();
    body->ApplyDamage(c.value, false, "p1");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FLOAT_EQ(requests[0].DamageValue, c.expected) << c.provider << " " << c.player;
  }
}

TEST_F(DamageTest, ShortFormsFillTheRestOfTheImpact) {
  Damageable* body = Body(Damageable::UnitSide::Zombies, true);
  body->ApplyDamage(5.f, true, "p9");
  // This form takes a force but no hit point, which stays zero; the shortest one also leaves the
  // force zero, the explosion off and the armour factor at 1.
  body->ApplyDamage(5.f, {1, 2, 3}, true, 2.5f, false, "");
  body->ApplyDamage(5.f, {1, 2, 3}, {4, 5, 6}, false, 0.5f, true, "p2");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].DamageForce, engine::Vector3(0.f));
  EXPECT_EQ(requests[0].HitPointPosition, engine::Vector3(0.f));
  EXPECT_FALSE(requests[0].DamageExplosion);
  EXPECT_EQ(requests[0].DamageArmorK, 1.f);
  EXPECT_TRUE(requests[0].Headshot);
  EXPECT_EQ(requests[0].AttackerID, "p9");
  EXPECT_EQ(requests[1].DamageForce, engine::Vector3(1, 2, 3));
  EXPECT_EQ(requests[1].HitPointPosition, engine::Vector3(0.f));
  EXPECT_TRUE(requests[1].DamageExplosion);
  EXPECT_EQ(requests[1].DamageArmorK, 2.5f);
  EXPECT_EQ(requests[2].HitPointPosition, engine::Vector3(4, 5, 6));
  EXPECT_EQ(body->HitPoints->HP.Health, 100);  // the receiver never changes health itself
}

TEST_F(DamageTest, SidesRegistryAndLife) {
  Damageable* zombie = Body(Damageable::UnitSide::Zombies, true);
  Damageable* player = Body(Damageable::UnitSide::Peoples, false);
  Damageable* ally = Body(Damageable::UnitSide::Peoples, true);
  EXPECT_TRUE(zombie->IsEnemy(*player));
  EXPECT_TRUE(player->IsEnemy(*zombie));
  EXPECT_FALSE(player->IsEnemy(*ally));
  EXPECT_FALSE(ally->IsPlayer());
  EXPECT_EQ(Damageable::All().size(), 3u);
  // An inactive body leaves the registry though it still exists.
  zombie->gameObject()->SetActive(false);
  EXPECT_EQ(Damageable::All().size(), 2u);
  // This one joins the registry as well, and without hit points it counts as alive.
  auto* bare = engine::GameObject::Create("bare")->AddComponent<Damageable>();
  EXPECT_TRUE(bare->IsAlive());  // no hit points
  player->HitPoints->HP.Health = 0;
  EXPECT_FALSE(player->IsAlive());
}

// The lists by side, the enemies of a side and the players' list must say what a walk of All
// would, in its order, whatever came, went or changed sides, and whenever.
TEST_F(DamageTest, TheListsBySideAndOfPlayersAgreeWithAllThroughEveryChange) {
  using Side = Damageable::UnitSide;
  // Builds the expected lists by walking All and compares them element by element, so a wrong
  // order fails just like a missing body. Every side but the given one counts as its enemy.
  auto expectAgree = [](const char* after) {
    SCOPED_TRACE(after);
    std::vector<Damageable*> players;
    for (Damageable* body : Damageable::All()) {
      if (body->IsPlayer()) players.push_back(body);
    }
    EXPECT_EQ(Damageable::Players(), players);
    for (Side side : {Side::Zombies, Side::Peoples, Side::Marauders}) {
      std::vector<Damageable*> same, others;
      for (Damageable* body : Damageable::All()) (body->Side == side ? same : others).push_back(body);
      EXPECT_EQ(Damageable::OfSide(side), same) << Damageable::SideName(side);
      std::vector<Damageable*> enemies;
      Damageable::ForEachEnemyOf(side, [&](Damageable* body) { enemies.push_back(body); });
      EXPECT_EQ(enemies, others) << "enemies of " << Damageable::SideName(side);
    }
  };
  Damageable* zombie = Body(Side::Zombies, true);
  Damageable* player = Body(Side::Peoples, false);
  Damageable* ally = Body(Side::Peoples, true);
  Damageable* marauder = Body(Side::Marauders, true);
  Damageable* second = Body(Side::Peoples, false);
  expectAgree("five bodies came");
  // Written out by hand, because expectAgree takes All and IsPlayer for granted.
  EXPECT_EQ(Damageable::Players(), (std::vector<Damageable*>{player, second}));

  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // The steps build on each other and must keep their order. The ally was made before the
  // marauder, so after its change of side it has to be listed ahead of it; simply appending it to
  // the marauders would fail.
  const Step steps[] = {
      {"a live ally changed sides, joined between two marauders' places", [&] { ally->Side = Side::Marauders; }},
      {"a player left and came back last",
       [&] {
         player->gameObject()->SetActive(false);
         player->gameObject()->SetActive(true);
       }},
      {"a side written while disabled",
       [&] {
         zombie->SetEnabled(false);
         zombie->Side = Side::Peoples;
         zombie->SetEnabled(true);
       }},
      {"a receiver added to a live object, its side written after it joined",
       [&] { engine::GameObject::Create("late")->AddComponent<Damageable>()->Side = Side::Marauders; }},
      {"a side written back to itself", [&] { marauder->Side = Side::Marauders; }},
      {"a body destroyed", [&] { engine::DestroyImmediate(second->gameObject()); }},
  };
  // After the last step second points to a destroyed body, so a step added behind it must not use
  // that pointer.
  for (const Step& step : steps) {
    step.run();
    expectAgree(step.what);
  }
}

TEST_F(DamageTest, KillAnnouncesTheZeroHealthBeforeTheDeath) {
  auto* hp = engine::GameObject::Create("hp")->AddComponent<SimpleHitPoints>();
  // Set before the listeners are added, so it does not show up in the recorded order.
  hp->SetArmor(40);
  std::vector<std::string> order;
  hp->OnHPChanged.Add([&](AbstractHitPoints::HitPoints v) {
    order.push_back("changed " + std::to_string(v.Health) + "/" + std::to_string(v.Armor));
  });
  hp->OnDead.Add([&](const DamageImpact& impact) { order.push_back("dead by " + impact.AttackerID); });
  hp->OnRespawn.Add([&] { order.push_back("respawn"); });
  DamageImpact impact;
  impact.AttackerID = "p3";
  hp->Kill(impact);
  hp->Respawn();
  // Kill takes the health to 0 and leaves the armour at 40.
  EXPECT_EQ(order, (std::vector<std::string>{"changed 0/40", "dead by p3", "respawn"}));
  // Respawn announces itself but does not restore health; that takes a SetHealth.
  EXPECT_FALSE(hp->IsAlive());

  hp->SetHealth(70);
  // The call leaves the health at 70, and the error in the log is what shows it was made.
  hp->SetDamage(impact);  // values come only from the network
  EXPECT_EQ(hp->HP.Health, 70);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "Невозможно нанести урон компоненту SimpleHitPoints"));
}

}  // namespace
