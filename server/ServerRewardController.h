#pragma once
// The dedicated server's reward sender: it books what players earned on the backend through
// the SDK's server interface, with the developer key from the server's key file "Playfab.cfg"
// (the folder above the data folder). Grants go out one at a time in the order they were
// asked for; a lost answer (a connection error) is retried under the same grant id, so the
// backend books it once; a refusal is logged and not retried.
//
// The players are named by their backend ids as the launcher verified them; the match records
// hold nothing else.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Task.h"
#include "seams/RewardController.h"

class ServerRewardController : public RewardController {
 public:
  static constexpr const char* kKeyFileName = "Playfab.cfg";
  static constexpr const char* kCoins = "PC";
  static constexpr const char* kWaveStatistic = "ServerRewards";
  static constexpr const char* kRatingStatistic = "Rating";
  static constexpr const char* kExperienceFunction = "addPlayerXP";
  // The wait before a lost request is sent again: the first, and its growth before each wait.
  static constexpr double kFirstRetryDelay = 0.5;
  static constexpr double kRetryGrowth = 1.2;
  static constexpr double kLongestRetryDelay = 10.0;

  // The process grants through the backend: a dedicated server started with "-server".
  static bool GrantsToBackend();
  // "<data folder>/../Playfab.cfg", resolved by name (a data folder that is a link keeps the
  // key beside the link).
  static std::filesystem::path KeyFilePath();
  // Puts the key file's developer key and title id into the backend SDK's settings, unless
  // they hold a key already. False when the file is missing or unreadable: logged with its
  // path, and the reason in `error`. The key is never logged.
  static bool InitEditorKeys(std::string* error = nullptr);

  // Loads the keys, then the client configuration (the cloud functions' revision).
  void Start() override;

  // Adds the coins to the player's balance, then sends them as the wave statistic. Completes
  // once both were answered; faulted when the coins were refused (so they stay to be sent).
  engine::Task<void> PendingWaveAward(std::string player, int reward) override;
  // Runs the backend's experience function for the player; nothing for 0 or less or no player.
  void AddPlayerExperience(std::string player, int amount) override;
  void AddRating(std::string player, int rating) override;

  // Grants waiting or on their way.
  std::size_t HeldCount() const;
  // Completes with true once every grant asked for so far was answered, or with false after
  // `seconds` of game time with some still held.
  engine::Task<bool> SendHeld(double seconds);
  // The grants this process's sender still holds, sent before the server quits, within
  // `seconds`; true when all went out (or there is no such sender).
  static engine::Task<bool> SendAllHeld(double seconds);

  // The cloud functions' revision once the client configuration was read; none before, and
  // none (the live revision) when it could not be read.
  std::optional<int> CloudScriptRevision() const;
  bool clientConfigLoaded() const;

  // The backend's address and the authority of its certificate from the environment
  // ("TARNBY_BACKEND_URL", "TARNBY_BACKEND_CA"); false when no address is given.
  static bool UseBackendFromEnvironment();

 protected:
  // The client configuration's text ("ClientConfig.json"); none when it cannot be had.
  virtual engine::Task<std::optional<std::string>> LoadClientConfig();

 private:
  struct Grant;
  struct Queue;

  static engine::Task<void> LoadConfiguration(std::shared_ptr<Queue> queue,
                                              engine::Task<std::optional<std::string>> text);
  void Enqueue(Grant grant);
  static engine::Task<void> Work(std::shared_ptr<Queue> queue);
  static engine::Task<void> Send(std::shared_ptr<Queue> queue, Grant grant);

  std::shared_ptr<Queue> _queue;
};
