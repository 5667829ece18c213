/*
 * Checks that spawn text finds its unit type among the registered resources and is written back in
 * a form that parses to the same values.
 */
#include <gtest/gtest.h>

#include <memory>

#include "match/MobSpawnInfo.h"
#include "platform/core/Resources.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"

namespace {

class MobSpawnInfoTest : public testsupport::EngineTest {
 protected:
  // The member walker is built before this body runs, so there is a type to register. The tests'
  // texts give only the last part of this path.
  MobSpawnInfoTest() { engine::Resources::Register("Zombies/Walker", walker); }
  ~MobSpawnInfoTest() override { engine::Resources::Clear(); }
  std::shared_ptr<unittest::TestUnitType> walker = std::make_shared<unittest::TestUnitType>("Walker");
};

TEST_F(MobSpawnInfoTest, ResolvesTheTypeByNameAndWritesItBack) {
  MobSpawnInfo known("Walker:3:Samples");
  EXPECT_EQ(known.Type, walker.get());
  EXPECT_EQ(known.MinPlayers, 3);
  EXPECT_TRUE(known.Samples);
  EXPECT_EQ(known.ToString(), "Walker:3:samples");
  MobSpawnInfo back(MobSpawnInfo("Walker::samples").ToString());
  EXPECT_EQ(back.Type, walker.get());
  EXPECT_EQ(back.MinPlayers, 1);
  EXPECT_TRUE(back.Samples);
  MobSpawnInfo unknown("walker:2");  // names are exact
  // A name that resolves to nothing leaves the type null, but the rest of the text is still
  // parsed.
  EXPECT_EQ(unknown.Type, nullptr);
  EXPECT_EQ(unknown.MinPlayers, 2);
}

}  // namespace
