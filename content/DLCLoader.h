#pragma once
// The downloader of one line of a bundle list: fetches the bundle when the version stored for
// its file differs from the line's, has it written by its DataSaver, and then stores the
// version. Its frame-stepped routines run on the owning set's component; its events are raised
// on the main thread.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/DLCDataSaver.h"
#include "content/DLCTypes.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace DLC {

class DLCSystem;

class DLCLoader : public std::enable_shared_from_this<DLCLoader> {
 public:
  StringEvent startLoading;  // file name
  FloatEvent loadProgress;   // 0 to 1, once per frame while the transfer runs
  StringEvent loadFailed;    // error text
  StringEvent startSaving;   // file name
  Alert saveFailed;
  StringEvent complete;  // file name

  // Deletes a present file whose stored version is not the line's. A url whose last segment is
  // not a plain file name is refused (logged): such a loader never touches the disc.
  DLCLoader(DLCSystem* sender, std::string dlcPathOnDisc, const AssetBundleParamsItem& paramsItem);
  DLCLoader(const DLCLoader&) = delete;
  DLCLoader& operator=(const DLCLoader&) = delete;

  // Completes at once when the file is present at its version; else starts the download
  // (a call while one runs is ignored, with a warning). A download whose routine is stopped
  // (its set disabled or destroyed) is given up, and its staging files go.
  void Download();
  void Complete();
  void SaveFailed();
  // The writer's listeners (writer thread).
  void OnComplete() { _isComplete = true; }
  void OnSaveFailed() { _isFailed = true; }

  // Where a transfer of `file` streams to, beside it.
  static std::filesystem::path StagingFile(const std::filesystem::path& file);
  // What a transfer of `file` cut off with its process may leave beside it: the staging file,
  // the HTTP client's partial file of that, and the writer's temporary file.
  static std::vector<std::filesystem::path> LeftoverFiles(const std::filesystem::path& file);

  const std::string& fileName() const { return _fileName; }
  const std::string& remoteURL() const { return _remoteURL; }
  int version() const { return _version; }
  bool isLoaded() const { return _isLoaded; }
  bool isDownloading() const { return _inFlight; }

 private:
  static engine::Routine DownloadRoutine(std::shared_ptr<DLCLoader> self);
  void Fail(const std::string& error);

  engine::Ref<DLCSystem> _sender;
  std::string _remoteURL;
  std::string _dlcPathOnDisc;
  std::string _fileName;
  std::optional<std::filesystem::path> _file;  // none when the file name was refused
  int _version = 0;
  bool _isLoaded = false;
  bool _inFlight = false;
  std::atomic<bool> _isComplete{false};
  std::atomic<bool> _isFailed{false};
  // Last, so it is destroyed first: its thread can then no longer reach the flags above.
  DataSaver _dataSaver;
};

}  // namespace DLC
