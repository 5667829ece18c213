#include "program/GameProgram.h"

#include <algorithm>
#include <string>
#include <vector>

#include "economy/ExperienceController.h"
#include "economy/RewardManager.h"
#include "economy/ShopDataFile.h"
#include "flow/ClientScenes.h"
#include "flow/LoadScene.h"
#include "flow/StartScene.h"
#include "foundations/AnimationStateHooks.h"
#include "foundations/CommandLineArgs.h"
#include "foundations/SoundAssets.h"
#include "levels/GoalLevels.h"
#include "match/GameMode.h"
#include "matchmaking/LobbyScene.h"
#include "matchmaking/MatchmakingConfig.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/render/Sprite.h"
#include "player/UnitsWeaponAsset.h"
#include "player/WeaponImpacts.h"
#include "player/WeaponItemAssetList.h"
#include "player/WeaponSettings.h"
#include "program/ClientSceneParts.h"
#include "program/MissionStartService.h"
#include "server/MatchServerScene.h"
#include "tasks/PlayerTaskEngine.h"
#include "tasks/TaskViews.h"
#include "tutorial/HomeBaseTutorial.h"
#include "tutorial/TutorialAPIHooks.h"
#include "tutorial/TutorialActions.h"
#include "tutorial/TutorialLevelLoader.h"
#include "tutorial/TutorialLevelScenes.h"
#include "tutorial/TutorialTriggersRegistration.h"
#include "ui/ClientWindows.h"
#include "ui/GameplayHUD.h"
#include "ui/HudAlerts.h"
#include "ui/MissionView.h"
#include "ui/PlayerBadgeView.h"
#include "ui/SaveForManager.h"
#include "ui/UnitOverlays.h"
#include "units/framework/AbstractSMB.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/UnitType.h"
#include "zombies/AbstractSkin.h"
#include "zombies/EnemyTemplateDressing.h"
#include "zombies/LinkUnitType.h"
#include "zombies/RaceAssets.h"
#include "zombies/UnitTypeV1.h"

bool GameProgram::LevelGiven() {
  const std::vector<std::string>& args = CommandLineArgs::Instanse()->CommandLine;
  return std::find(args.begin(), args.end(), "-scene") != args.end();
}

void GameProgram::RegisterScenes(bool server) {
  // The network manager opens the levels and the home base through the scene loader.
  LoadScene::InstallNetworkRoutes();
  // The tutorial pause locks the local player's control.
  tutorial::InstallTutorialControlLock();
  // Scene content names its tutorial triggers, listeners and actions.
  tutorial::RegisterTriggerAndListenerKinds();
  tutorial::RegisterTutorialActions();
  // The first scene, build index 0: the client's start-up gates; a server serves from it.
  engine::SceneManager::RegisterScene("StartScene", [server](engine::Scene& scene) {
    if (!server) {
      ClientScenes::BuildStartScene(scene);
      // The mission-completed event the task engine counts; with the progression rules above.
      ClientSceneParts::AddExperienceController();
      // The task engine listens for the progression rules, which load once this scene starts.
      if (PlayerTaskEngine::Engine() == nullptr) {
        engine::GameObject::Create("[PlayerTaskManager]")->AddComponent<PlayerTaskEngine>();
      }
      // Where the mission start, the lobby and a reconnection find the matchmaking service.
      MatchmakingConfig::ForClient();
    } else {
      // The experience controller lasts for the run; the kills of component units feed it.
      engine::GameObject::Create("[RPGController]")->AddComponent<ExperienceController>();
      if (!LevelGiven()) MatchServerScene::Build();
    }
  });
  if (server) ExperienceController::RegisterExperienceCredit();
  // An enemy's alert shows its mark on the players' screens; a server's bodies carry none.
  EnemyTemplateDressing::Set(server ? EnemyTemplateDressing::Dress()
                                    : [](engine::GameObject& body) { HudAlerts::PlaceExclamation(body); });
  if (!server) {
    ClientWindows::RegisterTemplates();
    TaskViews::RegisterTemplates();     // the task window
    UnitOverlays::RegisterTemplates();  // the boss bar
    GameMode::RegisterTemplate();
    engine::SceneManager::RegisterScene(LoadScene::LoadingScene, ClientScenes::BuildLoadingScene);
    engine::SceneManager::RegisterScene(LoadScene::LobbyScene, LobbyScene::Build);
    // The home base and the task engine queue their rewards; the base shows them.
    RewardManager::Install();
    // The home base and every level's client scene carry the loadout and the gameplay HUD.
    engine::SceneManager::RegisterScene(LoadScene::BaseScene, [](engine::Scene& scene) {
      ClientScenes::BuildBaseScene(scene);
      ClientSceneParts::AddLoadoutAndAdverts();
      // One manager for the run: the first base's, kept from then on.
      if (RewardManager::instance() == nullptr) {
        engine::GameObject::Create("[RewardManager]")->AddComponent<RewardManager>();
        RewardManager::instance();
      }
      GameGUIManager* hud = GameplayHUD::BuildHub();
      PlayerBadgeView* badge = hud != nullptr && hud->PlayerBadge ? PlayerBadgeView::Build(*hud->PlayerBadge) : nullptr;
      // The task bar beside the badge, the alert icon on the badge's task button.
      if (badge != nullptr) {
        engine::Transform* canvas = hud->PlayerBadge->transform()->parent();
        TaskViews::BuildBaseViews(canvas != nullptr ? *canvas->gameObject() : *hud->PlayerBadge,
                                  badge->tasksButton.get());
      }
      if (hud != nullptr) SaveForManager::Place(*hud->gameObject());  // after a match: the next weapon's goal
      tutorial::HomeBaseTutorial::Build(hud);  // after the HUD and the badge, whose buttons it marks
    });
    // The mission start asks the matchmaking service through this layer.
    MissionStartService::Install();
    // A new player's first tutorial battle is a match of the tutorial's players.
    StartScene::PlayMatchmakingLevel = [](const MapsConfig::LevelInfo& level) {
      engine::Task<void> play = MissionView::Play({level}, false, MatchPlayersGroup::Tutorial);
      (void)play;
    };
  }
  // The test levels: "Server.<name>" on the dedicated server, the twin "<name>" on clients, for
  // TestLevel, TestDelivery and TestSamples.
  GoalLevels::Dressing levelParts;
  if (!server) {
    levelParts = [](const GoalLevels::LevelPlan&, bool, LevelProgressManager&) {
      ClientSceneParts::AddLoadoutAndAdverts();
      GameplayHUD::Build();
    };
  }
  GoalLevels::RegisterAll(server, levelParts);
  // The two multiplayer tutorial battles, "LVL_TUTORIAL_1" and "LVL_TUTORIAL_2", likewise; their
  // HUD comes with the tutorial's parts.
  GoalLevels::Dressing battleParts;
  if (!server)
    battleParts = [](const GoalLevels::LevelPlan&, bool, LevelProgressManager&) {
      ClientSceneParts::AddLoadoutAndAdverts();
    };
  Tutorial::TutorialLevelScenes::RegisterAll(server, battleParts);
  // A tutorial scene's quick play and map buttons send the player into those battles first.
  if (!server) Tutorial::TutorialLevelStarter::Install();
}

void GameProgram::RegisterAssetKinds() {
  engine::AnimatorController::RegisterFileLoader();
  engine::SpriteAtlas::RegisterFileLoaders();
  RegisterSoundAssetLoaders();  // with the audio layer's own
  WeaponSettings::RegisterFileLoader();
  WeaponImpacts::RegisterTemplates();  // the effects the definitions name
  WeaponItemAssetList::RegisterFileLoader();
  ShopDataFile::RegisterFileLoader();      // the loadout's weapon catalogue
  UnitsWeaponAsset::RegisterFileLoader();  // the weapons third-person bodies and soldiers hold
  UnitTypeV1::RegisterKind();              // the older enemy kinds' type files
  LinkUnitType::RegisterKind();
  UniUnit::UnitType::RegisterKind();  // the component units' type files
  UniUnit::RegisterLifeSkills();      // their birth skill, started by their assembly
  AbstractSkin::RegisterFileLoader();
  RaceAssets::RegisterFileLoader();  // the races the skin-template types name
  RegisterAnimationStateHooks();
  UniUnit::AbstractSMB::RegisterAll();  // the component units' state behaviours
}
