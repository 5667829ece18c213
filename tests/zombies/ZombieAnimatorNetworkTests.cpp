// The enemy animator driver on a client, fed by the pose and gait that the server writes into
// the networked unit state (server and client in one process).

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Application.h"
#include "platform/core/Resources.h"
#include "seams/Performance.h"
#include "tests/zombies/ZombiesFixture.h"
#include "zombies/ZombieAnimator.h"

namespace {

using engine::Vector3;
using zombietest::Peer;

class ZombieAnimatorNetworkTest : public zombietest::NetworkedTest {
 protected:
  ZombieAnimatorNetworkTest() {
    engine::Debug::SetConsoleOutput(false);
    Performance::ZombieMoveAnimation = true;
    // Cleared here and again in the destructor, so that a controller cached by one test is not
    // handed to another.
    engine::Resources::Clear();
    engine::AnimatorController::RegisterFileLoader();
    engine::Application::SetDataPath(TARNBY_ASSETS);
  }
  ~ZombieAnimatorNetworkTest() override {
    Performance::ZombieMoveAnimation = _moveAnimation;
    engine::Resources::Clear();
    engine::Application::SetDataPath({});
    engine::Debug::SetConsoleOutput(true);
  }

  // The client's presentation, added at run time to its copy of the enemy.
  static engine::Animator* Present(UnitState* copy) {
    auto* model = engine::GameObject::Create("Model", copy->transform());
    auto* anim = model->AddComponent<engine::Animator>();
    anim->SetRuntimeAnimatorController(
        engine::Resources::Load<engine::AnimatorController>("Zombies/Animators/ZombieAnimator/Zombie"));
    auto* driver = model->AddComponent<ZombieAnimator>();
    // The handler keeps a Ref and not the raw pointer, since the unit's copy may raise OnAtack
    // after the driver is gone; get() then gives null and the blow is skipped.
    engine::Ref<ZombieAnimator> ref(driver);
    copy->OnAtack.Add([ref] {
      if (ZombieAnimator* d = ref.get()) d->Attack();
    });
    return anim;
  }

  // This initialiser runs before the constructor's body, so it holds the flag as it was before
  // being forced to true, and the destructor can put it back.
  bool _moveAnimation = Performance::ZombieMoveAnimation;
};

TEST_F(ZombieAnimatorNetworkTest, AClientsBodyAndAnimatorFollowTheServersPoseAndGait) {
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  engine::GameObject* enemy = SpawnEnemy(server);
  // The spawn needs some frames to reach the client; before that there is no copy to find.
  StepFrames(4);
  auto* copy = client.Copy<UnitState>(*enemy);
  ASSERT_NE(copy, nullptr);
  engine::Animator* anim = Present(copy);
  StepFrames(2);

  auto* state = enemy->GetComponent<UnitState>();
  // These values are written to the server's state alone. What the client's animator shows
  // afterwards must have come over the network, hence the frames before the checks.
  state->SetAgentPosition(Vector3(3.f, 0.f, 0.f));
  state->SetVelocity(5.f);
  state->SetCrawl(true);
  state->SetAnimatorSpeed(0.8f);
  StepFrames(4);
  EXPECT_FLOAT_EQ(anim->GetFloat("velocity"), 5.f);
  EXPECT_TRUE(anim->GetBool("crawl"));
  EXPECT_FLOAT_EQ(anim->speed(), 0.8f);
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Crawl"));
  // The body approaches the pose over several frames, so its arrival is waited for instead of
  // checked after a fixed count.
  EXPECT_TRUE(StepUntil([&] { return glm::length(copy->transform()->position() - Vector3(3.f, 0.f, 0.f)) < 1e-3f; }));

  // The crawl set above still holds, so the blow has to show as CrawlAttack.
  state->Attack();  // the server's blow, shown on the client
  StepFrames(3);
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("CrawlAttack"));
}

}  // namespace
