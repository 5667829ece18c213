#pragma once
// The content manager: one entry per bundle of the platform's content list, whether its file in
// the content folder is current (its MD5 equals the list's), a queue of downloads that one
// worker takes one bundle at a time, and the activation of exactly the set of bundles a scene
// needs. Other code reaches it through DLCManagerSingleton::Instanse().
//
//   int percent = manager->GetDownloadedProgressDLC(mission.AllNeedDLC(), true, false);
//   bool active = co_await manager->TrySetActiveDLCTask(mission.AllNeedDLC(), nullptr);
//
// Everything here runs on the main thread; transfers, hashing and file moves run on workers
// and come back between frames. A bundle's file holds only verified content: a download goes
// to a staging file that is moved under the bundle's name once its MD5 matches. No staging file
// outlives the run that made it (Init removes those of a run that was killed).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/content/AssetBundle.h"
#include "platform/core/AsyncSemaphore.h"
#include "platform/core/Component.h"
#include "platform/core/Json.h"
#include "platform/core/Task.h"
#include "platform/core/ThreadSafeQueue.h"
#include "platform/io/HttpClient.h"

class DLCManager : public engine::Component {
 public:
  // One bundle of the content list document.
  struct DLCListItem {
    std::string Name;              // the key callers ask by, and the file name in the content folder
    std::vector<std::string> URL;  // complete addresses, tried in order
    std::string Hash;              // MD5 of the file, 32 upper-case hexadecimal digits
    TARNBY_JSON_FIELDS(DLCListItem, Name, URL, Hash)
  };

  // The content list document "DLCList[<platform>].json".
  struct DLCConfig {
    std::vector<DLCListItem> DLCList;
    TARNBY_JSON_FIELDS(DLCConfig, DLCList)
  };

  struct DownloadProgress {
    std::int64_t Size = 0;  // bytes of the response body; 0 while unknown
    std::int64_t BytesDownloaded = 0;
    std::int64_t BytesPerSeconds = 0;  // average rate of the current attempt
  };

  class DownloadManager;

  // One bundle.
  class DLC : public std::enable_shared_from_this<DLC> {
   public:
    std::shared_ptr<engine::AssetBundle> AssetBundle;  // while active
    DLCListItem Config;
    std::string LocalFileName;  // full path of its file
    bool Active = false;        // loaded into memory
    std::int64_t ByteSize = 0;  // length of the file, as last hashed
    bool Actual = false;        // the file exists and matches Config.Hash
    DLCManager::DownloadProgress DownloadProgress;
    std::string LocalFileHash;           // empty when there is no file or a download has started
    bool IsDownloading = false;          // queued or being downloaded
    std::optional<std::string> Error;    // "Cannot download file {0}" after a failed pass
    int DownloadProgressPercentage = 0;  // 0 to 100; 100 only once the hash matched

    // Attaches the entry to a download manager and hashes its file again.
    engine::Task<void> Init(std::shared_ptr<DownloadManager> downloadManager);
    // Queues the download; refused (logged) while one is queued or running.
    void StartDownload();
    // The MD5 of the file at `path` ("" when there is none); sets ByteSize. On a worker.
    engine::Task<std::string> GetHash(std::string path);
    engine::Task<void> CalcActualing();

   private:
    std::weak_ptr<DownloadManager> _downloadManager;
  };

  // The queue and its single worker.
  class DownloadManager : public std::enable_shared_from_this<DownloadManager> {
   public:
    // Starting minimum rate; halved after every failed pass, for every bundle.
    static constexpr std::int64_t MinByteInSeconds = 1'048'576;
    // The minimum-rate rule judges an attempt only after this long.
    static constexpr std::int64_t RateGraceMilliseconds = 500;
    // Between failed passes of one bundle: 1 s, growing by 1.5, at most 30 s.
    static constexpr double FirstRetrySeconds = 1.0;
    static constexpr double RetryGrowth = 1.5;
    static constexpr double MaxRetrySeconds = 30.0;

    // `stopwatch`: seconds on a steady clock, read on the main thread.
    DownloadManager(DLCManager& owner, std::function<double()> stopwatch);

    void Enqueue(std::shared_ptr<DLC> entry);
    void TryStartMainThread();
    // The worker: never completes while its manager lives.
    engine::Task<void> MainThread();
    // Downloads one bundle, pass after pass, until it is current.
    engine::Task<void> DownloandDLC(std::shared_ptr<DLC> entry);
    // One attempt on one address, with the hash test.
    engine::Task<bool> TryDownloadAndCalcHash(std::shared_ptr<DLC> entry, std::string url, bool downloadNewFile,
                                              double startedTime);
    // One transfer to `localPath`; false when it failed or ran below the minimum rate.
    engine::Task<bool> TryDownload(std::string localPath, std::string url,
                                   std::function<void(const DLCManager::DownloadProgress&)> progressCallback);

    // The owner is gone or has a new manager: no further pass starts, a running transfer is
    // abandoned and the worker ends.
    void Stop();

    // Where a download of the file lands until its hash has matched.
    static std::string StagingFileName(const std::string& localFileName);
    // A staging file of some bundle, or the HTTP client's partial file of one; never a bundle's.
    static bool IsStagingFileName(std::string_view fileName);
    // Removes the staging files that earlier runs left in `folder` (on a worker); this manager's
    // downloads start once it is done.
    engine::Task<void> RemoveStaleStagingFiles(std::string folder);

    engine::ThreadSafeQueue<std::shared_ptr<DLC>> DownloadQueue;
    std::shared_ptr<DLC> DownlodingDLC;  // being downloaded
    bool LowSpeed = false;               // a pass has failed; never cleared
    std::int64_t CurrentMinByteInSeconds() const { return _minByteInSeconds; }

   private:
    bool Alive() const;
    double Now() const { return _stopwatch(); }

    engine::HttpClient _client{1.0};  // 1 s to connect and between reads
    engine::AsyncSemaphore _semaphore{0};
    bool _mainThreadStarted = false;
    bool _stopped = false;
    std::int64_t _minByteInSeconds = MinByteInSeconds;
    engine::Ref<DLCManager> _dlcManager;
    std::optional<std::string> _fastURL;  // the address that reported the highest rate this pass
    std::int64_t _fastSpeed = 0;
    std::function<double()> _stopwatch;
    std::shared_ptr<engine::DownloadProgress> _transfer;  // the running transfer
    engine::Task<void> _staleStagingRemoved = engine::CompletedTask();
  };

  std::string AssetBundlesFolderName = "DLC";
  // Progress of the running activation, 0 to 1.
  float ActivatedDLCProgressValue = 0.f;
  // The clock of the minimum-rate rule (seconds); the engine's real time when not set.
  std::function<double()> Stopwatch;

  // "<persistent data>/<AssetBundlesFolderName>/".
  std::string AssetBundlesFolder() const;

  // Replaces the entries and the download manager; completes once every existing file has been
  // hashed, and only then the manager counts as initialised.
  engine::Task<void> Init(DLCConfig config);
  bool Initialized() const { return _initialized; }

  // Percentage of a set of bundles present: 0 before Init, 100 when every named bundle is
  // current (or none is known), -1 for an entry in error unless errors are ignored. With
  // `autoStartDownloading` missing bundles are queued.
  int GetDownloadedProgressDLC(const std::vector<std::string>& actualDLC, bool autoStartDownloading, bool ignoreError);
  bool IsDownloading() const;
  bool IsLowDownloadSpeed() const;
  // The record of the bundle being downloaded; zeros when none is.
  DownloadProgress DownloadingProgress() const;
  // Entries waiting in the queue, not counting the one being downloaded.
  int CountDLCInQueue() const;

  // Activates exactly this set (bundles not in it are released): false at once when it is not
  // all present (missing ones are queued). The callback gets whether every bundle loaded.
  bool TrySetActiveDLC(std::vector<std::string> actualDLC, std::function<void(bool)> completedCallback);
  // The same as a task: false when the set is not present or a bundle failed to load.
  // `progressChanged` (may be empty) gets ActivatedDLCProgressValue about once a second.
  engine::Task<bool> TrySetActiveDLCTask(std::vector<std::string> actualDLC,
                                         std::function<void(float)> progressChanged);

  // One asset from a named bundle, loading the bundle when it is current but not active.
  template <class T>
  T* LoadAssetFromActiveDLC(std::string_view dlcName, std::string_view name);
  template <class T>
  std::vector<T*> LoadAllAssetsFromActiveDLC();

  // Each bundle's share of the activation's progress: its size over the total; equal shares
  // when the total is 0.
  static std::vector<float> SizeParts(const std::vector<std::int64_t>& sizes);

  const std::vector<std::shared_ptr<DLC>>& Entries() const { return _dlcList; }
  DLC* Find(std::string_view name) const;
  DownloadManager* GetDownloadManager() const { return _downloadManager.get(); }

  void OnDestroy() override;

 private:
  engine::Task<bool> ActivateDLC(std::vector<std::string> actualDLC, std::function<void(float)> progressChanged);
  engine::Task<bool> LoadDLC(std::shared_ptr<engine::AssetBundleCreateRequest> request, float sizePart,
                             std::shared_ptr<DLC> dlc);
  // Loads a current, inactive entry synchronously; false (logged) when it can't.
  bool LoadNow(DLC& dlc);

  std::vector<std::shared_ptr<DLC>> _dlcList;
  std::unordered_map<std::string, std::shared_ptr<DLC>> _dlcDic;
  std::shared_ptr<DownloadManager> _downloadManager;
  bool _initialized = false;
  int _initGeneration = 0;
  // Names asked for that the list lacks, each logged once per list: the progress is polled
  // every frame.
  std::set<std::string, std::less<>> _reportedMissing;
  // One activation at a time: a second one waits, so no bundle is loaded twice.
  std::shared_ptr<engine::AsyncSemaphore> _activation = std::make_shared<engine::AsyncSemaphore>(1, 1);
};

template <class T>
T* DLCManager::LoadAssetFromActiveDLC(std::string_view dlcName, std::string_view name) {
  for (const std::shared_ptr<DLC>& dlc : _dlcList) {
    if (dlc->Config.Name != dlcName) continue;
    if (!dlc->Active && !LoadNow(*dlc)) return nullptr;
    return dlc->AssetBundle ? dlc->AssetBundle->template LoadAsset<T>(name) : nullptr;
  }
  return nullptr;
}

template <class T>
std::vector<T*> DLCManager::LoadAllAssetsFromActiveDLC() {
  std::vector<T*> assets;
  for (const std::shared_ptr<DLC>& dlc : _dlcList) {
    if (!dlc->Active || !dlc->AssetBundle) continue;
    for (T* asset : dlc->AssetBundle->template LoadAllAssets<T>()) assets.push_back(asset);
  }
  return assets;
}
