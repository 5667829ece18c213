/*
 * Checks the process-wide Performance switches at their defaults and again after
 * SetServerPerformance. Because they are static, the first expectations hold only while earlier
 * tests have left them alone.
 */
#include <gtest/gtest.h>

#include "foundations/Role.h"
#include "seams/Performance.h"
#include "tests/support/seams/ClientPerformance.h"

namespace {

TEST(PerformanceTest, ServerModeTurnsTheEffectsOffAndKeepsTheDeveloperSwitches) {
  EXPECT_TRUE(Performance::ThirstPersonImpact && Performance::ThirdPersonImpact && Performance::ThirdPersonTracer &&
              Performance::ZombieMoveAnimation && Performance::RagdollZombie && Performance::ShowFPS)
      << "a fresh run's defaults";
  EXPECT_FALSE(Performance::ThirdPersonWeaponCasing || Performance::ThirstPersonWeaponCasing ||
               Performance::OneMobOnly || Performance::PlayerDamageX10 || Performance::DeveloperGUI);

  // Both are false by default, so they are raised first; otherwise being kept could not be told
  // from being reset to false.
  Performance::OneMobOnly = true;
  Performance::PlayerDamageX10 = true;
  Performance::SetServerPerformance();

  EXPECT_FALSE(Performance::ThirdPersonWeaponCasing || Performance::ThirstPersonWeaponCasing ||
               Performance::ThirstPersonImpact || Performance::ThirdPersonImpact || Performance::ThirdPersonTracer ||
               Performance::ZombieMoveAnimation || Performance::RagdollZombie || Performance::ShowFPS);
  EXPECT_EQ(Role::process(), Role::Process::Client) << "server mode is the switches' alone, not the role";
  EXPECT_TRUE(Performance::OneMobOnly && Performance::PlayerDamageX10) << "kept as they were";
  EXPECT_FALSE(Performance::DeveloperGUI);

  // The checks above are EXPECTs, which do not leave the test on failure, so this line is reached
  // even then.
  testsupport::RestoreClientPerformance();  // for the tests that follow in this process
}

}  // namespace
