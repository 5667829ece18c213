#pragma once
// The first tutorial battle's wave recorder: the level resumes its three waves where the player
// left them, grants two weapons as the waves are passed and records each passed wave as a main
// tutorial key ("Wave1Completed" to "Wave3Completed").
//
// A dedicated server has no player of its own: there the level's progress runs the waves from
// the first, and this component does nothing.

#include <functional>
#include <string>

#include "foundations/OrderedKeySet.h"
#include "match/AtackWavesManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Task.h"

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
  // Done once the resume has been applied (after the player's login).
  const engine::Task<void>& resumed() const { return _resumed; }

  void Start() override;

 private:
  engine::Task<void> ResumeAfterLogin();
  void ApplyResume(const Resume& resume);
  void Grant(const std::string& weapon);
  void Refill();

  int _startedWave = 0;
  engine::Task<void> _resumed;
};

}  // namespace Tutorial
