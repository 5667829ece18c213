#include <gtest/gtest.h>

#include "seams/Performance.h"

namespace {

TEST(PerformanceTest, ServerModeTurnsTheEffectsOffAndKeepsTheDeveloperSwitches) {
  EXPECT_TRUE(Performance::ThirstPersonImpact && Performance::ThirdPersonImpact && Performance::ThirdPersonTracer &&
              Performance::ZombieMoveAnimation && Performance::RagdollZombie && Performance::ShowFPS)
      << "a fresh run's defaults";
  EXPECT_FALSE(Performance::ThirdPersonWeaponCasing || Performance::ThirstPersonWeaponCasing || Performance::Server ||
               Performance::OneMobOnly || Performance::PlayerDamageX10 || Performance::DeveloperGUI);

  Performance::OneMobOnly = true;
  Performance::PlayerDamageX10 = true;
  Performance::SetServerPerformance();

  EXPECT_FALSE(Performance::ThirdPersonWeaponCasing || Performance::ThirstPersonWeaponCasing ||
               Performance::ThirstPersonImpact || Performance::ThirdPersonImpact || Performance::ThirdPersonTracer ||
               Performance::ZombieMoveAnimation || Performance::RagdollZombie || Performance::ShowFPS);
  EXPECT_TRUE(Performance::Server);
  EXPECT_TRUE(Performance::OneMobOnly && Performance::PlayerDamageX10) << "kept as they were";
  EXPECT_FALSE(Performance::DeveloperGUI);

  // Back to a fresh run's switches for the tests that follow in this process.
  Performance::ThirstPersonImpact = Performance::ThirdPersonImpact = Performance::ThirdPersonTracer = true;
  Performance::ZombieMoveAnimation = Performance::RagdollZombie = Performance::ShowFPS = true;
  Performance::Server = Performance::OneMobOnly = Performance::PlayerDamageX10 = false;
}

}  // namespace
