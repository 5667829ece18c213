/*
 * Works out each answer from the counts alone, so one pass may end with several of them set.
 */
#include "match/WaveSpawnDecision.h"

WaveSpawnDecision WaveSpawnDecision::Decide(const WavePassCounts& counts) {
  WaveSpawnDecision decision;
  decision.waveOver = !counts.endlessWave && counts.remainedEnemies <= 0 && counts.activeFillers == 0;
  decision.spawnCounted = static_cast<float>(counts.activeEnemies) < counts.cap && counts.countedWaiting;
  decision.fillAllies = counts.alliesWaiting && counts.now > counts.nextAlliesTime && PeopleShort(counts.people);
  // Fillers take up room here but not for counted enemies: with a cap of 10, 7 enemies and 3
  // fillers, a counted one may still spawn, a filler not.
  const bool room = static_cast<float>(counts.activeEnemies + counts.activeFillers) < counts.cap;
  if (room && counts.fillersWaiting && (counts.remainedEnemies >= 1 || counts.endlessWave)) {
    decision.filler = WaveFillerStep::Spawn;
  } else if (counts.activeFillers > 0 && counts.remainedEnemies == 0 && !counts.endlessWave) {
    decision.filler = WaveFillerStep::BecomeLastEnemies;
  }
  return decision;
}
