/*
 * Adds the client-side tutorial parts to a battle scene and registers the battles with that step
 * built in. RegisterAll wraps Dress and the caller's own dressing into one callback per plan;
 * Dress then picks the branches by scene name and sets up a wave recorder for the first battle
 * alone.
 */
#include "tutorial/TutorialLevelScenes.h"

#include <string>
#include <string_view>

#include "economy/Inventory.h"
#include "levels/TutorialLevels.h"
#include "match/Location.h"
#include "platform/core/GameObject.h"
#include "tutorial/TutorialBattleBranches.h"
#include "tutorial/TutorialLevel1.h"
#include "ui/GameplayHUD.h"

namespace Tutorial {

void TutorialLevelScenes::Dress(const GoalLevels::LevelPlan& plan, bool server, LevelProgressManager& level) {
  // The server's level progress runs its waves; the HUD, the recorder and the tutorial's steps
  // are the player's.
  if (server) return;
  GameplayHUD::Build();  // a battle's client scene carries the HUD like every level's
  const std::string_view scene = plan.sceneName;
  if (scene == TutorialLevels::kSecondScene) {
    tutorial::TutorialBattleBranches::BuildSecondBattle();
  } else if (scene == TutorialLevels::kMultiplayerScene) {
    tutorial::TutorialBattleBranches::BuildMultiplayerBattle();
  }
  if (scene != TutorialLevels::kFirstScene) return;
  tutorial::TutorialBattleBranches::BuildFirstBattle(kFirstWeapon, kSecondWeapon);
  // Without a first progress object and its location there is no wave director to follow, so the
  // battle keeps its branches but gets no recorder.
  if (level.ProgressObjects.empty() || !level.ProgressObjects.front().AtackWavesLocation) return;
  engine::GameObject* parts = engine::GameObject::Create("[Tutorial]");
  auto* recorder = parts->AddComponent<TutorialLevel1>();
  recorder->Weapon1 = kFirstWeapon;
  recorder->Weapon2 = kSecondWeapon;
  recorder->Waves = level.ProgressObjects.front().AtackWavesLocation->WavesManager;
  // The loadout, where the scene's client has one.
  recorder->TryAddWeapons = [](const std::string& weapon) {
    // Looked up at each call rather than captured, so a loadout made after this scene was dressed
    // is still found.
    if (Inventory* loadout = Inventory::Instanse()) loadout->TryAddWeapons(weapon);
  };
  recorder->RefreshWeaponAmmo = [] {
    if (Inventory* loadout = Inventory::Instanse()) loadout->RefreshWeaponAmmo();
  };
}

void TutorialLevelScenes::RegisterAll(bool server, const GoalLevels::Dressing& dress) {
  for (const GoalLevels::LevelPlan* plan : TutorialLevels::Levels()) {
    // The callback keeps its own copy of `dress`, as it may run after the caller's object is gone.
    GoalLevels::Register(*plan, server,
                         [dress](const GoalLevels::LevelPlan& built, bool isServer, LevelProgressManager& level) {
                           Dress(built, isServer, level);
                           // Runs last, so the caller's dressing finds the tutorial's parts
                           // already in place.
                           if (dress) dress(built, isServer, level);
                         });
  }
}

}  // namespace Tutorial
