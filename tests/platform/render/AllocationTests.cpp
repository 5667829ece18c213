// Counts every allocation of this test program, to show that the frames of idle renderers and
// stopped (or steadily running) particle systems allocate nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/support/EngineFixture.h"

namespace {
std::atomic<long long> gAllocations{0};
}

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace engine {
namespace {

class RenderAllocationTest : public testsupport::EngineTest {
 protected:
  long long AllocationsOver(int frames) {
    long long before = gAllocations.load();
    StepFrames(frames, 0.1f);
    return gAllocations.load() - before;
  }
};

TEST_F(RenderAllocationTest, IdleRenderersAndStoppedOrSteadySystemsAllocateNothingPerFrame) {
  ParticleSystemWorld::Instance();
  StepFrames(3, 0.1f);
  long long baseline = AllocationsOver(20);  // what the engine's own frame costs

  for (int i = 0; i < 20; ++i) {
    GameObject* go = GameObject::Create("Idle");
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>("Standard"));
    go->AddComponent<SpriteRenderer>();
    go->AddComponent<LineRenderer>()->SetPositionCount(4);
    go->AddComponent<Camera>();
    go->AddComponent<ParticleSystem>()->SetPlayOnAwake(false);
  }
  // Stopped with particles still running out, and one playing at its maximum.
  auto* fading = GameObject::Create("Fading")->AddComponent<ParticleSystem>();
  fading->SetStartLifetime(100.f);
  auto* steady = GameObject::Create("Steady")->AddComponent<ParticleSystem>();
  steady->SetMaxParticles(30);
  steady->SetEmissionRate(100.f);
  steady->SetStartLifetime(0.25f);
  StepFrames(5, 0.1f);
  fading->Stop();
  ASSERT_GT(fading->particleCount(), 0);
  ASSERT_TRUE(steady->isPlaying());
  StepFrames(3, 0.1f);

  EXPECT_EQ(AllocationsOver(20), baseline);
  EXPECT_GT(steady->particleCount(), 0);
}

}  // namespace
}  // namespace engine
