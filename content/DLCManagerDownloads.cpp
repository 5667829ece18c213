// The download queue of the content manager: one worker, one bundle at a time, each bundle
// tried address after address until its file is current.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "config/ConfigKeys.h"
#include "content/DLCManager.h"
#include "platform/core/Debug.h"
#include "platform/io/Md5.h"

using engine::Debug;
using engine::Format;
using engine::Task;
namespace fs = std::filesystem;

namespace {

// The result of checking a finished transfer on a worker.
struct Verified {
  bool placed = false;  // the hash matched and the file is under the bundle's name
  std::int64_t size = 0;
  std::string moveError;  // the hash matched but the file could not be moved into place
};

std::int64_t MillisecondsSince(double start, double now) {
  return std::max<std::int64_t>(0, static_cast<std::int64_t>((now - start) * 1000.0));
}

// The HTTP client streams a download into this file beside its target until the body is whole.
constexpr std::string_view kTransferSuffix = ".download";

void RemoveStagingFiles(const std::string& staging) {
  std::error_code error;
  fs::remove(staging, error);
  fs::remove(staging + std::string(kTransferSuffix), error);
}

}  // namespace

std::string DLCManager::DownloadManager::StagingFileName(const std::string& localFileName) {
  // '~' is never part of a bundle name, so no bundle's file can be mistaken for a staging file.
  return localFileName + "~incoming";
}

bool DLCManager::DownloadManager::IsStagingFileName(std::string_view fileName) {
  if (fileName.ends_with(kTransferSuffix)) fileName.remove_suffix(kTransferSuffix.size());
  const std::string suffix = StagingFileName("");
  if (!fileName.ends_with(suffix)) return false;
  fileName.remove_suffix(suffix.size());
  return ConfigKeys::IsSafeName(fileName);
}

Task<void> DLCManager::DownloadManager::RemoveStaleStagingFiles(std::string folder) {
  _staleStagingRemoved = engine::RunOnWorker([folder] {
    std::error_code error;  // no folder yet: nothing to remove
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code itemError;
      if (!IsStagingFileName(it->path().filename().string()) || !it->is_regular_file(itemError)) continue;
      if (!fs::remove(it->path(), itemError) && itemError) {
        Debug::LogWarning(Format("Can't remove the stale download {0}: {1}", it->path().string(), itemError.message()));
      }
    }
  });
  return _staleStagingRemoved;
}

DLCManager::DownloadManager::DownloadManager(DLCManager& owner, std::function<double()> stopwatch)
    : _dlcManager(&owner), _stopwatch(std::move(stopwatch)) {}

bool DLCManager::DownloadManager::Alive() const { return !_stopped && _dlcManager; }

void DLCManager::DownloadManager::Stop() {
  if (_stopped) return;
  _stopped = true;
  if (_transfer) _transfer->abandon = true;
  _semaphore.Release();  // lets the worker see that it is done
}

void DLCManager::DownloadManager::Enqueue(std::shared_ptr<DLC> entry) {
  DownloadQueue.Push(std::move(entry));
  _semaphore.Release();
  TryStartMainThread();
}

void DLCManager::DownloadManager::TryStartMainThread() {
  if (_mainThreadStarted) return;
  _mainThreadStarted = true;
  // Fire and forget: the worker ends only with its manager.
  MainThread();
}

Task<void> DLCManager::DownloadManager::MainThread() {
  std::shared_ptr<DownloadManager> self = shared_from_this();
  while (true) {
    Task<void> woken = _semaphore.WaitAsync();
    co_await woken;
    if (!Alive()) co_return;
    // A wake may find the queue already drained by an earlier one.
    std::shared_ptr<DLC> entry;
    while (Alive() && DownloadQueue.TryPop(entry)) {
      if (entry->Actual) {
        entry->IsDownloading = false;
        continue;
      }
      Task<void> download = DownloandDLC(entry);
      try {
        co_await download;
      } catch (const std::exception& error) {
        Debug::LogException(error);
        entry->IsDownloading = false;
        DownlodingDLC.reset();
      }
    }
  }
}

Task<void> DLCManager::DownloadManager::DownloandDLC(std::shared_ptr<DLC> entry) {
  std::shared_ptr<DownloadManager> self = shared_from_this();
  const std::string name = entry->Config.Name;
  const std::string file = entry->LocalFileName;
  const std::string staging = StagingFileName(file);
  // A frame destroyed before its end (the engine shut down mid-download, its workers joined by
  // then) never reaches the steps that check or remove the staging files: they go here.
  struct StagingGuard {
    std::string staging;
    bool finished = false;
    ~StagingGuard() {
      if (!finished) RemoveStagingFiles(staging);
    }
  } guard{staging};
  Task<void> swept = _staleStagingRemoved;
  co_await swept;
  // The outdated file goes, and so do the leftovers of a run that was cut off.
  Task<bool> preparing = engine::RunOnWorker([file, staging] {
    std::error_code error;
    bool existed = fs::exists(file, error);
    if (existed) fs::remove(file, error);
    RemoveStagingFiles(staging);
    fs::create_directories(fs::path(file).parent_path(), error);
    return existed;
  });
  const bool downloadNewFile = !(co_await preparing);
  PlayerStatistics::DownloadStarted(name, downloadNewFile);
  const double startedTime = Now();
  DownlodingDLC = entry;

  bool printError = false;
  double retryDelay = FirstRetrySeconds;
  const std::vector<std::string> urls = entry->Config.URL;
  while (Alive() && !entry->Actual) {
    _fastURL.reset();
    _fastSpeed = 0;
    for (const std::string& url : urls) {
      entry->DownloadProgressPercentage = 0;
      Task<bool> attempt = TryDownloadAndCalcHash(entry, url, downloadNewFile, startedTime);
      if (co_await attempt || !Alive()) break;
    }
    if (Alive() && !entry->Actual && _fastURL) {
      // The fastest address of the pass gets one more try at a tenth of the minimum.
      std::int64_t remembered = _minByteInSeconds;
      _minByteInSeconds = _minByteInSeconds / 10;
      std::string fastest = *_fastURL;
      Task<bool> attempt = TryDownloadAndCalcHash(entry, fastest, downloadNewFile, startedTime);
      co_await attempt;
      _minByteInSeconds = remembered;
    }
    if (!Alive() || entry->Actual) break;
    entry->Error = Format("Cannot download file {0}", name);
    Debug::LogWarning(*entry->Error);
    _minByteInSeconds = _minByteInSeconds / 2;  // reaches 0 after 21 passes: then nothing is too slow
    LowSpeed = true;
    if (!printError) {
      printError = true;
      PlayerStatistics::DownloadError(name, downloadNewFile);
    }
    // Offline, every address fails at once: wait before the next pass.
    co_await engine::Delay(retryDelay);
    retryDelay = std::min(MaxRetrySeconds, retryDelay * RetryGrowth);
  }
  entry->IsDownloading = false;
  if (DownlodingDLC == entry) DownlodingDLC.reset();
  guard.finished = true;
}

Task<bool> DLCManager::DownloadManager::TryDownloadAndCalcHash(std::shared_ptr<DLC> entry, std::string url,
                                                               bool downloadNewFile, double startedTime) {
  std::shared_ptr<DownloadManager> self = shared_from_this();
  const std::string staging = StagingFileName(entry->LocalFileName);
  std::function<void(const DLCManager::DownloadProgress&)> handler = [this, entry,
                                                                      url](const DLCManager::DownloadProgress& p) {
    entry->DownloadProgress = p;
    // At most 99 until the hash has matched.
    entry->DownloadProgressPercentage =
        p.Size > 0 ? static_cast<int>(std::min<std::int64_t>(99, p.BytesDownloaded * 100 / p.Size)) : 0;
    entry->Error.reset();
    if (p.BytesPerSeconds > _fastSpeed) {
      _fastSpeed = p.BytesPerSeconds;
      _fastURL = url;
    }
  };
  Task<bool> transfer = TryDownload(staging, url, handler);
  if (!co_await transfer) co_return false;

  // Hashing and the move into place happen on a worker: the bundle's name only ever holds a
  // file whose hash matched.
  const std::string file = entry->LocalFileName;
  const std::string expected = entry->Config.Hash;
  Task<Verified> verifying = engine::RunOnWorker([staging, file, expected] {
    Verified verified;
    std::error_code error;
    auto size = fs::file_size(staging, error);
    std::string hash = engine::Md5File(staging).value_or(std::string());
    if (!hash.empty() && hash == expected) {
      fs::rename(staging, file, error);
      if (error) {
        verified.moveError = error.message();
      } else {
        verified.placed = true;
        verified.size = static_cast<std::int64_t>(size);
      }
    }
    if (!verified.placed) fs::remove(staging, error);
    return verified;
  });
  Verified verified = co_await verifying;
  const std::string& name = entry->Config.Name;
  if (verified.placed) {
    entry->LocalFileHash = expected;
    entry->ByteSize = verified.size;
    entry->Actual = true;
    entry->Error.reset();
    entry->DownloadProgressPercentage = 100;
    auto seconds = static_cast<int>(std::max(0.0, Now() - startedTime));
    PlayerStatistics::DownloadCompleted(name, downloadNewFile, seconds);
    co_return true;
  }
  if (!verified.moveError.empty()) {
    Debug::LogError(Format("Can't move the download of {0} into place: {1}", name, verified.moveError));
    co_return false;
  }
  Debug::LogError(Format("Error md5 hash in url {0} from url {1}", name, url));
  Metrica::ReportEvent("DLC.Error.Md5Hash", {{name, url}});
  co_return false;
}

Task<bool> DLCManager::DownloadManager::TryDownload(
    std::string localPath, std::string url, std::function<void(const DLCManager::DownloadProgress&)> progressCallback) {
  std::shared_ptr<DownloadManager> self = shared_from_this();
  // The connection time counts towards the rate.
  const double start = Now();
  auto progress = std::make_shared<engine::DownloadProgress>();
  _transfer = progress;
  Task<void> transfer = _client.DownloadFile(url, localPath, progress);

  // The transfer streams on a worker; each frame the rate is judged from what has arrived.
  std::int64_t downloaded = 0;
  std::int64_t rate = 0;
  bool abandoned = false;
  while (!transfer.IsCompleted()) {
    co_await engine::Yield();
    if (!Alive()) abandoned = progress->abandon = true;
    if (abandoned) continue;
    auto received = static_cast<std::int64_t>(progress->received.load());
    auto total = static_cast<std::int64_t>(progress->total.load());
    if (received == downloaded) continue;
    downloaded = received;
    std::int64_t elapsed = MillisecondsSince(start, Now());
    rate = downloaded * 1000 / std::max<std::int64_t>(1, elapsed);
    if (elapsed > RateGraceMilliseconds && rate < _minByteInSeconds && (total == 0 || downloaded < total)) {
      Debug::LogWarning(Format("bytesPerSeconds = {0} url={1}", rate, url));
      abandoned = progress->abandon = true;
      continue;
    }
    progressCallback({total, downloaded, rate});
  }
  if (_transfer == progress) _transfer.reset();

  std::string failure;
  try {
    transfer.Result();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (abandoned) {
    if (failure.empty()) {
      // It finished before it noticed: an abandoned attempt still leaves no file.
      Task<void> removing = engine::RunOnWorker([localPath] {
        std::error_code error;
        fs::remove(localPath, error);
      });
      co_await removing;
    }
    co_return false;
  }
  if (!failure.empty()) {
    Debug::LogWarning(Format("Download DLC Exeption {0}", failure));
    co_return false;
  }
  // The last chunks may have arrived after the last look.
  auto received = static_cast<std::int64_t>(progress->received.load());
  auto total = static_cast<std::int64_t>(progress->total.load());
  rate = received * 1000 / std::max<std::int64_t>(1, MillisecondsSince(start, Now()));
  progressCallback({total > 0 ? total : received, received, rate});
  co_return true;
}
