// The linked unit's AI on the manual clock: its passive mode holds it still and blind, and a
// woken enemy behaves as an active one from the next frame.

#include <gtest/gtest.h>

#include "tests/zombies/ArenaFixture.h"
#include "zombies/ZombieAI.h"

namespace {

using zombietest::Vector3;

class ZombieAITest : public zombietest::ArenaTest {
 protected:
  ZombieAITest() {
    linkTemplate = engine::GameObject::CreateTemplate("LinkWalker");
    linkTemplate->AddComponent<engine::NetworkIdentity>();
    auto* hp = linkTemplate->AddComponent<UnitHitpoints>();
    hp->MaxHealth = hp->CurrentHealth = 100.f;
    hp->MaxArmor = hp->CurrentArmor = 0.f;
    linkTemplate->AddComponent<Damageable>();
    linkTemplate->AddComponent<UnitState>();
    engine::GameObject::Create("Agent", linkTemplate->transform())->AddComponent<engine::NavMeshAgent>();
    linkTemplate->AddComponent<ZombieAI>();
    server.manager->spawnTemplates.push_back(linkTemplate);
  }
  ~ZombieAITest() override { engine::DestroyImmediate(linkTemplate); }

  ZombieAI* SpawnPassive(const Vector3& feet) {
    engine::GameObject* made =
        engine::Instantiate(linkTemplate, feet, engine::math::Identity(), server.manager->transform());
    auto* ai = made->GetComponent<ZombieAI>();
    ai->SetZombieType({3.5f, 10.f, 0.5f, ZombieMetaType::SIMPLE_ZOMBIE});
    ai->Passive = true;
    EXPECT_TRUE(server.manager->server()->Spawn(made));
    return ai;
  }

  engine::GameObject* linkTemplate = nullptr;
};

TEST_F(ZombieAITest, APassiveEnemyBesideAPlayerNeitherSearchesMovesNorAttacks) {
  zombietest::Player player = MakePlayer({2.f, 0.f, -12.f});
  ZombieAI* ai = SpawnPassive({0.f, 0.f, -12.f});
  Run(0.2f);
  ASSERT_NE(ai->agent(), nullptr);
  const Vector3 start = ai->agent()->transform()->position();

  Run(5.f);
  EXPECT_EQ(ai->target(), nullptr);
  EXPECT_EQ(ai->nextAtackTime(), 0.f) << "no blow was tried";
  EXPECT_LT(glm::distance(ai->agent()->transform()->position(), start), 0.01f);
  EXPECT_TRUE(ai->agent()->isActiveAndEnabled()) << "the start-up respawn still enables the agent";

  // Woken: the next target pass finds the player and the enemy closes in and strikes.
  ai->Passive = false;
  ASSERT_TRUE(RunUntil([&] { return ai->nextAtackTime() > 0.f; }, 4.f));
  EXPECT_EQ(ai->target(), player.body);
}

TEST_F(ZombieAITest, ADeadEnemyLeavesItsDisabledAgentAlone) {
  ZombieAI* ai = SpawnPassive({0.f, 0.f, -12.f});
  ai->Passive = false;
  Run(0.5f);
  ai->GetComponent<Damageable>()->ApplyDamage(1000.f, false, "player");
  Run(0.2f);
  ASSERT_NE(ai->agent(), nullptr);
  EXPECT_FALSE(ai->agent()->enabled());
  EXPECT_FALSE(ai->CanRam());
  Run(3.f);  // the pose routine and target passes go on without touching the agent
  EXPECT_FALSE(ai->agent()->enabled());
}

}  // namespace
