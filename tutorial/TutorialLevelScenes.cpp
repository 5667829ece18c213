#include "tutorial/TutorialLevelScenes.h"

#include <string_view>

#include "levels/TutorialLevels.h"
#include "match/Location.h"
#include "platform/core/GameObject.h"
#include "tutorial/TutorialLevel1.h"

namespace Tutorial {

void TutorialLevelScenes::Dress(const GoalLevels::LevelPlan& plan, bool server, LevelProgressManager& level) {
  // The server's level progress runs its waves; the recorder is the player's.
  if (server || std::string_view(plan.sceneName) != TutorialLevels::kFirstScene) return;
  if (level.ProgressObjects.empty() || !level.ProgressObjects.front().AtackWavesLocation) return;
  engine::GameObject* parts = engine::GameObject::Create("[Tutorial]");
  auto* recorder = parts->AddComponent<TutorialLevel1>();
  recorder->Weapon1 = kFirstWeapon;
  recorder->Weapon2 = kSecondWeapon;
  recorder->Waves = level.ProgressObjects.front().AtackWavesLocation->WavesManager;
}

void TutorialLevelScenes::RegisterAll(bool server) { TutorialLevels::RegisterAll(server, &Dress); }

}  // namespace Tutorial
