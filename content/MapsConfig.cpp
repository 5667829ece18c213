/*
 * Answers lookups in the mission catalogue and fetches bundles for queued missions. The lookups
 * walk the chapters in stored order and hand out pointers into them, so those pointers hold only
 * while the Chapters and Missions vectors stay unchanged. The queue routine advances by polling
 * the same progress query that callers use, one scene at a time.
 */
#include "content/MapsConfig.h"

#include <algorithm>

#include "config/ConfigController.h"
#include "content/DLCManagerSingleton.h"
#include "foundations/Localization.h"
#include "foundations/MatchSelection.h"
#include "platform/core/GameObject.h"
#include "platform/core/Singleton.h"

using engine::Debug;
using engine::Format;

const std::vector<std::string>& MapsConfig::Mission::AllNeedDLC() const {
  // The cache does not follow later edits of DLCList or Skins, so code that changes them must
  // reset it, as CheckDebug does.
  if (!_allNeedDLC) {
    std::vector<std::string> all = DLCList;
    all.insert(all.end(), Skins.begin(), Skins.end());
    _allNeedDLC = std::move(all);
  }
  return *_allNeedDLC;
}

const std::vector<std::string>& MapsConfig::Mission::AllNeedDLCWithoutBase() const {
  if (!_allNeedDLCWithoutBase) {
    std::vector<std::string> all = AllNeedDLC();
    // The search runs on a copy, so AllNeedDLC keeps the base scene: with DLCList {base, A} and
    // Skins {S} it gives {base, A, S}, and this gives {A, S}.
    if (auto base = std::find(all.begin(), all.end(), MatchSelection::BaseScene); base != all.end()) all.erase(base);
    _allNeedDLCWithoutBase = std::move(all);
  }
  return *_allNeedDLCWithoutBase;
}

std::string MapsConfig::Mission::LocalName() const {
  if (Name.empty()) return {};
  return Localization::Instanse()->Item(Format("MapWindow.{0}", Name));
}

MapsConfig* MapsConfig::Instanse() {
  return engine::Singleton<MapsConfig>::Get({.findOnly = true, .onAcquired = [](MapsConfig& maps) {
                                               engine::DontDestroyOnLoad(maps.gameObject());
                                               maps.CheckDebug();
                                             }});
}

void MapsConfig::CheckDebug() {
  auto* holder = GetComponent<ConfigController>();
  if (holder == nullptr || !holder->IsDebug()) return;
  for (Chapter& chapter : Chapters) {
    for (Mission& mission : chapter.Missions) {
      mission.DLCList.clear();
      mission.Skins.clear();
      // Both caches go too, or a list built earlier would still name the bundles just cleared.
      mission._allNeedDLC.reset();
      mission._allNeedDLCWithoutBase.reset();
    }
  }
}

std::vector<const MapsConfig::Mission*> MapsConfig::GetAllMissionsEnumerator() const {
  std::vector<const Mission*> missions;
  for (const Chapter& chapter : Chapters) {
    if (chapter.Name == SystemChapterName) continue;
    for (const Mission& mission : chapter.Missions) missions.push_back(&mission);
  }
  return missions;
}

const MapsConfig::Mission* MapsConfig::FindMission(std::string_view missionScene) const {
  for (const Chapter& chapter : Chapters) {
    for (const Mission& mission : chapter.Missions) {
      if (mission.Scene == missionScene) return &mission;
    }
  }
  return nullptr;
}

int MapsConfig::DLCIsDownloadedProgress(std::string_view missionScene) const {
  const Mission* mission = FindMission(missionScene);
  // An unknown scene counts as complete, which lets DownloadQueue move past it instead of waiting
  // for bundles that no mission names.
  if (mission == nullptr || mission->AllNeedDLC().empty()) return 100;
  DLCManager* content = DLCManagerSingleton::Instanse();
  if (content == nullptr) return 0;  // no content manager yet: nothing is known to be present
  return content->GetDownloadedProgressDLC(mission->AllNeedDLC(), true, true);
}

MapsConfig* MapsConfig::AddDownloadInQueue(const std::string& missionScene) {
  if (!_addedInQueue.insert(missionScene).second) return this;
  _downloadQueue.push_back(missionScene);
  // While the routine runs, the push above is enough: its loop reads the deque again until it is
  // empty.
  if (!_downloadQueueStarted) StartRoutine(DownloadQueue());
  return this;
}

MapsConfig* MapsConfig::AddDownloadInQueue(const std::vector<std::string>& missionScenes) {
  for (const std::string& scene : missionScenes) AddDownloadInQueue(scene);
  return this;
}

// A scene that is already complete leaves the queue without waiting a frame.
engine::Routine MapsConfig::DownloadQueue() {
  _downloadQueueStarted = true;
  while (!_downloadQueue.empty()) {
    // Taken off only once done, so a routine stopped with its object loses no scene.
    std::string scene = _downloadQueue.front();
    // Each check also queues the mission's missing bundles; a failing one is retried by the
    // download worker, so the queue waits on it.
    while (DLCIsDownloadedProgress(scene) != 100) co_await engine::NextFrame{};
    _downloadQueue.pop_front();
    Debug::Log(Format("Misson loaded completed:{0}", scene), this);
  }
  _downloadQueueStarted = false;
}
