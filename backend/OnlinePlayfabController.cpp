/*
 * Keeps the player's account in step with the backend: it signs in, reads documents, balances,
 * inventory and records into observable fields, and writes changes back. Start launches StartUp,
 * which repeats RunStartUpOnce until a pass ends other than Failed or the player does not ask for
 * another. Store and inventory refreshes wait on AuthenticatedTask, so calls made during the
 * start-up are held back rather than lost. Backend calls go through PlayfabRequest, which gets a
 * lambda that builds the request. Coroutines can outlive the object, so many hold a Ref and test
 * it after an await.
 */
#include "backend/OnlinePlayfabController.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "backend/ClientRewardController.h"
#include "backend/PlayfabRequest.h"
#include "config/HTTPConfigsController.h"
#include "content/PlayerConfig.h"
#include "foundations/Localization.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "seams/AbstractUIManager.h"

using backend::kEndlessRetries;
using backend::PlayfabRequest;

namespace {

// This key and the three below name the documents that CalcUserState reads and the Save methods
// write. With a changed text existing saves would look absent, and an absent document is replaced
// by a fresh one.
constexpr const char* kUserState = "UserState";
constexpr const char* kUserStatistics = "UserStatistics";
constexpr const char* kUserTasks = "UserTasks";
constexpr const char* kUserTutorial = "UserTutorial";
constexpr const char* kExperienceData = "ExperienceData";
constexpr const char* kPendingRewardLevels = "PendingRewardLevels";
// Used both to read prices and to buy, so an item is bought from the store its price came from.
constexpr const char* kStore = "WeaponsShop";
constexpr const char* kCoins = "SC";

// Between two rounds of the configuration load when every mirror failed.
constexpr double kFirstConfigRetry = 1.0;
// The waits run 1, 1.5, 2.25, 3.375 seconds and so on; the ninth is about 25.6, and from the tenth
// on the cap of 30 applies.
constexpr double kConfigRetryGrowth = 1.5;
constexpr double kLongestConfigRetry = 30.0;

// RefreshAll and RefreshReadOnlyData share this list because both feed RefreshReadOnlyDataHandler.
// That handler empties CompletedMaps when the record is absent, so a read that did not ask for it
// would wipe the maps.
const std::vector<std::string>& ReadOnlyKeys() {
  static const std::vector<std::string> keys = {"Maps", "TesterState", "CompletedMaps", kExperienceData,
                                                kPendingRewardLevels};
  return keys;
}

// An absent currency throws instead of counting as 0, so an incomplete answer is not shown to the
// player as an empty purse.
int Balance(const std::map<std::string, int>& currencies, const char* code) {
  auto it = currencies.find(code);
  if (it == currencies.end()) throw std::runtime_error(engine::Format("The backend's answer has no balance {0}", code));
  return it->second;
}

}  // namespace

// Turns the null that Current gives before an install into an exception. The request lambdas call
// this each time they run, so they use the client installed at that moment.
backend::BackendApi& OnlinePlayfabController::Api() {
  backend::BackendApi* api = backend::BackendApi::Current();
  if (api == nullptr) throw std::logic_error("No backend client is installed");
  return *api;
}

// The loaded configuration is static and would carry over into the next test, where RunStartUpOnce
// would skip its load loop and not call the new ClientConfigLoader.
void OnlinePlayfabController::ResetForTests() {
  _clientConfig.reset();
  _playTimeCountersStarted = false;
  ClientConfigLoader = nullptr;
  DeviceIdOverride.clear();
  IsShowing = false;
}

// Takes the override if there is one, else the stored id, else draws a new one and stores it for
// the next start. Login creates an account for an id the backend does not know, so losing the file
// means signing in as a new player.
std::string OnlinePlayfabController::DeviceUniqueIdentifier() {
  if (!DeviceIdOverride.empty()) return DeviceIdOverride;
  // The id is a login credential: kept beside the game's data, readable by its owner only.
  const std::filesystem::path file = engine::Application::persistentDataPath() / "device-id";
  {
    std::ifstream in(file);
    std::string id;
    // The length test rejects an empty or cut-off line, for example one of 20 characters, and a
    // new id is drawn. The enclosing scope closes the reader before the file is written below.
    if (in && std::getline(in, id) && id.size() == 32) return id;
  }
  std::random_device random;
  std::string id;
  static constexpr char kHex[] = "0123456789abcdef";
  // Each round adds one hex digit, so 32 rounds give the length the reader above insists on. A
  // draw of 27 gives 27 % 16 = 11, the digit b.
  for (int i = 0; i < 32; ++i) id += kHex[random() % 16];
  std::error_code ignored;
  // A failure here or at the permissions does not stop the sign-in: the id still serves this run,
  // and if it could not be stored the next start draws another.
  std::filesystem::create_directories(file.parent_path(), ignored);
  {
    // The stream has its own scope so that the file is flushed and closed before its permissions
    // are narrowed.
    std::ofstream out(file, std::ios::trunc);
    out << id << '\n';
  }
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
  return id;
}

// ---------------------------------------------------------------- start-up

void OnlinePlayfabController::Start() {
  // The lambda holds a Ref rather than a bare pointer, so a scene event after the object's end
  // does nothing. OnDestroy needs the handle kept here to remove the listener. With it, each scene
  // load asks for the status and the prices again.
  _sceneLoadedListener = engine::SceneManager::sceneLoaded().Add(
      [ref = engine::Ref<OnlinePlayfabController>(this)](engine::Scene&, engine::LoadSceneMode) {
        if (ref) ref->RefreshStore();
      });
  engine::Task<void> startUp = StartUp();
}

void OnlinePlayfabController::OnDestroy() {
  engine::SceneManager::sceneLoaded().Remove(_sceneLoadedListener);
  CloseOverlay();
}

// Clearing the field makes a second call do nothing, which matters because StartUp calls this
// after each pass and OnDestroy calls it again.
void OnlinePlayfabController::CloseOverlay() {
  if (_overlay) _overlay->Dispose();
  _overlay = nullptr;
}

// Runs start-up passes one after another. A store that is not the current instance destroys its
// object and leaves before it does anything else. Ready and Stopped both end the loop; Failed
// opens a dialog, and only its button leads to a further pass.
engine::Task<void> OnlinePlayfabController::StartUp() {
  PlayerDataController* store = PlayerDataController::Instanse();
  if (store != nullptr && store != this) {
    engine::Destroy(gameObject());
    co_return;
  }
  engine::DontDestroyOnLoad(gameObject());
  engine::Ref<OnlinePlayfabController> self(this);
  while (true) {
    engine::Task<StartUpEnd> once = RunStartUpOnce();
    StartUpEnd end = co_await once;
    // The object may have been destroyed during the wait, and then not even the overlay field may
    // be touched.
    if (!self) co_return;
    CloseOverlay();
    if (end != StartUpEnd::Failed) co_return;
    // A later step failed: the player may try the whole sequence again.
    bool retry = false;
    engine::Task<OneButtonDialogRef> shown =
        AbstractUIManager::OneButtonDialog(DialogLocalization("PlayfabInitError"), [&retry] { retry = true; });
    OneButtonDialogRef box = co_await shown;
    if (!box) co_return;
    box->SetShowCloseButton(false);
    engine::Task<void> closed = box->Closed();
    co_await closed;
    if (!self || !retry) co_return;
  }
}

// One pass in fixed order: configuration, login, first-visit setup, combined read, display name.
// Stopped means that the object is gone or the login gave no result. Failed means that a later
// step threw or the weapon slots stayed empty, and StartUp then offers a retry. InitProgress
// climbs from 10 to 100 within a pass and drops back to 10 when the next one begins.
engine::Task<OnlinePlayfabController::StartUpEnd> OnlinePlayfabController::RunStartUpOnce() {
  engine::Ref<OnlinePlayfabController> self(this);
  InitProgress.SetValue(10);
  _overlay = AbstractUIManager::LoadingWindow("PlayfabLoading.Init");
  InitProgress.SetValue(20);
  IsShowing = true;

  double configDelay = kFirstConfigRetry;
  // The configuration has to be there before any cloud function runs, because CloudScriptRequest
  // takes the script revision from it. It is kept after a failed pass, so a retry goes straight
  // past this loop.
  while (!_clientConfig) {
    engine::Task<std::optional<ClientConfig>> load =
        ClientConfigLoader ? ClientConfigLoader()
                           : HTTPConfigsController::LoadConfig<ClientConfig>("ClientConfig.json");
    std::optional<ClientConfig> config = co_await load;
    if (!self) co_return StartUpEnd::Stopped;
    if (config) {
      _clientConfig = std::move(config);
      break;
    }
    co_await engine::Delay(configDelay);
    if (!self) co_return StartUpEnd::Stopped;
    configDelay = std::min(configDelay * kConfigRetryGrowth, kLongestConfigRetry);
  }

  // The login's error handler: it keeps the last dialog it opened, so a second refusal replaces it.
  auto lastDialog = std::make_shared<OneButtonDialogRef>();
  // Receives the code of a failed login and changes only what the player sees; the outcome arrives
  // through the awaited result. A connection error swaps the overlay's text, a banned or deleted
  // account gets a dialog, and other codes are added to the overlay's message.
  auto onError = [self, lastDialog](int code) {
    if (!self) return;
    if (code == backend::kConnectionError) {
      if (self->_overlay) self->_overlay->SetLocalizationKey("PlayfabLoading.ConnectionError");
      return;
    }
    if (*lastDialog) engine::Destroy((*lastDialog)->gameObject());
    *lastDialog = nullptr;
    if (code == backend::kAccountBanned || code == backend::kAccountDeleted) {
      const char* name = code == backend::kAccountBanned ? "AccountBannedError" : "AccountDeletedError";
      engine::Task<OneButtonDialogRef> shown = AbstractUIManager::MessageDialog(MessageLocalization(name));
      // The values are passed as parameters because a coroutine copies those into its frame.
      // Captures would stay in the lambda object, a temporary that is gone at the end of this
      // statement while the dialog may still be opening.
      [](engine::Task<OneButtonDialogRef> shown, std::shared_ptr<OneButtonDialogRef> last) -> engine::Task<void> {
        *last = co_await shown;
      }(shown, lastDialog);
      return;
    }
    if (self->_overlay) {
      // The new text goes on a line under the message already shown, so earlier codes stay
      // readable. For code 1234 the value put in for {error} is Code1234.
      self->_overlay->SetMessage(
          self->_overlay->Message() + "\n" +
          Localization::Instanse()->Item("PlayfabLoading.Error", "{error}", "Code" + std::to_string(code)));
    }
  };
  InitProgress.SetValue(30);
  Metrica::ReportEvent("PlayFab.Init.Start");
  InitProgress.SetValue(40);

  engine::Task<std::optional<backend::LoginResult>> loginTask = Login(onError);
  std::optional<backend::LoginResult> login = co_await loginTask;
  if (!self) co_return StartUpEnd::Stopped;
  if (!login) {
    Metrica::ReportEvent("PlayFab.Login.Fail");
    co_return StartUpEnd::Stopped;
  }
  Metrica::ReportEvent("PlayFab.Login.Success");
  // From here on an exception, such as one for a missing balance or an unreadable document,
  // becomes Failed and so leads to the retry dialog instead of ending the task unnoticed.
  try {
    // Comes before the combined read, so that the read already returns what the reset set up on
    // the backend.
    if (login->NewlyCreated || !login->LastLoginTime) {
      engine::Task<void> tutorial = InitTutorial();
      co_await tutorial;
    }
    _id = login->PlayFabId;
    InitProgress.SetValue(50);
    _authenticated = true;
    // A retry passes here again on the same object; the test keeps it from getting a second reward
    // sender.
    if (GetComponent<ClientRewardController>() == nullptr) gameObject()->AddComponent<ClientRewardController>();
    InitProgress.SetValue(60);
    // This only queues the refresh: it waits on AuthenticatedTask and goes on once the start-up is
    // complete.
    RefreshStore();
    InitProgress.SetValue(70);
    InitProgress.SetValue(80);
    if (_overlay) _overlay->SetLocalizationKey("PlayfabLoading.GetAccountInfo");
    // Reads the account and, while no weapon is selected, resets the tutorial and reads again. The
    // limit is tested after a read, so the last reset still gets its chance: a limit of 3, say,
    // would allow three resets and four reads before the pass fails.
    for (int resets = 0;; ++resets) {
      engine::Task<void> read = RefreshAll();
      co_await read;
      if (!self) co_return StartUpEnd::Stopped;
      if (!AllSlotsEmpty(SelectedWeapons.Value())) break;
      // A backend whose reset never selects a weapon would keep the start-up asking for ever.
      if (resets == kMaxTutorialResets) {
        engine::Debug::LogError(engine::Format(
            "PlayFab start-up failed: the account still selects no weapon after {0} tutorial resets", resets));
        co_return StartUpEnd::Failed;
      }
      engine::Task<void> tutorial = InitTutorial();
      co_await tutorial;
      // Answers that come at once must not spin this frame forever.
      co_await engine::Yield();
    }
    Metrica::ReportEvent("PlayFab.Init.GetAccountInfoOK");
    InitProgress.SetValue(90);
    if (_overlay) _overlay->SetLocalizationKey("PlayfabLoading.OtherData");
    // The name comes from the combined read, so this test has to follow it. An account that has a
    // name keeps it.
    if (DisplayName().empty()) {
      engine::Task<void> named = GenerateDisplayName();
      co_await named;
      Metrica::ReportEvent("PlayFab.Init.GeneratedDisplayNameOK");
    }
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("PlayFab start-up failed: {0}", e.what()));
    co_return StartUpEnd::Failed;
  }
  if (!self) co_return StartUpEnd::Stopped;
  InitProgress.SetValue(100);
  // Releases the coroutines that wait for the sign-in. It comes after the reads, so they find the
  // documents and the inventory loaded. A failed pass does not get here and leaves them waiting
  // for a later one.
  _authenticatedTask.TrySetResult();
  Metrica::ReportEvent("PlayFab.Init.Success");
  IsShowing = false;
  co_return StartUpEnd::Ready;
}

// Signs in with the device id, by the Android call on Android and by custom id elsewhere. Both
// pass true for createAccount, so an unknown id gets a new account. On IPhonePlayer no request is
// made, and the empty result makes the pass end as Stopped, without a retry dialog.
engine::Task<std::optional<backend::LoginResult>> OnlinePlayfabController::Login(std::function<void(int)> onError) {
  const std::string platform = engine::Application::platform();
  if (platform == "IPhonePlayer") co_return std::nullopt;
  const std::string deviceId = DeviceUniqueIdentifier();
  if (platform == "Android") {
    engine::Task<std::optional<backend::LoginResult>> login = PlayfabRequest<backend::LoginResult>(
        [deviceId] { return Api().LoginWithAndroidDeviceID(deviceId, "headless", "Android", true); },
        std::move(onError));
    co_return co_await login;
  }
  engine::Task<std::optional<backend::LoginResult>> login = PlayfabRequest<backend::LoginResult>(
      [deviceId] { return Api().LoginWithCustomID(deviceId, true); }, std::move(onError));
  co_return co_await login;
}

// A list without any slots counts as empty too, so an account whose document names no weapons is
// sent through the tutorial reset.
bool OnlinePlayfabController::AllSlotsEmpty(const std::vector<std::string>& slots) {
  for (const std::string& slot : slots) {
    if (!slot.empty()) return false;
  }
  return true;
}

// Reads documents, balances, inventory and read-only records in one request and spreads them over
// the fields. Failures throw: no answer, a missing balance, or a corrupt document other than the
// statistics. During the start-up RunStartUpOnce catches that and reports Failed.
engine::Task<void> OnlinePlayfabController::RefreshAll() {
  engine::Task<std::optional<backend::CombinedInfo>> read = PlayfabRequest<backend::CombinedInfo>(
      [] {
        return Api().GetPlayerCombinedInfo({kUserState, kUserStatistics, kUserTasks, kUserTutorial}, ReadOnlyKeys());
      },
      kEndlessRetries);
  std::optional<backend::CombinedInfo> info = co_await read;
  if (!info) throw std::runtime_error("The combined read of the player failed");
  _displayName = info->DisplayName;
  ActualDisplayName.SetValue(_displayName);
  CalcUserState(info->UserData);
  StandardCoins.SetValue(Balance(info->VirtualCurrency, "SC"));
  PendingCoins.SetValue(Balance(info->VirtualCurrency, "PC"));
  AntiDeathBooster.SetValue(Balance(info->VirtualCurrency, "AD"));
  _inventory = info->Inventory;
  UpdateItemInstance(_inventory);
  RefreshReadOnlyDataHandler(info->UserReadOnlyData);
}

// Has the backend reset the tutorial; nothing local changes here. The caller sees the effect only
// by reading the account again, as the loop in RunStartUpOnce does.
engine::Task<void> OnlinePlayfabController::InitTutorial() {
  Metrica::ReportEvent("InitPlayfabTutorial.Start");
  engine::Task<std::optional<backend::CloudScriptResult>> run =
      CloudScriptRequest("ResetTutorial", nullptr, kEndlessRetries);
  std::optional<backend::CloudScriptResult> result = co_await run;
  Metrica::ReportEvent(result ? "InitPlayfabTutorial.Success" : "InitPlayfabTutorial.Error");
}

// Asks for an id once, without endless retries, and a failure just leaves the player without a
// name, so the start-up is not held up by it.
engine::Task<void> OnlinePlayfabController::GenerateDisplayName() {
  engine::Ref<OnlinePlayfabController> self(this);
  engine::Task<std::optional<backend::CloudScriptResult>> run = CloudScriptRequest("GenerateUserID", nullptr, 1);
  std::optional<backend::CloudScriptResult> result = co_await run;
  if (!self || !result || result->Error) co_return;
  const nlohmann::json& value = result->FunctionResult;
  // A text result is taken without its quotes and anything else is written as JSON, so both the
  // text "42" and the number 42 give Player42; dumping the text would put quotes into the name.
  SetDisplayName("Player" + (value.is_string() ? value.get<std::string>() : value.dump()));
}

// Passes each cloud function through one place so that all of them run with the configured script
// revision. The lambda copies the name and the parameter, so it does not depend on the caller's
// variables when it runs.
engine::Task<std::optional<backend::CloudScriptResult>> OnlinePlayfabController::CloudScriptRequest(
    std::string functionName, nlohmann::json parameter, int maxIteration) {
  engine::Task<std::optional<backend::CloudScriptResult>> run = PlayfabRequest<backend::CloudScriptResult>(
      [functionName, parameter] {
        if (!_clientConfig) throw std::logic_error("A cloud function before the client configuration was loaded");
        return Api().ExecuteCloudScript(functionName, parameter, _clientConfig->CloudScriptRevision);
      },
      maxIteration);
  co_return co_await run;
}

// ---------------------------------------------------------------- display name

void OnlinePlayfabController::SetDisplayName(std::string value) {
  // _tempDisplayName holds the name last asked for, so repeating it while the request is under way
  // sends nothing. Rename puts the confirmed name back there on a refusal, which lets the player
  // try the same name again.
  if (value == _tempDisplayName || value == _displayName) return;
  _tempDisplayName = value;
  engine::Task<void> rename = Rename(std::move(value));
}

// Sends the name and waits for the backend's word; the fields change only on confirmation. What is
// stored is the name from the answer, not the one typed.
engine::Task<void> OnlinePlayfabController::Rename(std::string value) {
  engine::Ref<OnlinePlayfabController> self(this);
  const bool emptyName = value.empty();
  engine::Ref<ILoadingWindow> overlay = AbstractUIManager::LoadingWindow();  // no text: the name box stays in view
  auto onError = [emptyName](int code) {
    // An empty name is tested first, so the player is told about that whatever code the backend
    // gave. Codes other than the profanity one all lead to the not-available text.
    const char* dialog = emptyName                              ? "EmptyNameError"
                         : code == backend::kProfaneDisplayName ? "ProfaneDisplayNameError"
                                                                : "NameNotAvailableError";
    engine::Task<OneButtonDialogRef> shown = AbstractUIManager::OneButtonDialog(DialogLocalization(dialog), [] {});
  };
  engine::Task<std::optional<std::string>> request = PlayfabRequest<std::string>(
      [value] { return Api().UpdateUserTitleDisplayName(value); }, std::function<void(int)>(onError));
  std::optional<std::string> confirmed = co_await request;
  // Closed before the test of self, so that the window goes away even when the store was destroyed
  // during the request.
  if (overlay) overlay->Dispose();
  if (!self) co_return;
  // An empty name counts as refused even if the backend confirmed it, and the last confirmed name
  // stays in force.
  if (emptyName || !confirmed) {
    _tempDisplayName = _displayName;
    ActualDisplayName.SetValue(ActualDisplayName.Value());
    co_return;
  }
  ActualDisplayName.SetValue(confirmed);
  _displayName = confirmed;
}

// ---------------------------------------------------------------- documents and records

void OnlinePlayfabController::CalcUserState(const std::map<std::string, std::string>& userState) {
  // An absent key becomes nullopt and not an empty text, because the loaders below start a fresh
  // document for the first but try to parse the second.
  auto text = [&userState](const char* key) -> std::optional<std::string> {
    auto it = userState.find(key);
    if (it == userState.end()) return std::nullopt;
    return it->second;
  };
  OnUserStateLoading(text(kUserState));
  OnUserStatisticsLoading(text(kUserStatistics));
  OnUserTasksLoading(text(kUserTasks));
  OnTutorialStateLoading(text(kUserTutorial), _clientConfig.value_or(ClientConfig{}));
}

// Without a document SelectedWeapons is left alone. A corrupt one throws before _userState is
// assigned, and as long as that is unset SaveSelectedWeapons writes nothing, so the stored text is
// not overwritten.
void OnlinePlayfabController::OnUserStateLoading(const std::optional<std::string>& json) {
  if (json) {
    _userState = backend::ReadDocument<backend::UserState>(kUserState, *json);
    if (_userState->SelectedWeapons) {
      std::vector<std::string> slots;
      // An unselected slot is null in the document and an empty text in memory. It keeps its
      // place, so [null, "A"] becomes ["", "A"]; SaveSelectedWeapons turns it back.
      for (const std::optional<std::string>& slot : *_userState->SelectedWeapons) slots.push_back(slot.value_or(""));
      SelectedWeapons.SetValue(std::move(slots));
    }
  } else {
    _userState = backend::UserState{};
  }
  _userStateIsLoaded = true;
}

// Loads the counters and starts the play-time coroutine once. After a corrupt document
// _userStatistics keeps what it had; while that is nothing, SaveStatistics does not write, so the
// stored text stays as it is.
void OnlinePlayfabController::OnUserStatisticsLoading(const std::optional<std::string>& json) {
  if (json) {
    try {
      _userStatistics = backend::ReadDocument<backend::UserStatistics>(kUserStatistics, *json);
    } catch (const backend::CorruptDocument& e) {
      // The statistics are not worth a stop: the counters stay off and the others load.
      engine::Debug::LogError(engine::Format("PlayFab: {0}", e.what()));
      return;
    }
  } else {
    _userStatistics = backend::UserStatistics{};
  }
  // Once a run, however often the combined read runs.
  if (_playTimeCountersStarted) return;
  // Set before the coroutine starts. A retry of the start-up loads the statistics again and would
  // otherwise begin a second set of counters, counting one session twice.
  _playTimeCountersStarted = true;
  engine::Task<void> counters = PlayTimeCounters();
}

void OnlinePlayfabController::OnUserTasksLoading(const std::optional<std::string>& json) {
  _userTasks = json ? backend::ReadDocument<backend::UserTasks>(kUserTasks, *json) : backend::UserTasks{};
}

// With no document the current version key is entered at once, so a new player is not taken for
// one with an outdated tutorial. With a document both key sets are filled first, because
// CheckingVersion decides by what TutorialMainState holds.
void OnlinePlayfabController::OnTutorialStateLoading(const std::optional<std::string>& json,
                                                     const ClientConfig& config) {
  if (!json) {
    _userTutorial = backend::UserTutorial{};
    TutorialMainState.MutableValue().Add(engine::Format("TutorialVersion[{0}]", config.TutorialVersion));
    return;
  }
  _userTutorial = backend::ReadDocument<backend::UserTutorial>(kUserTutorial, *json);
  if (_userTutorial->MainState) {
    OrderedKeySet keys;
    for (const std::string& key : *_userTutorial->MainState) keys.Add(key);
    TutorialMainState.SetValue(std::move(keys));
  }
  if (_userTutorial->ContextState) {
    OrderedKeySet keys;
    for (const std::string& key : *_userTutorial->ContextState) keys.Add(key);
    TutorialContextState.SetValue(std::move(keys));
  }
  engine::Task<void> check = CheckingVersion(config);
}

// Restarts an unfinished tutorial that was begun under another version. With version 3 configured,
// a state holding only TutorialVersion[2] is cleared, reset and marked TutorialVersion[3]; a
// completed tutorial is left alone. The configuration is taken by value because CalcUserState
// passes a temporary, which is gone by the time the reset ends.
engine::Task<void> OnlinePlayfabController::CheckingVersion(ClientConfig config) {
  engine::Ref<OnlinePlayfabController> self(this);
  if (TutorialMainState.Value().Contains("TutorialCompleted")) co_return;
  const std::string versionKey = engine::Format("TutorialVersion[{0}]", config.TutorialVersion);
  if (TutorialMainState.Value().Contains(versionKey)) co_return;
  TutorialMainState.MutableValue().Clear();
  engine::Task<void> reset = ResetTutorial();
  co_await reset;
  if (self) TutorialMainState.MutableValue().Add(versionKey);
}

// Counts the session, then reports each length of play as it is reached. It waits for the sign-in
// first, so a start that never gets that far is not counted.
engine::Task<void> OnlinePlayfabController::PlayTimeCounters() {
  engine::Ref<OnlinePlayfabController> self(this);
  engine::Task<void> ready = AuthenticatedTask();
  co_await ready;
  if (!self || !_userStatistics) co_return;
  // No session so far marks the first run. The installation time is estimated from the data
  // directory's last change, or set to now when that cannot be read. Both times are stored, so
  // later runs reuse them.
  if (_userStatistics->Sesions == 0) {
    std::error_code error;
    auto written = std::filesystem::last_write_time(engine::Application::persistentDataPath(), error);
    _userStatistics->InstallationTime = error ? std::chrono::system_clock::now()
                                              : std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                                                    std::chrono::file_clock::to_sys(written));
    _userStatistics->FirstRunTime = std::chrono::system_clock::now();
    PlayerStatistics::TimeFromInstallationToFirstStart(_userStatistics->InstallationTime,
                                                       _userStatistics->FirstRunTime);
  }
  PlayerStatistics::SetFirstRunTime(_userStatistics->FirstRunTime);
  PlayerStatistics::Sessions(++_userStatistics->Sesions);
  SaveStatistics();
  struct Step {
    double wait;
    int backend::UserStatistics::*counter;
    void (*report)(int);
  };
  // Each wait counts from the step before it, not from the start: 10, then 10 + 50 = 60 seconds,
  // then 300, 600, 1800 and 3600. Changing one wait moves all the steps after it.
  static constexpr Step kSteps[] = {
      {10, &backend::UserStatistics::Sessions10Sec, &PlayerStatistics::Sessions10Sec},
      {50, &backend::UserStatistics::Sessions1Minutes, &PlayerStatistics::Sessions1Minutes},
      {240, &backend::UserStatistics::Sessions5Minutes, &PlayerStatistics::Sessions5Minutes},
      {300, &backend::UserStatistics::Sessions10Minutes, &PlayerStatistics::Sessions10Minutes},
      {1200, &backend::UserStatistics::Sessions30Minutes, &PlayerStatistics::Sessions30Minutes},
      {1800, &backend::UserStatistics::Sessions60Minutes, &PlayerStatistics::Sessions60Minutes},
  };
  for (const Step& step : kSteps) {
    co_await engine::Delay(step.wait);
    if (!self || !_userStatistics) co_return;
    // The counter is raised first, so the report and the saved document carry the same number: 4
    // becomes 5 in both.
    step.report(++((*_userStatistics).*step.counter));
    SaveStatistics();
  }
}

engine::Task<void> OnlinePlayfabController::RefreshReadOnlyData() {
  engine::Task<std::optional<std::map<std::string, std::string>>> read =
      PlayfabRequest<std::map<std::string, std::string>>([] { return Api().GetUserReadOnlyData(ReadOnlyKeys()); },
                                                         kEndlessRetries);
  std::optional<std::map<std::string, std::string>> data = co_await read;
  if (!data) throw std::runtime_error("The read of the read-only records failed");
  RefreshReadOnlyDataHandler(*data);
}

// Applies the records one by one, so a broken one does not stop the others. An absent or
// unreadable CompletedMaps leaves an empty map, while the other three fields keep their earlier
// value in that case.
void OnlinePlayfabController::RefreshReadOnlyDataHandler(const std::map<std::string, std::string>& readOnlyData) {
  auto record = [&readOnlyData](const char* key) -> std::optional<nlohmann::json> {
    auto it = readOnlyData.find(key);
    if (it == readOnlyData.end()) return std::nullopt;
    std::string error;
    std::optional<nlohmann::json> value = engine::JsonUtility::Parse(it->second, key, &error);
    if (!value) engine::Debug::LogError(engine::Format("PlayFab: {0}", error));
    return value;
  };
  std::map<std::string, int> maps;
  if (std::optional<nlohmann::json> completed = record("CompletedMaps"); completed && completed->is_object()) {
    for (const auto& [name, value] : completed->items()) {
      // An entry that does not hold a number in int's range is skipped alone; with {"A": 2, "B":
      // "x"} only A is kept.
      if (std::optional<int> number = engine::JsonUtility::NumberInRange<int>(value)) maps[name] = *number;
    }
  }
  CompletedMaps.SetValue(std::move(maps));
  if (std::optional<nlohmann::json> tester = record("TesterState"); tester && tester->is_object()) {
    // Read into a local first, so that a failure halfway leaves Tester as it was instead of half
    // filled.
    backend::TesterState state;
    try {
      from_json(*tester, state);
      Tester = state;
    } catch (const std::exception& e) {
      engine::Debug::LogError(engine::Format("PlayFab: TesterState: {0}", e.what()));
    }
  }
  if (std::optional<nlohmann::json> xp = record(kExperienceData)) TakeExperienceData(*xp);
  if (std::optional<nlohmann::json> levels = record(kPendingRewardLevels)) TakePendingRewardLevels(*levels);
}

void OnlinePlayfabController::TakeExperienceData(const nlohmann::json& xp) {
  if (!xp.is_object()) return;
  // Starts from the defaults and not from the current value: a record with only "level": 4 sets
  // the level and puts xp and xpMax back to their defaults.
  RPGController::ExperienceData data;
  auto take = [&xp](const char* name, int& field) {
    if (auto it = xp.find(name); it != xp.end()) {
      if (std::optional<int> number = engine::JsonUtility::NumberInRange<int>(*it)) field = *number;
    }
  };
  take("level", data.level);
  take("xp", data.xp);
  take("xpMax", data.xpMax);
  ExperienceData.SetValue(data);
}

void OnlinePlayfabController::TakePendingRewardLevels(const nlohmann::json& levels) {
  // Something other than a list gives nullopt, which listeners can tell from an empty list. In a
  // list such as [2, "x", 5] the unfit entry is dropped and 2 and 5 remain.
  if (!levels.is_array()) {
    PendingRewardLevels.SetValue(std::nullopt);
    return;
  }
  std::vector<int> list;
  for (const nlohmann::json& level : levels) {
    if (std::optional<int> number = engine::JsonUtility::NumberInRange<int>(level)) list.push_back(*number);
  }
  PendingRewardLevels.SetValue(std::move(list));
}

// Sends the whole text of one document. Key and text are taken by value because the Save methods
// do not wait for the task, and their own variables are gone before it ends.
engine::Task<void> OnlinePlayfabController::SetJsonDocument(std::string key, std::string json) {
  engine::Task<std::optional<backend::Empty>> write =
      PlayfabRequest<backend::Empty>([key, json] { return Api().UpdateUserData(key, json); }, kEndlessRetries);
  co_await write;
}

// Does nothing until the statistics are loaded, so that defaults cannot replace counters already
// stored.
void OnlinePlayfabController::SaveStatistics() {
  if (!_userStatistics) return;
  engine::Task<void> write = SetJsonDocument(kUserStatistics, backend::WriteDocument(*_userStatistics));
}

void OnlinePlayfabController::SaveSelectedWeapons() {
  if (!_userState) return;
  std::vector<std::optional<std::string>> slots;
  for (const std::string& slot : SelectedWeapons.Value()) {
    // Empty slots are written as null, the form OnUserStateLoading expects, and keep their
    // position in the list.
    slots.push_back(slot.empty() ? std::nullopt : std::optional<std::string>(slot));
  }
  _userState->SelectedWeapons = std::move(slots);
  engine::Task<void> write = SetJsonDocument(kUserState, backend::WriteDocument(*_userState));
}

void OnlinePlayfabController::SaveTutorialState() {
  if (!_userTutorial) return;
  // Both key sets are copied into the document before it is written, since the game changes the
  // observable sets and not _userTutorial.
  _userTutorial->MainState =
      std::vector<std::string>(TutorialMainState.Value().begin(), TutorialMainState.Value().end());
  _userTutorial->ContextState =
      std::vector<std::string>(TutorialContextState.Value().begin(), TutorialContextState.Value().end());
  engine::Task<void> write = SetJsonDocument(kUserTutorial, backend::WriteDocument(*_userTutorial));
}

// Active and completed tasks share one document. The text is written from _userTasks as a whole,
// so saving one part carries the other along.
void OnlinePlayfabController::SaveActivePlayerTasks(nlohmann::json tasks) {
  _userTasks.activeTasks = std::move(tasks);
  engine::Task<void> write = SetJsonDocument(kUserTasks, backend::WriteDocument(_userTasks));
}

void OnlinePlayfabController::SaveCompletedTutorialTask(const std::string& taskType) {
  std::vector<std::string> done = _userTasks.completedTutorialTasks.value_or(std::vector<std::string>{});
  // A task already listed is not added again, and no request goes out for it.
  if (std::find(done.begin(), done.end(), taskType) != done.end()) return;
  done.push_back(taskType);
  _userTasks.completedTutorialTasks = std::move(done);
  engine::Task<void> write = SetJsonDocument(kUserTasks, backend::WriteDocument(_userTasks));
}

// True when each given type is among the completed ones, so an empty list gives true even if
// nothing was completed yet.
bool OnlinePlayfabController::IsTutorialTasksCompleted(const std::vector<std::string>& tutorialTypes) const {
  for (const std::string& type : tutorialTypes) {
    if (!_userTasks.completedTutorialTasks) return false;
    const auto& done = *_userTasks.completedTutorialTasks;
    if (std::find(done.begin(), done.end(), type) == done.end()) return false;
  }
  return true;
}

void OnlinePlayfabController::SetGameRate(int value) {
  // A call before the statistics are loaded is dropped, and an unchanged value causes no request.
  if (!_userStatistics || _userStatistics->GameRate == value) return;
  _userStatistics->GameRate = value;
  SaveStatistics();
}

void OnlinePlayfabController::SetCancellGameRateCount(int value) {
  if (!_userStatistics || _userStatistics->CancellGameRateCount == value) return;
  _userStatistics->CancellGameRateCount = value;
  SaveStatistics();
}

// Says yes at most every second time the conditions are met, for a player who has not rated and
// has finished the tutorial on a configured platform. Despite being a question it changes state,
// so call it only when the window would really open.
bool OnlinePlayfabController::CanShowGameRateWindow() {
  if (GameRate() > 0 || _oneRateGameWindowShowed) return false;
  if (!TutorialMainState.Value().Contains("TutorialCompleted")) return false;
  const std::vector<std::string> platforms =
      _clientConfig ? _clientConfig->RateUsPlatforms : std::vector<std::string>{};
  if (std::find(platforms.begin(), platforms.end(), engine::Application::platform()) == platforms.end()) return false;
  // Raised even when the count below says no, so a second call on this object stops at the first
  // test.
  _oneRateGameWindowShowed = true;
  const int count = engine::PlayerPrefs::GetInt("RateGameWindowShowedCount", 0) + 1;
  engine::PlayerPrefs::SetInt("RateGameWindowShowedCount", count);
  // The count is kept across runs and odd values show the window: the stored 0 becomes 1 and gives
  // true, the next time 1 becomes 2 and gives false.
  return count % 2 == 1;
}

// Lists what can be played now. A mission without modes gives one entry with just its scene;
// otherwise each opened mode gives one entry with a randomly drawn arrangement and scenario. Two
// calls can therefore differ, so keep the list if the choice must stay stable.
std::vector<MapsConfig::LevelInfo> OnlinePlayfabController::GetActualMissions() const {
  std::vector<MapsConfig::LevelInfo> missions;
  const MapsConfig* maps = MapsConfig::Instanse();
  if (maps == nullptr) return missions;
  const PlayerConfig* progression = PlayerConfig::instanse();
  const std::set<std::string> opened =
      progression != nullptr ? progression->GetOpenedSceneModes() : std::set<std::string>{};
  for (const MapsConfig::Mission* mission : maps->GetAllMissionsEnumerator()) {
    if (mission->GameModes.empty()) {
      MapsConfig::LevelInfo level;
      level.Scene = mission->Scene;
      missions.push_back(std::move(level));
      continue;
    }
    for (const MapsConfig::GameModeLevelInfo& mode : mission->GameModes) {
      // Opened modes are looked up by scene and mode joined without a separator, so scene Dam and
      // mode Waves are found as DamWaves. Without a PlayerConfig the set is empty and only
      // missions without modes remain.
      if (opened.count(mission->Scene + mode.GameMode) == 0) continue;
      // Has to come before the draw, because an empty list has no valid index. The bad entry is
      // logged and the other modes are still listed.
      if (mode.Arrangements.empty()) {
        engine::Debug::LogError(
            engine::Format("The mode {0} of {1} has no arrangement", mode.GameMode, mission->Scene));
        continue;
      }
      const auto& arrangement = mode.Arrangements[engine::Random::Range(0, static_cast<int>(mode.Arrangements.size()))];
      if (arrangement.Scenarios.empty()) {
        engine::Debug::LogError(
            engine::Format("The arrangement {0} of {1} has no scenario", arrangement.Arrangement, mission->Scene));
        continue;
      }
      MapsConfig::LevelInfo level;
      level.Scene = mission->Scene;
      level.Scenario = arrangement.Scenarios[engine::Random::Range(0, static_cast<int>(arrangement.Scenarios.size()))];
      level.Arrangement = arrangement.Arrangement;
      level.GameMode = mode.GameMode;
      missions.push_back(std::move(level));
    }
  }
  return missions;
}

int OnlinePlayfabController::LastReward() { return engine::PlayerPrefs::GetInt("LastReward", 0); }
void OnlinePlayfabController::SetLastReward(int value) { engine::PlayerPrefs::SetInt("LastReward", value); }

// ---------------------------------------------------------------- inventory, prices, purchases

engine::Task<void> OnlinePlayfabController::RefreshUserInventory() {
  // Reads balances and items again and replaces the local values, including those that BuyWeapon
  // and BuyEquipment changed ahead of the backend's answer.
  engine::Ref<OnlinePlayfabController> self(this);
  engine::Task<std::optional<backend::InventoryResult>> read =
      PlayfabRequest<backend::InventoryResult>([] { return Api().GetUserInventory(); }, kEndlessRetries);
  std::optional<backend::InventoryResult> answer = co_await read;
  if (!self) co_return;
  if (!answer) throw std::runtime_error("The inventory read failed");
  StandardCoins.SetValue(Balance(answer->VirtualCurrency, "SC"));
  PendingCoins.SetValue(Balance(answer->VirtualCurrency, "PC"));
  AntiDeathBooster.SetValue(Balance(answer->VirtualCurrency, "AD"));
  _inventory = std::move(answer->Inventory);
  UpdateItemInstance(_inventory);
}

// Waits for the sign-in, so it can be called at any time; the read itself needs a logged-in
// player.
engine::Task<void> OnlinePlayfabController::RefreshInventoryTask() {
  engine::Ref<OnlinePlayfabController> self(this);
  engine::Task<void> ready = AuthenticatedTask();
  co_await ready;
  if (!self) co_return;
  engine::Task<void> read = RefreshUserInventory();
  co_await read;
}

void OnlinePlayfabController::RefreshInventory() { engine::Task<void> read = RefreshInventoryTask(); }

// The pending coins come with the inventory answer, so the whole inventory is read for them.
void OnlinePlayfabController::RefreshPendingCoins() { engine::Task<void> read = RefreshInventoryTask(); }

void OnlinePlayfabController::WaitRefreshInventory(float seconds) {
  // The delay starts once the player is signed in, not at the call: 5 seconds asked for 20 seconds
  // before the sign-in end 25 seconds after the call. Object and time are parameters because the
  // lambda itself does not outlive this statement.
  [](engine::Ref<OnlinePlayfabController> self, float seconds) -> engine::Task<void> {
    if (!self) co_return;
    engine::Task<void> ready = self->AuthenticatedTask();
    co_await ready;
    co_await engine::Delay(static_cast<double>(seconds));
    if (!self) co_return;
    engine::Task<void> read = self->RefreshUserInventory();
    co_await read;
  }(engine::Ref<OnlinePlayfabController>(this), seconds);
}

// Sorts the items by class and replaces both sets outright, so callers must pass the full list: an
// item left out no longer counts as owned. Classes not named here are ignored.
void OnlinePlayfabController::UpdateItemInstance(const std::vector<backend::ItemInstance>& items) {
  OrderedKeySet weapons;
  OrderedKeySet containers;
  for (const backend::ItemInstance& item : items) {
    if (item.ItemClass == "Weapon") {
      weapons.Add(item.ItemId);
    } else if (item.ItemClass == "GoldStatus") {
      // Changes only when an item carries an end time; with several such items the last in the
      // list decides.
      if (item.Expiration) GoldStatusExpiration = *item.Expiration;
    } else if (item.ItemClass == "SilverStatus") {
      if (item.Expiration) SilverStatusExpiration = *item.Expiration;
    } else if (item.ItemClass == "TutorialContainer") {
      containers.Add(item.ItemId);
    }
  }
  PurchasedWeapons.SetValue(std::move(weapons));
  TutorialContainers.SetValue(std::move(containers));
}

// Enters the current SC prices under their item ids, where BuyWeapon and BuyEquipment look them
// up. Entries are added or overwritten, and an id missing from the answer keeps its earlier price.
engine::Task<void> OnlinePlayfabController::RefreshShopPrice() {
  engine::Ref<OnlinePlayfabController> self(this);
  engine::Task<std::optional<std::vector<backend::StoreItem>>> read =
      PlayfabRequest<std::vector<backend::StoreItem>>([] { return Api().GetStoreItems(kStore); }, kEndlessRetries);
  std::optional<std::vector<backend::StoreItem>> items = co_await read;
  if (!self) co_return;
  if (!items) throw std::runtime_error("The store read failed");
  for (const backend::StoreItem& item : *items) {
    auto price = item.VirtualCurrencyPrices.find(kCoins);
    // Throws rather than entering 0, which would offer the item for nothing. Items earlier in the
    // list already have their new price by then.
    if (price == item.VirtualCurrencyPrices.end()) {
      throw std::runtime_error(engine::Format("The store item {0} has no price in SC", item.ItemId));
    }
    WeaponsPrices[item.ItemId] = price->second;
  }
}

// Only the run on the backend matters here; the result is not looked at.
engine::Task<void> OnlinePlayfabController::CheckingStatus() {
  engine::Task<std::optional<backend::CloudScriptResult>> run =
      CloudScriptRequest("CheckingStatus", nullptr, kEndlessRetries);
  co_await run;
}

void OnlinePlayfabController::RefreshStore() {
  // Sign-in, status check and prices follow strictly one after another, and the object is tested
  // after each wait. Each scene load calls this, so a destroyed store must end quietly here.
  [](engine::Ref<OnlinePlayfabController> self) -> engine::Task<void> {
    if (!self) co_return;
    engine::Task<void> ready = self->AuthenticatedTask();
    co_await ready;
    if (!self) co_return;
    engine::Task<void> status = self->CheckingStatus();
    co_await status;
    if (!self) co_return;
    engine::Task<void> prices = self->RefreshShopPrice();
    co_await prices;
  }(engine::Ref<OnlinePlayfabController>(this));
}

// Granted when the answer lists at least one purchased item.
engine::Task<bool> OnlinePlayfabController::Purchase(std::string itemId, unsigned price) {
  engine::Task<std::optional<std::vector<backend::ItemInstance>>> buy =
      PlayfabRequest<std::vector<backend::ItemInstance>>(
          [itemId, price] { return Api().PurchaseItem(itemId, kStore, price, kCoins); }, kEndlessRetries);
  std::optional<std::vector<backend::ItemInstance>> items = co_await buy;
  co_return items && !items->empty();
}

// Refuses an owned weapon and one without a price. There is no check of the balance here; the
// result says whether the backend granted the item.
engine::Task<bool> OnlinePlayfabController::BuyWeapon(std::string itemId) {
  if (PurchasedWeapons.Value().Contains(itemId)) co_return false;
  // Without a price nothing is bought: the owned set stays as it was.
  auto price = WeaponsPrices.find(itemId);
  if (price == WeaponsPrices.end()) {
    engine::Debug::LogError(engine::Format("No price for {0}", itemId));
    co_return false;
  }
  const unsigned cost = price->second;
  // Entered before the request goes out, so a second call for the same weapon is turned away at
  // the first test while this one is still waiting. Invoke then tells the listeners about the
  // change made in place.
  PurchasedWeapons.MutableValue().Add(itemId);
  PurchasedWeapons.Invoke();
  engine::Task<bool> buy = Purchase(std::move(itemId), cost);
  co_return co_await buy;
}

engine::Task<bool> OnlinePlayfabController::BuyEquipment(std::string itemId) {
  auto price = WeaponsPrices.find(itemId);
  if (price == WeaponsPrices.end()) {
    engine::Debug::LogError(engine::Format("No price for {0}", itemId));
    co_return false;
  }
  const unsigned cost = price->second;
  // Compared as long long because the balance is signed and the price is not: as unsigned values a
  // balance of -5 would become 4294967291 and pass for a price of 10. After this test the price is
  // no larger than the balance, so the cast to int below keeps its value.
  if (static_cast<long long>(StandardCoins.Value()) < static_cast<long long>(cost)) co_return false;
  // Taken off at once so that the display does not wait for the backend: 500 coins and a price of
  // 200 show 300. The next inventory read puts the backend's figure in its place.
  StandardCoins.SetValue(StandardCoins.Value() - static_cast<int>(cost));
  engine::Task<bool> buy = Purchase(std::move(itemId), cost);
  co_return co_await buy;
}

// Opens a container the player holds and applies what was in it. False means that it is not held,
// the store is gone or no answer came; an answer without items still gives true.
engine::Task<bool> OnlinePlayfabController::OpenContainer(std::string itemId) {
  engine::Ref<OnlinePlayfabController> self(this);
  if (!TutorialContainers.Value().Contains(itemId)) co_return false;
  engine::Task<std::optional<backend::UnlockResult>> unlock =
      PlayfabRequest<backend::UnlockResult>([itemId] { return Api().UnlockContainerItem(itemId); }, kEndlessRetries);
  std::optional<backend::UnlockResult> answer = co_await unlock;
  if (!self || !answer) co_return false;
  if (auto coins = answer->VirtualCurrency.find(kCoins); coins != answer->VirtualCurrency.end()) {
    // The answer's amount is added on top: 300 coins and 50 from the container make 350. An answer
    // without SC leaves the balance as it is.
    StandardCoins.SetValue(StandardCoins.Value() + coins->second);
  }
  if (!answer->GrantedItems.empty()) {
    std::vector<backend::ItemInstance> combined = answer->GrantedItems;
    // The known inventory is appended because UpdateItemInstance replaces its sets; with the
    // granted items alone the weapons owned before would vanish from PurchasedWeapons.
    combined.insert(combined.end(), _inventory.begin(), _inventory.end());
    UpdateItemInstance(combined);
  }
  co_return true;
}
