/*
 * Fetches the first configuration by racing the mirrors, then serves documents by key below the
 * content version it names. Acquiring the singleton starts FirstConfigInit, which a semaphore
 * limits to one run at a time: record, language texts, update check, ready gate. A load by key
 * waits for that run if the record is not there yet, then turns its key into a path and asks the
 * mirrors in turn. The loads share ConfigsUrls and move a mirror that answered to its front, so
 * each pass works on a copy. The loader can be destroyed during any co_await, which is why the
 * coroutines test a Ref to it afterwards.
 */
#include "config/HTTPConfigsController.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stop_token>

#include "analytics/Metrica.h"
#include "config/ConfigKeys.h"
#include "foundations/LanguageListController.h"
#include "foundations/Localization.h"
#include "foundations/Role.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Singleton.h"
#include "platform/core/TextAsset.h"
#include "platform/io/HttpClient.h"
#include "seams/AbstractUIManager.h"

using engine::Debug;
using engine::Format;
using engine::Task;

namespace {

constexpr int kFirstRetryMs = 1000;
constexpr int kRetryCapMs = 30000;
// Given to the client of typed loads only; the other loads use the client's default time-out.
constexpr double kTypedTimeoutSeconds = 1.0;

// Blank items are dropped and outer blanks trimmed: " a, ,b " gives "a" and "b".
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    // For a blank item the search gives npos, which erases everything; the next line then gets
    // npos as well, and npos + 1 wraps to 0, a valid position in the empty string.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Plain-HTTP mirrors are taken only on this machine; anything remote must be HTTPS.
std::vector<std::string> AcceptedMirrors(const std::vector<std::string>& bases) {
  std::vector<std::string> accepted;
  for (const std::string& base : bases) {
    auto url = engine::Url::Parse(base);
    if (!url) {
      Debug::LogError(Format("Configuration mirror {0} is not an http or https address; left out", base));
    } else if (url->scheme == "http" && !url->isLoopback()) {
      Debug::LogError(Format("Configuration mirror {0} is plain HTTP and not on this machine; left out", base));
    } else {
      // Paths are appended to a base without a separator, so each accepted base must end in '/'.
      accepted.push_back(base.back() == '/' ? base : base + "/");
    }
  }
  return accepted;
}

}  // namespace

std::optional<HTTPConfigsController::FirstConfig> HTTPConfigsController::FirstConfig::Parse(const std::string& text,
                                                                                            std::string* error) {
  std::optional<FirstConfig> record = engine::JsonUtility::FromJson<FirstConfig>(text, error);
  // An empty DLCVersion is refused here too, so a stored record has a usable path segment.
  if (record && !ConfigKeys::IsSafeName(record->DLCVersion)) {
    if (error != nullptr) *error = Format("DLCVersion \"{0}\" is not a plain name", record->DLCVersion);
    return std::nullopt;
  }
  return record;
}

std::string HTTPConfigsController::DownloadTimeText(long long elapsedMs) {
  // Works in whole hundredths: 1239 ms is 123 and gives "1.23", 1200 ms gives "1.2", 2004 ms gives
  // "2". Negative times count as zero.
  long long hundredths = std::max(0LL, elapsedMs) / 10;
  std::string text = std::to_string(hundredths / 100);
  long long fraction = hundredths % 100;
  if (fraction == 0) return text;
  // The leading zero keeps 1050 ms at "1.05" instead of "1.5".
  std::string digits = fraction < 10 ? "0" + std::to_string(fraction) : std::to_string(fraction);
  if (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

// From 1000 the delays run 1100, 1210, 1331 and so on up to the cap. The cast truncates, so an
// interval below 10 would not grow: 9 gives 9.9 and then 9 again.
int HTTPConfigsController::NextRetryInterval(int interval) {
  return static_cast<int>(std::min<double>(kRetryCapMs, interval * 1.1));
}

// From 1000: 1500, 2250, 3375, 5062, 7593, 11389, 17083, 25624, then 30000 from there on. The cap
// is applied before the cast, so the result fits an int.
int HTTPConfigsController::NextFirstConfigInterval(int interval) {
  return static_cast<int>(std::min<double>(kRetryCapMs, interval * 1.5));
}

HTTPConfigsController* HTTPConfigsController::Instanse() {
  // Found or made, the loader is kept across scene loads and starts its first step.
  return engine::Singleton<HTTPConfigsController>::Get(
      {.objectName = "Configs",
       .persistent = true,
       .persistentWhenFound = true,
       .onAcquired = [](HTTPConfigsController& loader) { loader.StartFirstConfigInit(); }});
}

void HTTPConfigsController::Awake() {
  ApplySettings();
  // The language chooser reads its list from the remote configuration, below which it lies.
  LanguageListController::SetDocumentLoader([](std::string key) { return LoadConfig(std::move(key)); });
}

void HTTPConfigsController::OnDestroy() {
  // The handler is registered at the end of UpdateLanguage; if that was never reached, or the
  // table is gone, there is nothing to remove.
  if (Localization* table = _languageTable.get()) table->OnChangeLanguageRequest.Remove(_languageRequestHandler);
}

void HTTPConfigsController::ApplySettings() {
  if (auto* asset = engine::Resources::Load<engine::TextAsset>("Settings/RemoteConfig")) {
    std::string error;
    if (auto settings = engine::JsonUtility::FromJson<Settings>(asset->text(), &error)) {
      _settings = *settings;
    } else {
      Debug::LogError(Format("Settings/RemoteConfig is not valid: {0}", error), this);
    }
  }
  std::vector<std::string> mirrors = _settings.ConfigsUrls;
  // A non-empty variable replaces the whole list from the settings document; it is not added to
  // it.
  if (const char* env = std::getenv("TARNBY_CONFIG_MIRRORS"); env != nullptr && *env != '\0') mirrors = SplitList(env);
  // A list already set on the component wins over both the settings and the environment.
  if (ConfigsUrls.empty()) ConfigsUrls = AcceptedMirrors(mirrors);
  if (const char* env = std::getenv("TARNBY_LOCAL_CONFIGS"); env != nullptr && std::string(env) == "1") {
    _settings.EditorLocalConfigs = true;
  }
  // The sources can only switch local-files mode on; none of them switches it off again.
  EditorLocalConfigs = EditorLocalConfigs || _settings.EditorLocalConfigs;
}

std::string HTTPConfigsController::Platform() { return engine::Application::platform(); }

std::string HTTPConfigsController::EditorConfigsURL() const {
  return Format("{0}/../configs/", engine::Application::dataPath().string());
}

std::string HTTPConfigsController::EditorURL() const {
  return Format("{0}/../configs/{1}/", engine::Application::dataPath().string(),
                _firstConfig ? _firstConfig->DLCVersion : std::string());
}

void HTTPConfigsController::ChangeFirstPartConfigIndex(int index) {
  // Index 0 is already in front. The swap moves just two entries: A, B, C with index 2 becomes C,
  // B, A.
  if (index <= 0 || index >= static_cast<int>(ConfigsUrls.size())) return;
  std::swap(ConfigsUrls[0], ConfigsUrls[static_cast<std::size_t>(index)]);
}

void HTTPConfigsController::MoveMirrorToFront(const std::string& base) {
  // Other loads may have reordered the list since this one started: find the mirror by address.
  auto at = std::find(ConfigsUrls.begin(), ConfigsUrls.end(), base);
  if (at != ConfigsUrls.end()) ChangeFirstPartConfigIndex(static_cast<int>(at - ConfigsUrls.begin()));
}

void HTTPConfigsController::StartFirstConfigInit() {
  // Fire and forget: a failure of the step reaches the log when its task is dropped.
  FirstConfigInit();
}

Task<void> HTTPConfigsController::FirstConfigInit() {
  if (_isReady) co_return;
  co_await _initSemaphore.WaitAsync();
  // A caller that queued behind the running step finds the work done. It has to hand the slot on,
  // or the next one in the queue would wait forever.
  if (_isReady) {
    _initSemaphore.Release();
    co_return;
  }
  // The slot is not released here: UpdateCheck does that when it opens the gate. If the steps end
  // earlier, the slot stays taken and queued callers keep waiting.
  Task<void> steps = FirstConfigInitSteps();
  co_await steps;
}

Task<void> HTTPConfigsController::FirstConfigInitSteps() {
  engine::Ref<HTTPConfigsController> self(this);
  // Checked here, not when the loader is made, so that whoever made it can still set the list.
  if (ConfigsUrls.empty() && !EditorLocalConfigs) Debug::LogError("No configuration mirror is set", this);
  // For version 1.2 on Android this gives "tarnby/1.2/Android.json" below a mirror base, or just
  // "Android.json" in the local folder.
  std::string path = EditorLocalConfigs
                         ? Format("{0}.json", Platform())
                         : Format("{0}/{1}/{2}.json", GameName, engine::Application::version(), Platform());
  double start = engine::Time::realtimeSinceStartup();

  Task<std::optional<FirstConfig>> load = LoadObjectSimultaneously(path);
  _firstConfig = co_await load;
  if (!self) co_return;
  if (!_firstConfig) {
    Debug::LogError("Download first config error", this);
    Task<OneButtonDialogRef> shown = AbstractUIManager::MessageDialog(MessageLocalization("FirstConfigNotAvailable"));
    OneButtonDialogRef message = co_await shown;
    // Between attempts a growing pause, so that a dead network is not hammered.
    int interval = kFirstRetryMs;
    // The test of self comes first, so that no member is read once the loader is gone.
    while (self && !_firstConfig) {
      co_await engine::Delay(interval);
      interval = NextFirstConfigInterval(interval);
      if (!self) co_return;
      Task<std::optional<FirstConfig>> retry = LoadObjectSimultaneously(path);
      _firstConfig = co_await retry;
    }
    if (!self) co_return;
    if (message) engine::Destroy(message->gameObject());
  }
  // The clock was started before the first attempt, so the reported time includes failed attempts
  // and the pauses between them.
  auto elapsedMs = static_cast<long long>((engine::Time::realtimeSinceStartup() - start) * 1000.0);
  std::string time = DownloadTimeText(elapsedMs);
  // The race has just put the winner at index 0. In local-files mode the list may be empty, and
  // the mirror is then reported as an empty string.
  std::string mirror = ConfigsUrls.empty() ? std::string() : ConfigsUrls[0];
  Metrica::ReportEvent("QuickConfigServer", {{mirror, std::string(SystemLanguageName(DeviceSystemLanguage()))}});
  Metrica::ReportEvent("FirstConfigDownloadTime", {{time, mirror}});
  Debug::Log(Format("QuickConfigServer: {0}, dowindload time {1}", mirror, time), this);

  Task<void> languages = UpdateLanguage();
  co_await languages;
  if (!self) co_return;
  // Last, because it opens the gate: whoever waits for IsReadyTask resumes after the language step
  // has finished.
  Task<void> check = UpdateCheck();
  co_await check;
}

Task<void> HTTPConfigsController::UpdateCheck() {
  engine::Ref<HTTPConfigsController> self(this);
  // Needs _firstConfig to be set. The reference points into the loader, so it is read only while a
  // branch is being chosen, before any co_await.
  const FirstConfig& config = *_firstConfig;
  if (Role::IsHeadless() && config.NeedUpdate) {
    // A dedicated server has no store to send anyone to, and its dialogs press themselves:
    // updating would only make it quit.
    Debug::LogWarning("A newer version exists; the dedicated server goes on without the update check", this);
  } else if (config.NeedUpdate && config.ForceUpdate) {
    Task<void> pressed = AbstractUIManager::OneButtonDialog(DialogLocalization("ForceUpdate"));
    co_await pressed;
    if (!self) co_return;
    UpdateApp();
    co_await engine::Delay(5000);
    engine::Application::Quit(0);
    co_return;  // the gate stays closed and the semaphore held
  } else if (config.NeedUpdate) {
    // Shared with the box, which may outlive this step.
    auto closed = std::make_shared<engine::AsyncSemaphore>(0, 1);
    Task<OneButtonDialogRef> shown = AbstractUIManager::OneButtonDialog(DialogLocalization("NeedUpdate"), [self] {
      if (self) self->UpdateApp();
    });
    OneButtonDialogRef box = co_await shown;
    // Without a box there is nothing to wait for, and the gate opens straight away.
    if (box) {
      box->SetShowCloseButton(true);
      box->CloseButtonCallback = [closed] { closed->Release(); };
      Task<void> waiting = closed->WaitAsync();
      Task<void> gone = box->Closed();
      // The box may also go away by its action button (which quits) or with its scene.
      Task<Task<void>> either = engine::WhenAny(std::vector<Task<void>>{waiting, gone});
      co_await either;
    }
    // The action button updates and quits: then the gate stays closed.
    if (!self || engine::Application::isQuitting()) co_return;
  }
  // The flag is set before the task completes and before the slot is released, because code
  // resumed by either one may test it at once.
  _isReady = true;
  _isReadyTask.TrySetResult();
  _initSemaphore.Release();
  Debug::Log("Remote configuration ready", this);
}

void HTTPConfigsController::UpdateApp() {
  std::string platform = Platform();
  // The links are prefixes to which the identifier is appended as it stands, so any separator must
  // be part of the link. A platform other than the two named takes OtherStoreLink.
  const std::string& prefix = platform == "Android"        ? _settings.AndroidStoreLink
                              : platform == "IPhonePlayer" ? _settings.IPhoneStoreLink
                                                           : _settings.OtherStoreLink;
  engine::Application::OpenURL(prefix + _settings.ApplicationIdentifier);
  engine::Application::Quit(0);
}

Task<std::optional<HTTPConfigsController::FirstConfig>> HTTPConfigsController::LoadObjectSimultaneously(
    std::string secondPartUrl) {
  if (EditorLocalConfigs) {
    std::string file = EditorConfigsURL() + secondPartUrl;
    std::string error = "can't read the file";
    std::optional<std::string> text = engine::Files::ReadAllText(file);
    std::optional<FirstConfig> record;
    if (text) record = FirstConfig::Parse(*text, &error);
    if (!record) Debug::LogWarning(Format("Error download json from {0} {1}", file, error), this);
    co_return record;
  }
  engine::Ref<HTTPConfigsController> self(this);
  // A copy, because other loads may reorder ConfigsUrls during the race while mirrorOf holds
  // indexes into this order.
  std::vector<std::string> mirrors = ConfigsUrls;
  engine::HttpClient client;
  std::vector<Task<engine::HttpResponse>> pending;
  // Runs parallel to pending: mirrorOf[k] is the mirror that pending[k] asks, and both lose the
  // same position. If B of A, B, C fails first, mirrorOf is 0, 2, so an answer at position 1 is
  // still known to be from C.
  std::vector<int> mirrorOf;
  // Once a mirror has won (or the loader is gone) the others are given up, not left to run on
  // their workers until their time-outs.
  std::stop_source race;
  // As a destructor it covers every way out: a winner, a vanished loader and an exception.
  struct GiveUpOnExit {
    std::stop_source& source;
    ~GiveUpOnExit() { source.request_stop(); }
  } giveUp{race};
  for (std::size_t i = 0; i < mirrors.size(); ++i) {
    std::string url = mirrors[i] + secondPartUrl;
    // Client, address and token are captured by value, since a losing request may still be running
    // after this coroutine has ended.
    pending.push_back(
        engine::RunOnWorker([client, url, cancel = race.get_token()] { return client.SendGet(url, cancel); }));
    mirrorOf.push_back(static_cast<int>(i));
  }
  // The first mirror whose answer is a record wins; failures and nulls only drop out.
  while (!pending.empty()) {
    Task<Task<engine::HttpResponse>> any = engine::WhenAny(pending);
    Task<engine::HttpResponse> done = co_await any;
    auto at = std::find(pending.begin(), pending.end(), done) - pending.begin();
    int mirror = mirrorOf[static_cast<std::size_t>(at)];
    pending.erase(pending.begin() + at);
    mirrorOf.erase(mirrorOf.begin() + at);
    if (!self) co_return std::nullopt;
    const engine::HttpResponse& response = done.Result();
    if (!response.ok()) continue;
    std::string error;
    if (auto record = FirstConfig::Parse(response.body, &error)) {
      MoveMirrorToFront(mirrors[static_cast<std::size_t>(mirror)]);
      co_return record;
    }
    Debug::LogWarning(
        Format("Error download json from {0}{1} {2}", mirrors[static_cast<std::size_t>(mirror)], secondPartUrl, error),
        this);
  }
  // Reached when every mirror has failed, and also at once when the list is empty.
  Metrica::ReportEvent("Error", {{"LoadConfigSimultaneously", secondPartUrl}});
  co_return std::nullopt;
}

std::optional<std::string> HTTPConfigsController::GetPathFromKey(const std::string& key) const {
  if (!ConfigKeys::IsSafeKey(key)) {
    Debug::LogError(
        Format("Configuration key \"{0}\" is refused: only letters, digits, _ . - [ ] and / are allowed", key), this);
    return std::nullopt;
  }
  std::string dlc = _firstConfig ? _firstConfig->DLCVersion : std::string();
  // A file path takes the key as it is, an address needs it encoded. With content version "7",
  // "Level[3].json" is "7/Level[3].json" locally and ends in "7/Level%5B3%5D.json" on a mirror.
  if (EditorLocalConfigs) return Format("{0}/{1}", dlc, key);
  return Format("{0}/{1}/{2}/{3}", GameName, engine::Application::version(), dlc, ConfigKeys::EncodeForUrl(key));
}

Task<std::optional<std::string>> HTTPConfigsController::LoadConfig(std::string key) {
  Task<std::optional<std::string>> load = Instanse()->LoadConfigFromKey(std::move(key), true);
  co_return co_await load;
}

Task<std::optional<std::string>> HTTPConfigsController::LoadConfig(
    std::string key, std::function<std::optional<std::string>()> defaultValue) {
  Task<std::optional<std::string>> load = Instanse()->LoadConfigFromKey(std::move(key), false);
  std::optional<std::string> text = co_await load;
  // The default stands in for a missing document only; a document that arrived empty is returned
  // as empty text.
  if (!text && defaultValue) co_return defaultValue();
  co_return text;
}

Task<std::optional<std::string>> HTTPConfigsController::PathOnceFirstConfigIsThere(std::string key) {
  engine::Ref<HTTPConfigsController> self(this);
  // Tests the record, not the ready flag: UpdateLanguage loads by key from inside the first step,
  // and waiting for FirstConfigInit there would make the step wait for itself. A caller that comes
  // before the record waits for the whole step, update dialog included.
  if (!_firstConfig) {
    Task<void> first = FirstConfigInit();
    co_await first;
    if (!self) co_return std::nullopt;
  }
  co_return GetPathFromKey(key);
}

Task<std::optional<std::string>> HTTPConfigsController::LoadConfigFromKey(std::string key, bool endlessAttempts) {
  engine::Ref<HTTPConfigsController> self(this);
  Task<std::optional<std::string>> pathTask = PathOnceFirstConfigIsThere(std::move(key));
  std::optional<std::string> path = co_await pathTask;
  // A refused key ends here and is never retried, even with endlessAttempts.
  if (!self || !path) co_return std::nullopt;
  Task<std::optional<std::string>> load = LoadObject(*path, endlessAttempts);
  co_return co_await load;
}

Task<std::optional<std::string>> HTTPConfigsController::LoadAcceptedText(
    std::string key, std::function<bool(const std::string&, std::string&)> accepts) {
  engine::Ref<HTTPConfigsController> self(this);
  Task<std::optional<std::string>> pathTask = PathOnceFirstConfigIsThere(std::move(key));
  std::optional<std::string> path = co_await pathTask;
  if (!self || !path) co_return std::nullopt;
  Task<std::optional<std::string>> load = LoadTypedObject(*path, std::move(accepts));
  co_return co_await load;
}

Task<std::optional<std::string>> HTTPConfigsController::AskMirrorsInTurn(std::string secondPartUrl,
                                                                         engine::HttpClient client, Accepts accepts,
                                                                         const char* kind) {
  if (EditorLocalConfigs) {
    std::string file = EditorConfigsURL() + secondPartUrl;
    std::string error = "can't read the file";
    std::optional<std::string> text = engine::Files::ReadAllText(file);
    if (text && accepts(*text, error)) co_return text;
    Debug::LogWarning(Format("Error download {0} from {1} {2}", kind, file, error), this);
    co_return std::nullopt;
  }
  engine::Ref<HTTPConfigsController> self(this);
  // Copied for the same reason as in the race: the shared list may be reordered during a co_await.
  std::vector<std::string> mirrors = ConfigsUrls;
  for (std::size_t i = 0; i < mirrors.size(); ++i) {
    std::string url = mirrors[i] + secondPartUrl;
    Task<engine::HttpResponse> request = engine::RunOnWorker([client, url] { return client.SendGet(url); });
    // Each request is awaited before the next is sent, so the delays of failing mirrors add up;
    // this is why the mirror that answered is moved to the front.
    engine::HttpResponse response = co_await request;
    if (!self) co_return std::nullopt;
    // Starts with the transport error; when the response is fine but its text is not wanted,
    // accepts puts its own reason here.
    std::string error = response.error;
    if (response.ok() && accepts(response.body, error)) {
      MoveMirrorToFront(mirrors[i]);
      co_return response.body;
    }
    Debug::LogWarning(Format("Error download {0} from {1} {2}", kind, url, error), this);
  }
  co_return std::nullopt;
}

Task<std::optional<std::string>> HTTPConfigsController::LoadObject(std::string secondPartUrl, bool endlessAttempts) {
  engine::Ref<HTTPConfigsController> self(this);
  // Even an empty body passes as an answer, so callers that need content test for it themselves.
  Accepts anyText = [](const std::string&, std::string&) { return true; };
  int interval = kFirstRetryMs;
  while (true) {
    // Every pass copies the mirror list anew, so a mirror moved to the front by another load is
    // asked first next time.
    Task<std::optional<std::string>> pass = AskMirrorsInTurn(secondPartUrl, engine::HttpClient(), anyText, "string");
    std::optional<std::string> text = co_await pass;
    // Local files are read once, whatever endlessAttempts says.
    if (text || !self || EditorLocalConfigs) co_return text;
    if (!endlessAttempts) {
      Debug::LogWarning(Format("Error download string from {0}", secondPartUrl), this);
      Metrica::ReportEvent("Warning", {{"TryLoadConfig", secondPartUrl}});
      co_return std::nullopt;
    }
    Debug::LogError(Format("Error download string from {0}", secondPartUrl), this);
    Metrica::ReportEvent("Error", {{"LoadConfig", secondPartUrl}});
    co_await engine::Delay(interval);
    if (!self) co_return std::nullopt;
    interval = NextRetryInterval(interval);
  }
}

Task<std::optional<std::string>> HTTPConfigsController::LoadTypedObject(std::string secondPartUrl, Accepts accepts) {
  engine::Ref<HTTPConfigsController> self(this);
  Task<std::optional<std::string>> pass =
      AskMirrorsInTurn(secondPartUrl, engine::HttpClient(kTypedTimeoutSeconds), std::move(accepts), "json");
  std::optional<std::string> text = co_await pass;
  // A failed local read has already been logged as a warning and is not reported as an event.
  if (!text && self && !EditorLocalConfigs) Metrica::ReportEvent("Error", {{"LoadConfig", secondPartUrl}});
  co_return text;
}

Task<void> HTTPConfigsController::SaveConfigInEditor(std::string, std::string) {
  Debug::LogError("Configuration Saving works only in the editor");
  co_return;
}

Task<void> HTTPConfigsController::UpdateLanguage() {
  engine::Ref<HTTPConfigsController> self(this);
  Localization* table = Localization::Instanse();
  engine::Ref<Localization> tableRef(table);
  // The default that returns none selects the overload with a single pass. With the retried one, a
  // language file absent from the mirrors would keep the ready gate closed.
  Task<std::optional<std::string>> english =
      LoadConfig(Format("Languages/{0}.txt", SystemLanguageName(SystemLanguage::English)), [] { return std::nullopt; });
  std::optional<std::string> englishText = co_await english;
  if (!self || !tableRef) co_return;
  if (englishText && !englishText->empty()) table->Rewrite(*englishText);
  // Read after the English text has arrived, so a language chosen meanwhile is the one loaded. It
  // is applied second and so has the last word over English.
  SystemLanguage current = table->CurrenLanguage();
  if (current != SystemLanguage::English) {
    Task<std::optional<std::string>> own =
        LoadConfig(Format("Languages/{0}.txt", SystemLanguageName(current)), [] { return std::nullopt; });
    std::optional<std::string> ownText = co_await own;
    if (!self || !tableRef) co_return;
    if (ownText && !ownText->empty()) table->Rewrite(*ownText);
  }
  // UpdateLanguage can be called again; the test keeps the handler from being added twice.
  if (!_languageTable) {
    _languageTable = table;
    _languageRequestHandler = table->OnChangeLanguageRequest.Add([self] {
      if (self) self->OnChangeLanguageRequest();
    });
  }
}

void HTTPConfigsController::OnChangeLanguageRequest() { LanguageChangeLoad(); }

Task<void> HTTPConfigsController::LanguageChangeLoad() {
  engine::Ref<Localization> table(Localization::Instanse());
  // This is the retried overload: the ready gate does not depend on this load, so it may go on
  // until a mirror answers. The table is held by a Ref because it may be gone by then.
  Task<std::optional<std::string>> load =
      LoadConfig(Format("Languages/{0}.txt", SystemLanguageName(table->CurrenLanguage())));
  std::optional<std::string> text = co_await load;
  if (table && text && !text->empty()) table->Rewrite(*text);
}
