#pragma once
// The first tutorial battle's wave recorder: the level resumes its three waves where the player
// left them, grants two weapons as the waves are passed and records each passed wave as a main
// tutorial key ("Wave1Completed" to "Wave3Completed"); the last one also ends the tutorial
// arena ("TutorialArenaCompleted"), which the battle stands for.
//
// It belongs to the battle's client scene: a dedicated server has no player of its own, and its
// level progress runs the waves from the first. A client that joins the battle's server leaves
// the wave director to it (the director's values are the server's) and counts its passed waves
// from the server's first; a client that hosts the battle resumes the director itself.

#include <functional>
#include <string>

#include "foundations/OrderedKeySet.h"
#include "match/AtackWavesManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Routine.h"

namespace Tutorial {

class TutorialLevel1 : public engine::Component {
 public:
  static constexpr int kWaves = 3;

  std::string Weapon1;  // granted once wave 1 is passed
  std::string Weapon2;  // granted once wave 2 is passed
  engine::Ref<AtackWavesManager> Waves;

  // The loadout's entries this level uses: a weapon put into its empty slot by name, and every
  // weapon's ammunition refilled. The loadout fills them in where it exists; empty, nothing is
  // granted or refilled.
  std::function<void(const std::string& weaponName)> TryAddWeapons;
  std::function<void()> RefreshWeaponAmmo;

  // Where a run resumes for the main keys held: the director's wave, the passed waves counted
  // before it, and whether every wave is behind the player already.
  struct Resume {
    int wave = 0;
    int startedWave = 0;
    bool allPassed = false;
    bool operator==(const Resume&) const = default;
  };
  static Resume ResumeFor(const OrderedKeySet& mainKeys);

  // The wave recorder: `passedWaves` waves of this run passed.
  void RecordPassedWaves(int passedWaves);

  int startedWave() const { return _startedWave; }
  // True once the resume has been applied: after the player's login, and once the director is
  // known to be this peer's or its server's.
  bool resumed() const { return _resumed; }

  void Start() override;

 private:
  engine::Routine ResumeAfterLogin();
  // The director is not spawned yet while a network runs: whose it is comes with its spawn.
  bool WaitsForItsSpawn() const;
  void ApplyResume(const Resume& resume);
  void Grant(const std::string& weapon);
  void Refill();

  int _startedWave = 0;
  bool _resumed = false;
};

}  // namespace Tutorial
