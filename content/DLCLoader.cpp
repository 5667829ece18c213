#include "content/DLCLoader.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "content/DLCSystem.h"
#include "platform/core/Debug.h"
#include "platform/core/Task.h"
#include "platform/io/HttpClient.h"

namespace DLC {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

float Fraction(const engine::DownloadProgress& progress) {
  std::uint64_t total = progress.total;
  if (total == 0) return 0.f;
  return static_cast<float>(
      std::min<double>(1.0, static_cast<double>(progress.received.load()) / static_cast<double>(total)));
}

// The body of `url` in memory, with the bytes counted as they arrive. The HTTP client counts
// only streamed downloads, so the body streams through a staging file beside the bundle's.
// Given up through `progress`, it yields null: its routine is gone, nobody is to be told.
engine::Task<std::shared_ptr<std::string>> DownloadBytes(std::string url, fs::path staging,
                                                         std::shared_ptr<engine::DownloadProgress> progress) {
  return engine::RunOnWorker([url = std::move(url), staging = std::move(staging), progress] {
    engine::HttpResponse response = engine::HttpClient().SendDownload(url, staging, progress);
    std::error_code error;
    if (!response.ok()) {
      fs::remove(staging, error);
      if (progress->abandon) return std::shared_ptr<std::string>();
      throw engine::HttpError(
          response.error.empty() ? "HTTP status " + std::to_string(response.status) : response.error, response.status,
          response.timedOut);
    }
    std::ifstream in(staging, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    bool read = !in.bad() && in.is_open();
    in.close();
    fs::remove(staging, error);
    if (!read) throw std::runtime_error("the downloaded file cannot be read back");
    return std::make_shared<std::string>(std::move(bytes).str());
  });
}

}  // namespace

fs::path DLCLoader::StagingFile(const fs::path& file) {
  fs::path staging = file;
  staging += ".part";
  return staging;
}

std::vector<fs::path> DLCLoader::LeftoverFiles(const fs::path& file) {
  fs::path partial = StagingFile(file);
  partial += ".download";  // the HTTP client's name
  fs::path temporary = file;
  temporary += ".tmp";  // the writer's name (Files::WriteFileAtomic)
  return {StagingFile(file), partial, temporary};
}

DLCLoader::DLCLoader(DLCSystem* sender, std::string dlcPathOnDisc, const AssetBundleParamsItem& paramsItem)
    : _sender(sender),
      _remoteURL(paramsItem.url),
      _dlcPathOnDisc(std::move(dlcPathOnDisc)),
      _version(paramsItem.version) {
  _fileName = LastPathSegment(_remoteURL).value_or("");
  if (!IsPlainFileName(_fileName)) {
    engine::Debug::LogWarning("assetbundle address " + Quoted(_remoteURL) +
                              " refused: it does not end in a plain file name");
  } else {
    _file = fs::path(_dlcPathOnDisc) / _fileName;
    std::error_code error;
    bool present = fs::exists(*_file, error);
    if (DLCSystem::CheckFileVersion(_fileName, _version)) {
      _isLoaded = present;
    } else {
      if (present && sender != nullptr) sender->DeleteAssetBundle(_fileName);
      _isLoaded = false;
    }
  }
  _dataSaver.saveComplete += [this] { OnComplete(); };
  _dataSaver.saveFailed += [this] { OnSaveFailed(); };
}

void DLCLoader::Download() {
  if (_isLoaded) {
    Complete();
    return;
  }
  if (_inFlight) {
    engine::Debug::LogWarning("Already loading: " + Quoted(_fileName));
    return;
  }
  DLCSystem* sender = _sender.get();
  if (!_file || sender == nullptr) {
    Fail(!_file ? "the address does not end in a plain file name" : "its set is gone");
    return;
  }
  _isComplete = false;
  _isFailed = false;
  _inFlight = true;
  if (!sender->StartRoutine(DownloadRoutine(shared_from_this()))) {
    _inFlight = false;
    Fail("its set is inactive");
  }
}

engine::Routine DLCLoader::DownloadRoutine(std::shared_ptr<DLCLoader> self) {
  auto progress = std::make_shared<engine::DownloadProgress>();
  // However the routine ends (also stopped with its set), the loader may start again, and a
  // transfer still running is given up: it removes its own files.
  struct InFlight {
    DLCLoader& loader;
    std::shared_ptr<engine::DownloadProgress> progress;
    ~InFlight() {
      loader._inFlight = false;
      progress->abandon = true;
    }
  } inFlight{*self, progress};

  engine::Task<std::shared_ptr<std::string>> download =
      DownloadBytes(self->_remoteURL, StagingFile(*self->_file), progress);
  self->startLoading(self->_fileName);
  engine::Debug::Log("Start loading: " + Quoted(self->_fileName));
  while (!download.IsCompleted()) {
    self->loadProgress(Fraction(*progress));
    co_await engine::NextFrame{};
  }
  if (download.IsFaulted()) {
    self->Fail(ErrorText(download.Exception()));
    co_return;
  }
  // A download that ends between two frames was never seen whole: say so once.
  self->loadProgress(1.f);

  self->startSaving(self->_fileName);
  engine::Debug::Log("Start saving: " + Quoted(self->_fileName));
  self->_dataSaver.Start(std::move(*download.Result()), *self->_file);
  download = {};  // release the downloaded bytes' last holder on this side

  while (true) {
    co_await engine::NextFrame{};
    if (self->_isComplete) {
      self->Complete();
      co_return;
    }
    if (self->_isFailed) {
      self->SaveFailed();
      co_return;
    }
  }
}

void DLCLoader::Fail(const std::string& error) {
  loadFailed(error);
  engine::Debug::Log("Load failed: " + Quoted(_fileName) + " with error: " + error);
}

void DLCLoader::Complete() {
  DLCSystem::SetFileVersion(_fileName, _version);
  complete(_fileName);
  _isLoaded = true;
  engine::Debug::Log("File " + Quoted(_fileName) + " loaded successfully!");
}

void DLCLoader::SaveFailed() {
  saveFailed();
  engine::Debug::Log("Save failed: " + Quoted(_fileName));
}

}  // namespace DLC
