#pragma once
// The loader of the remote configuration. Every document lives on a list of mirrors that serve
// the same tree; before any can be addressed, the small first configuration of this application
// version and platform is fetched from all mirrors at once (the first answer wins). It names the
// content version under which every other document is stored and says whether this version must
// or may be updated. Then the language files are merged, the update check runs, and the ready
// gate opens. Documents are then loaded by key, one mirror after the other.
//
//   co_await HTTPConfigsController::Instanse()->IsReadyTask();
//   auto rewards = co_await HTTPConfigsController::LoadConfig("PlayerLevelRewardsConfig.json");
//
// Main thread only; the downloads run on worker threads.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/AsyncSemaphore.h"
#include "platform/core/Component.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"
#include "platform/core/Task.h"
#include "platform/io/HttpClient.h"

class Localization;

class HTTPConfigsController : public engine::Component {
 public:
  struct FirstConfig {
    bool NeedUpdate = false;
    bool ForceUpdate = false;  // read only when NeedUpdate is true
    std::string DLCVersion;    // the content version of every other document
    bool ForceUpdateConfig = false;
    TARNBY_JSON_FIELDS(FirstConfig, NeedUpdate, ForceUpdate, DLCVersion, ForceUpdateConfig)

    // The record of a first-configuration text; none, with the reason in `error`, when it does
    // not parse or its DLCVersion is no plain name (it goes into every address and path).
    static std::optional<FirstConfig> Parse(const std::string& text, std::string* error = nullptr);
  };

  // The settings document "Settings/RemoteConfig" (a resource); the environment variables
  // TARNBY_CONFIG_MIRRORS (comma-separated bases) and TARNBY_LOCAL_CONFIGS (1) override it.
  struct Settings {
    std::vector<std::string> ConfigsUrls;
    bool EditorLocalConfigs = false;
    std::string ApplicationIdentifier;
    std::string AndroidStoreLink;
    std::string IPhoneStoreLink;
    std::string OtherStoreLink;
    TARNBY_JSON_FIELDS(Settings, ConfigsUrls, EditorLocalConfigs, ApplicationIdentifier, AndroidStoreLink,
                       IPhoneStoreLink, OtherStoreLink)
  };

  static inline std::string GameName = "tarnby";

  // Local-files mode: documents come from the local configuration folder, not the mirrors.
  bool EditorLocalConfigs = false;
  // Mirror bases, each ending in "/configs/", in the order of trial; the one that answered last
  // is first.
  std::vector<std::string> ConfigsUrls;

  // The loader, made on "Configs" (kept across scene loads) on first use, which starts the
  // first-configuration step.
  static HTTPConfigsController* Instanse();

  bool IsReady() const { return _isReady; }
  // Completes once, when the gate opens.
  engine::Task<void> IsReadyTask() const { return _isReadyTask.Task(); }
  const std::optional<FirstConfig>& firstConfig() const { return _firstConfig; }

  void StartFirstConfigInit();
  engine::Task<void> FirstConfigInit();
  // Opens the store page of this application and quits.
  void UpdateApp();
  // Puts the mirror that just answered first (a swap with the first one).
  void ChangeFirstPartConfigIndex(int index);

  static std::string Platform();
  std::string EditorConfigsURL() const;
  std::string EditorURL() const;

  // --- documents by key ---
  // Retried text load: keeps trying until a mirror answers (none only in local-files mode or
  // for a key that is refused).
  static engine::Task<std::optional<std::string>> LoadConfig(std::string key);
  // One pass; when it yields nothing, defaultValue() is returned.
  static engine::Task<std::optional<std::string>> LoadConfig(std::string key,
                                                             std::function<std::optional<std::string>()> defaultValue);
  // One typed pass; none on failure.
  template <class T>
  static engine::Task<std::optional<T>> LoadConfig(std::string key);

  engine::Task<std::optional<std::string>> LoadConfigFromKey(std::string key, bool endlessAttempts);
  template <class T>
  engine::Task<std::optional<T>> LoadConfigFromKey(std::string key);
  // None (logged) for a key that is not a safe key.
  std::optional<std::string> GetPathFromKey(const std::string& key) const;

  // Editor tooling: without an editor they only log that saving works only there.
  static engine::Task<void> SaveConfigInEditor(std::string key, std::string value);
  // The value as indented JSON, saved as text.
  template <class T>
  static engine::Task<void> SaveConfigInEditor(std::string key, const T& value) {
    return SaveConfigInEditor(std::move(key), engine::JsonUtility::ToJson(value, true));
  }
  // Seconds with at most two decimals: the elapsed hundredths of a second, truncated.
  static std::string DownloadTimeText(long long elapsedMs);

  engine::Task<void> UpdateLanguage();
  void OnChangeLanguageRequest();

  // Delays of the retried text load after a failed pass (a tenth longer each time), and of the
  // first configuration while no mirror answers (half again longer); in milliseconds, both
  // capped at 30 s.
  static int NextRetryInterval(int interval);
  static int NextFirstConfigInterval(int interval);

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Task<std::optional<FirstConfig>> LoadObjectSimultaneously(std::string secondPartUrl);
  // Whether a document's text is what the caller wants; fills the reason when not.
  using Accepts = std::function<bool(const std::string&, std::string&)>;
  // One pass over the mirrors in list order (or one read of the local file): the first text
  // that `accepts` takes, its mirror put first; each failure is a warning naming `kind`.
  engine::Task<std::optional<std::string>> AskMirrorsInTurn(std::string secondPartUrl, engine::HttpClient client,
                                                            Accepts accepts, const char* kind);
  engine::Task<std::optional<std::string>> LoadObject(std::string secondPartUrl, bool endlessAttempts);
  engine::Task<std::optional<std::string>> LoadTypedObject(std::string secondPartUrl, Accepts accepts);
  // The text of a one-pass load that `accepts` (it reads as the wanted record); none when no
  // mirror gave one.
  engine::Task<std::optional<std::string>> LoadAcceptedText(
      std::string key, std::function<bool(const std::string&, std::string&)> accepts);
  engine::Task<std::optional<std::string>> PathOnceFirstConfigIsThere(std::string key);
  void MoveMirrorToFront(const std::string& base);
  engine::Task<void> FirstConfigInitSteps();
  engine::Task<void> UpdateCheck();
  engine::Task<void> LanguageChangeLoad();
  void ApplySettings();

  engine::AsyncSemaphore _initSemaphore{1, 1};
  bool _isReady = false;
  engine::TaskCompletionSource<void> _isReadyTask;
  std::optional<FirstConfig> _firstConfig;
  Settings _settings;
  engine::Ref<Localization> _languageTable;
  int _languageRequestHandler = 0;
};

template <class T>
engine::Task<std::optional<T>> HTTPConfigsController::LoadConfig(std::string key) {
  engine::Task<std::optional<T>> load = Instanse()->LoadConfigFromKey<T>(std::move(key));
  co_return co_await load;
}

template <class T>
engine::Task<std::optional<T>> HTTPConfigsController::LoadConfigFromKey(std::string key) {
  auto accepts = [](const std::string& text, std::string& error) {
    return engine::JsonUtility::FromJson<T>(text, &error).has_value();
  };
  engine::Task<std::optional<std::string>> load = LoadAcceptedText(std::move(key), accepts);
  std::optional<std::string> text = co_await load;
  if (!text) co_return std::nullopt;
  co_return engine::JsonUtility::FromJson<T>(*text);
}
