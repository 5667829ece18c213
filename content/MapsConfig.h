#pragma once
// The catalogue of playable content: the chapters of the map, the missions of each chapter with
// their scenes, game modes, arrangements and scenarios, the content bundles each mission needs,
// and the special scenes. The scene places it on the configuration object, whose holder
// overwrites its fields from "MapsConfig.json". It also fetches the bundles of queued missions
// in the background, one mission at a time. Main thread only.
//
//   if (MapsConfig* maps = MapsConfig::Instanse()) maps->AddDownloadInQueue(mission.Scene);

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/LocalizationHelperAsset.h"
#include "platform/core/Component.h"
#include "platform/core/Json.h"
#include "platform/core/Routine.h"

class MapsConfig : public engine::Component, public engine::JsonOverwritable {
 public:
  // The address of one playable level: what scene loading, matchmaking and mission buttons get.
  struct LevelInfo {
    std::string Scene;
    std::string GameMode;
    std::string Arrangement;
    std::string Scenario;
    TARNBY_JSON_FIELDS(LevelInfo, Scene, GameMode, Arrangement, Scenario)
  };

  struct SystemScenesClass {
    LevelInfo Tutorial0;
    LevelInfo Tutorial1;
    LevelInfo Tutorial2;
    LevelInfo TutorialMP;
    std::string LevelBase;                      // scene of the home base
    std::vector<std::string> FirstParstLevels;  // scenes whose bundles the tutorial queues early
    TARNBY_JSON_FIELDS(SystemScenesClass, Tutorial0, Tutorial1, Tutorial2, TutorialMP, LevelBase, FirstParstLevels)
  };

  struct ArrangementScenarioPairInfo {
    std::string Arrangement;             // a rule arrangement of the scene
    std::vector<std::string> Scenarios;  // its scenario names
    TARNBY_JSON_FIELDS(ArrangementScenarioPairInfo, Arrangement, Scenarios)
  };

  struct GameModeLevelInfo {
    std::string GameMode;
    std::vector<ArrangementScenarioPairInfo> Arrangements;
    TARNBY_JSON_FIELDS(GameModeLevelInfo, GameMode, Arrangements)
  };

  class Mission {
   public:
    std::string Name;   // display text: "MapWindow.{0}"
    std::string Scene;  // the key by which the catalogue finds a mission
    bool UseMatchmaking = false;
    bool Relesed = false;              // unreleased missions show as locked
    std::vector<std::string> DLCList;  // content bundles
    std::vector<std::string> Skins;    // skin bundles
    std::vector<GameModeLevelInfo> GameModes;

    // DLCList then Skins; built on first use, then the same list.
    const std::vector<std::string>& AllNeedDLC() const;
    // The same without the first occurrence of the home-base scene (MatchSelection::BaseScene),
    // which no mission needs as a bundle of its own; built once.
    const std::vector<std::string>& AllNeedDLCWithoutBase() const;
    std::string LocalName() const;
    bool AlwaysOpen() const { return true; }

    TARNBY_JSON_FIELDS(Mission, Name, Scene, UseMatchmaking, Relesed, DLCList, Skins, GameModes)

   private:
    friend class MapsConfig;
    mutable std::optional<std::vector<std::string>> _allNeedDLC;
    mutable std::optional<std::vector<std::string>> _allNeedDLCWithoutBase;
  };

  struct Chapter {
    std::string Name;  // the chapter "system" is left out of the mission list
    std::vector<Mission> Missions;
    TARNBY_JSON_FIELDS(Chapter, Name, Missions)
  };

  static constexpr std::string_view SystemChapterName = "system";

  engine::Ref<LocalizationHelperAsset> LocalizationHelper;  // set in the scene
  float autokill_timer = 0.f;                               // seconds; above 0 it replaces the unit AI's auto-kill time
  int autokill_zombie_count = 0;                            // at or below this many units the auto-kill rule applies
  SystemScenesClass SystemScenes;
  std::vector<Chapter> Chapters;  // display order; empty until the document arrives

  // The catalogue the loaded scenes hold (kept across scene loads once found), or null. Never
  // makes one.
  static MapsConfig* Instanse();

  // Missions of every chapter but "system", chapter by chapter.
  std::vector<const Mission*> GetAllMissionsEnumerator() const;
  // The first mission of that scene in any chapter, "system" included; null when none.
  const Mission* FindMission(std::string_view missionScene) const;

  // Percentage of the mission's bundles present (missing ones are queued, their errors
  // ignored); 100 for a scene that no mission has.
  int DLCIsDownloadedProgress(std::string_view missionScene) const;
  bool DLCIsDownloaded(std::string_view missionScene) const { return DLCIsDownloadedProgress(missionScene) == 100; }

  // Queues a scene's bundles once per run; a scene queued before is ignored.
  MapsConfig* AddDownloadInQueue(const std::string& missionScene);
  MapsConfig* AddDownloadInQueue(const std::vector<std::string>& missionScenes);
  bool DownloadQueueStarted() const { return _downloadQueueStarted; }

  void OnDisable() override { _downloadQueueStarted = false; }

  TARNBY_JSON_COMPONENT_FIELDS(MapsConfig, autokill_timer, autokill_zombie_count, SystemScenes, Chapters)

 private:
  // Debug builds need no bundles: empties the lists of the missions present now.
  void CheckDebug();
  engine::Routine DownloadQueue();

  std::deque<std::string> _downloadQueue;
  std::set<std::string> _addedInQueue;
  bool _downloadQueueStarted = false;
};
