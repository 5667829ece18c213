/*
 * Downloads a text list of asset bundles, turns each accepted line into a loader, and opens,
 * caches, unloads or deletes the bundle files in the set's folder. LoadAssetBundlesList starts
 * ListRoutine, which parses the text, stores the items and has CreateLoaders build the loaders
 * before the completion alert goes out. Caching is a separate path: a name waits in _cacheLoading
 * while CacheRoutine reads the file, then its bundle moves into _cacheList. Names given by callers
 * pass through BundleFile before they become paths. File versions live in the preferences, keyed
 * by file name alone, so sets that use the same file name share one entry.
 */
#include "content/DLCSystem.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/io/HttpClient.h"

namespace DLC {

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  // Text of nothing but whitespace leaves here, so the subtraction below has two real positions:
  // for "  ab " they are 2 and 3, which gives a length of 2.
  std::size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

// from_chars takes a minus sign but no plus, so one leading plus is dropped first. The whole field
// must be used up: "12a" stops at the "a" and is refused, as is a number too large for int.
std::optional<int> ParseVersion(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string VersionKey(const std::string& fileName) { return fileName + "_version"; }

}  // namespace

// Rethrowing is how the message is reached, since an exception_ptr cannot be read directly. A null
// pointer and an exception not derived from std::exception both end in the fallback text.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

bool IsPlainFileName(std::string_view name) {
  // The explicit length 3 keeps the NUL character in the search set; without it the view would end
  // before that character. Both kinds of slash are refused on every platform.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> LastPathSegment(std::string_view url) {
  std::optional<engine::Url> parsed = engine::Url::Parse(url);
  if (!parsed) return std::nullopt;
  std::string_view path = parsed->path;
  path = path.substr(0, path.find_first_of("?#"));
  std::size_t slash = path.rfind('/');
  std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (segment.empty()) return std::nullopt;
  return std::string(segment);
}

// All or nothing: one bad line discards the items already read. Empty text gives an empty list,
// not a fault, and `fault` is written only on a refusal.
std::optional<std::vector<AssetBundleParamsItem>> ParseAssetBundlesList(std::string_view text, BundleListFault* fault) {
  std::vector<AssetBundleParamsItem> items;
  int lineNumber = 0;
  auto reject = [&](std::string_view line, std::string reason) -> std::optional<std::vector<AssetBundleParamsItem>> {
    if (fault != nullptr) *fault = {lineNumber, std::string(line), std::move(reason)};
    return std::nullopt;
  };
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read; the remaining text then becomes empty and ends
    // the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before the blank-line test, so the reported number matches the line's place in the
    // text.
    ++lineNumber;
    if (Trim(line).empty()) continue;

    std::vector<std::string_view> fields;
    // Splits at each bar and keeps empty fields: "a | 2 | u | x" gives four, of which the first
    // three are used. Trimming also removes the carriage return of a CRLF line end.
    for (std::string_view rest = line;;) {
      std::size_t bar = rest.find('|');
      fields.push_back(Trim(rest.substr(0, bar)));
      if (bar == std::string_view::npos) break;
      rest = rest.substr(bar + 1);
    }
    if (fields.size() < 3) return reject(line, "fewer than three fields");
    std::optional<int> version = ParseVersion(fields[1]);
    if (!version) return reject(line, "the version is not a decimal integer");
    std::string url(fields[2]);
    if (!engine::Url::Parse(url)) return reject(line, "the address is not an http or https address");
    std::optional<std::string> fileName = LastPathSegment(url);
    if (!fileName || !IsPlainFileName(*fileName)) return reject(line, "the address does not end in a plain file name");
    items.emplace_back(std::string(fields[0]), *version, std::move(url));
  }
  return items;
}

// Loaders are built with a pointer to their own set, and a set unloads its cache when destroyed,
// so sharing either with a copy would tie the two lifetimes together.
DLCSystem::DLCSystem(const DLCSystem& other)
    : Component(other),
      DLCType(other.DLCType),
      assetBundlesListURL(other.assetBundlesListURL),
      assetBundlesFolderName(other.assetBundlesFolderName) {}

fs::path DLCSystem::assetBundlesFolder() const {
  return engine::Application::persistentDataPath() / assetBundlesFolderName;
}

std::string DLCSystem::assetBundlesPath() const {
  return (assetBundlesFolder() / "").string();  // the folder and the platform's separator
}

void DLCSystem::InitDirectory() {
  std::error_code error;
  fs::path folder = assetBundlesFolder();
  if (fs::is_directory(folder, error)) return;
  // This call also overwrites the error that the test above may have left for a missing folder, so
  // the check below sees only the outcome of the creation.
  fs::create_directories(folder, error);
  if (error)
    engine::Debug::LogError(engine::Format("Cannot create the folder \"{0}\": {1}", folder.string(), error.message()),
                            this);
}

// Checks only the form of the name, not whether the file exists. An empty name is refused with a
// warning too, so callers that want silence for it test it first. `action` only labels the log
// line.
std::optional<fs::path> DLCSystem::BundleFile(const std::string& bundleName, const char* action) const {
  if (IsPlainFileName(bundleName)) return assetBundlesFolder() / bundleName;
  engine::Debug::LogWarning(
      engine::Format("assetbundle name \"{0}\" refused ({1}): not a plain file name", bundleName, action), this);
  return std::nullopt;
}

void DLCSystem::LoadAssetBundlesList() {
  if (assetBundlesListURL.empty()) {
    engine::Debug::LogError("assetbundles list url is null", this);
    return;
  }
  // The old routine is stopped before its handle is overwritten, so that two downloads cannot both
  // write the list.
  StopRoutine(_listRoutine);
  _listRoutine = StartRoutine(ListRoutine());
}

engine::Routine DLCSystem::ListRoutine() {
  engine::HttpClient client;
  engine::Task<std::string> download = client.GetString(assetBundlesListURL);
  co_await download;
  // Cleared before any alert goes out: a handler that calls LoadAssetBundlesList again then does
  // not stop the routine it is being called from.
  _listRoutine = {};
  if (download.IsFaulted()) {
    engine::Debug::Log(ErrorText(download.Exception()), this);
    _isAssetBundleListLoaded = false;
    assetBundlesListLoadFailed();
    co_return;
  }
  BundleListFault fault;
  std::optional<std::vector<AssetBundleParamsItem>> items = ParseAssetBundlesList(download.Result(), &fault);
  if (!items) {
    engine::Debug::LogWarning(
        engine::Format("assetbundles list line {0} refused ({1}): \"{2}\"", fault.lineNumber, fault.reason, fault.line),
        this);
    // Only the flag changes on a failure; the items and loaders of an earlier successful load stay
    // in place.
    _isAssetBundleListLoaded = false;
    assetBundlesListLoadFailed();
    co_return;
  }
  // Must be stored before CreateLoaders, which reads the items from this member.
  _assetBundleParamsList = std::move(*items);
  engine::Debug::Log(gameObject()->name() + " assetbundles list loaded successfully", this);
  CreateLoaders();
  assetBundlesListLoadComplete();
  _isAssetBundleListLoaded = true;
}

// Tells whether the file is on disk, not whether the bundle is in memory or which version it has.
// The error_code overload turns a failed query into false instead of an exception.
bool DLCSystem::IsAssetBundleLoaded(const std::string& bundleName) const {
  if (bundleName.empty()) return false;
  std::optional<fs::path> file = BundleFile(bundleName, "presence");
  std::error_code error;
  return file && fs::exists(*file, error);
}

void DLCSystem::RemoveStaleStagingFiles() {
  std::set<std::string, std::less<>> listed;
  for (const AssetBundleParamsItem& item : _assetBundleParamsList) {
    std::optional<std::string> name = LastPathSegment(item.url);
    if (name && IsPlainFileName(*name)) listed.insert(*name);
  }
  std::set<std::string, std::less<>> running;
  // Reads the loaders of the previous list, so this has to run before CreateLoaders replaces them.
  // A file still being transferred keeps its partial data.
  for (const auto& loader : _dlcLoadersList) {
    if (loader->isDownloading()) running.insert(loader->fileName());
  }
  const fs::path folder = assetBundlesFolder();
  for (const std::string& name : listed) {
    if (running.contains(name)) continue;
    for (const fs::path& leftover : DLCLoader::LeftoverFiles(folder / name)) {
      // A list may itself name a file that looks like another bundle's leftover; such a file is a
      // real bundle and stays.
      if (listed.contains(leftover.filename().string())) continue;
      std::error_code error;
      // remove returns false without an error when the file is already gone, so only a real
      // failure is logged.
      if (!fs::remove(leftover, error) && error) {
        engine::Debug::LogWarning(
            engine::Format("Cannot remove the stale download \"{0}\": {1}", leftover.string(), error.message()), this);
      }
    }
  }
}

void DLCSystem::CreateLoaders() {
  RemoveStaleStagingFiles();
  std::vector<std::shared_ptr<DLCLoader>> loaders;
  for (const AssetBundleParamsItem& item : _assetBundleParamsList) {
    loaders.push_back(std::make_shared<DLCLoader>(this, assetBundlesPath(), item));
  }
  _dlcLoadersList = std::move(loaders);
}

// Neither starts nor reserves the loader: repeated calls return the same one until it reports
// loaded. Null means that all are loaded or that there are none.
std::shared_ptr<DLCLoader> DLCSystem::GetNextLoader() const {
  for (const auto& loader : _dlcLoadersList) {
    if (!loader->isLoaded()) return loader;
    engine::Debug::Log(
        "uploading of assetbundle \"" + loader->fileName() + "\" skipped because already has been uploaded", this);
  }
  return nullptr;
}

std::shared_ptr<engine::AssetBundle> DLCSystem::LoadBundleFromDisc(const std::string& bundleName) {
  if (bundleName.empty()) return nullptr;
  std::optional<fs::path> file = BundleFile(bundleName, "load");
  std::error_code error;
  if (!file || !fs::exists(*file, error)) return nullptr;
  return engine::AssetBundle::LoadFromFile(*file);
}

// The pointer is borrowed from the cache and must not be kept past an unload. The match is on the
// bundle's own name, not its file's, which is why CacheRoutine insists that the two agree.
engine::AssetBundle* DLCSystem::FindCached(const std::string& bundleName) const {
  auto it =
      std::find_if(_cacheList.begin(), _cacheList.end(), [&](const auto& b) { return b->bundleName() == bundleName; });
  return it == _cacheList.end() ? nullptr : it->get();
}

void DLCSystem::LoadAssetBundleToCacheFromDiscAsync(const std::string& bundleName) {
  if (bundleName.empty() || FindCached(bundleName) != nullptr || _cacheLoading.contains(bundleName)) return;
  std::optional<fs::path> file = BundleFile(bundleName, "cache");
  if (!file) return;
  // Entered before the routine starts, because the routine is what takes the name out again. Until
  // then it blocks a second load of the same file.
  _cacheLoading.insert(bundleName);
  StartRoutine(CacheRoutine(bundleName, *file));
}

// The arguments are taken by value because the routine outlives the call that started it. A
// missing file, a failed load or a misnamed bundle ends without the completion event, and frees
// the name for another attempt.
engine::Routine DLCSystem::CacheRoutine(std::string bundleName, fs::path file) {
  // Stopped early (the set disabled or destroyed): a bundle that still arrives is let go, so
  // that a later attempt does not find its name taken.
  struct Abandon {
    engine::Ref<DLCSystem> set;
    std::string name;
    std::shared_ptr<engine::AssetBundleCreateRequest> request;
    bool finished = false;
    // Runs when the routine's frame is destroyed, perhaps after the set itself is gone, hence the
    // check on the reference. A request still in progress gets a callback that captures nothing,
    // since this object will no longer exist when it fires.
    ~Abandon() {
      if (finished) return;
      if (DLCSystem* s = set.get()) s->_cacheLoading.erase(name);
      if (!request) return;
      if (request->isDone()) {
        if (auto bundle = request->assetBundle()) bundle->Unload(true);
      } else {
        request->completed += [](engine::AssetBundleCreateRequest& r) {
          if (auto bundle = r.assetBundle()) bundle->Unload(true);
        };
      }
    }
  } abandon{this, bundleName, nullptr};

  std::error_code error;
  if (fs::exists(file, error)) {
    abandon.request = engine::AssetBundle::LoadFromFileAsync(file);
    std::shared_ptr<engine::AssetBundleCreateRequest> request = abandon.request;
    engine::WaitUntil loaded{[request] { return request->isDone(); }};  // named: see Task.h on g++ 12
    co_await loaded;
    std::shared_ptr<engine::AssetBundle> bundle = request->assetBundle();
    // If file "a" held bundle "b" and were cached, FindCached("a") would miss it and a later
    // request for "a" would load the file again.
    if (bundle && bundle->bundleName() != bundleName) {
      engine::Debug::LogError(
          engine::Format("assetbundle file \"{0}\" holds the bundle \"{1}\": a cached bundle must be "
                         "named as its file",
                         bundleName, bundle->bundleName()),
          this);
      bundle->Unload(true);
      bundle.reset();
    }
    // Set before the bundle is handed over: otherwise the destructor above would unload it from
    // under the cache when the routine ends.
    abandon.finished = true;
    _cacheLoading.erase(bundleName);
    if (bundle) {
      // Cached before the event, so a handler can already load assets from it.
      _cacheList.push_back(bundle);
      assetBundleLoadToCacheComplete(bundleName);
      engine::Debug::Log("assetbundle " + bundleName + " loaded to cache", this);
    }
  } else {
    abandon.finished = true;
    _cacheLoading.erase(bundleName);
  }
  co_await engine::NextFrame{};
}

// Taken out of the list before unloading, so the cache does not offer a bundle that is being
// unloaded. A bundle still on its way is not found here, and its load goes on.
void DLCSystem::UnloadAssetBundle(const std::string& bundleName) {
  if (bundleName.empty()) return;
  auto it =
      std::find_if(_cacheList.begin(), _cacheList.end(), [&](const auto& b) { return b->bundleName() == bundleName; });
  if (it == _cacheList.end()) return;
  std::shared_ptr<engine::AssetBundle> bundle = std::move(*it);
  _cacheList.erase(it);
  bundle->Unload(true);
}

void DLCSystem::UnloadAllAssetBundles() {
  std::vector<std::shared_ptr<engine::AssetBundle>> cache = std::move(_cacheList);
  _cacheList.clear();
  for (const auto& bundle : cache) bundle->Unload(true);
}

// Touches only the file on disk; a copy already in the cache stays there until it is unloaded.
void DLCSystem::DeleteAssetBundle(const std::string& bundleName) {
  std::optional<fs::path> file = BundleFile(bundleName, "delete");
  std::error_code error;
  if (!file || !fs::exists(*file, error)) return;
  if (!fs::remove(*file, error)) {
    engine::Debug::LogError(engine::Format("assetbundle \"{0}\" not deleted: {1}", bundleName, error.message()), this);
    return;
  }
  engine::Debug::Log("assetbundle \"" + bundleName + "\" deleted", this);
}

// A file with no stored version reads as 0, so CheckFileVersion with version 3 fails for it.
int DLCSystem::GetFileVersion(const std::string& fileName) {
  return engine::PlayerPrefs::GetInt(VersionKey(fileName), 0);
}

void DLCSystem::SetFileVersion(const std::string& fileName, int version) {
  engine::PlayerPrefs::SetInt(VersionKey(fileName), version);
  engine::PlayerPrefs::Save();  // the version must not outlive its file, nor the file its version
}

bool DLCSystem::CheckFileVersion(const std::string& fileName, int version) {
  return GetFileVersion(fileName) == version;
}

}  // namespace DLC
