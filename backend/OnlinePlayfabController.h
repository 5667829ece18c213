#pragma once
// The online player data store over the game backend. When it starts it runs the client's
// start-up: the client configuration, the login, the combined read of documents, records,
// inventory and balances, the store refresh and a generated name, and then completes
// AuthenticatedTask. A later step that fails shows a one-button error whose button runs the
// whole start-up again.
//
// Every backend call goes through PlayfabRequest; the calls themselves go to the installed
// BackendApi.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/BackendApi.h"
#include "backend/UserDocuments.h"
#include "content/MapsConfig.h"
#include "platform/core/Task.h"
#include "seams/ILoadingWindow.h"
#include "seams/OneButtonDialog.h"
#include "seams/PlayfabController.h"

class OnlinePlayfabController : public PlayfabController {
 public:
  // Rounds of the start-up's tutorial reset for an account that selects no weapon, before the
  // start-up gives up with its retry box.
  static constexpr int kMaxTutorialResets = 5;
  using ClientConfig = backend::ClientConfig;

  // Where the client configuration comes from; the configuration mirrors unless a test says
  // otherwise. None when every mirror failed.
  static inline std::function<engine::Task<std::optional<ClientConfig>>()> ClientConfigLoader;
  // The device's own id that a desktop or Android client logs in with; made once and kept in
  // the data folder unless set.
  static inline std::string DeviceIdOverride;
  static std::string DeviceUniqueIdentifier();
  // The client configuration of the process; none until loaded.
  static const std::optional<ClientConfig>& LoadedClientConfig() { return _clientConfig; }
  static void ResetForTests();

  std::string startSceneName = "StartScene";
  backend::TesterState Tester;

  // ---- the seam's operations
  engine::Task<void> AuthenticatedTask() override { return _authenticatedTask.Task(); }
  std::string ID() const override { return _id; }
  bool Authenticated() const override { return _authenticated; }
  bool UserStateIsLoaded() const override { return _userStateIsLoaded; }
  std::string DisplayName() const override { return _displayName.value_or(std::string()); }
  void SetDisplayName(std::string value) override;
  engine::Task<void> RefreshInventoryTask() override;
  void RefreshInventory() override;
  void WaitRefreshInventory(float seconds) override;

  // ---- coins, boosters, experience, level bookings and resets
  void AddMoney(int amount) override;
  void AddAntiDeathBooster(int amount) override;
  // A negative amount is ignored.
  void SubtractAntiDeathBooster(int amount) override;
  void AddExperience(int amount) override;
  void ClaimRewardForLevelUp(int level) override;
  using PlayerDataController::LevelComplete;
  engine::Task<void> LevelComplete(int multiplier) override;
  void DiedAds() override;
  engine::Task<void> UnfinishedLevelsReward() override;
  engine::Task<void> ResetProgress() override;
  engine::Task<void> ResetTutorial() override;
  engine::Task<RPGController::ExperienceData> GetExperienceData() override;
  engine::Task<std::optional<std::vector<int>>> GetPendingRewardLevels() override;

  // ---- statistics and leaderboard
  engine::Task<void> UpdateLeaderboard() override;
  // Writes every statistic of the player to the log.
  engine::Task<void> RefreshPlayerStatistics();

  // ---- inventory, prices and purchases
  void RefreshPendingCoins();
  engine::Task<void> RefreshUserInventory();
  void UpdateItemInstance(const std::vector<backend::ItemInstance>& items);
  engine::Task<void> RefreshShopPrice();
  engine::Task<void> CheckingStatus();
  void RefreshStore();
  engine::Task<bool> BuyWeapon(std::string itemId) override;
  engine::Task<bool> BuyEquipment(std::string itemId) override;
  engine::Task<bool> OpenContainer(std::string itemId) override;

  // ---- documents and records
  engine::Task<void> RefreshReadOnlyData();
  // The inventory and the records again, after the backend changed them; a failure is logged
  // with `after`.
  static engine::Task<void> RereadInventoryAndRecords(engine::Ref<OnlinePlayfabController> self, std::string after);
  void RefreshReadOnlyDataHandler(const std::map<std::string, std::string>& readOnlyData);
  // One record into its value; a record of another shape leaves the experience as it is and
  // clears the pending levels.
  void TakeExperienceData(const nlohmann::json& record);
  void TakePendingRewardLevels(const nlohmann::json& record);
  void SaveStatistics();
  void SaveSelectedWeapons() override;
  void SaveTutorialState() override;
  void SaveActivePlayerTasks(nlohmann::json tasks);
  void SaveCompletedTutorialTask(const std::string& taskType);
  // Whether every tutorial task type of `tutorialTypes` is recorded as finished.
  bool IsTutorialTasksCompleted(const std::vector<std::string>& tutorialTypes) const;
  const backend::UserTasks& userTasks() const { return _userTasks; }
  // Asks the backend to pay the stored task of that type (through a video when `advert`); the
  // balance and the experience follow its answer. True when it paid; a refusal or a failure
  // is logged.
  engine::Task<bool> ClaimTaskReward(std::string taskType, bool advert);
  // The same, answering the backend's id of the payment ("" when it named none), or none
  // when it did not pay.
  engine::Task<std::optional<std::string>> ClaimTaskRewardPayment(std::string taskType, bool advert);
  engine::Task<bool> ClaimTaskRewardAgain(std::string paymentId) override;
  const std::optional<backend::UserStatistics>& userStatistics() const { return _userStatistics; }
  int GameRate() const override { return _userStatistics ? _userStatistics->GameRate : 0; }
  void SetGameRate(int value) override;
  int CancellGameRateCount() const override { return _userStatistics ? _userStatistics->CancellGameRateCount : 0; }
  void SetCancellGameRateCount(int value) override;
  // The rate window's offer rule; at most once a run, on every other run that passes.
  bool CanShowGameRateWindow() override;

  // The missions that can be played now: each with its scene alone when it has no game modes,
  // else one entry per opened mode with an arrangement and a scenario drawn at random.
  std::vector<MapsConfig::LevelInfo> GetActualMissions() const;
  // The character skin that matchmaking sends for the player's avatar.
  std::string Skin = "Biker_White";
  // The coin reward of the last match, kept in the local preference "LastReward".
  static int LastReward();
  static void SetLastReward(int value);

  // ---- start-up
  engine::Task<void> RefreshAll();
  engine::Task<void> InitTutorial();
  engine::Task<void> GenerateDisplayName();
  // Runs the cloud function at the loaded configuration's revision.
  static engine::Task<std::optional<backend::CloudScriptResult>> CloudScriptRequest(std::string functionName,
                                                                                    nlohmann::json parameter,
                                                                                    int maxIteration);

  void Start() override;
  void OnDestroy() override;

 protected:
  void CalcUserState(const std::map<std::string, std::string>& userState);
  void OnUserStateLoading(const std::optional<std::string>& json);
  void OnUserStatisticsLoading(const std::optional<std::string>& json);
  void OnUserTasksLoading(const std::optional<std::string>& json);
  void OnTutorialStateLoading(const std::optional<std::string>& json, const ClientConfig& config);
  engine::Task<void> SetJsonDocument(std::string key, std::string json);

 private:
  enum class StartUpEnd { Ready, Stopped, Failed };
  engine::Task<void> StartUp();
  engine::Task<StartUpEnd> RunStartUpOnce();
  engine::Task<std::optional<backend::LoginResult>> Login(std::function<void(int)> onError);
  engine::Task<void> CheckingVersion(ClientConfig config);
  engine::Task<void> PlayTimeCounters();
  engine::Task<void> Rename(std::string value);
  static engine::Task<bool> Purchase(std::string itemId, unsigned price);
  engine::Task<void> ChangeCurrency(const char* function, const char* currency, int amount, EventValue<int>& value);
  // One read-only record, beside the request queue; none when it is missing or unread.
  static engine::Task<std::optional<nlohmann::json>> ReadRecord(const char* key);
  static void Refill(EventValue<std::optional<std::vector<LeaderboardEntry>>>& list,
                     const std::optional<std::vector<backend::LeaderboardEntry>>& entries);
  void CloseOverlay();
  static backend::BackendApi& Api();
  static bool AllSlotsEmpty(const std::vector<std::string>& slots);

  static inline std::optional<ClientConfig> _clientConfig;
  static inline bool _playTimeCountersStarted = false;

  engine::TaskCompletionSource<void> _authenticatedTask;
  bool _authenticated = false;
  bool _userStateIsLoaded = false;
  bool _oneRateGameWindowShowed = false;
  std::string _id;
  std::optional<std::string> _displayName;
  std::optional<std::string> _tempDisplayName;
  std::vector<backend::ItemInstance> _inventory;
  std::optional<backend::UserState> _userState;
  std::optional<backend::UserStatistics> _userStatistics;
  backend::UserTasks _userTasks;
  std::optional<backend::UserTutorial> _userTutorial;
  engine::Ref<ILoadingWindow> _overlay;
  int _sceneLoadedListener = 0;
};
