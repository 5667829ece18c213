/*
 * Checks how a particle system emits, ages and drops particles as the test steps the clock by
 * hand. Most tests use one helper system at 10 particles a second and steps of 0.1 s, so one
 * particle is due per step and counts can be worked out from the number of steps. Particles are
 * read by copying them into a buffer, oldest first, and can be written back the same way. Playing,
 * emitting and having live particles are separate states, and several tests check where they part.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/render/ParticleSystem.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

class ParticleSystemTest : public testsupport::EngineTest {
 protected:
  // A system at (1, 2, 3) facing +x that emits 10 particles a second living 1 s at speed 2.
  ParticleSystem* MakeSystem() {
    GameObject* go = GameObject::Create("Sparks");
    go->transform()->SetPosition({1.f, 2.f, 3.f});
    // A yaw of 90 degrees turns the forward axis from +z to +x, which is where the particles fly.
    go->transform()->SetEulerAngles({0.f, 90.f, 0.f});
    auto* system = go->AddComponent<ParticleSystem>();
    // Without this the system would start by itself on the first frame, and each test would lose
    // control over when emission begins.
    system->SetPlayOnAwake(false);
    system->SetEmissionRate(10.f);
    system->SetStartLifetime(1.f);
    system->SetStartSpeed(2.f);
    system->SetDuration(5.f);
    return system;
  }

  // The buffer is made as large as the maximum so that no particle is cut off, then shrunk to the
  // number that was written.
  std::vector<Particle> Read(const ParticleSystem& system) {
    std::vector<Particle> particles(static_cast<std::size_t>(system.maxParticles()));
    particles.resize(static_cast<std::size_t>(system.GetParticles(particles)));
    return particles;
  }
};

TEST_F(ParticleSystemTest, ParticlesAreEmittedAtTheRateAndAgeWithTheClock) {
  ParticleSystem* system = MakeSystem();
  system->SetStartColor({1.f, 0.5f, 0.f, 1.f});
  system->SetStartSize(0.25f);
  // Slightly under a whole number of steps, so no particle reaches its end exactly on a step,
  // where float rounding would decide whether it lives.
  system->SetStartLifetime(0.95f);
  system->Play();
  EXPECT_TRUE(system->isPlaying());

  Step(0.1f);
  std::vector<Particle> first = Read(*system);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].position, (Vector3{1.f, 2.f, 3.f}));
  EXPECT_NEAR(first[0].velocity.x, 2.f, 1e-5f);
  EXPECT_NEAR(first[0].velocity.z, 0.f, 1e-5f);
  // A new particle has its full lifetime and sits at the emitter: it is not aged in the step that
  // creates it.
  EXPECT_FLOAT_EQ(first[0].remainingLifetime, 0.95f);
  EXPECT_FLOAT_EQ(first[0].startLifetime, 0.95f);
  EXPECT_EQ(first[0].color, (Color{1.f, 0.5f, 0.f, 1.f}));
  EXPECT_FLOAT_EQ(first[0].size, 0.25f);

  // Five steps have made five particles, and the oldest has aged through four of them: 0.95 - 0.4
  // = 0.55 s left, at x = 1 + 2 * 0.4 = 1.8.
  StepFrames(4, 0.1f);
  std::vector<Particle> later = Read(*system);
  ASSERT_EQ(later.size(), 5u);
  EXPECT_NEAR(later[0].remainingLifetime, 0.55f, 1e-5f) << "oldest first";
  EXPECT_NEAR(later[0].position.x, 1.f + 2.f * 0.4f, 1e-5f);
  EXPECT_EQ(later[0].randomSeed, first[0].randomSeed) << "a particle keeps its seed";
  EXPECT_NE(later[0].randomSeed, later[1].randomSeed);

  // After a lifetime the oldest die as fast as new ones come.
  StepFrames(10, 0.1f);
  EXPECT_EQ(system->particleCount(), 10);
  for (const Particle& p : Read(*system)) EXPECT_GT(p.remainingLifetime, 0.f);
}

TEST_F(ParticleSystemTest, NothingMovesWhileTheTimeScaleIsZero) {
  ParticleSystem* system = MakeSystem();
  system->Play();
  StepFrames(4, 0.1f);
  std::vector<Particle> before = Read(*system);
  ASSERT_FALSE(before.empty());
  Time::SetTimeScale(0.f);
  StepFrames(5, 0.1f);
  std::vector<Particle> after = Read(*system);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0].position, before[0].position);
  EXPECT_EQ(after[0].remainingLifetime, before[0].remainingLifetime);
  // The time scale is global, not a setting of this system, so it is put back.
  Time::SetTimeScale(1.f);
}

TEST_F(ParticleSystemTest, StopEndsEmissionAndTheLiveParticlesRunOut) {
  ParticleSystem* system = MakeSystem();
  system->Play();
  StepFrames(6, 0.1f);
  int alive = system->particleCount();
  ASSERT_GT(alive, 0);
  system->Stop();
  // After an explicit Stop the system counts as not playing at once, although its particles are
  // still alive.
  EXPECT_FALSE(system->isPlaying());
  Step(0.1f);
  EXPECT_EQ(system->particleCount(), alive) << "no new ones, none dead yet";
  // The newest particle was born in the sixth step and is 1.1 s old after these ten, past its
  // lifetime of 1 s.
  StepFrames(10, 0.1f);
  EXPECT_EQ(system->particleCount(), 0);

  // Play again starts over; Clear removes the live ones at once.
  system->Play();
  StepFrames(3, 0.1f);
  EXPECT_GT(system->particleCount(), 0);
  system->Clear();
  EXPECT_EQ(system->particleCount(), 0);
  // Clear removes particles but does not stop the system, unlike Stop, which does the reverse.
  EXPECT_TRUE(system->isPlaying());
}

TEST_F(ParticleSystemTest, AOneShotSystemEmitsForItsDurationAndStopsPlayingWhenItsLastParticleDies) {
  ParticleSystem* system = MakeSystem();
  system->SetLoop(false);
  // Emission falls due at 0.1 to 0.5 s, and the sixth particle at 0.6 s comes too late. Ending
  // between two steps keeps rounding out of the count.
  system->SetDuration(0.55f);
  system->Play();
  StepFrames(10, 0.1f);
  EXPECT_EQ(system->particleCount(), 5) << "0.55 s at 10 a second, the first still alive";
  EXPECT_FALSE(system->isEmitting());
  // Emission is over, but a system that ran out by itself still counts as playing until its last
  // particle dies.
  EXPECT_TRUE(system->isPlaying());
  StepFrames(6, 0.1f);
  EXPECT_EQ(system->particleCount(), 0);
  EXPECT_FALSE(system->isPlaying());
}

// At 1000 a second, 100 particles are due per step but only three fit. Carrying the other 97 over
// would refill the system after emission is switched off, which the last check rules out.
TEST_F(ParticleSystemTest, EmissionStopsAtTheMaximumAndTheSurplusIsNotOwedLater) {
  ParticleSystem* system = MakeSystem();
  system->SetMaxParticles(3);
  system->SetEmissionRate(1000.f);
  system->SetStartLifetime(0.35f);
  system->Play();
  Step(0.1f);
  Step(0.1f);
  EXPECT_EQ(system->particleCount(), 3);
  StepFrames(4, 0.1f);  // the first three died; three new ones came
  EXPECT_EQ(system->particleCount(), 3);
  // What did not fit is not owed: with no more emission, nothing comes once they die.
  system->SetEmissionRate(0.f);
  StepFrames(4, 0.1f);
  EXPECT_EQ(system->particleCount(), 0);
}

TEST_F(ParticleSystemTest, WrittenParticlesAreWhatTheNextStepAges) {
  ParticleSystem* system = MakeSystem();
  // Four particles are written below and one of them is dead, so exactly three fit. Seed 103
  // survives only if the dead one is dropped before the maximum is applied.
  system->SetMaxParticles(3);
  Step(0.1f);
  std::vector<Particle> written(4);
  for (int i = 0; i < 4; ++i) {
    written[i].position = {static_cast<float>(i), 0.f, 0.f};
    written[i].velocity = {0.f, 10.f, 0.f};
    written[i].remainingLifetime = i == 1 ? 0.f : 2.f;  // a dead one is dropped
    written[i].startLifetime = 2.f;
    written[i].randomSeed = 100u + static_cast<unsigned>(i);
  }
  system->SetParticles(written);
  std::vector<Particle> read = Read(*system);
  ASSERT_EQ(read.size(), 3u) << "the dead one goes; no more than the maximum";
  EXPECT_EQ(read[0].randomSeed, 100u);
  EXPECT_EQ(read[1].randomSeed, 102u);
  EXPECT_EQ(read[2].randomSeed, 103u);

  // A stopped system with written particles still ages them.
  Step(0.1f);
  Step(0.1f);
  read = Read(*system);
  ASSERT_EQ(read.size(), 3u);
  // Two steps of 0.1 s at a speed of 10 give y = 2, and 2 s of life shrinks to 1.8.
  EXPECT_NEAR(read[0].position.y, 2.f, 1e-4f);
  EXPECT_NEAR(read[0].remainingLifetime, 1.8f, 1e-5f);

  // A short buffer gets what fits, oldest first.
  std::vector<Particle> two(2);
  EXPECT_EQ(system->GetParticles(two), 2);
  EXPECT_EQ(two[1].randomSeed, 102u);
}

// Uses fresh systems and not the helper, which turns play on awake off. Adding the component does
// not start it yet, so a Stop before the first frame still cancels the start.
TEST_F(ParticleSystemTest, PlayOnAwakeStartsAtTheFirstFrameUnlessStoppedFirst) {
  auto* playing = GameObject::Create("A")->AddComponent<ParticleSystem>();
  auto* stopped = GameObject::Create("B")->AddComponent<ParticleSystem>();
  stopped->Stop();
  EXPECT_FALSE(playing->isPlaying());
  Step();
  EXPECT_TRUE(playing->isPlaying());
  EXPECT_FALSE(stopped->isPlaying());
}

TEST_F(ParticleSystemTest, ADisabledSystemIsFrozen) {
  ParticleSystem* system = MakeSystem();
  system->Play();
  StepFrames(4, 0.1f);
  std::vector<Particle> before = Read(*system);
  system->gameObject()->SetActive(false);
  StepFrames(4, 0.1f);
  std::vector<Particle> after = Read(*system);
  ASSERT_EQ(after.size(), before.size());
  // Exact equality is intended: a frozen particle must not be aged at all. The last entry is the
  // newest one.
  EXPECT_EQ(after.back().remainingLifetime, before.back().remainingLifetime);
}

// Each bad value logs one error and leaves the old one in place. NaN and infinity are refused
// along with zero or negative numbers. The maximum of 1000 is the default, while the other values
// come from the helper.
TEST_F(ParticleSystemTest, BadSettingsAreRefusedAndKeepTheirValues) {
  ParticleSystem* system = MakeSystem();
  system->SetDuration(0.f);
  system->SetDuration(std::nanf(""));
  system->SetStartLifetime(-1.f);
  system->SetEmissionRate(std::numeric_limits<float>::infinity());
  system->SetMaxParticles(-5);
  system->SetStartSpeed(std::nanf(""));
  EXPECT_EQ(logs().ErrorCount(), 6);
  EXPECT_FLOAT_EQ(system->duration(), 5.f);
  EXPECT_FLOAT_EQ(system->startLifetime(), 1.f);
  EXPECT_FLOAT_EQ(system->emissionRate(), 10.f);
  EXPECT_EQ(system->maxParticles(), 1000);
  EXPECT_FLOAT_EQ(system->startSpeed(), 2.f);

  // Too large a maximum is treated differently from a negative one: it is lowered to the limit
  // with a warning, not refused.
  system->SetMaxParticles(ParticleSystem::kMaxParticlesLimit * 10);
  EXPECT_EQ(system->maxParticles(), ParticleSystem::kMaxParticlesLimit);
  EXPECT_TRUE(HasLog(LogType::Warning, "held at"));
}

TEST_F(ParticleSystemTest, ASystemKeptAcrossASceneLoadGoesOnStepping) {
  SceneManager::RegisterScene("Next", [](Scene&) { GameObject::Create("next object"); });
  ParticleSystem* system = MakeSystem();
  // Takes the object out of the scene's lifetime, so loading the next scene does not destroy it.
  DontDestroyOnLoad(system->gameObject());
  system->Play();
  StepFrames(3, 0.1f);
  SceneManager::LoadScene("Next");
  StepFrames(3, 0.1f);
  ASSERT_NE(GameObject::Find("next object"), nullptr) << "the scene was loaded";
  // Three steps before the load and three after give one particle each, and none has reached its
  // lifetime of 1 s. A restart or a skipped step would show as a smaller count.
  EXPECT_EQ(system->particleCount(), 6) << "it emitted on through the load";
  EXPECT_EQ(ParticleSystemWorld::Instance(), ParticleSystemWorld::Peek()) << "one world for the run";
}

}  // namespace
}  // namespace engine
