/*
 * Turns a content list into bundle entries and tells callers how much of a requested set is on
 * disc. Init stops the previous download manager, rebuilds the entry list and its name index
 * together, and hashes the files on workers. The comparison with the listed hash sets each entry's
 * Actual flag. Progress queries read that flag once Init has finished, and can pass missing
 * entries through StartDownload to the download manager's queue.
 */
#include "content/DLCManager.h"

#include <filesystem>
#include <system_error>

#include "config/ConfigKeys.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/io/Md5.h"

using engine::Debug;
using engine::Format;
using engine::Task;
namespace fs = std::filesystem;

namespace {

// The file of a bundle: only a plain file name that stays inside the content folder. Names come
// from a downloaded document, so anything that could reach another file is refused.
std::optional<fs::path> BundleFile(const fs::path& folder, const std::string& name) {
  if (!ConfigKeys::IsSafeName(name)) return std::nullopt;
  fs::path base = folder.lexically_normal();
  if (!base.has_filename()) base = base.parent_path();  // "<folder>/" names the folder itself
  // Normalising first resolves any dot segments. With base "/data/DLC", the name "a/b" gives the
  // parent "/data/DLC/a" and ".." gives "/data", so both fail the comparison below.
  fs::path file = (base / name).lexically_normal();
  if (file.parent_path() != base) return std::nullopt;
  return file;
}

struct FileFacts {
  std::string hash;  // empty when there is no file
  std::int64_t size = 0;
};

}  // namespace

// ---- entries

Task<void> DLCManager::DLC::Init(std::shared_ptr<DownloadManager> downloadManager) {
  _downloadManager = downloadManager;
  Task<void> hashing = CalcActualing();
  co_await hashing;
}

void DLCManager::DLC::StartDownload() {
  if (IsDownloading) {
    Debug::LogError("File already downloaded");
    return;
  }
  std::shared_ptr<DownloadManager> manager = _downloadManager.lock();
  if (!manager) {
    Debug::LogError(Format("DLC {0} has no download manager", Config.Name));
    return;
  }
  // These fields are set before Enqueue because it may start the worker, which skips an entry
  // whose Actual is still true and clears its IsDownloading flag.
  IsDownloading = true;
  LocalFileHash.clear();
  Actual = false;
  Error.reset();
  manager->Enqueue(shared_from_this());
}

Task<std::string> DLCManager::DLC::GetHash(std::string path) {
  // Keeps the entry alive across the wait, since a new Init may drop it from the list. The worker
  // gets only a copy of the path, and ByteSize is written after the wait.
  std::shared_ptr<DLC> self = shared_from_this();
  Task<FileFacts> reading = engine::RunOnWorker([path] {
    FileFacts facts;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return facts;
    auto size = fs::file_size(path, error);
    facts.size = error ? 0 : static_cast<std::int64_t>(size);
    // An unreadable file (logged by the hash) counts as no file: it is downloaded again.
    facts.hash = engine::Md5File(path).value_or(std::string());
    return facts;
  });
  FileFacts facts = co_await reading;
  if (!facts.hash.empty()) ByteSize = facts.size;
  co_return facts.hash;
}

Task<void> DLCManager::DLC::CalcActualing() {
  std::shared_ptr<DLC> self = shared_from_this();
  Task<std::string> hashing = GetHash(LocalFileName);
  LocalFileHash = co_await hashing;
  // The emptiness test keeps a missing file from matching a list item that has no hash.
  Actual = !LocalFileHash.empty() && LocalFileHash == Config.Hash;
}

// ---- manager

std::string DLCManager::AssetBundlesFolder() const {
  return Format("{0}/{1}/", engine::Application::persistentDataPath().string(), AssetBundlesFolderName);
}

// The pointer is borrowed from the index, which Init clears, so don't keep it across a wait.
DLCManager::DLC* DLCManager::Find(std::string_view name) const {
  auto it = _dlcDic.find(std::string(name));
  return it == _dlcDic.end() ? nullptr : it->second.get();
}

Task<void> DLCManager::Init(DLCConfig config) {
  engine::Ref<DLCManager> self(this);
  int generation = ++_initGeneration;
  // The old worker holds a reference to its own manager, so replacing the pointer alone would not
  // end it.
  if (_downloadManager) _downloadManager->Stop();
  std::function<double()> stopwatch = Stopwatch ? Stopwatch : [] { return engine::Time::realtimeSinceStartup(); };
  _downloadManager = std::make_shared<DownloadManager>(*this, stopwatch);
  std::shared_ptr<DownloadManager> downloads = _downloadManager;
  _initialized = false;
  _dlcList.clear();
  _dlcDic.clear();
  _reportedMissing.clear();

  fs::path folder = AssetBundlesFolder();
  for (DLCListItem& item : config.DLCList) {
    std::optional<fs::path> file = BundleFile(folder, item.Name);
    if (!file) {
      Debug::LogError(Format("DLC name \"{0}\" is refused: a bundle name must be a plain file name", item.Name), this);
      continue;
    }
    if (item.URL.empty()) Debug::LogWarning(Format("DLC {0} has no download address", item.Name), this);
    auto entry = std::make_shared<DLC>();
    entry->Config = std::move(item);
    entry->LocalFileName = file->string();
    if (auto earlier = _dlcDic.find(entry->Config.Name); earlier != _dlcDic.end()) {
      Debug::LogWarning(Format("DLC {0} is listed twice; the later item is used", entry->Config.Name), this);
      // The earlier entry leaves the list too, so list and index hold the same entries.
      std::erase(_dlcList, earlier->second);
    }
    _dlcList.push_back(entry);
    _dlcDic[entry->Config.Name] = entry;
  }

  // What downloads of earlier runs left goes at the same time as every file is hashed on the
  // workers; the queries answer 0 until both are done.
  Task<void> swept = downloads->RemoveStaleStagingFiles(folder.string());
  std::vector<Task<void>> hashing;
  for (const std::shared_ptr<DLC>& entry : _dlcList) hashing.push_back(entry->Init(downloads));
  // The tasks are in a local vector because another Init may clear the entry list during these
  // waits.
  for (Task<void>& task : hashing) co_await task;
  co_await swept;
  // The owner is tested before its member is read. If a second Init raised the generation from 1
  // to 2, the first ends here without marking the newer list ready.
  if (!self || generation != _initGeneration) co_return;
  _initialized = true;
}

int DLCManager::GetDownloadedProgressDLC(const std::vector<std::string>& actualDLC, bool autoStartDownloading,
                                         bool ignoreError) {
  if (!_initialized) return 0;
  int count = 0;
  int sum = 0;
  for (const std::string& name : actualDLC) {
    DLC* dlc = Find(name);
    if (dlc == nullptr) {
      if (_reportedMissing.insert(name).second) Debug::LogError(Format("Not found DLC {0}", name), this);
      continue;
    }
    // Returns at once, so names after this one are neither counted nor queued by this call.
    if (dlc->Error && !ignoreError) return -1;
    ++count;
    if (dlc->Actual) {
      sum += 100;
    } else {
      sum += dlc->DownloadProgressPercentage;
      if (autoStartDownloading && !dlc->IsDownloading) dlc->StartDownload();
    }
  }
  // Unknown names don't count. One current bundle, one at 40 and one unknown give 140 / 2 = 70.
  // Division rounds down, so 100 and 99 give 99.
  return count == 0 ? 100 : sum / count;
}

bool DLCManager::IsDownloading() const { return _downloadManager && _downloadManager->DownlodingDLC; }

bool DLCManager::IsLowDownloadSpeed() const { return _downloadManager && _downloadManager->LowSpeed; }

DLCManager::DownloadProgress DLCManager::DownloadingProgress() const {
  if (!_downloadManager || !_downloadManager->DownlodingDLC) return {};
  return _downloadManager->DownlodingDLC->DownloadProgress;
}

int DLCManager::CountDLCInQueue() const {
  return _downloadManager ? static_cast<int>(_downloadManager->DownloadQueue.Size()) : 0;
}

void DLCManager::OnDestroy() {
  if (_downloadManager) _downloadManager->Stop();
}
