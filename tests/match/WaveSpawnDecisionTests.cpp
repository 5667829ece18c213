// The wave loop's decision for one pass, from the counts alone: when the wave is over, when the
// next counted record spawns, when allies fill up the people's side, and what the filler step
// does when no counted enemy came. No network, no units, no clock.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "match/WaveSpawnDecision.h"

namespace {

// A pass of a wave that has started: room for ten, counted records waiting, three remaining.
WavePassCounts Running() {
  // The base that the cases vary. One enemy is alive under a cap of ten and a record waits, so a
  // counted enemy spawns. The allies' time, 50, has passed at 100 and one person leaves their side
  // short, yet none come because no allies are waiting. Fields not set here keep their defaults.
  WavePassCounts counts;
  counts.remainedEnemies = 3;
  counts.activeEnemies = 1;
  counts.cap = 10.f;
  counts.countedWaiting = true;
  counts.now = 100.0;
  counts.nextAlliesTime = 50.0;
  counts.people = 1;
  return counts;
}

// The counts of one pass and the four answers expected. All four are checked in each case, so a
// change that should affect one answer cannot quietly alter another.
struct DecisionCase {
  std::string name;
  WavePassCounts counts;
  bool waveOver;
  bool spawnCounted;
  bool fillAllies;
  WaveFillerStep filler;
};

// Lets GoogleTest print the case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const DecisionCase& c) { return out << c.name; }

// Applies a change to a fresh copy of Running(), so a case lists just the counts that differ and
// cannot affect its neighbours.
template <class Change>
WavePassCounts With(Change change) {
  WavePassCounts counts = Running();
  change(counts);
  return counts;
}

class WaveSpawnDecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(WaveSpawnDecisionTest, DecidesThePass) {
  const DecisionCase& c = GetParam();
  WaveSpawnDecision decision = WaveSpawnDecision::Decide(c.counts);
  EXPECT_EQ(decision.waveOver, c.waveOver);
  EXPECT_EQ(decision.spawnCounted, c.spawnCounted);
  EXPECT_EQ(decision.fillAllies, c.fillAllies);
  EXPECT_EQ(decision.filler, c.filler);
}

using Step = WaveFillerStep;
// Read the four values after the counts as waveOver, spawnCounted, fillAllies and filler. The cap
// test is strict: with 10 alive and a cap of 10 nothing more spawns.
INSTANTIATE_TEST_SUITE_P(
    Passes, WaveSpawnDecisionTest,
    ::testing::Values(DecisionCase{"RoomAndARecordSpawnTheNextCountedOne", Running(), false, true, false, Step::None},
                      DecisionCase{"AFullCapHoldsTheCountedOnesBack", With([](auto& c) { c.activeEnemies = 10; }),
                                   false, false, false, Step::None},
                      // 15 x 1.3 = 19.5: the 20th still comes while 19 are alive.
                      DecisionCase{"AFractionalCapLetsTheLastWholeOneIn", With([](auto& c) {
                                     // The cap is compared as a fraction, 19 < 19.5. Cut to a
                                     // whole 19, it would refuse this enemy.
                                     c.cap = 19.5f;
                                     c.activeEnemies = 19;
                                   }),
                                   false, true, false, Step::None},
                      DecisionCase{"NoRecordLeftSpawnsNoCountedOne", With([](auto& c) { c.countedWaiting = false; }),
                                   false, false, false, Step::None},
                      DecisionCase{"NothingRemainingAndNoFillerEndsTheWave", With([](auto& c) {
                                     c.remainedEnemies = 0;
                                     c.activeEnemies = 0;
                                     c.countedWaiting = false;
                                   }),
                                   true, false, false, Step::None},
                      DecisionCase{"ACountOffBelowZeroStillEndsTheWave", With([](auto& c) {
                                     // One enemy is still counted as active here, taken over from
                                     // Running(), and the wave ends all the same: the end depends
                                     // on the remaining count, with zero or less ending it.
                                     c.remainedEnemies = -1;
                                     c.countedWaiting = false;
                                   }),
                                   true, false, false, Step::None},
                      DecisionCase{"FillersAliveHoldTheEndAndBecomeTheLastEnemies", With([](auto& c) {
                                     // No counted enemy remains, but two fillers are alive, so the
                                     // wave goes on. More fillers are waiting and the cap has room
                                     // for eight, yet none are spawned: the living ones become the
                                     // last enemies, which lets the wave come to an end.
                                     c.remainedEnemies = 0;
                                     c.activeEnemies = 0;
                                     c.activeFillers = 2;
                                     c.countedWaiting = false;
                                     c.fillersWaiting = true;
                                   }),
                                   false, false, false, Step::BecomeLastEnemies},
                      DecisionCase{"FillersComeWhileCountedOnesRemain", With([](auto& c) { c.fillersWaiting = true; }),
                                   false, true, false, Step::Spawn},
                      DecisionCase{"FillersShareTheCap", With([](auto& c) {
                                     // Fillers are held to counted enemies and fillers together, 6
                                     // + 4 = 10, so none may come. The counted enemy looks at the
                                     // 6 alone and still spawns.
                                     c.activeEnemies = 6;
                                     c.activeFillers = 4;
                                     c.fillersWaiting = true;
                                   }),
                                   false, true, false, Step::None},
                      DecisionCase{"AnEndlessWaveNeverEndsAndKeepsItsFillersComing", With([](auto& c) {
                                     // The same zero remaining would end an ordinary wave. Here it
                                     // does not, and with no one alive under a cap of ten the next
                                     // filler comes.
                                     c.endlessWave = true;
                                     c.remainedEnemies = 0;
                                     c.activeEnemies = 0;
                                     c.countedWaiting = false;
                                     c.fillersWaiting = true;
                                   }),
                                   false, false, false, Step::Spawn},
                      DecisionCase{"AnEndlessWaveAtItsCapWaits", With([](auto& c) {
                                     // Ten fillers fill the cap, so the step is to wait. They do
                                     // not become last enemies, as they would in a wave that can
                                     // end.
                                     c.endlessWave = true;
                                     c.remainedEnemies = 0;
                                     c.activeEnemies = 0;
                                     c.activeFillers = 10;
                                     c.countedWaiting = false;
                                     c.fillersWaiting = true;
                                   }),
                                   false, false, false, Step::None},
                      DecisionCase{"AlliesFillUpAShortSideOnceDue", With([](auto& c) { c.alliesWaiting = true; }),
                                   false, true, true, Step::None},
                      DecisionCase{"AlliesWaitForTheirInterval", With([](auto& c) {
                                     // The time equals now, 100, and that is not yet due: allies
                                     // come once now is past it.
                                     c.alliesWaiting = true;
                                     c.nextAlliesTime = 100.0;
                                   }),
                                   false, true, false, Step::None},
                      DecisionCase{"AFullSideOfFourTakesNoAllies", With([](auto& c) {
                                     // Allies are waiting and their time has passed, so the size
                                     // of the side alone holds them back.
                                     c.alliesWaiting = true;
                                     c.people = WaveSpawnDecision::kPeopleSideSize;
                                   }),
                                   false, true, false, Step::None}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

}  // namespace
